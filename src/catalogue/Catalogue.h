#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/AudioFile.h"
#include "catalogue/CacheKeeper.h"
#include "catalogue/CategoryIndex.h"
#include "catalogue/ChangeHistory.h"
#include "catalogue/DocumentObserver.h"
#include "catalogue/FileChange.h"
#include "catalogue/Mp3FileList.h"
#include "playlist/Playlist.h"

class CStringTable;
class CWorkerPool;
class IReporter;

// String numbers of the catalogue.
inline constexpr int kStringCacheLocked = 210;  // "The cache file %1 is being written by ..."

// What the catalogue holds of one address searched: its records and playlists come in the
// catalogue's order after those of the address searched before it.
struct CAddressPart {
  std::string m_strAddress;  // without a trailing "/"
  std::size_t m_nRecords = 0;
  std::size_t m_nPlaylists = 0;
  // Read from its cache (else searched): what the cache said may no longer be true.
  bool m_bFromCache = false;
  // Since when its records hold what their files do (CacheFile.h): the cache's time, or the time
  // its search began.
  std::int64_t m_nVerifiedNs = 0;
  // The cache file as it was read or last written here (device and inode 0: none).
  CFileInfo m_cache;
  // The device of the address's folder when it was searched: another one is another medium.
  dev_t m_nDevice = 0;
};

// What a catalogue is made of: the records in search order, the bytes of their texts, the
// playlists found and the index. A search fills it (CAddressSearch) while nobody else looks.
struct CCatalogueContent {
  // The bytes of the records' texts (those read from caches, those found by searches); declared
  // before the records, which go first.
  std::vector<std::unique_ptr<CTextPool>> m_textPools;
  CAudioFileList m_records;  // owns what m_fileList lists, in the same order
  CMp3FileList m_fileList;
  CPlaylistList m_playlists;
  CCategoryIndex m_index;
  // The addresses searched, in order, each with the part of the records and playlists it gave.
  std::vector<CAddressPart> m_parts;

  // A pool for the texts of records about to be made, kept as long as the records.
  CTextPool* NewTextPool();
  // Puts `record` at the end, owned from then on.
  void Append(std::unique_ptr<CAudioFile> record);
  // Deletes every record, playlist and index node.
  void Clear();
};

class CCatalogue;

// The caches to bring up to date after what a check of the disk found (CCatalogue::
// ApplyFileChanges): they touch only the cache files, each under its lock, so they are written
// apart from the catalogue's thread (Write, on any thread, once), then taken in on it
// (CCatalogue::TakeDiskCaches). Each checked address's own cache is patched with the files read
// again, or written whole when records came or went, or only given the check's time when nothing
// changed; the caches of the folders above and below that list a changed or gone file are
// patched.
class CDiskCacheWrite {
public:
  void Write();

private:
  friend class CCatalogue;
  struct CAddress {
    enum class Mode { Confirm, Patch, Whole };
    std::string m_strAddress;
    Mode m_eMode = Mode::Confirm;
    std::int64_t m_nVerifiedNs = 0;
    CFileInfo m_known;           // the cache file as the catalogue knew it
    std::string m_whole;         // Whole: the bytes
    CCacheChanges m_changes;     // Patch: the files read again
    CFileInfo m_written;         // the cache file afterwards
    bool m_bNeedsWhole = false;  // Confirm found another file than the one known
  };
  const CCacheKeeper* m_pCaches = nullptr;
  CWorkerPool* m_pWorkers = nullptr;  // the catalogue's, to read a large cache on
  std::uint64_t m_nGeneration = 0;    // the catalogue's once changed
  std::vector<CAddress> m_addresses;
  CCacheChanges m_others;  // for the other caches: the record now, or null for a file gone
  std::vector<std::string> m_skip;
  std::vector<std::unique_ptr<CAudioFile>> m_records;  // the records the changes point at
  std::vector<CCacheFailure> m_failures;
};

// The catalogue of the current address: every record (in search order), the playlists found
// there, the working playlist, and the category index in its three organisations, with the panes
// that show them as observers. Panes hold plain pointers into it and must drop them on
// HINT_CATALOGUE_CLEARING; every operation that deletes records, nodes or playlists sends that hint
// first and HINT_CATALOGUE_READY after. Every change made to files on disk reaches it, its index,
// its caches and its observers through ApplyFileChanges.
class CCatalogue {
public:
  // What the catalogue needs of the program, all owned by the caller and outliving it.
  struct CServices {
    const CAudioOptions* m_pAudioOptions = nullptr;  // makes every record and playlist
    const CStringTable* m_pStrings = nullptr;        // string 210
    IReporter* m_pReporter = nullptr;                // a cache that another program keeps locked; may be null
    CCachePlaces m_places;                           // where the caches live besides their folders
  };
  explicit CCatalogue(const CServices& services);
  virtual ~CCatalogue();
  CCatalogue(const CCatalogue&) = delete;
  CCatalogue& operator=(const CCatalogue&) = delete;

