#include "catalogue/MelodromeDoc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "audio/Mp3BatchLoader.h"
#include "audio/Mp3File.h"
#include "audio/WmaFile.h"
#include "catalogue/CacheFile.h"
#include "catalogue/CacheFormat.h"
#include "catalogue/RecordReading.h"
#include "platform/Directory.h"
#include "platform/FileIo.h"
#include "platform/Mounts.h"
#include "platform/Paths.h"
#include "platform/WorkerPool.h"
#include "playlist/EntryLookup.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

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

CMelodromeDoc::CMelodromeDoc(CDocumentServices services, CAppSettings& settings)
    : m_services(std::move(services)),
      m_settings(settings),
      m_workingPlaylist(CPlaylist::MakeWorkingPlaylist(*m_services.m_pAudioOptions)),
      m_caches(CCachePlaces{m_services.m_strCacheFallbackFolder, m_services.m_strCacheLockFolder,
                            m_services.m_nCacheLockWaitMs},
               *m_services.m_pAudioOptions) {}

CMelodromeDoc::~CMelodromeDoc() {
  StopSearch();
  ClearCatalogue();
}

void CMelodromeDoc::AddObserver(IDocumentObserver* observer) {
  if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
    m_observers.push_back(observer);
}

void CMelodromeDoc::RemoveObserver(IDocumentObserver* observer) {
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void CMelodromeDoc::UpdateAllViews(DocumentHint hint) {
  // Tags changed without a rebuild of the index are indexed once the panes have let go of its
  // nodes, before they read it again.
  if (hint == DocumentHint::HINT_CATALOGUE_CLEARING && m_bIndexStale) m_bRebuildBeforeReady = true;
  if (hint == DocumentHint::HINT_CATALOGUE_READY && m_bRebuildBeforeReady && !m_bSearching) {
    m_index.Clear();
    BuildIndex();
  }
  // A copy: an observer may unregister itself while it is told.
  std::vector<IDocumentObserver*> observers = m_observers;
  for (IDocumentObserver* observer : observers) {
    if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
      observer->OnDocumentUpdate(hint);
  }
}

std::string AddressErrorText(int error) {
  return error == ENOTDIR ? "not a folder" : std::strerror(error);
}

COpenResult CMelodromeDoc::OpenAddress(const std::string& address, const COpenOptions& options) {
  COpenResult result;
  std::string target = address;
  const std::string favourites = m_services.m_pStrings->Get(kStringFavouriteAddresses);
  if (!favourites.empty() && target == favourites) target = "*";
  if (target != "*")
    target = options.m_bFromWorkingFolder ? AbsolutePath(target) : WithoutTrailingSlash(target);
  result.m_strAddress = target;
  if (m_bSearching) {
    result.m_nError = EBUSY;
    return result;
  }
  if (target != "*") {
    result.m_nError = FolderListError(target);
    if (result.m_nError != 0) return result;
  }

  SetAddress(target);
  result.m_strTitle = m_strDisplayTitle;
  result.m_nKind = m_nAddressKind;
  UpdateAllViews(DocumentHint::HINT_CATALOGUE_CLEARING);
  ClearCatalogue();
  RunSearch(options.m_bRebuild, [this, options, result]() mutable {
    m_strTitle = m_strDisplayTitle;
    if (options.m_bRememberAddress) {
      if (m_services.m_pSettingsStore)
        SaveFilePath(*m_services.m_pSettingsStore, m_settings, m_strAddress);
      else
        m_settings.FilePath = m_strAddress;
    }
    UpdateAllViews(DocumentHint::HINT_CATALOGUE_READY);
    if (options.m_bWriteCaches) WriteSearchedCaches();
    result.m_bCancelled = m_bCancelled;
    if (options.m_onOpened) options.m_onOpened(result);
  });
  // Without a runner the search is over by now.
  result.m_bCancelled = !m_bSearching && m_bCancelled;
  return result;
}

void CMelodromeDoc::RunSearch(bool rebuild, std::function<void()> finish) {
  BeginSearch();
  m_bSearching = true;
  // The observer learns at once, on this thread, that a search runs.
  const std::vector<std::string> addresses = SearchedAddresses();
  m_progress.m_strAddress = addresses.empty() ? std::string() : addresses.front();
  ReportProgress(true);
  auto search = [this, rebuild] { SearchAll(rebuild); };
  auto done = [this, finish = std::move(finish)]() mutable {
    EndSearch();
    m_bSearching = false;
    finish();
  };
  if (m_pSearchRunner) {
    m_pSearchRunner->Start(std::move(search), std::move(done));
  } else {
    search();
    done();
  }
}

void CMelodromeDoc::StopSearch() {
  if (!m_bSearching || !m_pSearchRunner) return;
  CancelSearch();
  m_pSearchRunner->Abandon();
  m_bSearching = false;
  m_bCancelled = true;
  m_bIncomplete = true;
}

void CMelodromeDoc::SetAddress(const std::string& address) {
  m_strAddress = address;
  if (address == "*") {
    m_strDisplayTitle = m_services.m_pStrings->Get(kStringFavouriteAddresses);
    m_nAddressKind = AddressKind::Favourites;
    return;
  }
  std::vector<CMountPoint> table = ReadMountTable();
  if (IsMountPoint(address, table)) {
    m_strDisplayTitle = VolumeLabel(address, table) + " (" + address + ")";
    m_nAddressKind = AddressKind::DriveRoot;
  } else {
    m_strDisplayTitle = address;
    m_nAddressKind = AddressKind::Folder;
  }
}

bool CMelodromeDoc::FolderExists(const std::string& folder) {
  return CanListFolder(folder);
}

std::vector<std::string> CMelodromeDoc::SplitFavourites(const std::string& favourites) {
  std::vector<std::string> addresses;
  std::size_t start = 0;
  while (start <= favourites.size()) {
    std::size_t end = favourites.find(';', start);
    if (end == std::string::npos) end = favourites.size();
    std::string entry = favourites.substr(start, end - start);
    // "*" among the favourites would name the favourites themselves.
    if (!entry.empty() && entry != "*") addresses.push_back(std::move(entry));
    start = end + 1;
  }
  return addresses;
}

std::vector<std::string> CMelodromeDoc::SearchedAddresses() const {
  if (m_strAddress == "*") return SplitFavourites(m_settings.FavoriteAddresses);
  if (m_strAddress.empty()) return {};
  return {m_strAddress};
}

void CMelodromeDoc::SearchAll(bool rebuild) {
  std::vector<std::string> addresses = SearchedAddresses();
  for (std::size_t i = 0; i < addresses.size() && !Cancelled(); ++i) {
    m_bLastAddress = i + 1 == addresses.size();
    SearchAddress(addresses[i], rebuild, i == 0);
  }
  m_bLastAddress = false;
  BuildIndexBesidePlaylists();
}

void CMelodromeDoc::BuildIndexBesidePlaylists() {
  if (m_pendingPlaylists.empty()) {
    BuildIndex();
    return;
  }
  // The playlists of the last address only look the catalogue up, as the index build does: they
  // are read at the same time, on a thread of their own, and added once both are done.
  std::vector<char> read;
  std::exception_ptr failure;
  std::thread reader;
  try {
    reader = std::thread([&] {
      try {
        read = ReadPlaylistEntries(m_pendingPlaylists, m_pendingCancellable);
      } catch (...) {
        failure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    ReadPendingPlaylists();  // no thread to be had: one after the other
    BuildIndex();
    return;
  }
  try {
    BuildIndex();
  } catch (...) {
    reader.join();
    throw;
  }
  reader.join();
  if (failure) std::rethrow_exception(failure);
  AddReadPlaylists(read);
}

void CMelodromeDoc::SearchAddress(const std::string& address, bool rebuild, bool first) {
  m_progress.m_strAddress = address;
  ReportProgress(true);
  if (!rebuild && m_settings.UseCachedCatalog && ReadCache(address)) {
    m_readFromCache.insert(WithoutTrailingSlash(address));
    return;
  }
  ScanAddress(address, first);
}

// What each thread reads with: a batch loader where the kernel offers a ring, else a folder
// handle for the files one at a time (made by the thread on its first run), and a text pool of the
// document's that this thread alone fills. The files are handed out in runs of one folder, so
// that a thread opens a folder once for the files of it that it reads.
struct CMelodromeDoc::CThreadReaders {
  static constexpr std::size_t kRunLength = 32;

  struct CReader {
    bool m_bMade = false;
    CFolderCursor m_folder;
    std::unique_ptr<CMp3BatchLoader> m_batches;
    std::vector<std::unique_ptr<CAudioFile>> m_records;
    CTextPool* m_pPool = nullptr;
  };

  CThreadReaders(CMelodromeDoc& doc, CWorkerPool& pool)
      : m_doc(doc), m_pool(pool), m_options(doc.AudioOptions()), m_readers(pool.Threads()) {
    for (CReader& reader : m_readers) reader.m_pPool = doc.NewTextPool();
  }

  // Reads `files`, a run of one folder, on `worker` into records[0, files.size()) (null where a
  // file gives no record); `done` counts the files read, for the progress.
  void Read(std::span<const CFoundFile> files, unsigned worker, std::unique_ptr<CAudioFile>* records,
            std::atomic<std::size_t>& done) {
    CReader& reader = m_readers[worker];
    if (!reader.m_bMade) {
      if (m_doc.m_bBatchedReads) reader.m_batches = CMp3BatchLoader::Create();
      reader.m_bMade = true;
    }
    if (reader.m_batches) {
      reader.m_batches->Load(m_options, files, reader.m_records, reader.m_pPool);
      for (std::size_t k = 0; k < reader.m_records.size(); ++k) records[k] = std::move(reader.m_records[k]);
      done.fetch_add(files.size(), std::memory_order_relaxed);
      return;
    }
    for (std::size_t i = 0; i < files.size() && !m_doc.Cancelled(); ++i) {
      const int folderFd = reader.m_folder.Enter(files[i].m_strFolder);
      // A run is one folder's: the record before it in the run is its neighbour.
      records[i] = ReadRecord(m_options, folderFd, files[i].m_strFolder, files[i].m_strName, kAudioTypeMp3,
                              reader.m_pPool, i > 0 ? records[i - 1].get() : nullptr);
      done.fetch_add(1, std::memory_order_relaxed);
    }
  }

  // A run of files the walk hands out while it lists folders (CReadAhead), read into their
  // places by number.
  void ReadAhead(std::span<const CFoundFile> files, unsigned worker) {
    if (files.empty()) return;
    const std::size_t first = files.front().m_nReadAhead;
    if (first < m_readAhead.size() && files.size() <= m_readAhead.size() - first &&
        files.back().m_nReadAhead == first + files.size() - 1) {
      Read(files, worker, m_readAhead.data() + first, m_readAheadDone);
      return;
    }
    // Numbers not one after the other: each record is placed on its own.
    files = files.first(std::min(files.size(), kRunLength));
    std::unique_ptr<CAudioFile> records[kRunLength];
    Read(files, worker, records, m_readAheadDone);
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i].m_nReadAhead < m_readAhead.size())
        m_readAhead[files[i].m_nReadAhead] = std::move(records[i]);
    }
  }

  CMelodromeDoc& m_doc;
  CWorkerPool& m_pool;
  const CAudioOptions& m_options;
  std::vector<CReader> m_readers;
  // The records of the files the walk handed out, by their numbers; grown only between the
  // walk's batches (CReadAhead::m_handedOut).
  std::vector<std::unique_ptr<CAudioFile>> m_readAhead;
  std::atomic<std::size_t> m_readAheadDone{0};
};

void CMelodromeDoc::ScanAddress(const std::string& address, bool first) {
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
  std::unique_ptr<CWorkerPool> workers;
  std::unique_ptr<CThreadReaders> readers;
  if (!patterns.empty()) {
    const CSearchProgress before = m_progress;
    // The folders are listed on the reading threads, and the MPEG files a step of the listing
    // finds are read beside the next one: on a large tree the walk alone would otherwise cost a
    // good part of the reading's time.
    CReadAhead readAhead;
    if (ReadThreads() > 1) {
      workers = std::make_unique<CWorkerPool>(ReadThreads());
      if (slot[0] >= 0) {
        readers = std::make_unique<CThreadReaders>(*this, *workers);
        readAhead.m_nPattern = static_cast<std::size_t>(slot[0]);
        readAhead.m_nRun = CThreadReaders::kRunLength;
        readAhead.m_read = [&](std::span<const CFoundFile> files, unsigned worker) {
          if (!Cancelled()) readers->ReadAhead(files, worker);
        };
        readAhead.m_handedOut = [&](std::size_t handedOut) { readers->m_readAhead.resize(handedOut); };
      }
    }
    WalkFolders(
        address, patterns, found,
        [&](const CWalkCounts& counts) {
          m_progress.m_nFoldersWalked = before.m_nFoldersWalked + counts.m_nFolders;
          m_progress.m_nFilesFound = before.m_nFilesFound + counts.m_nFiles;
          ReportProgress(false);
          return !Cancelled();
        },
        &m_tooLongPaths, workers.get(), readers ? &readAhead : nullptr);
  }
  if (Cancelled()) return;
  if (slot[0] >= 0) LoadFound(found[slot[0]], kAudioTypeMp3, readers.get());
  if (slot[1] >= 0) LoadFound(found[slot[1]], kAudioTypeWma);
  if (first) m_playlists.RemoveAll();
  if (slot[2] >= 0) AddPlaylists(found[slot[2]], kPlaylistM3u);
  if (slot[3] >= 0) AddPlaylists(found[slot[3]], kPlaylistPls);
}

void CMelodromeDoc::AppendRecord(std::unique_ptr<CAudioFile> record) {
  m_fileList.Add(record.get());
  m_records.push_back(std::move(record));
}

void CMelodromeDoc::HandOver(std::vector<CCachedRecord>& records, CWorkerPool* workers) {
  const std::size_t first = m_records.size(), count = records.size();
  // A large cache's records are handed over on its reading threads, a run of them each.
  constexpr std::size_t kRun = 8192;
  if (!workers || count < 2 * kRun) {
    m_records.reserve(first + count);
    m_fileList.Reserve(first + count);
    for (CCachedRecord& cached : records) AppendRecord(std::move(cached.m_record));
    return;
  }
  m_records.resize(first + count);
  m_fileList.AppendPlaces(count);
  workers->Run((count + kRun - 1) / kRun, [&](std::size_t run, unsigned) {
    for (std::size_t i = run * kRun, end = std::min(count, i + kRun); i < end; ++i) {
      CAudioFile* record = records[i].m_record.get();
      m_fileList.Fill(first + i, record);
      m_records[first + i] = std::move(records[i].m_record);
    }
  });
}

void CMelodromeDoc::LoadFound(const std::vector<CFoundFile>& found, std::int32_t type,
                              CThreadReaders* readers) {
  // An entry the walk read ahead stands for a folder's files.
  std::size_t files = 0;
  for (const CFoundFile& file : found) files += file.m_nReadAheadFiles;
  m_progress.m_nFilesToRead = files;
  m_records.reserve(m_records.size() + files);
  m_fileList.Reserve(m_fileList.size() + files);
  if (type == kAudioTypeMp3 && readers) {
    ReadOnThreads(found, *readers);
    return;
  }
  if (type == kAudioTypeMp3 && found.size() >= kThreadedReadMinimum && ReadThreads() > 1) {
    CWorkerPool workers(ReadThreads());
    CThreadReaders threadReaders(*this, workers);
    ReadOnThreads(found, threadReaders);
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

CTextPool* CMelodromeDoc::NewTextPool() {
  m_textPools.push_back(std::make_unique<CTextPool>());
  return m_textPools.back().get();
}

void CMelodromeDoc::ReadOneByOne(const std::vector<CFoundFile>& found, std::int32_t type) {
  CFolderCursor folder;
  CTextPool* pool = NewTextPool();
  const CAudioFile* last = nullptr;
  const CFoundFile* lastFile = nullptr;
  for (const CFoundFile& file : found) {
    if (Cancelled()) break;
    const int folderFd = type == kAudioTypeMp3 ? folder.Enter(file.m_strFolder) : -1;
    const CAudioFile* neighbour = last && lastFile->m_strFolder == file.m_strFolder ? last : nullptr;
    auto record =
        ReadRecord(AudioOptions(), folderFd, file.m_strFolder, file.m_strName, type, pool, neighbour);
    last = record.get();
    lastFile = &file;
    if (record) AppendRecord(std::move(record));
    ++m_progress.m_nFilesRead;
    ReportProgress(false);
  }
}

void CMelodromeDoc::ReadInBatches(const std::vector<CFoundFile>& found, CMp3BatchLoader& batches) {
  std::vector<std::unique_ptr<CAudioFile>> records;
  CTextPool* pool = NewTextPool();
  const std::span<const CFoundFile> files(found);
  for (std::size_t first = 0; first < files.size() && !Cancelled(); first += CMp3BatchLoader::kBatch) {
    const std::size_t count = std::min(CMp3BatchLoader::kBatch, files.size() - first);
    batches.Load(AudioOptions(), files.subspan(first, count), records, pool);
    for (auto& record : records) {
      if (record) AppendRecord(std::move(record));
    }
    m_progress.m_nFilesRead += count;
    ReportProgress(false);
  }
}

void CMelodromeDoc::ReadOnThreads(const std::vector<CFoundFile>& found, CThreadReaders& readers) {
  // Each file is read into its own slot; the records are then appended in walk order, so the
  // catalogue is exactly the single-threaded one. Progress is told on this thread only.
  // Those the walk handed out are read already, in readers.m_readAhead by their numbers, an
  // entry of `found` standing for the files of a folder; those of folders it then left out stay
  // there, and go with it.
  std::vector<std::unique_ptr<CAudioFile>>& readAhead = readers.m_readAhead;
  const std::size_t handedOut = readAhead.size();
  std::vector<std::unique_ptr<CAudioFile>> slots(found.size());
  // The runs of the files still to read: one folder's, consecutive, at most kRunLength long.
  const auto readAlready = [&](std::size_t i) { return found[i].m_nReadAhead < handedOut; };
  std::vector<std::size_t> runs;  // the first file of each run
  runs.reserve(found.size() / 8 + 1);
  std::size_t readBefore = m_progress.m_nFilesRead;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (readAlready(i)) {
      readBefore += found[i].m_nReadAheadFiles;
      continue;
    }
    if (runs.empty() || i - runs.back() == CThreadReaders::kRunLength || readAlready(i - 1) ||
        found[i].m_strFolder != found[i - 1].m_strFolder)
      runs.push_back(i);
  }
  const auto runEnd = [&](std::size_t run) {
    const std::size_t begin = runs[run], limit = run + 1 < runs.size() ? runs[run + 1] : found.size();
    std::size_t end = begin + 1;
    while (end < limit && !readAlready(end) && end - begin < CThreadReaders::kRunLength &&
           found[end].m_strFolder == found[begin].m_strFolder)
      ++end;
    return end;
  };
  std::atomic<std::size_t> done{0};
  const auto tell = [&] {
    m_progress.m_nFilesRead = readBefore + done.load(std::memory_order_relaxed);
    ReportProgress(false);
  };
  readers.m_pool.Run(runs.size(), [&](std::size_t run, unsigned worker) {
    if (Cancelled()) return;
    const std::size_t begin = runs[run];
    readers.Read(std::span<const CFoundFile>(found).subspan(begin, runEnd(run) - begin), worker,
                 slots.data() + begin, done);
    if (worker == 0) tell();
  });
  m_progress.m_nFilesRead = readBefore + done.load();
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!readAlready(i)) {
      if (slots[i]) AppendRecord(std::move(slots[i]));
      continue;
    }
    const std::size_t first = found[i].m_nReadAhead;
    for (std::size_t k = first; k < std::min(handedOut, first + found[i].m_nReadAheadFiles); ++k) {
      if (readAhead[k]) AppendRecord(std::move(readAhead[k]));
    }
  }
}

