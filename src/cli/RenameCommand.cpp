/*
 * Renames the files given as operands, by a stored rename format or to one given name, and reports
 * how each went. RunRename checks the options, then loads the operands into two lists that share
 * their indexes: the records and the paths as typed. One function works out the new name for both
 * ways on from there: a dry run prints a table through PreviewNote, a real run renames file by
 * file. A file that fails does not stop the others but turns the exit status to failure. The
 * caches are told of the renames in one call at the end.
 */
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
#include "rename_export/RenameFiles.h"
#include "rename_export/RenameFormat.h"

namespace {

// "No predefined format found.\n Formats are mandatory for multiple files renaming."
inline constexpr int kStringNoFormat = 158;

// Why `record` cannot take `name` (the name already cleaned); empty when nothing stands in the way
// that can be seen without trying.
std::string Obstacle(const CAudioFile& record, const std::string& name) {
  if (name.empty() || name == "." || name == "..") return "the new name is empty";
  const std::string target = JoinPath(record.m_strLocation, name);
  struct stat st {};
  // lstat does not follow links, so a symbolic link whose target is gone still counts as an
  // existing file. An lstat error of whatever kind reads as no obstacle; if Rename then fails,
  // errno has to give the reason.
  if (::lstat(target.c_str(), &st) == 0) return "a file named " + name + " exists";
  return {};
}

// The note of a dry run's row: empty for a file renamed; else why it keeps its name, or that it
// bears the name already. `shownPaths` names the files as they were given.
std::string PreviewNote(const CRenamePreview& entry, const std::vector<std::string>& shownPaths) {
  switch (entry.m_eOutcome) {
    case CRenamePreview::Outcome::Renamed:
      return {};
    case CRenamePreview::Outcome::Unchanged:
      return "unchanged";
    case CRenamePreview::Outcome::Exists:
      return "a file of this name exists: keeps its name";
    case CRenamePreview::Outcome::SameAsEarlier:
      // m_nEarlier is used as an index into `shownPaths`, so the paths must stand in the same
      // order as the records handed to PreviewRenames.
      return "same new name as " + shownPaths[entry.m_nEarlier] + ": keeps its name";
    case CRenamePreview::Outcome::Invalid:
      return "no file can bear this name: keeps its name";
  }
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
    // Nine digits at most (999999999) fit an int, so stoi cannot throw here. It runs last, after
    // the digit check, and sets n: "007" gives 7, while "0" is refused as below 1.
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
  std::vector<std::unique_ptr<CMp3File>> loaded;
  std::vector<std::string> shownPaths;
  for (const std::string& shownPath : commandLine.m_operands) {
    std::unique_ptr<CMp3File> record = LoadMp3(context, AbsolutePath(shownPath), shownPath);
    if (!record) {
      status = kExitFailure;
      continue;
    }
    loaded.push_back(std::move(record));
    shownPaths.push_back(shownPath);
  }
  // The checks above leave exactly one of the two options set, so `freeName` is not null whenever
  // `formatText` is.
  const auto newName = [&](const CAudioFile& record) {
    return formatText ? format.BuildName(record) : *freeName;
  };

  if (dryRun) {
    // What each file would be named, against the folders as the renames before it leave them.
    std::vector<CAudioFile*> records;
    for (const auto& record : loaded) records.push_back(record.get());
    const std::vector<CRenamePreview> preview = PreviewRenames(records, newName);
    std::printf("Old name\tNew name\tNote\n");
    for (std::size_t i = 0; i < preview.size(); ++i) {
      const CRenamePreview& entry = preview[i];
      std::printf("%s\t%s\t%s\n", shownPaths[i].c_str(), entry.m_strNewName.c_str(),
                  PreviewNote(entry, shownPaths).c_str());
      if (entry.KeepsItsName()) status = kExitFailure;
    }
    return status;
  }

  std::vector<std::unique_ptr<CMp3File>> renamed;
  std::vector<CFileChange> changes;
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    std::unique_ptr<CMp3File>& record = loaded[i];
    const std::string& shownPath = shownPaths[i];
    // The old path and name are copied before Rename, which changes the record: afterwards
    // m_strFileName is printed as the new name.
    const std::string path = record->GetFilePath();
    const std::string oldName = record->m_strFileName;
    const std::string name = CAudioFile::RemoveInvalidChars(newName(*record));
    // This test must come before Obstacle, whose lstat would find the file itself and report its
    // own name as taken.
    if (name == oldName) {
      std::printf("%s: already named so\n", shownPath.c_str());
      continue;
    }
    const std::string obstacle = Obstacle(*record, name);
    // Cleared after Obstacle and not before it: for a free name its lstat leaves ENOENT in errno,
    // which would pass for the reason of a failed rename.
    errno = 0;
    if (record->Rename(name)) {
      std::printf("%s -> %s\n", shownPath.c_str(), record->m_strFileName.c_str());
      changes.push_back(CFileChange::Renamed(path, *record));
      renamed.push_back(std::move(record));
    } else {
      const std::string reason = !obstacle.empty() ? obstacle : errno ? std::strerror(errno) : "refused";
      std::printf("%s: kept its name (%s)\n", shownPath.c_str(), reason.c_str());
      status = kExitFailure;
    }
  }
  // A failure here undoes no rename: the files keep their new names and the exit status alone
  // tells of it.
  if (!changes.empty() && context.CacheWrites() && !ApplyFileChanges(changes, context)) status = kExitFailure;
  return status;
}