  // ---- Observers.
  void AddObserver(IDocumentObserver* observer);
  void RemoveObserver(IDocumentObserver* observer);
  // Sends `hint` to every registered observer, in registration order. The frame sends hints 1,
  // 3 to 5 and 2 around an organisation change, and 6 after the options sheet.
  void UpdateAllViews(DocumentHint hint);

  // ---- Data for the panes.
  const CMp3FileList& GetFileList() const { return m_content.m_fileList; }
  std::span<const CCategoryTop> Artists() const { return m_content.m_index.Artists(); }
  std::span<const CCategoryTop> Genres() const { return m_content.m_index.Genres(); }
  std::span<const CCategoryTop> Albums() const { return m_content.m_index.Albums(); }
  CPlaylistList& Playlists() { return m_content.m_playlists; }
  const CPlaylistList& Playlists() const { return m_content.m_playlists; }
  CPlaylist& WorkingPlaylist() { return *m_workingPlaylist; }
  const CAudioOptions& AudioOptions() const { return *m_services.m_pAudioOptions; }

  // ---- Changes. Each does nothing while a search fills the catalogue.
  // The one way a change made to files on disk (tags written, renames, deletions) reaches the
  // catalogue: the records of the files take the values of the changes' records (every record of
  // a file the favourites list twice) or leave the catalogue; the index is built again, between
  // hints 1 and 2, when records left or `rebuild` says Now, else the observers are told which
  // records changed (OnRecordsChanged); then every cache that lists a changed file is patched
  // under its lock (CCacheKeeper::FollowChanges: the address's own, written whole when it cannot
  // be patched, and those of the folders above and below), so that no record another program
  // wrote is undone. Changes of files the catalogue does not hold reach the caches alone.
  // Returns the caches that could not be brought up to date; those whose lock another process
  // kept are also reported (string 210). The changes a command of the user made (m_eEdit) become
  // one step of the undo history.
  std::vector<CCacheFailure> ApplyFileChanges(std::span<const CFileChange> changes,
                                              IndexRebuild rebuild = IndexRebuild::Now);
  // The user's changes of tags and names, for Edit > Undo.
  CChangeHistory& History() { return m_history; }
  const CChangeHistory& History() const { return m_history; }
  // Ends the undo of `step`, whose files were undone on disk (UndoFile; `undone` by file): the
  // records of the files put back take what the files now hold (the tags read again, the old
  // name), the index built again when that moves them, through ApplyFileChanges (the undo is
  // itself no step); the earlier steps that left those files so can then be undone in turn.
  void FinishUndo(const CUndoStep& step, std::vector<CUndoneFile>& undone);
  // What a check of the catalogue against the disk found (CDiskCheck) reaches it the same way:
  // the records of each address checked become those the check lists, in its order (records kept,
  // those whose files changed taking the values read now, new ones added, the others deleted),
  // and so do its playlists (those read again or new have their entries looked up among the
  // records then); the index is built again between hints 1 and 2 when records came, went or
  // moved in the index, else the observers are told which records changed (OnRecordsChanged).
  // Each address's cache is then written whole as of the time the check began, or, when nothing
  // changed and nobody wrote it since, only takes that time; the other caches that list a file
  // changed or gone are patched. Refused, changing nothing, while a search fills the catalogue or
  // when anything changed it since the check compared (its generation).
  // The caches come last: to be written apart (CDiskCacheWrite), then taken in here
  // (TakeDiskCaches); null when none is to change (the caches left alone).
  struct CDiskApplied {
    bool m_bApplied = false;
    std::shared_ptr<CDiskCacheWrite> m_pCaches;
  };
  CDiskApplied ApplyFileChanges(CDiskChanges changes);
  // The caches written after what a check found: the catalogue notes their files (unless it
  // changed meanwhile), writes whole one that another program wrote since it was read, and
  // reports those that could not be written.
  void TakeDiskCaches(CDiskCacheWrite& written);
  // Whether the hints 1 and 2 being sent are those of what a check of the disk found: the panes
  // then keep their selection, scroll position and current node where they are still there.
  bool TakingDiskChanges() const { return m_bTakingDiskChanges; }
  // Counts every change made to the catalogue (a search, a change of files, a playlist removed):
  // what was worked out from it before another one no longer holds.
  std::uint64_t Generation() const { return m_nGeneration; }
  // The addresses of the last search, in order, with the part of the catalogue each gave.
  const std::vector<CAddressPart>& Parts() const { return m_content.m_parts; }
  // Takes `playlist` out of the found playlists and deletes it; false when it is not there.
  bool RemovePlaylist(const CPlaylist* playlist);
  // Hint 1, the index emptied and built again, hint 2, WriteCaches. No file is read.
  void RebuildIndex();
  // Brings the caches of the address, or of each favourite address, up to date with the
  // catalogue's playlists, each under its lock; a cache that cannot be patched (none, a damaged
  // one) is written whole. The records they hold stay as they are: every change to them comes
  // through ApplyFileChanges, and another program's changes are kept.
  void WriteCaches();
  // The cache bytes of the catalogue for `address` as a search would write them now.
  std::string ComposeCache(const std::string& address) const;

