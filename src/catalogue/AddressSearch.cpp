#include "catalogue/AddressSearch.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

#include "audio/Mp3BatchLoader.h"
#include "audio/Mp3File.h"
#include "catalogue/CacheFile.h"
#include "catalogue/CacheKeeper.h"
#include "catalogue/Catalogue.h"
#include "catalogue/RecordReading.h"
#include "platform/FileIo.h"
#include "platform/WorkerPool.h"
#include "playlist/EntryLookup.h"
#include "settings/Settings.h"

namespace {

constexpr std::int32_t kPlaylistM3u = 1;
constexpr std::int32_t kPlaylistPls = 2;
// Below this many files, threads cost more than they save.
constexpr std::size_t kThreadedReadMinimum = 64;
// From this many playlists on, they are read on several threads.
constexpr std::size_t kThreadedPlaylistMinimum = 8;
// From this many records on, the catalogue is gone over on several threads for the playlists.
constexpr std::size_t kThreadedLookupMinimum = 16384;
// Below this many, setting up the kernel's submission ring costs more than it saves.
constexpr std::size_t kBatchedReadMinimum = 16;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

CAddressSearch::CAddressSearch(const CAudioOptions& options, const CAppSettings& settings,
                               const CCacheKeeper& caches, std::function<void()> onOtherVersion)
    : m_options(options),
      m_settings(settings),
      m_caches(caches),
      m_onOtherVersion(std::move(onOtherVersion)) {}

CAddressSearch::~CAddressSearch() = default;

void CAddressSearch::Begin(const std::vector<std::string>& addresses) {
  m_bCancel.store(false);
  m_bCancelled = false;
  m_progress = CSearchProgress();
  m_tooLongPaths.clear();
  m_nLastReport = 0;
  m_readFromCache.clear();
  m_pendingPlaylists.clear();
  m_pendingCancellable.clear();
  // The observer learns at once, on this thread, that a search runs.
  m_progress.m_strAddress = addresses.empty() ? std::string() : addresses.front();
  ReportProgress(true);
}

void CAddressSearch::End() {
  m_bCancelled = m_bCancel.load();
  ReportProgress(true);
}

void CAddressSearch::Run(const std::vector<std::string>& addresses, bool rebuild, CCatalogueContent& out,
                         CWorkerPool* workers) {
  m_pOut = &out;
  // One read thread: the files are read, and the caches parsed, on the calling thread alone; the
  // index is built on the threads all the same.
  m_pWorkers = ReadThreads() > 1 ? workers : nullptr;
  m_pIndexWorkers = workers;
  out.m_parts.clear();
  std::size_t records = 0, playlists = 0;
  for (std::size_t i = 0; i < addresses.size() && !Cancelled(); ++i) {
    m_bLastAddress = i + 1 == addresses.size();
    CAddressPart part;
    part.m_strAddress = WithoutTrailingSlash(addresses[i]);
    SearchAddress(addresses[i], rebuild, i == 0, part);
    part.m_nRecords = out.m_fileList.size() - records;
    part.m_nPlaylists = out.m_playlists.GetCount() - playlists;
    records = out.m_fileList.size();
    playlists = out.m_playlists.GetCount();
    out.m_parts.push_back(std::move(part));
  }
  m_bLastAddress = false;
  BuildIndexBesidePlaylists();
  // The last address's playlists are read beside the index.
  if (!out.m_parts.empty()) out.m_parts.back().m_nPlaylists += out.m_playlists.GetCount() - playlists;
  m_pOut = nullptr;
  m_pWorkers = m_pIndexWorkers = nullptr;
}

void CAddressSearch::BuildIndexBesidePlaylists() {
  // The playlists of the last address only look the catalogue up, as the index build does: they
  // are read at the same time (a reopening of 100,000 records from the cache takes 1.3 ms less
  // than with the one after the other, bench_catalogue_search), and added once both are done.
  std::vector<char> read;
  const auto buildIndex = [&] { m_pOut->m_index.Build(m_pOut->m_fileList, m_pIndexWorkers); };
  const auto readPlaylists = [&] { read = ReadPlaylistEntries(m_pendingPlaylists, m_pendingCancellable); };
  if (m_pendingPlaylists.empty()) {
    buildIndex();
    return;
  }
  if (m_pIndexWorkers)
    m_pIndexWorkers->RunBeside(readPlaylists, buildIndex);
  else {
    readPlaylists();
    buildIndex();
  }
  AddReadPlaylists(read);
}

void CAddressSearch::SearchAddress(const std::string& address, bool rebuild, bool first, CAddressPart& part) {
  m_progress.m_strAddress = address;
  ReportProgress(true);
  CFileInfo folder;
  if (GetFileInfo(part.m_strAddress, folder)) part.m_nDevice = folder.nDevice;
  if (!rebuild && m_settings.UseCachedCatalog && ReadCache(address, part.m_cache)) {
    m_readFromCache.insert(part.m_strAddress);
    part.m_bFromCache = true;
    part.m_nVerifiedNs = CacheVerifiedNs(part.m_cache);
    return;
  }
  part.m_cache = CFileInfo();
  // What the search reads from now on is no older than this.
  part.m_nVerifiedNs = VerificationStartNs();
  ScanAddress(address, first);
}

// What each thread reads with: a batch loader where the kernel offers a ring, else a folder
// handle for the files one at a time (made by the thread on its first run), and a text pool of the
// catalogue's that this thread alone fills. The files are handed out in runs of one folder, so
// that a thread opens a folder once for the files of it that it reads.
struct CAddressSearch::CThreadReaders {
  static constexpr std::size_t kRunLength = 32;

