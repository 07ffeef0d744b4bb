#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/AddressSearch.h"
#include "catalogue/CacheFile.h"
#include "catalogue/Catalogue.h"
#include "catalogue/DiskCheck.h"
#include "platform/FolderWatch.h"

class CAudioOptions;
class CStringTable;
class CWorkerPool;
class IReporter;
class ISettingsStore;
struct CAppSettings;

// String numbers the document uses.
inline constexpr int kStringFavouriteAddresses = 150;  // "My favourite addresses"
inline constexpr int kStringCacheVersionTooOld = 183;  // "Cache file version is too old ! ..."

// The address kinds, also the image index of the tree's root item.
enum class AddressKind : std::int32_t { DriveRoot = 1, Folder = 2, Favourites = 6 };

struct COpenResult;

// How OpenAddress opens an address.
struct COpenOptions {
  bool m_bRebuild = false;            // search afresh: no cache is read
  bool m_bRememberAddress = true;     // "FilePath" of section "MP3" becomes the address opened
  bool m_bWriteCaches = true;         // the caches are written after the search and its check
  bool m_bFromWorkingFolder = false;  // a relative address is taken from the working folder
  // Once open, the catalogue is checked against the disk (CheckDisk), when "VerifyCache" says so.
  bool m_bCheckDisk = true;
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
  // Runs `call` on the caller's thread from its event loop; from any thread.
  virtual void Post(std::function<void()> call) = 0;
};

// The single document: the catalogue of the current address (CCatalogue: its records,
// playlists, index and observers), the address itself with its title and kind, and the searches
// that fill the catalogue (CAddressSearch), whose caches it writes (CCacheKeeper).
//
// A search runs on the search runner's thread, or to its end inside the call that started it
// without one; it may read the files on several threads, but the records, their order, the index
// and the hints are those of a single-threaded search. The hints and the caches' writes come on
// the caller's thread, hint 1 before the call returns and hint 2 when the search is over. In
// between, the catalogue belongs to the search: the operations that change it are refused.
class CMelodromeDoc : public CCatalogue {
public:
  // The document reads "ScanMP3", "ScanWMA", "ScanM3U", "ScanPLS", "UseCachedCatalog",
  // "FavoriteAddresses" and "FilePath" from `settings` whenever it needs them, so changes made by
  // the options sheet apply to the next search; `settings` must outlive the document.
  CMelodromeDoc(CDocumentServices services, CAppSettings& settings);
  ~CMelodromeDoc() override;

  // Opens `address`: the favourites' name (string 150) means "*"; one trailing "/" is removed (or,
  // with m_bFromWorkingFolder, the address is made absolute: AbsolutePath). An address other
  // than "*" whose folder cannot be listed is refused with its errno and changes nothing.
  // Otherwise: the address, its title and kind ("*": string 150, kind 6; a mount point, "/"
  // included: "%s (%s)" of its label and the path, kind 1; any other folder: the path, kind 2),
  // hint 1, the catalogue emptied, the search (each address read from its cache unless
  // m_bRebuild, or searched), the title, "FilePath" (m_bRememberAddress), hint 2, then the
  // caches of the addresses searched written (m_bWriteCaches; left out for an address read whole
  // from its cache, which then holds exactly that, and after a cancelled search). While a search
  // runs, refused with EBUSY.
  COpenResult OpenAddress(const std::string& address, const COpenOptions& options = {});
  // Hint 1, the catalogue emptied, the search without caches, hint 2, the caches written.
  // Address, title and "FilePath" do not change. False, doing nothing, while a search runs.
  bool Rebuild();

  std::pair<std::string, AddressKind> GetTitleAndKind() const { return {m_strDisplayTitle, m_nAddressKind}; }
  const std::string& GetAddress() const { return m_strAddress; }
  const std::string& GetDisplayTitle() const { return m_strDisplayTitle; }
  AddressKind GetAddressKind() const { return m_nAddressKind; }
  // The document title (the display title of the last address opened).
  const std::string& GetTitle() const { return m_strTitle; }

  // ---- The searches.
  // How they run (threads, progress, the observer told of it), and what the last one left out.
  CAddressSearch& Search() { return m_search; }
  const CAddressSearch& Search() const { return m_search; }
  // Where searches run (may be null: on the caller's thread); set while no search runs. It must
  // outlive the document.
  void SetSearchRunner(ISearchRunner* runner) { m_pSearchRunner = runner; }
  // Whether a search runs: from hint 1 of OpenAddress or Rebuild to just before its hint 2.
  bool IsSearching() const { return m_bSearching; }
  // Stops the running search as soon as possible (safe from any thread and from the search
  // observer). A cancelled search keeps what it found, builds the index of it, sends hint 2 and
  // writes no cache; no cache is written for that catalogue, until a search completes.
  void CancelSearch() { m_search.Cancel(); }
  bool WasCancelled() const { return m_bCancelled; }
  // Stops a running search and waits for its thread, for the program's end: no hint 2 comes, and
  // the catalogue is left as incomplete (no cache is written).
  void StopSearch();
  // StopSearch, then CCatalogue's.
  void KeepCatalogueUntilExit() override;