void CMelodromeDoc::AddPlaylists(const std::vector<CFoundFile>& found, std::int32_t kind) {
  if (found.empty()) return;
  std::vector<std::unique_ptr<CPlaylist>> playlists;
  playlists.reserve(found.size());
  for (const CFoundFile& file : found)
    playlists.push_back(std::make_unique<CPlaylist>(AudioOptions(), file.m_strName, file.m_strFolder,
                                                    static_cast<PlaylistType>(kind)));
  QueuePlaylists(std::move(playlists), true);
}

unsigned CMelodromeDoc::ReadThreads() const {
  return m_nReadThreads != 0 ? m_nReadThreads : std::clamp(UsableProcessors(), 1u, 8u);
}

void CMelodromeDoc::QueuePlaylists(std::vector<std::unique_ptr<CPlaylist>> playlists, bool cancellable) {
  for (auto& playlist : playlists) {
    m_pendingPlaylists.push_back(std::move(playlist));
    m_pendingCancellable.push_back(cancellable ? 1 : 0);
  }
  // Those of the last address wait for the index build, to be read beside it.
  if (!m_bLastAddress) ReadPendingPlaylists();
}

std::vector<char> CMelodromeDoc::ReadPlaylistEntries(std::vector<std::unique_ptr<CPlaylist>>& playlists,
                                                     const std::vector<char>& cancellable) const {
  // Each playlist reads its own file and makes its own entries; the catalogue is only looked up.
  // The files are read first, so that the lookup holds only the folders their entries name: a
  // lookup of the whole catalogue would cost more than the playlists themselves.
  std::vector<std::vector<CEntryText>> entries(playlists.size());
  std::vector<char> read(playlists.size(), 0);
  std::unique_ptr<CWorkerPool> workers;
  if ((playlists.size() >= kThreadedPlaylistMinimum || m_fileList.size() >= kThreadedLookupMinimum) &&
      ReadThreads() > 1)
    workers = std::make_unique<CWorkerPool>(ReadThreads());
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
  const CEntryLookup lookup = CEntryLookup::FromRecords(m_fileList, keys, workers.get());
  run([&](std::size_t i, unsigned) {
    if (read[i]) playlists[i]->ResolveEntries(entries[i], lookup);
  });
  return read;
}

