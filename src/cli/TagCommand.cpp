/*
 * Writes tag values to MP3 files, or prints their fields with --show. RunTag first turns the
 * options into one CTagValues and refuses combinations that contradict each other, so that a usage
 * error shows before a file is touched. Then it goes through the operands: each record is loaded
 * and either printed, matched against the --from-name pattern for a dry run, or written with the
 * option values plus those read from its name. A file that fails sets the exit status and the loop
 * goes on. Successful writes are collected and passed to the caches together after the loop.
 */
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
#include "audio/TagWrite.h"
#include "catalogue/Columns.h"
#include "catalogue/FileChange.h"
#include "cli/CliContext.h"
#include "cli/CliPaths.h"
#include "cli/CliRecords.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/Utf8Case.h"
#include "rename_export/NamePattern.h"

namespace {

// The genre index of a name of the genre table (exactly, else without regard to case) or of a
// number 0 to 147; nothing for any other text, which is then a genre name of its own.
std::optional<std::uint8_t> ParseGenre(std::string_view text) {
  // A text of digits is always taken as a number, never as a name. The length test keeps stoi
  // within range and also refuses padded numbers: "17" gives index 17, "0017" gives nothing.
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
    if (text.size() > 3) return std::nullopt;
    const int number = std::stoi(std::string(text));
    if (number >= kNoGenre) return std::nullopt;
    return static_cast<std::uint8_t>(number);
  }
  // The exact pass runs over the whole table first, so an exact name wins over an earlier entry
  // that differs only in case.
  for (int i = 0; i < kNoGenre; ++i)
    if (kGenreNames[static_cast<std::size_t>(i)] == text) return static_cast<std::uint8_t>(i);
  const std::string lower = Utf8ToLower(text);
  for (int i = 0; i < kNoGenre; ++i)
    if (Utf8ToLower(kGenreNames[static_cast<std::size_t>(i)]) == lower) return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

// A track number of the command line: digits (leading zeros welcome: "07") up to 65535, nothing
// or 0 for none; nothing for any other text.
std::optional<int> ParseTrack(std::string_view text) {
  // An empty text passes this test, since it holds no character that is not a digit, and ends as
  // track 0.
  if (text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  while (!text.empty() && text.front() == '0') text.remove_prefix(1);
  // Measured once the leading zeros are gone, so "0000012" is still track 12. Five digits at most
  // reach stoi, which therefore cannot overflow; kMaxTrack then cuts off the likes of 70000.
  if (text.size() > 5) return std::nullopt;
  const int track = text.empty() ? 0 : std::stoi(std::string(text));
  if (track > kMaxTrack) return std::nullopt;
  return track;
}

constexpr int kHeadingFile = 103;

// The string of the column heading of `field`.
int FieldHeading(FieldId field) {
  for (const ColumnTableRow& row : kColumnTable)
    if (row.nField == static_cast<int>(field)) return row.nHeadingString;
  return 0;
}

// The option that sets `field` ("--artist").
std::string FieldOption(FieldId field) {
  // The result completes a message of RunTag, as in "the pattern and an option both give the
  // artist (--artist)". The date field goes by the option's word, year.
  switch (field) {
    case FieldId::Title:
      return "title (--title)";
    case FieldId::Artist:
      return "artist (--artist)";
    case FieldId::Album:
      return "album (--album)";
    case FieldId::Date:
      return "year (--year)";
    case FieldId::Comment:
      return "comment (--comment)";
    case FieldId::Genre:
      return "genre (--genre)";
    case FieldId::Track:
      return "track (--track)";
    default:
      return "field";
  }
}

// Whether `values` set `field`.
bool FieldGiven(const CTagValues& values, FieldId field) {
  switch (field) {
    case FieldId::Title:
      return !values.m_strTitle.empty();
    case FieldId::Artist:
      return !values.m_strArtist.empty();
    case FieldId::Album:
      return !values.m_strAlbum.empty();
    case FieldId::Date:
      return !values.m_strDate.empty();
    case FieldId::Comment:
      return !values.m_strComment.empty();
    case FieldId::Genre:
      // Either half is enough, because a genre outside the table has a name but no index of its
      // own.
      return !values.m_strGenre.empty() || values.m_nGenre != kNoGenre;
    case FieldId::Track:
      // 0 counts as given, since it is the value that clears a track; a negative number means that
      // no track was set.
      return values.m_nTrack >= 0;
    default:
      return false;
  }
}

// `into` with the `fields` of `from`.
void TakeFields(CTagValues& into, const CTagValues& from, const std::vector<FieldId>& fields) {
  // Fields not listed keep what `into` holds, which is how option values survive beside those of a
  // pattern.
  for (FieldId field : fields) {
    switch (field) {
      case FieldId::Title:
        into.m_strTitle = from.m_strTitle;
        break;
      case FieldId::Artist:
        into.m_strArtist = from.m_strArtist;
        break;
      case FieldId::Album:
        into.m_strAlbum = from.m_strAlbum;
        break;
      case FieldId::Date:
        into.m_strDate = from.m_strDate;
        break;
      case FieldId::Comment:
        into.m_strComment = from.m_strComment;
        break;
      case FieldId::Genre:
        // Name and index are copied together; taking one alone could pair a name with the index of
        // another genre.
        into.m_strGenre = from.m_strGenre;
        into.m_nGenre = from.m_nGenre;
        break;
      case FieldId::Track:
        into.m_nTrack = from.m_nTrack;
        break;
      default:
        break;
    }
  }
}

void PrintFields(const CCliContext& context, const std::string& shownPath, const CAudioFile& record) {
  std::printf("%s\n", shownPath.c_str());
  for (int field = kFirstFieldId; field <= kLastFieldId; ++field) {
    // Stays 0 for a field without a row in the column table, and string 0 is then looked up as its
    // heading.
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
    void (CTagValues::*set)(std::string);
  };
  // Pairs each option name with the setter it feeds, called through a member pointer below. The
  // names must match those of the command table in main.cpp, and "year" feeds the date.
  static constexpr TextOption kTextOptions[] = {
      {"title", &CTagValues::SetTitle},     {"artist", &CTagValues::SetArtist},
      {"album", &CTagValues::SetAlbum},     {"year", &CTagValues::SetDate},
      {"comment", &CTagValues::SetComment},
  };

  CTagValues values;
  // Records that an option was present, whatever its value, so --title with an empty text still
  // counts as something to write.
  bool anyValue = false;
  for (const TextOption& option : kTextOptions) {
    const std::string* value = commandLine.Value(option.name);
    if (!value) continue;
    anyValue = true;
    (values.*option.set)(*value);
  }
  if (const std::string* genre = commandLine.Value("genre")) {
    anyValue = true;
    const bool number = !genre->empty() && genre->find_first_not_of("0123456789") == std::string::npos;
    // A number outside the table is an error and not a genre name: "999" is refused here, while an
    // unknown word goes on as a genre of its own.
    if (genre->empty() || (number && !ParseGenre(*genre)))
      return UsageError(context, "--genre takes a genre name or a number 0 to 147");
    // A name outside the genre table is a genre of its own, as other taggers write it.
    if (const auto index = ParseGenre(*genre))
      values.SetGenre(*index, std::string(GenreName(*index)));
    else
      values.SetGenre(GenreIndexFromName(*genre), *genre);
  }
  if (const std::string* track = commandLine.Value("track")) {
    anyValue = true;
    const std::optional<int> number = ParseTrack(*track);
    if (!number)
      return UsageError(context, "--track takes a number from 0 to 65535 (0 or nothing clears it)");
    values.SetTrack(*number);
  }
  const bool show = commandLine.HasFlag("show");
  const bool dryRun = commandLine.HasFlag("dry-run");
  std::optional<CNamePattern> pattern;
  if (const std::string* text = commandLine.Value("from-name")) {
    if (show) return UsageError(context, "--show cannot be combined with --from-name");
    std::string error;
    pattern = CNamePattern::Parse(*text, error);
    if (!pattern) return UsageError(context, "--from-name '" + *text + "': " + error);
    // A field is given once: by the pattern or by its option.
    const CTagValues given = values;
    // Must run after the options above have been read into `values`, or a clash between an option
    // and the pattern would go unnoticed.
    for (FieldId field : pattern->Fields()) {
      if (FieldGiven(given, field))
        return UsageError(context, "the pattern and an option both give the " + FieldOption(field));
    }
    anyValue = true;
  }
  // Past this check a dry run always has a pattern, which the table heading below relies on when
  // it dereferences `pattern`.
  if (dryRun && !pattern) return UsageError(context, "--dry-run goes with --from-name");
  if (show && anyValue) return UsageError(context, "--show cannot be combined with tag values");
  if (!show && !anyValue)
    return UsageError(context, "nothing to write: give a tag value, --from-name or --show");

  // Where only ID3v1 tags are written, a text they cannot hold is refused before any file is.
  if (!show) {
    CTagWriteResult notHeld;
    // Covers the option values alone. Those of a pattern are known only once a file name has been
    // read, so a failure to write them is reported per file.
    notHeld.notHeld = TagValuesNotHeld(values, context.AudioOptions());
    if (!notHeld.notHeld.empty()) {
      notHeld.eError = TagWriteError::NotHeld;
      PrintError(TagWriteMessage(notHeld, {}, context.Strings()));
      return kExitFailure;
    }
  }

  int status = kExitSuccess;
  std::vector<std::unique_ptr<CMp3File>> written;
  std::vector<CFileChange> changes;
  if (dryRun) {
    std::printf("%s", context.Strings().Get(kHeadingFile).c_str());
    for (FieldId field : pattern->Fields())
      std::printf("\t%s", context.Strings().Get(FieldHeading(field)).c_str());
    std::printf("\tNote\n");
  }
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
    // Copied afresh for each file, so that values read from one name do not carry over to the next
    // file.
    CTagValues fileValues = values;
    if (pattern) {
      const std::optional<CNamePattern::CValues> read =
          pattern->Match(record->m_strLocation, record->m_strFileName);
      if (dryRun) {
        std::printf("%s", shownPath.c_str());
        // A name that does not match still gets one empty cell per field, which keeps the note in
        // its column.
        for (FieldId field : pattern->Fields())
          std::printf("\t%s", read ? ValueText(*read, field).c_str() : "");
        std::printf("\t%s\n", read ? "" : "does not match the pattern");
        if (!read) status = kExitFailure;
        continue;
      }
      if (!read) {
        PrintError(shownPath + ": the name does not match the pattern '" + pattern->Text() +
                   "'; not written");
        status = kExitFailure;
        continue;
      }
      // With --album X and the pattern "%artist - %title", the file "Anna - Song.mp3" gets the
      // artist Anna, the title Song and the album X. No option value is overwritten unnoticed, as
      // a field given twice was refused above.
      TakeFields(fileValues, TagValuesOf(*read), pattern->Fields());
    }
    const CTagWriteResult result = record->WriteTagReporting(fileValues);
    if (!result.Ok()) {
      PrintError(TagWriteMessage(result, shownPath, context.Strings()));
      status = kExitFailure;
      continue;
    }
    // The caches get what a new search reads (the change path reads the file again).
    changes.push_back(CFileChange::Retagged(*record));
    // Moved only after the change was made from it, as `record` is null from here on. `written`
    // keeps the record alive until ApplyFileChanges has run.
    written.push_back(std::move(record));
  }
  if (!changes.empty() && context.CacheWrites() && !ApplyFileChanges(changes, context)) status = kExitFailure;
  return status;
}
