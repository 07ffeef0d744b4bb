/*
 * Renames records one by one through their own Rename and sorts the outcomes into a report; a
 * refusal does not stop the run.
 */
#include "rename_export/RenameFiles.h"

#include "audio/AudioFile.h"

CRenameReport RenameRecords(const std::vector<CAudioFile*>& records,
                            const std::function<std::string(const CAudioFile&)>& newName) {
  CRenameReport report;
  report.m_nFiles = records.size();
  for (CAudioFile* record : records) {
    // Copied before Rename, since the comparison and the report need the earlier values.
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