void CMelodromeDoc::ReadPendingPlaylists() {
  if (m_pendingPlaylists.empty()) return;
  AddReadPlaylists(ReadPlaylistEntries(m_pendingPlaylists, m_pendingCancellable));
}

void CMelodromeDoc::AddReadPlaylists(const std::vector<char>& read) {
  // Those read before a cancel, as when they are read one after the other.
  for (std::size_t i = 0; i < m_pendingPlaylists.size() && read[i]; ++i)
    m_playlists.Add(std::move(m_pendingPlaylists[i]));
  m_pendingPlaylists.clear();
  m_pendingCancellable.clear();
}

void CMelodromeDoc::KeepCatalogueUntilExit() {
  StopSearch();
  struct CKept {
    CCategoryIndex::CNodes m_index;
    CPlaylistList m_playlists;
    CAudioFileList m_records;
    std::vector<std::unique_ptr<CTextPool>> m_textPools;
  };
  // Never destroyed, and so never freeing what it holds.
  static auto* const kept = new std::vector<CKept*>;
  static std::mutex keptMutex;
  auto* catalogue =
      new CKept{m_index.TakeNodes(), std::move(m_playlists), std::move(m_records), std::move(m_textPools)};
  {
    const std::lock_guard<std::mutex> lock(keptMutex);
    kept->push_back(catalogue);
  }
  ClearCatalogue();
}