  // Hands the catalogue (records, their texts, index and playlists) over to the end of the
  // process instead of freeing it, leaving it empty: for a program about to end, which would
  // otherwise spend a good part of its last moments freeing a large catalogue piece by piece.
  // What is handed over stays reachable until the process ends.
  virtual void KeepCatalogueUntilExit();

protected:
  // For the document, which fills the catalogue by its searches.
  CCatalogueContent& Content() { return m_content; }
  CCacheKeeper& Caches() { return m_caches; }
  // While a search fills the catalogue, the changes above are refused.
  void SetBusy(bool busy) { m_bBusy = busy; }
  bool Busy() const { return m_bBusy; }
  // The addresses whose caches hold the catalogue's records (none after a cancelled search), and
  // whether it may hold a file twice (the favourites).
  void SetOwnAddresses(std::vector<std::string> addresses, bool mayHoldDuplicates);
  const std::vector<std::string>& OwnAddresses() const { return m_ownAddresses; }
  // The program's threads: one pool for all that is done on several (a search's listing and
  // reads, a cache read or patched, the index build), `threads` of them (0: one a core, at most
  // 8). Set while nothing runs on them; the pool is made again when the number changes.
  void SetThreads(unsigned threads);
  // Null for one thread. Made on first use, kept for the catalogue's life.
  CWorkerPool* Workers();
  // The threads of the machine's cores, one a core, at most 8.
  static unsigned DefaultThreads();
  // Deletes every record, index node and found playlist; the working playlist stays.
  void ClearCatalogue();
  // Adds every record to the three organisations.
  void BuildIndex();
  void ReportCacheFailures(const std::vector<CCacheFailure>& failures) const;
  // The part of the catalogue of `address` (one of the own addresses); null when there is none.
  CAddressPart* PartOf(const std::string& address);

private:
  // The catalogue's records of the files changed (`byPath`: old path -> the record now, or null
  // for a file gone): those that changed (after they took the record's values, when they are
  // not the record itself), and those of files gone.
  void FindRecordsOf(const CCacheChanges& byPath, std::vector<CAudioFile*>& changed,
                     std::vector<const CAudioFile*>& gone);
  // Takes the records of `gone` out of the catalogue and deletes them.
  void RemoveRecords(const std::vector<const CAudioFile*>& gone);
  // How ApplyFileChanges treats the own caches; `written` receives their status afterwards.
  COwnCaches OwnCaches(std::map<std::string, CFileInfo>& written) const;
  void NoteWritten(const std::map<std::string, CFileInfo>& written);

  CServices m_services;
  CCatalogueContent m_content;
  std::unique_ptr<CPlaylist> m_workingPlaylist;
  CCacheKeeper m_caches;
  CChangeHistory m_history;
  unsigned m_nThreads = 0;
  std::unique_ptr<CWorkerPool> m_pWorkers;
  std::vector<IDocumentObserver*> m_observers;
  std::vector<std::string> m_ownAddresses;
  bool m_bMayHoldDuplicates = false;
  bool m_bBusy = false;
  // Tags changed since the index was built (IndexRebuild::Deferred): it is built again before
  // the next hint 2, once a hint 1 has let the panes drop its nodes.
  bool m_bIndexStale = false;
  bool m_bRebuildBeforeReady = false;
  std::uint64_t m_nGeneration = 0;
  bool m_bTakingDiskChanges = false;
};
