#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CAudioFile;

// What a rename of several files did.
struct CRenameReport {
  struct CRenamed {
    std::string m_strOldPath;  // the file's path before
    CAudioFile* m_pRecord = nullptr;
  };
  std::vector<CRenamed> m_renamed;  // files that now bear a new name
  std::vector<CAudioFile*> m_kept;  // files whose rename the file system refused
  std::size_t m_nFiles = 0;         // files tried
};

// Renames every record, in the order given, to `newName` of it through the record's Rename, which
// never replaces a file: of two records given one name, the first gets it and the second keeps
// its own. A record that already bears its new name is in neither list.
CRenameReport RenameRecords(const std::vector<CAudioFile*>& records,
                            const std::function<std::string(const CAudioFile&)>& newName);
