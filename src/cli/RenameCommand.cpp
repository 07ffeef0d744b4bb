#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/Mp3File.h"
#include "catalogue/FileChange.h"
#include "cli/CliContext.h"
#include "cli/CliPaths.h"
#include "cli/CliRecords.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "rename_export/RenameFormat.h"

namespace {

// "No predefined format found.\n Formats are mandatory for multiple files renaming."
inline constexpr int kStringNoFormat = 158;

// Why `record` cannot take `name` (the name already cleaned); empty when nothing stands in the way
// that can be seen without trying.
// `claimed` and `freed` are the names a dry run has given and taken away so far.
std::string Obstacle(const CAudioFile& record, const std::string& name, const std::set<std::string>& claimed,
                     const std::set<std::string>& freed) {
  if (name.empty() || name == "." || name == "..") return "the new name is empty";
  const std::string target = JoinPath(record.m_strLocation, name);
  struct stat st;
  if (claimed.count(target) || (!freed.count(target) && ::lstat(target.c_str(), &st) == 0))
    return "a file named " + name + " exists";
  return {};
}

}  // namespace

int RunRename(CCliContext& context) {
  const CCommandLine& commandLine = context.CommandLine();
  const std::string* formatText = commandLine.Value("format");
  const std::string* freeName = commandLine.Value("to");
  if (formatText && freeName) return UsageError(context, "give either --format or --to, not both");
  if (!formatText && !freeName) return UsageError(context, "give --format N or --to NAME");
  if (freeName && commandLine.m_operands.size() != 1)
    return UsageError(context, "--to renames a single file; use --format for several");

  CRenameFormat format;
  if (formatText) {
    int n = 0;
    if (formatText->empty() || formatText->size() > 9 ||
        formatText->find_first_not_of("0123456789") != std::string::npos || (n = std::stoi(*formatText)) < 1)
      return UsageError(context, "--format takes a format number from 1");
    const CRenameFormatList formats = LoadRenameFormats(context.Settings(), context.Strings());
    if (formats.empty()) {
      context.Reporter().ShowMessage(context.Strings().Get(kStringNoFormat), IReporter::Icon::Warning);
      return kExitFailure;
    }
    if (static_cast<std::size_t>(n) > formats.size()) {
      const std::string count = std::to_string(formats.size());
      PrintError("there is no rename format " + *formatText + " (" +
                 (HoldsRenameFormats(context.Settings())
                      ? count + " stored in " + context.SettingsPath()
                      : count + " built-in ones, " + context.SettingsPath() + " holding none") +
                 "; see rename --help)");
      return kExitFailure;
    }
    format.CopyFrom(*formats[static_cast<std::size_t>(n - 1)]);
  }

  const bool dryRun = commandLine.HasFlag("dry-run");
  int status = kExitSuccess;
  std::vector<std::unique_ptr<CMp3File>> renamed;
  std::vector<CFileChange> changes;
  std::set<std::string> claimed, freed;  // what earlier files of a dry run took and left
  for (const std::string& shownPath : commandLine.m_operands) {
    const std::string path = AbsolutePath(shownPath);
    std::unique_ptr<CMp3File> record = LoadMp3(context, path, shownPath);
    if (!record) {
      status = kExitFailure;
      continue;
    }
    const std::string oldName = record->m_strFileName;
    const std::string newName =
        CAudioFile::RemoveInvalidChars(formatText ? format.BuildName(*record) : *freeName);
    if (newName == oldName) {
      std::printf("%s: already named so\n", shownPath.c_str());
      continue;
    }
    const std::string obstacle = Obstacle(*record, newName, claimed, freed);
    if (dryRun) {
      if (obstacle.empty()) {
        std::printf("%s -> %s\n", shownPath.c_str(), newName.c_str());
        const std::string target = JoinPath(record->m_strLocation, newName);
        claimed.insert(target);
        freed.erase(target);
        claimed.erase(path);
        freed.insert(path);
      } else {
        std::printf("%s: would keep its name (%s)\n", shownPath.c_str(), obstacle.c_str());
        status = kExitFailure;
      }
      continue;
    }
    errno = 0;
    if (record->Rename(newName)) {
      std::printf("%s -> %s\n", shownPath.c_str(), record->m_strFileName.c_str());
      changes.push_back(CFileChange::Renamed(path, *record));
      renamed.push_back(std::move(record));
    } else {
      const std::string reason = !obstacle.empty() ? obstacle : errno ? std::strerror(errno) : "refused";
      std::printf("%s: kept its name (%s)\n", shownPath.c_str(), reason.c_str());
      status = kExitFailure;
    }
  }
  if (!changes.empty() && context.CacheWrites() && !ApplyFileChanges(changes, context)) status = kExitFailure;
  return status;
}
