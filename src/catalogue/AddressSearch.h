#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "catalogue/CacheFormat.h"
#include "catalogue/DocumentObserver.h"
#include "platform/Directory.h"

class CAudioOptions;
class CCacheKeeper;
class CMp3BatchLoader;
class CPlaylist;
class CWorkerPool;
struct CAddressPart;
struct CAppSettings;
struct CCatalogueContent;
struct CFileInfo;

// The search of the addresses of a catalogue: each address read from its cache when the settings
// allow it, else walked once for every enabled pattern ("ScanMP3", "ScanWMA", "ScanM3U", "ScanPLS",
// read whenever a search starts) with its MPEG files read on several threads, in batches through
// the kernel's submission ring, or one by one; then the playlists read, their entries looked up
// among the records, and the index built. The records, their order and the index are those of a
// single-threaded search, whatever the threads.
class CAddressSearch {
public:
  // All must outlive the search. `onOtherVersion` is told of a cache of another version, which
  // is then searched instead.
  CAddressSearch(const CAudioOptions& options, const CAppSettings& settings, const CCacheKeeper& caches,
                 std::function<void()> onOtherVersion);
  ~CAddressSearch();
  CAddressSearch(const CAddressSearch&) = delete;
  CAddressSearch& operator=(const CAddressSearch&) = delete;

  // ---- How searches run.
  // Threads reading files: 1 reads on the caller's thread only; more read on the program's
  // threads (CCatalogue::SetThreads), at least that many; 0 (default) picks from the machine's
  // cores (one a core, at most 8).
  void SetReadThreads(unsigned threads) { m_nReadThreads = threads; }
  unsigned ReadThreads() const;
  // Whether a one-thread search reads its files in batches through the kernel's submission ring,
  // where the kernel offers one (the default), or each file with calls of its own. The catalogue
  // is the same either way.
  void SetBatchedReads(bool batched) { m_bBatchedReads = batched; }
  // The least time between two progress reports (50 ms unless set); 0 reports every step.
  void SetProgressInterval(int milliseconds) { m_nReportIntervalMs = milliseconds; }
  // Told of the progress of every search; may be null.
  void SetObserver(ISearchObserver* observer) { m_pObserver = observer; }
  ISearchObserver* Observer() const { return m_pObserver; }

  // ---- One search.
  // On the thread that starts it: the counts reset, and the observer told that it runs.
  void Begin(const std::vector<std::string>& addresses);
  // Searches `addresses` in order into `out` (empty), the playlists found so far deleted at the
  // first, then builds the index, all that can be on the threads of `workers` (null: on the
  // calling thread alone); out.m_parts says what each address gave. With `rebuild` no cache is
  // read. On any thread; `out` belongs to the search until it returns.
  void Run(const std::vector<std::string>& addresses, bool rebuild, CCatalogueContent& out,
           CWorkerPool* workers);
  // On the starting thread, once Run returned: the last progress report.
  void End();
  // Stops the running search as soon as possible (safe from any thread and from the observer):
  // it keeps what it found and builds the index of it.
  void Cancel() { m_bCancel.store(true); }
  // Whether the last search was cancelled (known once it is over).
  bool WasCancelled() const { return m_bCancelled; }
  // The folders and files the last search had to leave out because their path is longer than
  // the system allows, in walk order.
  const std::vector<std::string>& TooLongPaths() const { return m_tooLongPaths; }
  // The addresses of the last search read whole from their caches, which hold exactly that.
  const std::set<std::string>& ReadFromCache() const { return m_readFromCache; }

private:
  // Reads the cache of `address` when `rebuild` is off and "UseCachedCatalog" is on; otherwise,
  // or when that fails, ScanAddress. `part` receives how the address was read.
  void SearchAddress(const std::string& address, bool rebuild, bool first, CAddressPart& part);
  // Walks `address` once for every pattern the scan settings enable; the audio files are read
  // before the playlists, whose entries are resolved against the records; with `first` the
  // playlists found so far are deleted first.
  void ScanAddress(const std::string& address, bool first);
  // Reads the cache of `address` into the catalogue. False, with the catalogue unchanged, when
  // there is none, when its records were read under other reading rules (ReadingRules.h), or when it
  // is unusable (another version: onOtherVersion is told first). `file` receives the cache file's
  // status as it was read.
  bool ReadCache(const std::string& address, CFileInfo& file);
  // Appends the records of a cache read, in their order, taking them out of `records`.
  void HandOver(std::vector<CCachedRecord>& records, CWorkerPool* workers);
  // What each reading thread of a search reads with.
  struct CThreadReaders;
  // Reads the audio files found by a walk, in walk order, with whichever reader fits: on several
  // threads, in batches through the kernel's submission ring, or one by one.
  void LoadFound(const std::vector<CFoundFile>& found, std::int32_t type);
  void ReadOneByOne(const std::vector<CFoundFile>& found, std::int32_t type);
  void ReadInBatches(const std::vector<CFoundFile>& found, CMp3BatchLoader& batches);
  void ReadOnThreads(const std::vector<CFoundFile>& found, CThreadReaders& readers);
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
  bool Cancelled() const { return m_bCancel.load(std::memory_order_relaxed); }
  void ReportProgress(bool force);

  const CAudioOptions& m_options;
  const CAppSettings& m_settings;
  const CCacheKeeper& m_caches;
  std::function<void()> m_onOtherVersion;
  CCatalogueContent* m_pOut = nullptr;     // while Run runs
  CWorkerPool* m_pWorkers = nullptr;       // while Run runs: for the reads; null for one thread
  CWorkerPool* m_pIndexWorkers = nullptr;  // while Run runs: for the index build

  ISearchObserver* m_pObserver = nullptr;
  std::vector<std::string> m_tooLongPaths;
  std::set<std::string> m_readFromCache;
  CSearchProgress m_progress;
  std::int64_t m_nLastReport = 0;
  int m_nReportIntervalMs = 50;
  std::atomic<bool> m_bCancel{false};
  bool m_bCancelled = false;
  bool m_bBatchedReads = true;
  unsigned m_nReadThreads = 0;
  bool m_bLastAddress = false;  // the search is at its last address
  std::vector<std::unique_ptr<CPlaylist>> m_pendingPlaylists;
  std::vector<char> m_pendingCancellable;
};