  struct CReader {
    bool m_bMade = false;
    CFolderCursor m_folder;
    std::unique_ptr<CMp3BatchLoader> m_batches;
    std::vector<std::unique_ptr<CAudioFile>> m_records;
    CTextPool* m_pPool = nullptr;
  };

  CThreadReaders(CAddressSearch& search, CWorkerPool& pool)
      : m_search(search), m_pool(pool), m_options(search.m_options), m_readers(pool.Threads()) {
    for (CReader& reader : m_readers) reader.m_pPool = search.m_pOut->NewTextPool();
  }

  // Reads `files`, a run of one folder, on `worker` into records[0, files.size()) (null where a
  // file gives no record); `done` counts the files read, for the progress.
  void Read(std::span<const CFoundFile> files, unsigned worker, std::unique_ptr<CAudioFile>* records,
            std::atomic<std::size_t>& done) {
    CReader& reader = m_readers[worker];
    if (!reader.m_bMade) {
      if (m_search.m_bBatchedReads) reader.m_batches = CMp3BatchLoader::Create();
      reader.m_bMade = true;
    }
    if (reader.m_batches) {
      reader.m_batches->Load(m_options, files, reader.m_records, reader.m_pPool);
      for (std::size_t k = 0; k < reader.m_records.size(); ++k) records[k] = std::move(reader.m_records[k]);
      done.fetch_add(files.size(), std::memory_order_relaxed);
      return;
    }
    for (std::size_t i = 0; i < files.size() && !m_search.Cancelled(); ++i) {
      const int folderFd = reader.m_folder.Enter(files[i].m_strFolder);
      // A run is one folder's: the record before it in the run is its neighbour.
      records[i] = ReadRecord(m_options, folderFd, files[i].m_strFolder, files[i].m_strName, kAudioTypeMp3,
                              reader.m_pPool, i > 0 ? records[i - 1].get() : nullptr);
      done.fetch_add(1, std::memory_order_relaxed);
    }
  }

