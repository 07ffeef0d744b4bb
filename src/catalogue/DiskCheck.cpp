#include "catalogue/DiskCheck.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

#include "catalogue/CacheFile.h"
#include "catalogue/Catalogue.h"
#include "catalogue/RecordReading.h"
#include "platform/FolderWatch.h"
#include "platform/WorkerPool.h"
#include "resources/StringTable.h"
#include "settings/Settings.h"

namespace {

constexpr std::uint64_t kId3v1Bytes = 128;
// From this many files to read on, they are read on several threads.
constexpr std::size_t kThreadedReadMinimum = 16;

// The size a record states for a file of `bytes` (CMp3File: the kilobytes before the ID3v1 tag);
// -1 for a file too short to be read.
std::int64_t StoredSize(std::uint64_t bytes) {
  if (bytes < kId3v1Bytes) return -1;
  return static_cast<std::int64_t>(
      std::min<std::uint64_t>((bytes - kId3v1Bytes) / 1000, std::numeric_limits<std::int32_t>::max()));
}

// A folder error that says the medium itself fails, rather than that the folder is gone or shut:
// the address is then left as it was, not emptied.
bool MediumError(int error) {
  return error == EIO || error == ENXIO || error == ENODEV || error == ESTALE || error == ENOTCONN ||
         error == EHOSTDOWN || error == EHOSTUNREACH || error == ETIMEDOUT || error == ENOMEDIUM;
}

// A file's place by folder and name, looked up without joining them.
struct CPathKey {
  std::string_view m_folder;
  std::string_view m_name;
  bool operator==(const CPathKey&) const = default;
};

struct CPathKeyHash {
  std::size_t operator()(const CPathKey& key) const {
    const std::hash<std::string_view> hash;
    return hash(key.m_folder) * 1099511628211u ^ hash(key.m_name);
  }
};

// Whether the entries `texts` read from `fresh`'s file name the files the entries of `kept`, the
// same playlist as the catalogue holds it, stand for.
bool SameEntries(const CPlaylist& kept, const CPlaylist& fresh, const std::vector<CEntryText>& texts) {
  if (kept.GetCount() != texts.size()) return false;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string key = fresh.EntryKey(texts[i]);
    if (key.empty()) key = texts[i].strFolder + "/" + texts[i].strFile;  // a stream's address
    if (key != kept.GetAt(i)->GetEntryPath()) return false;
  }
  return true;
}

}  // namespace

std::string CheckCountsText(const CDiskCheckSummary& found, const CStringTable& strings) {
  struct CCount {
    std::size_t m_nCount;
    int m_nFirst, m_nFirstOne, m_nLater;
  };
  const CCount counts[] = {
      {found.m_nChanged, kStringFilesChanged, kStringFileChanged, kStringChanged},
      {found.m_nAdded, kStringFilesAdded, kStringFileAdded, kStringAdded},
      {found.m_nRemoved, kStringFilesRemoved, kStringFileRemoved, kStringRemoved},
  };
  std::string text;
  for (const CCount& count : counts) {
    if (count.m_nCount == 0) continue;
    const std::string number = std::to_string(count.m_nCount);
    if (text.empty()) {
      text = count.m_nCount == 1 ? strings.Get(count.m_nFirstOne)
                                 : ReplaceArg1(strings.Get(count.m_nFirst), number);
    } else {
      text += ", " + ReplaceArg1(strings.Get(count.m_nLater), number);
    }
  }
  return text;
}

std::string CheckFoundText(const CDiskCheckSummary& found, const CStringTable& strings) {
  std::string text = CheckCountsText(found, strings);
  for (const CDiskCheckSummary::CUnreadable& address : found.m_unreadable) {
    if (!text.empty()) text += "; ";
    const std::string why =
        address.m_nError == ENODEV ? "another medium is there" : std::strerror(address.m_nError);
    text += ReplaceArgs(strings.Get(kStringAddressUnreadable), {address.m_strAddress, why});
  }
  return text;
}

