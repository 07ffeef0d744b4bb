#pragma once

#include <cstddef>
#include <cstdint>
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

// What a rename of several files will do to each, told before it is done (the rename dialog's
// table, rename --dry-run): the name each file will bear, and why a file keeps its own.
struct CRenamePreview {
  enum class Outcome : std::uint8_t {
    Renamed,        // the file will bear the new name
    Unchanged,      // the new name is the one it bears
    Exists,         // a file of the new name is in the folder when its turn comes: it keeps its name
    SameAsEarlier,  // a file before it in the list takes that name first: it keeps its name
    Invalid,        // no file can bear the name (empty, "." or ".."), or the record is no file on disk
  };
  CAudioFile* m_pRecord = nullptr;
  std::string m_strOldName;
  std::string m_strNewName;  // as Rename gives it: the characters names cannot hold removed
  Outcome m_eOutcome = Outcome::Renamed;
  std::size_t m_nEarlier = 0;  // SameAsEarlier: the position of the file that takes the name
  bool KeepsItsName() const { return m_eOutcome != Outcome::Renamed && m_eOutcome != Outcome::Unchanged; }
};

// The preview of RenameRecords(records, newName): the renames in the same order, each against
// the folder as the renames before it leave it (a name one of them frees is free for the files
// after it; the names of files renamed later are still taken). Reads the folders; changes nothing.
std::vector<CRenamePreview> PreviewRenames(const std::vector<CAudioFile*>& records,
                                           const std::function<std::string(const CAudioFile&)>& newName);

// How many of `preview` will bear a new name.
std::size_t RenamedCount(const std::vector<CRenamePreview>& preview);

// Renames every record, in the order given, to `newName` of it through the record's Rename, which
// never replaces a file: of two records given one name, the first gets it and the second keeps
// its own. A record that already bears its new name is in neither list.
CRenameReport RenameRecords(const std::vector<CAudioFile*>& records,
                            const std::function<std::string(const CAudioFile&)>& newName);