  CAddressSearch& m_search;
  CWorkerPool& m_pool;
  const CAudioOptions& m_options;
  std::vector<CReader> m_readers;
};

void CAddressSearch::ScanAddress(const std::string& address, bool first) {
  // One walk serves every enabled pattern: the matches of each pattern come in the order a walk
  // of their own would give.
  struct CScan {
    bool m_bEnabled;
    const char* m_pattern;
  };
  const CScan scans[] = {{m_settings.ScanMP3, "*.MP3"},
                         {m_settings.ScanWMA, "*.WMA"},
                         {m_settings.ScanM3U, "*.M3U"},
                         {m_settings.ScanPLS, "*.PLS"}};
  std::vector<std::string> patterns;
  std::vector<int> slot(4, -1);
  for (int i = 0; i < 4; ++i) {
    if (!scans[i].m_bEnabled) continue;
    slot[i] = static_cast<int>(patterns.size());
    patterns.push_back(scans[i].m_pattern);
  }
  std::vector<std::vector<CFoundFile>> found(patterns.size());
  if (!patterns.empty()) {
    const CSearchProgress before = m_progress;
    // The folders are listed on the threads, a level of the tree at a time: on a large tree the
    // walk alone would otherwise cost a good part of the reading's time.
    WalkFolders(
        address, patterns, found,
        [&](const CWalkCounts& counts) {
          m_progress.m_nFoldersWalked = before.m_nFoldersWalked + counts.m_nFolders;
          m_progress.m_nFilesFound = before.m_nFilesFound + counts.m_nFiles;
          ReportProgress(false);
          return !Cancelled();
        },
        &m_tooLongPaths, m_pWorkers);
  }
  if (Cancelled()) return;
  if (slot[0] >= 0) LoadFound(found[slot[0]], kAudioTypeMp3);
  if (slot[1] >= 0) LoadFound(found[slot[1]], kAudioTypeWma);
  if (first) m_pOut->m_playlists.RemoveAll();
  if (slot[2] >= 0) AddPlaylists(found[slot[2]], kPlaylistM3u);
  if (slot[3] >= 0) AddPlaylists(found[slot[3]], kPlaylistPls);
}

void CAddressSearch::HandOver(std::vector<CCachedRecord>& records, CWorkerPool* workers) {
  const std::size_t first = m_pOut->m_records.size(), count = records.size();
  // A large cache's records are handed over on its reading threads, a run of them each.
  constexpr std::size_t kRun = 8192;
  if (!workers || count < 2 * kRun) {
    m_pOut->m_records.reserve(first + count);
    m_pOut->m_fileList.Reserve(first + count);
    for (CCachedRecord& cached : records) m_pOut->Append(std::move(cached.m_record));
    return;
  }
  m_pOut->m_records.resize(first + count);
  m_pOut->m_fileList.AppendPlaces(count);
  workers->Run((count + kRun - 1) / kRun, [&](std::size_t run, unsigned) {
    for (std::size_t i = run * kRun, end = std::min(count, i + kRun); i < end; ++i) {
      CAudioFile* record = records[i].m_record.get();
      m_pOut->m_fileList.Fill(first + i, record);
      m_pOut->m_records[first + i] = std::move(records[i].m_record);
    }
  });
}

void CAddressSearch::LoadFound(const std::vector<CFoundFile>& found, std::int32_t type) {
  m_progress.m_nFilesToRead = found.size();
  m_pOut->m_records.reserve(m_pOut->m_records.size() + found.size());
  m_pOut->m_fileList.Reserve(m_pOut->m_fileList.size() + found.size());
  if (type == kAudioTypeMp3 && found.size() >= kThreadedReadMinimum && m_pWorkers) {
    CThreadReaders readers(*this, *m_pWorkers);
    ReadOnThreads(found, readers);
    return;
  }
  std::unique_ptr<CMp3BatchLoader> batches;
  if (type == kAudioTypeMp3 && m_bBatchedReads && found.size() >= kBatchedReadMinimum)
    batches = CMp3BatchLoader::Create();
  if (batches)
    ReadInBatches(found, *batches);
  else
    ReadOneByOne(found, type);
}

void CAddressSearch::ReadOneByOne(const std::vector<CFoundFile>& found, std::int32_t type) {
  CFolderCursor folder;
  CTextPool* pool = m_pOut->NewTextPool();
  const CAudioFile* last = nullptr;
  const CFoundFile* lastFile = nullptr;
  for (const CFoundFile& file : found) {
    if (Cancelled()) break;
    const int folderFd = type == kAudioTypeMp3 ? folder.Enter(file.m_strFolder) : -1;
    const CAudioFile* neighbour = last && lastFile->m_strFolder == file.m_strFolder ? last : nullptr;
    auto record = ReadRecord(m_options, folderFd, file.m_strFolder, file.m_strName, type, pool, neighbour);
    last = record.get();
    lastFile = &file;
    if (record) m_pOut->Append(std::move(record));
    ++m_progress.m_nFilesRead;
    ReportProgress(false);
  }
}

void CAddressSearch::ReadInBatches(const std::vector<CFoundFile>& found, CMp3BatchLoader& batches) {
  std::vector<std::unique_ptr<CAudioFile>> records;
  CTextPool* pool = m_pOut->NewTextPool();
  const std::span<const CFoundFile> files(found);
  for (std::size_t first = 0; first < files.size() && !Cancelled(); first += CMp3BatchLoader::kBatch) {
    const std::size_t count = std::min(CMp3BatchLoader::kBatch, files.size() - first);
    batches.Load(m_options, files.subspan(first, count), records, pool);
    for (auto& record : records) {
      if (record) m_pOut->Append(std::move(record));
    }
    m_progress.m_nFilesRead += count;
    ReportProgress(false);
  }
}

void CAddressSearch::ReadOnThreads(const std::vector<CFoundFile>& found, CThreadReaders& readers) {
  // Each file is read into its own place; the records are then appended in walk order, so the
  // catalogue is exactly the single-threaded one. Progress is told on this thread only. The files
  // go out in runs of one folder's, at most kRunLength long.
  std::vector<std::unique_ptr<CAudioFile>> slots(found.size());
  std::vector<std::size_t> runs;  // the first file of each run, then the end
  runs.reserve(found.size() / 8 + 2);
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (runs.empty() || i - runs.back() == CThreadReaders::kRunLength ||
        found[i].m_strFolder != found[i - 1].m_strFolder)
      runs.push_back(i);
  }
  runs.push_back(found.size());
  const std::size_t readBefore = m_progress.m_nFilesRead;
  std::atomic<std::size_t> done{0};
  readers.m_pool.Run(runs.size() - 1, [&](std::size_t run, unsigned worker) {
    if (Cancelled()) return;
    const std::size_t begin = runs[run];
    readers.Read(std::span<const CFoundFile>(found).subspan(begin, runs[run + 1] - begin), worker,
                 slots.data() + begin, done);
    if (worker == 0) {
      m_progress.m_nFilesRead = readBefore + done.load(std::memory_order_relaxed);
      ReportProgress(false);
    }
  });
  m_progress.m_nFilesRead = readBefore + done.load();
  for (std::unique_ptr<CAudioFile>& record : slots) {
    if (record) m_pOut->Append(std::move(record));
  }
}