struct CDiskCheck::CAddress {
  std::size_t m_nPart = 0;
  std::string m_strAddress;
  std::int64_t m_nVerifiedNs = 0;
  dev_t m_nDevice = 0;
  CStatusWalk m_walk;
  int m_nUnreadable = 0;  // why its folder could not be read

  // The records as a search finds them now: each a record of the catalogue (kept, read again when
  // its file changed) or a file new to the catalogue.
  struct CRow {
    CAudioFile* m_pKept = nullptr;
    const CStatusFolder* m_pFolder = nullptr;
    const CStatusFolder::CFile* m_pFile = nullptr;
    bool m_bRead = false;  // to be read
    std::unique_ptr<CAudioFile> m_fresh;
  };
  std::vector<CRow> m_rows;
  std::size_t m_nGone = 0;  // records of the catalogue whose files are gone

  struct CPlaylistRow {
    CPlaylist* m_pKept = nullptr;  // stays as it is
    std::unique_ptr<CPlaylist> m_fresh;
    CPlaylist* m_pReplaced = nullptr;  // the playlist of the catalogue m_fresh reads again
    std::vector<CEntryText> m_entries;
  };
  std::vector<CPlaylistRow> m_playlists;
  std::size_t m_nPlaylistsGone = 0;
  // Every record's file found at its place: m_rows holds only those whose files changed.
  bool m_bRecordsKept = false;
};

CDiskCheck::CDiskCheck(const CCatalogue& catalogue, const CAppSettings& settings, Scope scope) {
  // The patterns of the search (ScanAddress). Windows Media files are left out: none ever
  // becomes a record.
  if (settings.ScanMP3) {
    m_nMp3 = static_cast<int>(m_patterns.size());
    m_patterns.push_back("*.MP3");
  }
  if (settings.ScanM3U) {
    m_nM3u = static_cast<int>(m_patterns.size());
    m_patterns.push_back("*.M3U");
  }
  if (settings.ScanPLS) {
    m_nPls = static_cast<int>(m_patterns.size());
    m_patterns.push_back("*.PLS");
  }
  const std::vector<CAddressPart>& parts = catalogue.Parts();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (scope == Scope::FromCache && !parts[i].m_bFromCache) continue;
    auto address = std::make_unique<CAddress>();
    address->m_nPart = i;
    address->m_strAddress = parts[i].m_strAddress;
    address->m_nVerifiedNs = parts[i].m_nVerifiedNs;
    address->m_nDevice = parts[i].m_nDevice;
    m_addresses.push_back(std::move(address));
  }
  m_nGeneration = catalogue.Generation();
}

CDiskCheck::~CDiskCheck() = default;

std::vector<std::string> CDiskCheck::Addresses() const {
  std::vector<std::string> addresses;
  for (const auto& address : m_addresses) addresses.push_back(address->m_strAddress);
  return addresses;
}

void CDiskCheck::Walk(CWorkerPool* workers, const std::atomic<bool>* stop, CFolderWatch* watch) {
  m_nStartNs = VerificationStartNs();
  std::function<void(const std::string&)> watchFolder;
  if (watch) {
    watchFolder = [watch](const std::string& folder) {
      // Past the system's limit every watch fails at once; the window checks again on its
      // focus instead.
      if (!watch->LimitReached()) watch->WatchFolder(folder);
    };
  }
  for (const auto& address : m_addresses) {
    WalkFolderStatus(address->m_strAddress, m_patterns, address->m_walk, workers, stop, watchFolder);
    if (watch) watch->AddTreeRoot(address->m_strAddress);
    if (address->m_walk.m_bStopped) m_bStopped = true;
    if (m_bStopped) break;
    CStatusWalk& walk = address->m_walk;
    if (walk.m_nRootError != 0) {
      address->m_nUnreadable = walk.m_nRootError;
    } else if (address->m_nDevice != 0 && walk.m_nRootDevice != address->m_nDevice) {
      // The folder a medium was mounted on shows now, or another medium.
      address->m_nUnreadable = ENODEV;
    } else {
      for (const CStatusFolder& folder : walk.m_folders) {
        if (MediumError(folder.m_nError)) {
          address->m_nUnreadable = folder.m_nError;
          break;
        }
      }
    }
  }
}

