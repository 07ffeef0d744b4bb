#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioFile.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFormat.h"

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

// Whether two records hold the same values: all that a cache stores of them.
bool SameStoredValues(const CAudioFile& a, const CAudioFile& b);

// What a check of the catalogue against the disk found (CDiskCheck): for each address it looked
// at, its records and playlists as a search of it would find them now, in that order. The one
// change path (CCatalogue::ApplyFileChanges) takes them into the catalogue, its index, its caches
// and its observers as a whole.
struct CDiskChanges {
  struct CRecord {
    // A record of the catalogue that stays; null for a file new to the catalogue.
    CAudioFile* m_pKept = nullptr;
    // The record read from the file now: the kept record takes its values (its file changed), or
    // it is the new one. Null for a kept record whose file did not change.
    std::unique_ptr<CAudioFile> m_fresh;
    // With CAddress::m_bRecordsKept: the kept record's file no longer reads as an MPEG file, and
    // the record leaves.
    bool m_bGone = false;
  };
  struct CPlaylistRow {
    // A playlist of the catalogue that stays as it is; null for one read again or new.
    CPlaylist* m_pKept = nullptr;
    // The playlist made anew, with the entries read from its file, still to be looked up among
    // the records once they are the catalogue's.
    std::unique_ptr<CPlaylist> m_fresh;
    std::vector<CEntryText> m_entries;
  };
  struct CAddress {
    std::size_t m_nPart = 0;  // the catalogue's part (CAddressPart) of the address
    // The address's records stay, in their order: the check found every file where its record
    // says. m_records then holds only the records whose files were read again.
    bool m_bRecordsKept = false;
    std::vector<CRecord> m_records;
    std::vector<CPlaylistRow> m_playlists;
    // Since when these records hold what their files do: the time the check began.
    std::int64_t m_nVerifiedNs = 0;
  };

  // The catalogue's generation (CCatalogue::Generation) the check compared with: any other change
  // made since then refuses these.
  std::uint64_t m_nGeneration = 0;
  std::vector<CAddress> m_addresses;
  // Whether the caches are brought up to date too (else only the catalogue).
  bool m_bWriteCaches = true;
  // The texts of the records read, kept by the catalogue from then on.
  std::vector<std::unique_ptr<CTextPool>> m_pools;
};
