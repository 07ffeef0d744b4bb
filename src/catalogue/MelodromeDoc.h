#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "audio/AudioFile.h"
#include "catalogue/CacheFormat.h"
#include "catalogue/CacheKeeper.h"
#include "catalogue/CategoryIndex.h"
#include "catalogue/DocumentObserver.h"
#include "catalogue/FileChange.h"
#include "catalogue/Mp3FileList.h"
#include "platform/Directory.h"
#include "platform/FileIo.h"
#include "playlist/Playlist.h"

class CAudioOptions;
class CMp3BatchLoader;
class CWorkerPool;
class CStringTable;
class IReporter;
class ISettingsStore;
struct CAppSettings;

// String numbers the document uses.
inline constexpr int kStringFavouriteAddresses = 150;  // "My favourite addresses"
inline constexpr int kStringCacheVersionTooOld = 183;  // "Cache file version is too old ! ..."
inline constexpr int kStringCacheLocked = 210;         // "The cache file %1 is being written by ..."

// The address kinds, also the image index of the tree's root item.
enum class AddressKind : std::int32_t { DriveRoot = 1, Folder = 2, Favourites = 6 };

struct COpenResult;

// How OpenAddress opens an address.
struct COpenOptions {
  bool m_bRebuild = false;            // search afresh: no cache is read
  bool m_bRememberAddress = true;     // "FilePath" of section "MP3" becomes the address opened
  bool m_bWriteCaches = true;         // the caches are written after the search
  bool m_bFromWorkingFolder = false;  // a relative address is taken from the working folder
  // Called once the address is open (hint 2 sent, the caches written), with what was opened,
  // on the caller's thread: before OpenAddress returns without a search runner, else from the
  // runner once the search is over.
  std::function<void(const COpenResult& opened)> m_onOpened;
};

// What OpenAddress opened, or why it could not.
struct COpenResult {
  int m_nError = 0;          // 0: opened; else the errno of the address's folder (ENOENT, ENOTDIR, ...)
  std::string m_strAddress;  // the address as opened ("*" for the favourites), or as refused
  std::string m_strTitle;    // its display title
  AddressKind m_nKind = AddressKind::Folder;
  // The search was stopped: the catalogue is what it found so far. Known once the search is over
  // (m_onOpened; at once without a search runner).
  bool m_bCancelled = false;
  explicit operator bool() const { return m_nError == 0; }
};

// The words of the system for an address that cannot be opened (COpenResult::m_nError), "not a
// folder" for a file.
std::string AddressErrorText(int error);

// What the document needs from the program, all owned by the caller and outliving the document.
struct CDocumentServices {
  const CAudioOptions* m_pAudioOptions = nullptr;  // makes every record and playlist
  const CStringTable* m_pStrings = nullptr;        // string 150, string 183
  IReporter* m_pReporter = nullptr;                // the cache version message; may be null
  // Receives "FilePath" of section "MP3" each time an address has been opened; may be null.
  ISettingsStore* m_pSettingsStore = nullptr;
  // Where caches of addresses whose folder cannot be written go; empty: nowhere else.
  std::string m_strCacheFallbackFolder;
  // Where the locks of the caches are (DefaultPrivateFolder()); empty: caches are not locked.
  std::string m_strCacheLockFolder;
  // How long a cache's lock that another process holds is waited for.
  int m_nCacheLockWaitMs = kCacheLockWaitMs;
};

// Where the document runs the long part of a search: the walk, the reads and the index. The
// desktop program runs it on a thread of its own, so that its window goes on answering; without a
// runner a search runs to its end inside the call that started it.
class ISearchRunner {
public:
  virtual ~ISearchRunner() = default;
  // Runs `search` apart from the caller, then `done` on the caller's thread (from its event
  // loop). One search at a time.
  virtual void Start(std::function<void()> search, std::function<void()> done) = 0;
  // Waits for the running `search` to return and forgets its `done`.
  virtual void Abandon() = 0;
};

// The single document: every record of the current address (in search order), the playlists
// found there, the working playlist, and the category index in its three organisations. Panes
// hold plain pointers into it and must drop them on HINT_CATALOGUE_CLEARING; every operation that
// deletes records, nodes or playlists sends that hint first and HINT_CATALOGUE_READY after.
//
// A search runs on the search runner's thread, or to its end inside the call that started it
// without one; it may read the files on several threads, but the records, their order, the index
// and the hints are those of a single-threaded search. The hints and the caches' writes come on
// the caller's thread, hint 1 before the call returns and hint 2 when the search is over. In
// between, the catalogue belongs to the search: the operations that touch it are refused.
class CMelodromeDoc {
public:
  // The document reads "ScanMP3", "ScanWMA", "ScanM3U", "ScanPLS", "UseCachedCatalog",
  // "FavoriteAddresses" and "FilePath" from `settings` whenever it needs them, so changes made by
  // the options sheet apply to the next search; `settings` must outlive the document.
  CMelodromeDoc(CDocumentServices services, CAppSettings& settings);
  ~CMelodromeDoc();
  CMelodromeDoc(const CMelodromeDoc&) = delete;
  CMelodromeDoc& operator=(const CMelodromeDoc&) = delete;