void CAddressSearch::AddPlaylists(const std::vector<CFoundFile>& found, std::int32_t kind) {
  if (found.empty()) return;
  std::vector<std::unique_ptr<CPlaylist>> playlists;
  playlists.reserve(found.size());
  for (const CFoundFile& file : found)
    playlists.push_back(std::make_unique<CPlaylist>(m_options, file.m_strName, file.m_strFolder,
                                                    static_cast<PlaylistType>(kind)));
  QueuePlaylists(std::move(playlists), true);
}

unsigned CAddressSearch::ReadThreads() const {
  return m_nReadThreads != 0 ? m_nReadThreads : std::clamp(UsableProcessors(), 1u, 8u);
}

void CAddressSearch::QueuePlaylists(std::vector<std::unique_ptr<CPlaylist>> playlists, bool cancellable) {
  for (auto& playlist : playlists) {
    m_pendingPlaylists.push_back(std::move(playlist));
    m_pendingCancellable.push_back(cancellable ? 1 : 0);
  }
  // Those of the last address wait for the index build, to be read beside it.
  if (!m_bLastAddress) ReadPendingPlaylists();
}

std::vector<char> CAddressSearch::ReadPlaylistEntries(std::vector<std::unique_ptr<CPlaylist>>& playlists,
                                                      const std::vector<char>& cancellable) const {
  // Each playlist reads its own file and makes its own entries; the catalogue is only looked up.
  // The files are read first, so that the lookup holds only the folders their entries name: a
  // lookup of the whole catalogue would cost more than the playlists themselves.
  std::vector<std::vector<CEntryText>> entries(playlists.size());
  std::vector<char> read(playlists.size(), 0);
  CWorkerPool* const workers =
      playlists.size() >= kThreadedPlaylistMinimum || m_pOut->m_fileList.size() >= kThreadedLookupMinimum
          ? m_pWorkers
          : nullptr;
  const auto run = [&](const std::function<void(std::size_t i, unsigned)>& task) {
    if (workers)
      workers->Run(playlists.size(), task);
    else
      for (std::size_t i = 0; i < playlists.size(); ++i) task(i, 0);
  };
  run([&](std::size_t i, unsigned) {
    if (cancellable[i] && Cancelled()) return;
    entries[i] = playlists[i]->ReadEntryTexts();
    read[i] = 1;
  });
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < playlists.size(); ++i) {
    for (const CEntryText& entry : entries[i]) {
      std::string key = playlists[i]->EntryKey(entry);
      if (!key.empty()) keys.push_back(std::move(key));
    }
  }
  const CEntryLookup lookup = CEntryLookup::FromRecords(m_pOut->m_fileList, keys, workers);
  run([&](std::size_t i, unsigned) {
    if (read[i]) playlists[i]->ResolveEntries(entries[i], lookup);
  });
  return read;
}

