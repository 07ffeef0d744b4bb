/*
 * Renames a list of records in order, or works out beforehand what that would do. The preview
 * moves nothing on disk, so it tracks in two collections the paths that earlier renames would have
 * taken and freed. The real run asks each record in turn and sorts the results.
 */
#include "rename_export/RenameFiles.h"

#include <sys/stat.h>

#include <map>
#include <set>

#include "audio/AudioFile.h"
#include "platform/FileIo.h"

std::vector<CRenamePreview> PreviewRenames(const std::vector<CAudioFile*>& records,
                                           const std::function<std::string(const CAudioFile&)>& newName) {
  std::vector<CRenamePreview> preview;
  preview.reserve(records.size());
  // The paths the renames so far have taken (and by which entry), and those they have freed.
  std::map<std::string, std::size_t> taken;
  std::set<std::string> freed;
  for (CAudioFile* record : records) {
    CRenamePreview entry;
    entry.m_pRecord = record;
    entry.m_strOldName = record->m_strFileName;
    // Cleaned before the tests below, so a name that differs from the old one only by removed
    // characters counts as Unchanged.
    entry.m_strNewName = CAudioFile::RemoveInvalidChars(newName(*record));
    const std::string& name = entry.m_strNewName;
    if (!record->IsOnDisk() || name.empty() || name == "." || name == ".." ||
        name.find('\0') != std::string::npos) {
      entry.m_eOutcome = CRenamePreview::Outcome::Invalid;
    } else if (name == entry.m_strOldName) {
      entry.m_eOutcome = CRenamePreview::Outcome::Unchanged;
    } else {
      const std::string from = record->GetFilePath();
      const std::string to = JoinPath(record->m_strLocation, name);
      struct stat st {};
      // A path taken earlier is not on disk yet, and a freed one still is, so both collections
      // overrule the disk. With "b" to "c" listed before "a" to "b", "b" is freed and "a" may take
      // it; in the other order "a" gets Exists. lstat also finds a link whose target is gone.
      if (const auto earlier = taken.find(to); earlier != taken.end()) {
        entry.m_eOutcome = CRenamePreview::Outcome::SameAsEarlier;
        entry.m_nEarlier = earlier->second;
      } else if (freed.count(to) == 0 && ::lstat(to.c_str(), &st) == 0) {
        entry.m_eOutcome = CRenamePreview::Outcome::Exists;
      } else {
        // The entry is pushed after this, so the current size is the position it will have.
        taken[to] = preview.size();
        freed.erase(to);
        taken.erase(from);
        freed.insert(from);
      }
    }
    preview.push_back(std::move(entry));
  }
  return preview;
}

std::size_t RenamedCount(const std::vector<CRenamePreview>& preview) {
  std::size_t count = 0;
  for (const CRenamePreview& entry : preview) count += entry.m_eOutcome == CRenamePreview::Outcome::Renamed;
  return count;
}

CRenameReport RenameRecords(const std::vector<CAudioFile*>& records,
                            const std::function<std::string(const CAudioFile&)>& newName) {
  CRenameReport report;
  report.m_nFiles = records.size();
  for (CAudioFile* record : records) {
    // Copied first, because a successful Rename may change the record's name.
    const std::string oldPath = record->GetFilePath();
    const std::string oldName = record->m_strFileName;
    if (!record->Rename(newName(*record))) {
      report.m_kept.push_back(record);
      continue;
    }
    if (record->m_strFileName != oldName) report.m_renamed.push_back({oldPath, record});
  }
  return report;
}