  // ---- Observers and progress.
  void AddObserver(IDocumentObserver* observer);
  void RemoveObserver(IDocumentObserver* observer);
  // Sends `hint` to every registered observer, in registration order. The frame sends hints 1,
  // 3 to 5 and 2 around an organisation change, and 6 after the options sheet.
  void UpdateAllViews(DocumentHint hint);
  // Told of the progress of every search; may be null.
  void SetSearchObserver(ISearchObserver* observer) { m_pSearchObserver = observer; }
  ISearchObserver* SearchObserver() const { return m_pSearchObserver; }
  // Where searches run (may be null: on the caller's thread); set while no search runs. It must
  // outlive the document.
  void SetSearchRunner(ISearchRunner* runner) { m_pSearchRunner = runner; }
  // Whether a search runs: from hint 1 of OpenAddress or Rebuild to just before its hint 2.
  bool IsSearching() const { return m_bSearching; }
  // Stops a running search and waits for its thread, for the program's end: no hint 2 comes, and
  // the catalogue is left as incomplete (no cache is written).
  void StopSearch();
  // Stops the running search as soon as possible (safe from any thread and from the search
  // observer). A cancelled search keeps what it found, builds the index of it, sends hint 2 and
  // writes no cache; WriteCaches writes none until a search completes.
  void CancelSearch() { m_bCancel.store(true); }
  bool WasCancelled() const { return m_bCancelled; }
  // The folders and files the last search had to leave out because their path is longer than
  // the system allows, in walk order.
  const std::vector<std::string>& TooLongPaths() const { return m_tooLongPaths; }
  // Threads reading files during a search: 1 reads on the caller's thread only; 0 (default)
  // picks from the machine's cores.
  void SetReadThreads(unsigned threads) { m_nReadThreads = threads; }
  // Whether a one-thread search reads its files in batches through the kernel's submission ring,
  // where the kernel offers one (the default), or each file with calls of its own. The catalogue
  // is the same either way.
  void SetBatchedReads(bool batched) { m_bBatchedReads = batched; }
  // The least time between two progress reports (50 ms unless set); 0 reports every step.
  void SetProgressInterval(int milliseconds) { m_nReportIntervalMs = milliseconds; }

  // ---- Operations.
  // Opens `address`: the favourites' name (string 150) means "*"; one trailing "/" is removed (or,
  // with m_bFromWorkingFolder, the address is made absolute: AbsolutePath). An address other
  // than "*" whose folder cannot be listed is refused with its errno and changes nothing.
  // Otherwise: the address, its title and kind ("*": string 150, kind 6; a mount point, "/"
  // included: "%s (%s)" of its label and the path, kind 1; any other folder: the path, kind 2),
  // hint 1, the catalogue emptied, the search (each address read from its cache unless
  // m_bRebuild, or searched), the title, "FilePath" (m_bRememberAddress), hint 2, then the
  // caches written (m_bWriteCaches; left out when every address was read whole from its cache,
  // which then holds exactly that, and after a cancelled search). While a search runs, refused
  // with EBUSY.
  COpenResult OpenAddress(const std::string& address, const COpenOptions& options = {});
  // Whether `folder` is a folder that can be listed.
  static bool FolderExists(const std::string& folder);
  // Hint 1, ClearCatalogue, SearchAll without caches, hint 2, WriteCaches. Address, title and
  // "FilePath" do not change. False, doing nothing, while a search runs.
  bool Rebuild();
  // Hint 1, the index emptied and built again, hint 2, WriteCaches. No file is read. Nothing
  // while a search runs; neither do WriteCaches, ApplyFileChanges and RemovePlaylist.
  void RebuildIndex();
  // Brings the caches of the address, or of each favourite address, up to date with the
  // catalogue's playlists, each under its lock; a cache that cannot be patched (none, a damaged
  // one) is written whole. The records they hold stay as they are: every change to them comes
  // through ApplyFileChanges, and another program's changes are kept.
  void WriteCaches();
  // Hands the catalogue (records, their texts, index and playlists) over to the end of the
  // process instead of freeing it, leaving the document empty: for a program about to end, which
  // would otherwise spend a good part of its last moments freeing a large catalogue piece by
  // piece. What is handed over stays reachable until the process ends.
  void KeepCatalogueUntilExit();
  // The one way a change made to files on disk (tags written, renames, deletions) reaches the
  // catalogue: the records of the files take the values of the changes' records (every record of
  // a file the favourites list twice) or leave the catalogue; the index is built again, between
  // hints 1 and 2, when records left or `rebuild` says Now, else the observers are told which
  // records changed (OnRecordsChanged); then every cache that lists a changed file is patched
  // under its lock (CCacheKeeper::FollowChanges: the address's own, written whole when it cannot
  // be patched, and those of the folders above and below), so that no record another program
  // wrote is undone. Changes of files the catalogue does not hold reach the caches alone.
  // Returns the caches that could not be brought up to date; those whose lock another process
  // kept are also reported (string 210). Nothing while a search runs.
  std::vector<CCacheFailure> ApplyFileChanges(std::span<const CFileChange> changes,
                                              IndexRebuild rebuild = IndexRebuild::Now);
  // Takes `playlist` out of the found playlists and deletes it; false when it is not there.
  bool RemovePlaylist(const CPlaylist* playlist);
  // Whether the status of the file at `path` can be read.
  static bool FileExists(const std::string& path);