void CAddressSearch::ReadPendingPlaylists() {
  if (m_pendingPlaylists.empty()) return;
  AddReadPlaylists(ReadPlaylistEntries(m_pendingPlaylists, m_pendingCancellable));
}

void CAddressSearch::AddReadPlaylists(const std::vector<char>& read) {
  // Those read before a cancel, as when they are read one after the other.
  for (std::size_t i = 0; i < m_pendingPlaylists.size() && read[i]; ++i)
    m_pOut->m_playlists.Add(std::move(m_pendingPlaylists[i]));
  m_pendingPlaylists.clear();
  m_pendingCancellable.clear();
}

bool CAddressSearch::ReadCache(const std::string& address, CFileInfo& file) {
  const std::string folder = WithoutTrailingSlash(address);
  // A folder that is not there (a medium taken out) has no catalogue, whatever the fallback
  // folder still holds for it.
  if (!CanListFolder(folder)) return false;
  // Everything is read and checked before anything enters the catalogue: a damaged cache is
  // discarded whole. A large cache is read on the threads.
  CParsedCache parsed;
  const CCacheKeeper::Read read = m_caches.ReadCache(folder, parsed, m_pWorkers, &file);
  if (read == CCacheKeeper::Read::OtherVersion && m_onOtherVersion) m_onOtherVersion();
  if (read != CCacheKeeper::Read::Read) return false;

  HandOver(parsed.m_records, m_pWorkers);
  for (auto& pool : parsed.m_pools) m_pOut->m_textPools.push_back(std::move(pool));
  if (!parsed.m_playlists.empty()) {
    std::vector<std::unique_ptr<CPlaylist>> playlists;
    playlists.reserve(parsed.m_playlists.size());
    for (CStoredPlaylist& stored : parsed.m_playlists)
      playlists.push_back(std::make_unique<CPlaylist>(m_options, std::move(stored.m_strFileName),
                                                      std::move(stored.m_strFolder),
                                                      static_cast<PlaylistType>(stored.m_nType)));
    QueuePlaylists(std::move(playlists), false);
  }
  m_progress.m_nFilesRead += parsed.m_records.size();
  return true;
}

void CAddressSearch::ReportProgress(bool force) {
  if (!m_pObserver) return;
  std::int64_t now = NowMs();
  if (!force && now - m_nLastReport < m_nReportIntervalMs) return;
  m_nLastReport = now;
  m_pObserver->OnSearchProgress(m_progress);
}
