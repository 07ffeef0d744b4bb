#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/GenreTable.h"
#include "audio/Id3v1Tag.h"
#include "audio/Mp3File.h"
#include "catalogue/Columns.h"
#include "catalogue/FileChange.h"
#include "cli/CliContext.h"
#include "cli/CliPaths.h"
#include "cli/CliRecords.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/Utf8Case.h"

namespace {

inline constexpr int kStringTagFailed = 126;  // "Failed to create or modify ID3 tag !"

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// The genre index of a name of the genre table (exactly, else without regard to case) or of a
// number 0 to 147; nothing for any other text.
std::optional<std::uint8_t> ParseGenre(std::string_view text) {
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
    if (text.size() > 3) return std::nullopt;
    const int number = std::stoi(std::string(text));
    if (number >= kNoGenre) return std::nullopt;
    return static_cast<std::uint8_t>(number);
  }
  for (int i = 0; i < kNoGenre; ++i)
    if (kGenreNames[static_cast<std::size_t>(i)] == text) return static_cast<std::uint8_t>(i);
  const std::string lower = Utf8ToLower(text);
  for (int i = 0; i < kNoGenre; ++i)
    if (Utf8ToLower(kGenreNames[static_cast<std::size_t>(i)]) == lower) return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

void PrintFields(const CCliContext& context, const std::string& shownPath, const CAudioFile& record) {
  std::printf("%s\n", shownPath.c_str());
  for (int field = kFirstFieldId; field <= kLastFieldId; ++field) {
    int heading = 0;
    for (const ColumnTableRow& row : kColumnTable)
      if (row.nField == field) heading = row.nHeadingString;
    std::printf("  %s: %s\n", context.Strings().Get(heading).c_str(), record.GetFieldText(field).c_str());
  }
}

}  // namespace

int RunTag(CCliContext& context) {
  const CCommandLine& commandLine = context.CommandLine();
  struct TextOption {
    const char* name;
    std::size_t maxChars;
    void (CTagValues::*set)(std::string);
  };
  static constexpr TextOption kTextOptions[] = {
      {"title", kId3v1TextLength, &CTagValues::SetTitle},
      {"artist", kId3v1TextLength, &CTagValues::SetArtist},
      {"album", kId3v1TextLength, &CTagValues::SetAlbum},
      {"year", kId3v1DateLength, &CTagValues::SetDate},
      {"comment", kId3v1TextLength, &CTagValues::SetComment},
  };

  CTagValues values;
  bool anyValue = false;
  for (const TextOption& option : kTextOptions) {
    const std::string* value = commandLine.Value(option.name);
    if (!value) continue;
    anyValue = true;
    // The properties sheet refuses a longer text rather than cutting it; so does this.
    if (CharacterCount(*value) > option.maxChars)
      return UsageError(context, "--" + std::string(option.name) + " holds more than " +
                                     std::to_string(option.maxChars) + " characters");
    (values.*option.set)(*value);
  }
  if (const std::string* genre = commandLine.Value("genre")) {
    anyValue = true;
    const auto index = ParseGenre(*genre);
    if (!index) return UsageError(context, "unknown genre '" + *genre + "'");
    values.SetGenre(*index, std::string(GenreName(*index)));
  }
  const bool show = commandLine.HasFlag("show");
  if (show && anyValue) return UsageError(context, "--show cannot be combined with tag values");
  if (!show && !anyValue) return UsageError(context, "nothing to write: give a tag value or --show");

  int status = kExitSuccess;
  std::vector<std::unique_ptr<CMp3File>> written;
  std::vector<CFileChange> changes;
  for (const std::string& shownPath : commandLine.m_operands) {
    const std::string path = AbsolutePath(shownPath);
    std::unique_ptr<CMp3File> record = LoadMp3(context, path, shownPath);
    if (!record) {
      status = kExitFailure;
      continue;
    }
    if (show) {
      PrintFields(context, shownPath, *record);
      continue;
    }
    errno = 0;
    if (!record->WriteTag(values)) {
      // The reasons a user can act on; other failures (the file changed meanwhile) have no
      // errno worth showing.
      const int error = errno;
      const bool telling = error == EACCES || error == EPERM || error == EROFS || error == ENOSPC ||
                           error == EDQUOT || error == EFBIG || error == EIO || error == ENAMETOOLONG;
      PrintError(shownPath + ": " + context.Strings().Get(kStringTagFailed) +
                 (telling ? std::string(" (") + std::strerror(error) + ")" : std::string()));
      status = kExitFailure;
      continue;
    }
    // The caches get what a new search reads (the change path reads the file again).
    changes.push_back(CFileChange::Retagged(*record));
    written.push_back(std::move(record));
  }
  if (!changes.empty() && context.CacheWrites() && !ApplyFileChanges(changes, context)) status = kExitFailure;
  return status;
}