void CMelodromeDoc::ClearCatalogue() {
  m_index.Clear();
  m_bIndexStale = false;
  m_bRebuildBeforeReady = false;
  m_fileList.RemoveAll();
  m_playlists.RemoveAll();
  m_records.clear();
  m_textPools.clear();
  m_pendingPlaylists.clear();
  m_pendingCancellable.clear();
}

bool CMelodromeDoc::Rebuild() {
  if (m_bSearching) return false;
  UpdateAllViews(DocumentHint::HINT_CATALOGUE_CLEARING);
  ClearCatalogue();
  RunSearch(true, [this] {
    UpdateAllViews(DocumentHint::HINT_CATALOGUE_READY);
    WriteSearchedCaches();
  });
  return true;
}

void CMelodromeDoc::RebuildIndex() {
  if (m_bSearching) return;
  UpdateAllViews(DocumentHint::HINT_CATALOGUE_CLEARING);
  m_index.Clear();
  BuildIndex();
  UpdateAllViews(DocumentHint::HINT_CATALOGUE_READY);
  WriteCaches();
}

void CMelodromeDoc::BuildIndex() {
  m_index.Build(m_fileList);
  m_bIndexStale = false;
  m_bRebuildBeforeReady = false;
}

std::vector<std::string> CMelodromeDoc::OwnCacheAddresses() const {
  // What a cancelled search found is not the address's catalogue.
  if (m_bIncomplete) return {};
  std::vector<std::string> addresses;
  for (const std::string& address : SearchedAddresses()) addresses.push_back(WithoutTrailingSlash(address));
  return addresses;
}

