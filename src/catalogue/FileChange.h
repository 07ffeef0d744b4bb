#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class CAudioFile;
struct CTagUndo;

// What the user did, as Edit > Undo names it. Stored nowhere: the numbers may change.
enum class EditKind : std::uint8_t {
  None,           // no command of the user's (another program's change, an undo): not to be undone
  TagEdit,        // the properties sheet
  TagsFromNames,  // tags taken from the file names
  Rename,         // the rename command
  Drop,           // files dropped on a node of the tree
};

// One change made to a file on disk (its tag written, a rename, a deletion) that the catalogue,
// its index, every cache that lists the file and the panes must follow. The change is made
// first, by whoever made it (and who reports its failure); CCatalogue::ApplyFileChanges then
// takes it everywhere else.
struct CFileChange {
  enum class Kind : std::uint8_t { Retagged, Renamed, Deleted };

  Kind m_eKind = Kind::Retagged;
  // Where the file was before the change (absolute): caches and records are found by it.
  std::string m_strOldPath;
  // The file's record as the change left it (its new tag values, its new name in the same
  // folder); null for a deletion. A record of the catalogue or any other: the catalogue's
  // records of the file take its values.
  const CAudioFile* m_pRecord = nullptr;
  // The command that made the change, for the undo history (ApplyFileChanges makes one step of a
  // batch): a rename is undone by its names alone, a tag change by what its write replaced
  // (m_pTagsBefore, the write's result; without it there is nothing to put back).
  EditKind m_eEdit = EditKind::None;
  std::shared_ptr<const CTagUndo> m_pTagsBefore = nullptr;

  // `record`'s tag was written (its path did not change).
  static CFileChange Retagged(const CAudioFile& record);
  // `record`, which was at `oldPath`, is now named as it says.
  static CFileChange Renamed(std::string oldPath, const CAudioFile& record) {
    return {Kind::Renamed, std::move(oldPath), &record};
  }
  // The file at `path` is gone.
  static CFileChange Deleted(std::string path) { return {Kind::Deleted, std::move(path), nullptr}; }

  // The change as the user's command `edit` made it, which Edit > Undo can take back; `tagsBefore`
  // for a tag change.
  CFileChange&& Undoable(EditKind edit, std::shared_ptr<const CTagUndo> tagsBefore = {}) && {
    m_eEdit = edit;
    m_pTagsBefore = std::move(tagsBefore);
    return std::move(*this);
  }
};

// When the category index follows tag changes (deletions always rebuild it at once).
enum class IndexRebuild : std::uint8_t {
  // Hints 1 and 2 around the index built again: the tags changed move records in the
  // organisation the tree shows.
  Now,
  // The organisation shown keeps its grouping: the panes are told only which records changed
  // (IDocumentObserver::OnRecordsChanged), and the index is built again before the next hint 2,
  // the one that ends a change of organisation.
  Deferred,
};