bool CDiskCheck::Compare(const CCatalogue& catalogue, CWorkerPool* workers) {
  m_summary = CDiskCheckSummary();
  m_summary.m_bStopped = m_bStopped;
  // A check begun before the catalogue it looked at was replaced (another search) says nothing.
  const std::vector<CAddressPart>& parts = catalogue.Parts();
  for (const auto& address : m_addresses) {
    if (address->m_nPart >= parts.size() || parts[address->m_nPart].m_strAddress != address->m_strAddress)
      m_bStopped = m_summary.m_bStopped = true;
  }
  if (m_bStopped) return false;
  m_nGeneration = catalogue.Generation();
  bool work = false;
  for (const auto& address : m_addresses) {
    if (address->m_nUnreadable != 0) {
      m_summary.m_unreadable.push_back({address->m_strAddress, address->m_nUnreadable});
      continue;
    }
    std::vector<CFound> found;
    if (m_nMp3 >= 0) {
      const std::uint32_t bit = std::uint32_t{1} << m_nMp3;
      found.reserve(address->m_walk.m_nFiles);
      for (const CStatusFolder& folder : address->m_walk.m_folders)
        for (const CStatusFolder::CFile& file : folder.m_files)
          if (file.m_nPatterns & bit) found.push_back({&folder, &file});
    }
    CompareRecords(catalogue, *address, found, workers);
    ComparePlaylists(catalogue, *address);
    work = work || address->m_nGone > 0 || address->m_nPlaylistsGone > 0;
    for (const CAddress::CRow& row : address->m_rows) work = work || row.m_bRead;
    for (const CAddress::CPlaylistRow& row : address->m_playlists) work = work || row.m_fresh;
  }
  return work;
}

void CDiskCheck::CompareRecords(const CCatalogue& catalogue, CAddress& address,
                                const std::vector<CFound>& found, CWorkerPool* workers) {
  const CMp3FileList& list = catalogue.GetFileList();
  const std::vector<CAddressPart>& parts = catalogue.Parts();
  std::size_t first = 0;
  for (std::size_t i = 0; i < address.m_nPart; ++i) first += parts[i].m_nRecords;
  const std::size_t count =
      std::min(parts[address.m_nPart].m_nRecords, list.size() - std::min(first, list.size()));
  const std::int64_t verified = address.m_nVerifiedNs;
  const auto unchanged = [&](const CFound& file, const CAudioFile& record) {
    const CFileStatus& status = file.m_pFile->m_status;
    return status.m_nChangedNs < verified && StoredSize(status.m_nSize) == record.m_nSize;
  };
  // Most checks find nothing: with as many files as records, each file is compared with the
  // record at its place, a large address in runs on the workers, and when every one is the same
  // file, unchanged, nothing more is made (this is what holds the window's thread for the check
  // of an unchanged address, some milliseconds at 100,000 records).
  if (found.size() == count) {
    constexpr std::size_t kRun = 4096;
    const std::size_t runs = (count + kRun - 1) / kRun;
    std::atomic<bool> inPlace{true};
    std::vector<std::vector<std::size_t>> toRead(runs);  // by run: the records whose files changed
    const auto compare = [&](std::size_t run, unsigned) {
      for (std::size_t i = run * kRun; i < std::min(count, (run + 1) * kRun); ++i) {
        if (!inPlace.load(std::memory_order_relaxed)) return;
        const CAudioFile& record = *list[first + i];
        const CFound& file = found[i];
        if (record.m_strFileName.View() != file.m_pFolder->Name(*file.m_pFile) ||
            record.m_strLocation.View() != file.m_pFolder->m_strPath)
          inPlace.store(false, std::memory_order_relaxed);
        else if (!unchanged(file, record))
          toRead[run].push_back(i);
      }
    };
    if (workers && runs > 1) {
      workers->Run(runs, compare);
    } else {
      for (std::size_t run = 0; run < runs; ++run) compare(run, 0);
    }
    // Every file where its record says: only those that changed are read, the others stay.
    if (inPlace.load()) {
      address.m_bRecordsKept = true;
      for (const std::vector<std::size_t>& run : toRead) {
        for (std::size_t i : run) {
          CAddress::CRow row;
          row.m_pFolder = found[i].m_pFolder;
          row.m_pFile = found[i].m_pFile;
          row.m_pKept = list[first + i];
          row.m_bRead = true;
          address.m_rows.push_back(std::move(row));
        }
      }
      return;
    }
  }
  std::vector<char> matched(count, 0);
  // The catalogue of an address read from its cache is in the search's order: the files are
  // met in the records' order, and only once that breaks are they looked up by folder and name.
  std::unordered_map<CPathKey, std::size_t, CPathKeyHash> byPath;
  bool lookUp = false;
  std::size_t next = 0;
  address.m_rows.reserve(found.size());
  for (const CFound& file : found) {
    const std::string_view folder = file.m_pFolder->m_strPath;
    const std::string_view name = file.m_pFolder->Name(*file.m_pFile);
    std::size_t at = count;
    if (!lookUp && next < count) {
      const CAudioFile& record = *list[first + next];
      if (record.m_strLocation.View() == folder && record.m_strFileName.View() == name) at = next++;
    }
    if (at == count && !lookUp) {
      lookUp = true;
      byPath.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        const CAudioFile& record = *list[first + i];
        byPath.emplace(CPathKey{record.m_strLocation.View(), record.m_strFileName.View()}, i);
      }
    }
    if (at == count && lookUp) {
      const auto it = byPath.find(CPathKey{folder, name});
      if (it != byPath.end() && !matched[it->second]) at = it->second;
    }
    CAddress::CRow row;
    row.m_pFolder = file.m_pFolder;
    row.m_pFile = file.m_pFile;
    if (at < count) {
      matched[at] = 1;
      row.m_pKept = list[first + at];
      row.m_bRead = !unchanged(file, *row.m_pKept);
    } else {
      row.m_bRead = true;
    }
    address.m_rows.push_back(std::move(row));
  }
  for (char seen : matched) address.m_nGone += seen ? 0 : 1;
}