void CMelodromeDoc::WriteCaches() {
  if (m_bSearching) return;
  for (const std::string& folder : OwnCacheAddresses()) {
    if (!FolderExists(folder)) continue;
    const std::string playlists = ComposePlaylistPart(m_playlists, CacheBase(folder));
    CCacheUpdate update;
    update.m_pPlaylists = &playlists;
    update.m_compose = [&] { return ComposeCache(folder); };
    if (std::optional<CCacheFailure> failure = m_caches.Update(folder, update))
      ReportCacheFailures({*failure});
  }
}

void CMelodromeDoc::WriteSearchedCaches() {
  for (const std::string& folder : OwnCacheAddresses()) {
    // A catalogue read whole from its cache is what it holds: writing it again would only cost
    // the time that reading it saved.
    if (m_readFromCache.contains(folder) || !FolderExists(folder)) continue;
    CCacheUpdate update;
    update.m_bWhole = true;
    update.m_compose = [&] { return ComposeCache(folder); };
    if (std::optional<CCacheFailure> failure = m_caches.Update(folder, update))
      ReportCacheFailures({*failure});
  }
}

std::string CMelodromeDoc::ComposeCache(const std::string& address) const {
  // Only the favourites can list a file twice.
  return ::ComposeCache(m_fileList, m_playlists, CacheBase(WithoutTrailingSlash(address)),
                        m_strAddress == "*");
}