  // ---- Data for the panes.
  const CMp3FileList& GetFileList() const { return m_fileList; }
  std::pair<std::string, AddressKind> GetTitleAndKind() const { return {m_strDisplayTitle, m_nAddressKind}; }
  const std::string& GetAddress() const { return m_strAddress; }
  const std::string& GetDisplayTitle() const { return m_strDisplayTitle; }
  AddressKind GetAddressKind() const { return m_nAddressKind; }
  // The document title (the display title of the last address opened).
  const std::string& GetTitle() const { return m_strTitle; }
  std::span<const CCategoryTop> Artists() const { return m_index.Artists(); }
  std::span<const CCategoryTop> Genres() const { return m_index.Genres(); }
  std::span<const CCategoryTop> Albums() const { return m_index.Albums(); }
  CPlaylistList& Playlists() { return m_playlists; }
  const CPlaylistList& Playlists() const { return m_playlists; }
  CPlaylist& WorkingPlaylist() { return *m_workingPlaylist; }
  const CAudioOptions& AudioOptions() const { return *m_services.m_pAudioOptions; }
  // The cache bytes of the catalogue for `address` as a search would write them now.
  std::string ComposeCache(const std::string& address) const;

  // The favourite addresses: `favourites` cut at every ";". Empty entries are left out: here an
  // empty address would be the whole file system.
  static std::vector<std::string> SplitFavourites(const std::string& favourites);

private:
  // The steps of a search.
  // BeginSearch, then SearchAll(rebuild) on the runner, then on this thread EndSearch and
  // `finish` (the hint 2 and the writes of the operation that searched).
  void RunSearch(bool rebuild, std::function<void()> finish);
  void SetAddress(const std::string& address);
  // Searches the address (or each favourite address in order), then BuildIndex. With `rebuild`
  // no cache is read.
  void SearchAll(bool rebuild);
  // Reads the cache of `address` when `rebuild` is off and "UseCachedCatalog" is on; otherwise,
  // or when that fails, ScanAddress.
  void SearchAddress(const std::string& address, bool rebuild, bool first);
  // Walks `address` once for every pattern the scan settings enable; the audio files are read
  // before the playlists, whose entries are resolved against the records; with `first` the
  // playlists found so far are deleted first.
  void ScanAddress(const std::string& address, bool first);
  // Deletes every record, index node and found playlist; the working playlist stays.
  void ClearCatalogue();
  // Adds every record to the three organisations.
  void BuildIndex();
  // After a search: the cache of each address searched (not read from its cache) written whole,
  // with the records and playlists under it (each file once), in its folder or else in the
  // fallback folder, never leaving a partial file (CCacheKeeper::Update, under the cache's lock;
  // a lock that another process keeps is reported with string 210). Skipped when the file
  // already holds exactly these bytes, or when the folder cannot be listed.
  void WriteSearchedCaches();
  // The addresses whose caches hold this catalogue's records: those searched, unless the search
  // was cancelled.
  std::vector<std::string> OwnCacheAddresses() const;
  void ReportCacheFailures(const std::vector<CCacheFailure>& failures) const;
  // Reads the cache of `address` into the catalogue. False, with the catalogue unchanged, when
  // there is none, when its records were read under other reading rules (ReadingRules.h), or when it
  // is unusable (another version: the reporter shows string 183 first).
  bool ReadCache(const std::string& address);
  // The catalogue's records of the files changed (`byPath`: old path -> the record now, or null
  // for a file gone): those that changed (after they took the record's values, when they are
  // not the record itself), and those of files gone.
  void FindRecordsOf(const CCacheChanges& byPath, std::vector<CAudioFile*>& changed,
                     std::vector<const CAudioFile*>& gone);
  // Takes the records of `gone` out of the catalogue and deletes them.
  void RemoveRecords(const std::vector<const CAudioFile*>& gone);
  void ReportProgress(bool force);
  // What each reading thread of a search reads with.
  struct CThreadReaders;
  // Reads the audio files found by a walk, in walk order, with whichever reader fits: on several
  // threads, in batches through the kernel's submission ring, or one by one. With `readers`, the
  // MPEG files are read on their threads, and those the walk handed them already are kept.
  void LoadFound(const std::vector<CFoundFile>& found, std::int32_t type, CThreadReaders* readers = nullptr);
  // A pool for the texts of the records about to be read, kept as long as the catalogue.
  CTextPool* NewTextPool();
  void ReadOneByOne(const std::vector<CFoundFile>& found, std::int32_t type);
  void ReadInBatches(const std::vector<CFoundFile>& found, CMp3BatchLoader& batches);
  void ReadOnThreads(const std::vector<CFoundFile>& found, CThreadReaders& readers);
  // Puts `record` at the end of the catalogue, which owns it from then on.
  void AppendRecord(std::unique_ptr<CAudioFile> record);
  // Appends the records of a cache read, in their order, taking them out of `records`.
  void HandOver(std::vector<CCachedRecord>& records, CWorkerPool* workers);
  void AddPlaylists(const std::vector<CFoundFile>& found, std::int32_t kind);
  // The playlists found or read from a cache are read (their entries looked up in the catalogue)
  // and added in order. Those of the last address of a search wait in m_pendingPlaylists for the
  // index build, to be read beside it (BuildIndexBesidePlaylists); the others are read at once.
  // A cancellable one is not read once the search is cancelled, nor is any after it.
  void QueuePlaylists(std::vector<std::unique_ptr<CPlaylist>> playlists, bool cancellable);
  void ReadPendingPlaylists();
  void BuildIndexBesidePlaylists();
  // Reads the entries of `playlists`, several at once when there are many; which were read. Only
  // looks the catalogue up.
  std::vector<char> ReadPlaylistEntries(std::vector<std::unique_ptr<CPlaylist>>& playlists,
                                        const std::vector<char>& cancellable) const;
  // Adds the pending playlists that were read, in order up to the first that was not.
  void AddReadPlaylists(const std::vector<char>& read);
  // The threads a search reads with (SetReadThreads; 0: one a core, at most 8).
  unsigned ReadThreads() const;
  std::vector<std::string> SearchedAddresses() const;
  bool Cancelled() const { return m_bCancel.load(std::memory_order_relaxed); }
  void BeginSearch();
  void EndSearch();