void CDiskCheck::ComparePlaylists(const CCatalogue& catalogue, CAddress& address) {
  const CPlaylistList& playlists = catalogue.Playlists();
  const std::vector<CAddressPart>& parts = catalogue.Parts();
  std::size_t first = 0;
  for (std::size_t i = 0; i < address.m_nPart; ++i) first += parts[i].m_nPlaylists;
  const std::size_t count = parts[address.m_nPart].m_nPlaylists;
  std::unordered_map<CPathKey, std::size_t, CPathKeyHash> byPath;
  for (std::size_t i = 0; i < count; ++i) {
    const CPlaylist* playlist = playlists.GetAt(first + i);
    if (playlist) byPath.emplace(CPathKey{playlist->m_strFolder, playlist->m_strFileName}, i);
  }
  std::vector<char> matched(count, 0);
  // As the search adds them: every M3U playlist in walk order, then every PLS one.
  const auto add = [&](int pattern, PlaylistType type) {
    if (pattern < 0) return;
    const std::uint32_t bit = std::uint32_t{1} << pattern;
    for (const CStatusFolder& folder : address.m_walk.m_folders) {
      for (const CStatusFolder::CFile& file : folder.m_files) {
        if (!(file.m_nPatterns & bit)) continue;
        const std::string_view name = folder.Name(file);
        CAddress::CPlaylistRow row;
        const auto it = byPath.find(CPathKey{folder.m_strPath, name});
        CPlaylist* kept = nullptr;
        if (it != byPath.end() && !matched[it->second]) {
          kept = playlists.GetAt(first + it->second);
          if (kept->GetType() != type) kept = nullptr;
        }
        if (kept) matched[it->second] = 1;
        if (kept && file.m_status.m_nChangedNs < address.m_nVerifiedNs) {
          row.m_pKept = kept;
        } else {
          row.m_fresh = std::make_unique<CPlaylist>(catalogue.AudioOptions(), std::string(name),
                                                    folder.m_strPath, type);
          row.m_pReplaced = kept;
        }
        address.m_playlists.push_back(std::move(row));
      }
    }
  };
  add(m_nM3u, PlaylistType::M3u);
  add(m_nPls, PlaylistType::Pls);
  for (char seen : matched) address.m_nPlaylistsGone += seen ? 0 : 1;
}