std::vector<CCacheFailure> CMelodromeDoc::ApplyFileChanges(std::span<const CFileChange> changes,
                                                           IndexRebuild rebuild) {
  if (m_bSearching || changes.empty()) return {};
  CCacheChanges byPath;  // old path -> the record now, or null for a file gone
  bool retagged = false;
  for (const CFileChange& change : changes) {
    byPath[change.m_strOldPath] = change.m_pRecord;
    retagged = retagged || change.m_eKind == CFileChange::Kind::Retagged;
  }
  std::vector<CAudioFile*> changed;
  std::vector<const CAudioFile*> gone;
  FindRecordsOf(byPath, changed, gone);

  if (!gone.empty() || (rebuild == IndexRebuild::Now && !changed.empty())) {
    UpdateAllViews(DocumentHint::HINT_CATALOGUE_CLEARING);
    RemoveRecords(gone);
    m_index.Clear();
    BuildIndex();
    UpdateAllViews(DocumentHint::HINT_CATALOGUE_READY);
  } else if (!changed.empty()) {
    m_bIndexStale = m_bIndexStale || retagged;
    // A copy: an observer may unregister itself while it is told.
    const std::vector<IDocumentObserver*> observers = m_observers;
    for (IDocumentObserver* observer : observers) {
      if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
        observer->OnRecordsChanged(changed);
    }
  }

  std::vector<CCacheFailure> failures = m_caches.FollowChanges(
      byPath, OwnCacheAddresses(), [this](const std::string& address) { return ComposeCache(address); });
  ReportCacheFailures(failures);
  return failures;
}