  CDocumentServices m_services;
  CAppSettings& m_settings;

  // The bytes of the records' texts (those read from caches, those found by searches); declared
  // before the records, which go first.
  std::vector<std::unique_ptr<CTextPool>> m_textPools;
  CAudioFileList m_records;  // owns what m_fileList lists, in the same order
  CMp3FileList m_fileList;
  CCategoryIndex m_index;
  CPlaylistList m_playlists;
  std::unique_ptr<CPlaylist> m_workingPlaylist;
  AddressKind m_nAddressKind = AddressKind::Folder;
  std::string m_strDisplayTitle;
  std::string m_strAddress;
  std::string m_strTitle;

  CCacheKeeper m_caches;
  // Tags changed since the index was built (IndexRebuild::Deferred): it is built again before
  // the next hint 2, once a hint 1 has let the panes drop its nodes.
  bool m_bIndexStale = false;
  bool m_bRebuildBeforeReady = false;

  std::vector<IDocumentObserver*> m_observers;
  ISearchObserver* m_pSearchObserver = nullptr;
  ISearchRunner* m_pSearchRunner = nullptr;
  bool m_bSearching = false;
  std::vector<std::string> m_tooLongPaths;
  CSearchProgress m_progress;
  std::int64_t m_nLastReport = 0;
  int m_nReportIntervalMs = 50;
  std::atomic<bool> m_bCancel{false};
  bool m_bCancelled = false;
  bool m_bBatchedReads = true;
  bool m_bIncomplete = false;  // the catalogue is what a cancelled search found
  // The addresses of the last search read whole from their caches, which hold exactly that.
  std::set<std::string> m_readFromCache;
  unsigned m_nReadThreads = 0;
  bool m_bLastAddress = false;  // the search is at its last address
  std::vector<std::unique_ptr<CPlaylist>> m_pendingPlaylists;
  std::vector<char> m_pendingCancellable;
};