void CDiskCheck::Read(const CAudioOptions& options, CWorkerPool* workers, const std::atomic<bool>* stop) {
  struct CTask {
    CAddress::CRow* m_pRow = nullptr;
    CAddress::CPlaylistRow* m_pPlaylist = nullptr;
  };
  std::vector<CTask> tasks;
  for (const auto& address : m_addresses) {
    for (CAddress::CRow& row : address->m_rows)
      if (row.m_bRead) tasks.push_back({&row, nullptr});
    for (CAddress::CPlaylistRow& row : address->m_playlists)
      if (row.m_fresh) tasks.push_back({nullptr, &row});
  }
  const auto read = [&](std::size_t i, unsigned) {
    if (stop && stop->load(std::memory_order_relaxed)) return;
    const CTask& task = tasks[i];
    if (task.m_pRow) {
      const CAddress::CRow& row = *task.m_pRow;
      task.m_pRow->m_fresh = ReadRecord(options, -1, row.m_pFolder->m_strPath,
                                        std::string(row.m_pFolder->Name(*row.m_pFile)), kAudioTypeMp3);
    } else {
      task.m_pPlaylist->m_entries = task.m_pPlaylist->m_fresh->ReadEntryTexts();
    }
  };
  if (workers && tasks.size() >= kThreadedReadMinimum) {
    workers->Run(tasks.size(), read);
  } else {
    for (std::size_t i = 0; i < tasks.size(); ++i) read(i, 0);
  }
  if (stop && stop->load()) m_bStopped = m_summary.m_bStopped = true;
}

CDiskChanges CDiskCheck::Changes() {
  CDiskChanges changes;
  changes.m_nGeneration = m_nGeneration;
  if (m_bStopped) return changes;
  for (const auto& address : m_addresses) {
    if (address->m_nUnreadable != 0) continue;
    CDiskChanges::CAddress out;
    out.m_nPart = address->m_nPart;
    out.m_nVerifiedNs = m_nStartNs;
    out.m_bRecordsKept = address->m_bRecordsKept;
    out.m_records.reserve(address->m_rows.size());
    m_summary.m_nRemoved += address->m_nGone + address->m_nPlaylistsGone;
    for (CAddress::CRow& row : address->m_rows) {
      if (!row.m_pKept) {
        // A new file that does not read as an MPEG file is no record, as in a search.
        if (!row.m_fresh) continue;
        ++m_summary.m_nAdded;
        out.m_records.push_back({nullptr, std::move(row.m_fresh)});
        continue;
      }
      if (row.m_bRead && !row.m_fresh) {
        ++m_summary.m_nRemoved;  // it no longer reads
        if (address->m_bRecordsKept) out.m_records.push_back({row.m_pKept, nullptr, true});
        continue;
      }
      if (row.m_fresh && SameStoredValues(*row.m_pKept, *row.m_fresh)) row.m_fresh.reset();
      if (row.m_fresh) ++m_summary.m_nChanged;
      out.m_records.push_back({row.m_pKept, std::move(row.m_fresh)});
    }
    for (CAddress::CPlaylistRow& row : address->m_playlists) {
      // A playlist read again that names the same files as before stays as it is.
      if (row.m_fresh && row.m_pReplaced && SameEntries(*row.m_pReplaced, *row.m_fresh, row.m_entries)) {
        row.m_pKept = row.m_pReplaced;
        row.m_fresh.reset();
      }
      if (row.m_fresh) ++(row.m_pReplaced ? m_summary.m_nChanged : m_summary.m_nAdded);
      out.m_playlists.push_back({row.m_pKept, std::move(row.m_fresh), std::move(row.m_entries)});
    }
    changes.m_addresses.push_back(std::move(out));
  }
  return changes;
}