void CMelodromeDoc::FindRecordsOf(const CCacheChanges& byPath, std::vector<CAudioFile*>& changed,
                                  std::vector<const CAudioFile*>& gone) {
  // Nearly always the changes' own records, found by address alone.
  std::unordered_set<const CAudioFile*> given;
  bool deletions = false;
  for (const auto& [path, record] : byPath) {
    if (record) given.insert(record);
    deletions = deletions || !record;
  }
  for (CAudioFile* record : m_fileList) {
    if (given.contains(record)) changed.push_back(record);
  }
  // A file gone, one listed twice (a favourite inside another), or a change of a record from
  // elsewhere: the records are found by path, the names compared first. A pass over every name
  // costs a millisecond at 100,000 records, which a tag edit is spared.
  if (!deletions && m_strAddress != "*" && changed.size() == given.size()) return;
  std::unordered_set<std::string_view> names;
  for (const auto& [path, record] : byPath) names.insert(std::string_view(path).substr(path.rfind('/') + 1));
  for (CAudioFile* record : m_fileList) {
    if (given.contains(record) || !names.contains(record->m_strFileName.View())) continue;
    const auto it = byPath.find(record->GetFilePath());
    if (it == byPath.end()) continue;
    if (!it->second) {
      gone.push_back(record);
    } else {
      record->Copy(*it->second);
      changed.push_back(record);
    }
  }
}