  // ---- The check of the disk ("VerifyCache"): what other programs changed is taken in.
  // Where checks run: their reading of the disk on the runner's thread, their comparisons with
  // the catalogue and their changes on the caller's (may be null: inside the call that starts
  // them). Set while no check runs; it must outlive the document.
  void SetCheckRunner(ISearchRunner* runner) { m_pCheckRunner = runner; }
  // Whether the folders of the address are watched once checked (inotify), so that what changes
  // in them is checked again a moment later; for a program that stays open. Needs a check runner.
  void SetFollowChanges(bool follow);
  // Told on the caller's thread of what each check found, once it is over.
  void SetCheckObserver(std::function<void(const CDiskCheckSummary& found)> observer) {
    m_onChecked = std::move(observer);
  }
  // Told once, on the caller's thread, when the system's limit of watches leaves folders of the
  // address unwatched: the program then checks again when its window gets the focus back.
  void SetWatchLimitObserver(std::function<void()> observer) { m_onWatchLimit = std::move(observer); }
  // Checks the catalogue against the disk (CDiskCheck): the addresses read from their caches, or
  // every address; what it finds reaches the catalogue through ApplyFileChanges. Nothing with
  // "VerifyCache" 0, while a search runs, or after a search was cancelled. While a check runs,
  // it is run again once it is over.
  void CheckDisk(CDiskCheck::Scope scope = CDiskCheck::Scope::Everything);
  bool IsChecking() const { return m_pCheck != nullptr; }
  // Stops a running check and waits for its thread; it changes nothing.
  void StopCheck();
  // What the last check that ran to its end found.
  const CDiskCheckSummary& LastCheck() const { return m_lastCheck; }
  // Whether the system's limit of watches left folders of the address unwatched.
  bool WatchLimitReached() const;

  // Whether `folder` is a folder that can be listed.
  static bool FolderExists(const std::string& folder);
  // Whether the status of the file at `path` can be read.
  static bool FileExists(const std::string& path);
  // The favourite addresses: `favourites` cut at every ";". Empty entries are left out: here an
  // empty address would be the whole file system.
  static std::vector<std::string> SplitFavourites(const std::string& favourites);

private:
  // Hint 1 has been sent and the catalogue emptied: the search on the runner, then on this
  // thread its end and `finish` (the hint 2 and the writes of the operation that searched).
  void RunSearch(bool rebuild, std::function<void()> finish);
  void SetAddress(const std::string& address);
  std::vector<std::string> SearchedAddresses() const;
  // After a search: the cache of each address searched (not read from its cache) written whole,
  // with the records and playlists under it (each file once), in its folder or else in the
  // fallback folder, never leaving a partial file (CCacheKeeper::Update, under the cache's lock;
  // a lock that another process keeps is reported with string 210). Skipped when the file
  // already holds exactly these bytes, or when the folder cannot be listed.
  void WriteSearchedCaches();

  // The steps of a check (CDiskCheck) after its walk, on this thread.
  void OnCheckWalked(const std::shared_ptr<CDiskCheck>& check);
  void FinishCheck(const std::shared_ptr<CDiskCheck>& check);
  // The check is over (its caches written): the next one, when one was asked for meanwhile.
  void EndCheck(bool again);
  // A set of changes the watch gathered, on this thread.
  void OnWatchChanges(const CWatchChanges& changes);
  CWorkerPool* CheckWorkers();

  CDocumentServices m_services;
  CAppSettings& m_settings;
  CAddressSearch m_search;
  ISearchRunner* m_pCheckRunner = nullptr;
  std::shared_ptr<CDiskCheck> m_pCheck;  // the check running
  CDiskCheck::Scope m_eCheckAgain = CDiskCheck::Scope::FromCache;
  bool m_bCheckAgain = false;        // once the running check is over
  bool m_bCheckWritesCaches = true;  // as the open said (COpenOptions::m_bWriteCaches)
  std::atomic<bool> m_bStopCheck{false};
  CDiskCheckSummary m_lastCheck;
  std::function<void(const CDiskCheckSummary&)> m_onChecked;
  std::function<void()> m_onWatchLimit;
  std::unique_ptr<CFolderWatcher> m_pWatcher;
  bool m_bWatchStale = false;     // it watches the folders of an address no longer open
  bool m_bLimitReported = false;  // the limit of watches was told of for this address
  // Held while the document lives: a call the watch posted finds it gone.
  std::shared_ptr<int> m_pAlive = std::make_shared<int>(0);
  AddressKind m_nAddressKind = AddressKind::Folder;
  std::string m_strDisplayTitle;
  std::string m_strAddress;
  std::string m_strTitle;
  ISearchRunner* m_pSearchRunner = nullptr;
  bool m_bSearching = false;
  bool m_bCancelled = false;
};