void CMelodromeDoc::RemoveRecords(const std::vector<const CAudioFile*>& gone) {
  if (gone.empty()) return;
  const std::unordered_set<const CAudioFile*> leaving(gone.begin(), gone.end());
  std::erase_if(m_records,
                [&](const std::unique_ptr<CAudioFile>& record) { return leaving.contains(record.get()); });
  m_fileList.RemoveAll();
  m_fileList.Reserve(m_records.size());
  for (const auto& record : m_records) m_fileList.Add(record.get());
}

void CMelodromeDoc::ReportCacheFailures(const std::vector<CCacheFailure>& failures) const {
  if (!m_services.m_pReporter) return;
  for (const CCacheFailure& failure : failures) {
    if (!failure.m_bLocked) continue;  // like any cache write that fails, without a word
    std::string text = m_services.m_pStrings->Get(kStringCacheLocked);
    // A plug-in made before this text existed has none.
    if (text.empty()) text = "The cache file %1 is being written by another program; it was not updated.";
    m_services.m_pReporter->ShowMessage(ReplaceArg1(text, failure.m_strPath), IReporter::Icon::Warning);
  }
}

bool CMelodromeDoc::ReadCache(const std::string& address) {
  const std::string folder = WithoutTrailingSlash(address);
  // A folder that is not there (a medium taken out) has no catalogue, whatever the fallback
  // folder still holds for it.
  if (!FolderExists(folder)) return false;
  // A large cache is read on several threads.
  std::unique_ptr<CWorkerPool> workers;
  CFileInfo info;
  const std::string path = FindCacheFile(folder, m_services.m_strCacheFallbackFolder);
  if (ReadThreads() > 1 && !path.empty() && GetFileInfo(path, info) &&
      info.nSize >= kThreadedParseMinimumBytes)
    workers = std::make_unique<CWorkerPool>(ReadThreads());
  // Everything is read and checked before anything enters the catalogue: a damaged cache is
  // discarded whole.
  CParsedCache parsed;
  const CCacheKeeper::Read read = m_caches.ReadCache(folder, parsed, workers.get());
  if (read == CCacheKeeper::Read::OtherVersion && m_services.m_pReporter)
    m_services.m_pReporter->ShowMessage(m_services.m_pStrings->Get(kStringCacheVersionTooOld),
                                        IReporter::Icon::Warning);
  if (read != CCacheKeeper::Read::Read) return false;

  HandOver(parsed.m_records, workers.get());
  for (auto& pool : parsed.m_pools) m_textPools.push_back(std::move(pool));
  if (!parsed.m_playlists.empty()) {
    std::vector<std::unique_ptr<CPlaylist>> playlists;
    playlists.reserve(parsed.m_playlists.size());
    for (CStoredPlaylist& stored : parsed.m_playlists)
      playlists.push_back(std::make_unique<CPlaylist>(AudioOptions(), std::move(stored.m_strFileName),
                                                      std::move(stored.m_strFolder),
                                                      static_cast<PlaylistType>(stored.m_nType)));
    QueuePlaylists(std::move(playlists), false);
  }
  m_progress.m_nFilesRead += parsed.m_records.size();
  return true;
}

bool CMelodromeDoc::RemovePlaylist(const CPlaylist* playlist) {
  if (m_bSearching) return false;
  std::size_t i = m_playlists.IndexOf(playlist);
  if (i >= m_playlists.GetCount()) return false;
  m_playlists.RemoveAt(i);
  return true;
}

bool CMelodromeDoc::FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void CMelodromeDoc::BeginSearch() {
  m_bCancel.store(false);
  m_bCancelled = false;
  m_progress = CSearchProgress();
  m_tooLongPaths.clear();
  m_nLastReport = 0;
  m_readFromCache.clear();
}

void CMelodromeDoc::EndSearch() {
  m_bCancelled = m_bCancel.load();
  m_bIncomplete = m_bCancelled;
  ReportProgress(true);
}

void CMelodromeDoc::ReportProgress(bool force) {
  if (!m_pSearchObserver) return;
  std::int64_t now = NowMs();
  if (!force && now - m_nLastReport < m_nReportIntervalMs) return;
  m_nLastReport = now;
  m_pSearchObserver->OnSearchProgress(m_progress);
}
