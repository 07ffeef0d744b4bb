#include "catalogue/CacheFormat.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "audio/Mp3File.h"
#include "audio/MpegStream.h"
#include "audio/WmaFile.h"
#include "catalogue/Archive.h"
#include "catalogue/CacheFile.h"
#include "catalogue/Mp3FileList.h"
#include "platform/FileIo.h"
#include "platform/WorkerPool.h"
#include "playlist/Playlist.h"

namespace {

// A relative folder read from a cache must stay below the base: no "." or ".." part, no
// leading "/" (an empty part in the middle is harmless but never written, so refused too).
bool IsSafeRelativeFolder(std::string_view folder) {
  if (folder.empty()) return true;
  std::size_t start = 0;
  while (start <= folder.size()) {
    std::size_t end = folder.find('/', start);
    if (end == std::string_view::npos) end = folder.size();
    std::string_view part = folder.substr(start, end - start);
    bool last = end == folder.size();
    // One trailing "/" is allowed: it is removed when the folder is joined.
    if ((part.empty() && !(last && start > 0)) || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string RelativeFolder(std::string_view folder, std::string_view base) {
  return folder.size() > base.size() ? std::string(folder.substr(base.size())) : std::string();
}

bool JoinRelativeFolder(std::string_view base, std::string relative, std::string& folder) {
  std::replace(relative.begin(), relative.end(), '\\', '/');
  if (!IsSafeRelativeFolder(relative)) return false;
  // Sized once: a folder grown by appending would keep up to twice the room it needs, in every
  // record of the catalogue.
  folder.clear();
  folder.reserve(base.size() + relative.size());
  folder.append(base);
  folder += relative;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return true;
}

std::string CacheBase(std::string_view address) {
  std::string base(address);
  if (base.empty() || base.back() != '/') base += '/';
  return base;
}

namespace {

void StoreRecord(CArchive& ar, const CAudioFile& record, std::string_view base) {
  std::string_view location = record.m_strLocation;
  ar.WriteString(record.m_strFileName);
  ar.WriteString(record.m_strTitle);
  ar.WriteString(location.size() > base.size() ? location.substr(base.size()) : std::string_view());
  ar.WriteString(record.m_strArtist);
  ar.WriteString(record.m_strAlbum);
  ar.WriteString(record.m_strComment);
  ar.WriteByte(record.m_nGenre);
  ar.WriteInt32(record.m_nSize);
  ar.WriteInt32(record.m_nTime);
  ar.WriteString(record.m_strBitrate);
  ar.WriteString(record.m_strFrequency);
  ar.WriteString(record.m_strLayer);
  ar.WriteString(record.m_strMode);
  ar.WriteString(record.m_strDate);
  ar.WriteInt32(record.m_nType);
  ar.WriteString(record.m_strGenre);
  ar.WriteInt32(record.m_nReserved);
}

// The bytes StoreRecord writes for `record`, kind included, near enough to size the buffer once:
// exact for texts under 255 bytes.
std::size_t StoredSize(const CAudioFile& record, std::size_t baseSize) {
  const std::size_t location = record.m_strLocation.size();
  return 34 + record.m_strFileName.size() + record.m_strTitle.size() +
         (location > baseSize ? location - baseSize : 0) + record.m_strArtist.size() +
         record.m_strAlbum.size() + record.m_strComment.size() + record.m_strBitrate.size() +
         record.m_strFrequency.size() + record.m_strLayer.size() + record.m_strMode.size() +
         record.m_strDate.size() + record.m_strGenre.size();
}

// The bytes the records under `base` will take, from an even sample of the list: a pass over
// every record to size the buffer exactly costs a fifth of writing them, nearly all of it in
// waiting for memory. The estimate leans high, since room reserved and never written costs
// nothing, while a low one costs one more growth of the buffer.
std::size_t EstimatedStoredSize(const CMp3FileList& records, std::string_view base) {
  const std::size_t count = records.size();
  if (count == 0) return 0;
  constexpr std::size_t kSamples = 64;
  const std::size_t stride = std::max<std::size_t>(1, count / kSamples);
  std::size_t bytes = 0, sampled = 0;
  for (std::size_t i = 0; i < count; i += stride, ++sampled) {
    if (records[i]->IsUnder(base)) bytes += StoredSize(*records[i], base.size());
  }
  const std::size_t estimate = bytes / sampled * count;
  return estimate + estimate / 4;
}

}  // namespace

namespace {

// A stored record's fields as they stand in the cache's bytes.
struct CStoredFields {
  std::string_view m_name, m_title, m_relative, m_artist, m_album, m_comment;
  std::string_view m_bitrate, m_frequency, m_layer, m_mode, m_date, m_genre;
  std::uint8_t m_nGenre = 0;
  std::int32_t m_nSize = 0, m_nTime = 0, m_nType = 0, m_nReserved = 0;
};

// Reads the fields of one record from the start of `in` when every text of it is short (under
// 255 bytes, its length in one byte) and all of it is there, as nearly every record is: into `f`,
// with the number of bytes it takes into `used`. False otherwise, `f` then partly filled.
bool ReadShortFields(std::string_view in, CStoredFields& f, std::size_t& used) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const unsigned char* const end = p + in.size();
  bool ok = true;
  const auto text = [&](std::string_view& out) {
    const std::size_t n = p < end ? *p : 0xFF;
    ok = ok && n < 0xFF && static_cast<std::size_t>(end - p) > n;
    if (!ok) return;
    out = std::string_view(reinterpret_cast<const char*>(p) + 1, n);
    p += 1 + n;
  };
  const auto int32 = [&](std::int32_t& out) {
    ok = ok && end - p >= 4;
    if (!ok) return;
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                    static_cast<std::uint32_t>(p[2]) << 16 |
                                    static_cast<std::uint32_t>(p[3]) << 24);
    p += 4;
  };
  text(f.m_name);
  text(f.m_title);
  text(f.m_relative);
  text(f.m_artist);
  text(f.m_album);
  text(f.m_comment);
  ok = ok && p < end;
  if (ok) f.m_nGenre = *p++;
  int32(f.m_nSize);
  int32(f.m_nTime);
  text(f.m_bitrate);
  text(f.m_frequency);
  text(f.m_layer);
  text(f.m_mode);
  text(f.m_date);
  int32(f.m_nType);
  text(f.m_genre);
  int32(f.m_nReserved);
  if (ok) used = static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(in.data()));
  return ok;
}

// Reads the fields of one record (what follows its kind); false, with the archive failed, when
// it is cut.
bool ReadStoredFields(CArchive& ar, CStoredFields& f) {
  std::size_t used = 0;
  if (!ar.Failed() && ReadShortFields(ar.Unread(), f, used)) {
    ar.Skip(used);
    return true;
  }
  ar.ReadView(f.m_name);
  ar.ReadView(f.m_title);
  ar.ReadView(f.m_relative);
  ar.ReadView(f.m_artist);
  ar.ReadView(f.m_album);
  ar.ReadView(f.m_comment);
  ar.ReadByte(f.m_nGenre);
  ar.ReadInt32(f.m_nSize);
  ar.ReadInt32(f.m_nTime);
  ar.ReadView(f.m_bitrate);
  ar.ReadView(f.m_frequency);
  ar.ReadView(f.m_layer);
  ar.ReadView(f.m_mode);
  ar.ReadView(f.m_date);
  ar.ReadInt32(f.m_nType);
  ar.ReadView(f.m_genre);
  ar.ReadInt32(f.m_nReserved);
  return !ar.Failed();
}

// The folders of the records read one after the other: a record's relative folder is joined to
// the base only when it is not the one of the record before.
class CFolderJoiner {
public:
  explicit CFolderJoiner(std::string_view base) : m_base(base) {}

  // Whether `relative` is the folder of the record before.
  bool Same(std::string_view relative) const { return m_bAny && SameText(relative, m_lastRelative); }
  // Joins a new `relative` (Same false) into Folder(); false, with the archive failed, when it
  // could lead outside the base.
  bool Join(CArchive& ar, std::string_view relative) {
    if (!JoinRelativeFolder(m_base, std::string(relative), m_folder)) {
      ar.Fail();
      return false;
    }
    m_bAny = true;
    m_lastRelative = relative;
    return true;
  }
  const std::string& Folder() const { return m_folder; }

private:
  std::string_view m_base;
  bool m_bAny = false;
  std::string_view m_lastRelative;  // in the archive's bytes
  std::string m_folder;
};

// The checks every stored record passes whether it is made or only skimmed: its own type field
// repeats its kind (one that said otherwise would be written back as the kind of the next cache,
// which would then never be read), and its name is a plain file name.
bool CheckStored(CArchive& ar, std::int32_t kind, const CStoredFields& f) {
  if (f.m_nType != kind || !IsPlainFileName(f.m_name)) {
    ar.Fail();
    return false;
  }
  return true;
}

// Reads stored records, their texts into a pool when there is one (else each into a block of its
// own), each record sharing the texts it has in common with the one read just before: records of
// one folder share their folder, most their artist, album and date, and all of them the stream
// texts, which come from the MPEG tables as they do for a record read from its file.
class CRecordLoader {
public:
  // `rules`: the reading rules in force (CAudioOptions::ReadingRules), which OtherRules compares
  // each record's with.
  CRecordLoader(std::string_view base, CTextPool* pool, std::uint32_t rules = 0)
      : m_folders(base), m_place{pool}, m_nRules(rules) {}

  // Whether a record read states other reading rules than those in force, or none.
  bool OtherRules() const { return m_bOtherRules; }

  // Reads one record (what follows its kind) into `record`; false, with the archive failed, when
  // it is cut or could lead outside the base. `kind`: the kind read before it, which its type
  // field must repeat (negative: not checked).
  bool Load(CArchive& ar, CAudioFile& record, std::int32_t kind = -1) {
    CStoredFields f;
    if (!ReadStoredFields(ar, f) || !CheckStored(ar, kind < 0 ? f.m_nType : kind, f)) return false;
    const CAudioFile* last = m_pLast;
    if (last && m_folders.Same(f.m_relative)) {
      m_place.Set(record.m_strLocation, last->m_strLocation, &last->m_strLocation);
    } else {
      if (!m_folders.Join(ar, f.m_relative)) return false;
      m_place.Set(record.m_strLocation, m_folders.Folder());
    }
    m_place.Set(record.m_strFileName, f.m_name);
    m_place.Set(record.m_strTitle, f.m_title);
    Set(record.m_strArtist, f.m_artist, &CAudioFile::m_strArtist);
    Set(record.m_strAlbum, f.m_album, &CAudioFile::m_strAlbum);
    Set(record.m_strComment, f.m_comment, &CAudioFile::m_strComment);
    record.m_nGenre = f.m_nGenre;
    record.m_nSize = f.m_nSize;
    record.m_nTime = f.m_nTime;
    SetStreamText(record.m_strBitrate, f.m_bitrate, &CAudioFile::m_strBitrate);
    SetStreamText(record.m_strFrequency, f.m_frequency, &CAudioFile::m_strFrequency);
    SetStreamText(record.m_strLayer, f.m_layer, &CAudioFile::m_strLayer);
    SetStreamText(record.m_strMode, f.m_mode, &CAudioFile::m_strMode);
    Set(record.m_strDate, f.m_date, &CAudioFile::m_strDate);
    record.m_nType = f.m_nType;
    Set(record.m_strGenre, f.m_genre, &CAudioFile::m_strGenre);
    record.m_nReserved = f.m_nReserved;
    m_bOtherRules = m_bOtherRules || !ReadUnderRules(f.m_nReserved, m_nRules);
    record.m_nBitrate = 0;
    m_pLast = &record;
    return true;
  }

private:
  void Set(CRecordText& field, std::string_view text, CRecordText CAudioFile::*member) {
    m_place.Set(field, text, m_pLast ? &(m_pLast->*member) : nullptr);
  }
  void SetStreamText(CRecordText& field, std::string_view text, CRecordText CAudioFile::*member) {
    if (m_pLast && SameText((m_pLast->*member).View(), text)) {
      m_place.Set(field, text, &(m_pLast->*member));
      return;
    }
    const std::string_view table = MpegTableText(text);
    if (!table.empty())
      field = CRecordText::Static(table);
    else
      m_place.Set(field, text);
  }

  CFolderJoiner m_folders;
  CTextPlace m_place;
  std::uint32_t m_nRules;
  bool m_bOtherRules = false;
  const CAudioFile* m_pLast = nullptr;
};

}  // namespace

void SerializeRelative(CArchive& ar, CAudioFile& record, std::string_view base) {
  // Storing writes the fields straight from the record: the cache of a large catalogue is
  // written after every search, and copying each text first would double its cost.
  if (ar.IsStoring()) {
    StoreRecord(ar, record, base);
    return;
  }
  CRecordLoader(base, nullptr).Load(ar, record);
}

void StoreRecords(CArchive& ar, const CMp3FileList& records, std::string_view base, bool mayHoldDuplicates) {
  // A favourite inside another favourite puts its records in the catalogue twice; stored twice,
  // each reopening would add another copy, so a cache holds each file once.
  ar.Reserve(ar.StoredSize() + 4 + EstimatedStoredSize(records, base));
  const std::size_t countAt = ar.StoredSize();
  ar.WriteInt32(0);
  std::int32_t count = 0;
  std::unordered_set<std::string> keys;
  for (CAudioFile* record : records) {
    if (!record->IsUnder(base) || (mayHoldDuplicates && !keys.insert(record->PathKey()).second)) continue;
    ar.WriteInt32(record->m_nType);
    SerializeRelative(ar, *record, base);
    ++count;
  }
  ar.OverwriteInt32(countAt, count);
}

namespace {

// The number of records that follows; false, with the archive failed, for a negative one or one
// the bytes left cannot hold.
bool ReadRecordCount(CArchive& ar, std::int32_t& count) {
  if (!ar.ReadInt32(count)) return false;
  if (count < 0 || static_cast<std::size_t>(count) > ar.Remaining() / kMinStoredRecordBytes) {
    ar.Fail();
    return false;
  }
  return true;
}

// Reads the version text that opens a cache: Parsed when it is this program's.
CacheParse ReadCacheVersion(CArchive& ar) {
  std::string version;
  if (!ar.ReadString(version)) return CacheParse::Damaged;
  return version == kCacheVersion ? CacheParse::Parsed : CacheParse::OtherVersion;
}

// A new record of `kind`, or null for a kind no cache holds, in `blocks` when given (else in a
// heap block of its own). Its texts are all set as it is read.
std::unique_ptr<CAudioFile> MakeRecord(std::int32_t kind, const CAudioOptions& options,
                                       CRecordBlocks* blocks = nullptr) {
  const CAudioFile::CTextsUnset unset;
  if (kind == kAudioTypeMp3)
    return std::unique_ptr<CAudioFile>(blocks ? new (*blocks) CMp3File(options, unset)
                                              : new CMp3File(options, unset));
  if (kind == kAudioTypeWma)
    return std::unique_ptr<CAudioFile>(blocks ? new (*blocks) CWmaFile(options, unset)
                                              : new CWmaFile(options, unset));
  return nullptr;
}

// The record part, each record with where its bytes stand, the records in blocks of many and the
// texts into `pool` (null: each its own block); `out` is filled only when all of it reads.
// `otherRules` is set when a record states other reading rules than `options`.
bool LoadCachedRecords(CArchive& ar, std::string_view base, const CAudioOptions& options, CTextPool* pool,
                       std::vector<CCachedRecord>& out, bool& otherRules) {
  std::int32_t count = 0;
  if (!ReadRecordCount(ar, count)) return false;
  std::vector<CCachedRecord> loaded;
  loaded.reserve(static_cast<std::size_t>(count));
  CRecordLoader loader(base, pool, options.ReadingRules());
  CRecordBlocks blocks;
  for (std::int32_t i = 0; i < count; ++i) {
    CCachedRecord cached;
    cached.m_nStart = ar.Position();
    std::int32_t type = 0;
    if (!ar.ReadInt32(type)) return false;
    cached.m_record = MakeRecord(type, options, &blocks);
    if (!cached.m_record) {
      ar.Fail();
      return false;
    }
    if (!loader.Load(ar, *cached.m_record, type)) return false;
    cached.m_nEnd = ar.Position();
    loaded.push_back(std::move(cached));
  }
  out = std::move(loaded);
  otherRules = loader.OtherRules();
  return true;
}

// The records of a large cache are made on several threads, in runs of this many.
constexpr std::size_t kRecordsPerTask = 4096;

// LoadCachedRecords on the threads of `workers`, the records and texts of each thread into blocks
// and a pool of its own (the pools added to `pools`). Where each record starts is only known by passing over
// the fields of those before it, so one task passes over them while the others make the runs of records whose
// starts it has found: the pass, one thread's work, is no longer waited for whole. The records share their
// texts only within a run. `bytes` are those `ar` reads.
bool LoadCachedRecordsOnThreads(CArchive& ar, std::string_view bytes, std::string_view base,
                                const CAudioOptions& options, CWorkerPool& workers,
                                std::vector<std::unique_ptr<CTextPool>>& pools,
                                std::vector<CCachedRecord>& out, bool& otherRules) {
  std::int32_t count = 0;
  if (!ReadRecordCount(ar, count)) return false;
  const std::size_t records = static_cast<std::size_t>(count);
  // Sized before the tasks start: the pass writes starts that the runs read, never moving them.
  std::vector<std::size_t> starts(records + 1);
  std::vector<CTextPool*> threadPools;
  for (unsigned t = 0; t < workers.Threads(); ++t) {
    pools.push_back(std::make_unique<CTextPool>());
    threadPools.push_back(pools.back().get());
  }
  std::vector<CCachedRecord> loaded(records);
  std::vector<CRecordBlocks> threadBlocks(workers.Threads());
  std::atomic<bool> damaged{false};
  std::atomic<bool> anyOtherRules{false};
  // How many records' ends the pass has found (their starts and the next one are in `starts`),
  // counted up a run at a time; the pass stops early only with `damaged` set.
  std::atomic<std::size_t> found{0};
  const auto pass = [&] {
    CStoredFields f;
    bool ok = true;
    starts[0] = ar.Position();
    for (std::size_t i = 0; i < records && ok; ++i) {
      std::int32_t kind = 0;
      ok = ar.ReadInt32(kind) && ReadStoredFields(ar, f);
      if (!ok) break;
      starts[i + 1] = ar.Position();
      if ((i + 1) % kRecordsPerTask == 0 || i + 1 == records) {
        found.store(i + 1, std::memory_order_release);
        found.notify_all();
      }
    }
    if (!ok) damaged.store(true);
    // The runs waiting for starts that will never come stop waiting.
    found.store(records + 1, std::memory_order_release);
    found.notify_all();
  };
  // Tasks are handed out in their order, so the pass (task 0) is always taken before the runs
  // that wait for it, whatever the number of threads.
  const std::size_t runs = (records + kRecordsPerTask - 1) / kRecordsPerTask;
  workers.Run(runs + 1, [&](std::size_t task, unsigned worker) {
    if (task == 0) {
      try {
        pass();
      } catch (...) {
        damaged.store(true);
        found.store(records + 1, std::memory_order_release);
        found.notify_all();
        throw;
      }
      return;
    }
    const std::size_t begin = (task - 1) * kRecordsPerTask;
    const std::size_t end = std::min(records, begin + kRecordsPerTask);
    for (std::size_t seen = found.load(std::memory_order_acquire); seen < end;
         seen = found.load(std::memory_order_acquire))
      found.wait(seen, std::memory_order_acquire);
    if (damaged.load(std::memory_order_relaxed)) return;
    CArchive run = CArchive::ForLoading(bytes.substr(0, starts[end]));
    run.Skip(starts[begin]);
    CRecordLoader loader(base, threadPools[worker], options.ReadingRules());
    for (std::size_t i = begin; i < end; ++i) {
      std::int32_t kind = 0;
      run.ReadInt32(kind);
      std::unique_ptr<CAudioFile> record = MakeRecord(kind, options, &threadBlocks[worker]);
      if (!record || !loader.Load(run, *record, kind)) {
        damaged.store(true, std::memory_order_relaxed);
        return;
      }
      loaded[i].m_record = std::move(record);
      loaded[i].m_nStart = starts[i];
      loaded[i].m_nEnd = starts[i + 1];
    }
    if (loader.OtherRules()) anyOtherRules.store(true, std::memory_order_relaxed);
  });
  if (damaged.load()) {
    ar.Fail();
    return false;
  }
  out = std::move(loaded);
  otherRules = anyOtherRules.load();
  return true;
}

}  // namespace

bool LoadRecords(CArchive& ar, std::string_view base, const CAudioOptions& options, CAudioFileList& out) {
  std::vector<CCachedRecord> loaded;
  bool otherRules = false;
  if (!LoadCachedRecords(ar, base, options, nullptr, loaded, otherRules)) return false;
  out.reserve(out.size() + loaded.size());
  for (CCachedRecord& cached : loaded) out.push_back(std::move(cached.m_record));
  return true;
}

void SerializeRelative(CArchive& ar, CPlaylist& playlist, std::string_view base) {
  std::string relative;
  if (ar.IsStoring()) relative = RelativeFolder(playlist.m_strFolder, base);
  ar.Serialize(playlist.m_nType);
  ar.Serialize(playlist.m_strFileName);
  ar.Serialize(relative);
  if (ar.IsStoring() || ar.Failed()) return;
  std::string folder;
  if (!IsPlainFileName(playlist.m_strFileName) || !JoinRelativeFolder(base, std::move(relative), folder)) {
    ar.Fail();
    return;
  }
  playlist.m_strFolder = std::move(folder);
}

void StorePlaylists(CArchive& ar, const CPlaylistList& playlists, std::string_view base) {
  // Each playlist file once, as for the records.
  std::vector<CPlaylist*> stored;
  std::unordered_set<std::string> paths;
  for (const auto& playlist : playlists) {
    if (playlist->IsUnder(base) && paths.insert(playlist->GetFullPath()).second)
      stored.push_back(playlist.get());
  }
  ar.WriteInt32(static_cast<std::int32_t>(stored.size()));
  for (CPlaylist* playlist : stored) SerializeRelative(ar, *playlist, base);
}

bool LoadPlaylists(CArchive& ar, std::string_view base, std::vector<CStoredPlaylist>& out) {
  out.clear();
  std::int32_t count = 0;
  if (!ar.ReadInt32(count)) return false;
  if (count < 0 || static_cast<std::size_t>(count) > ar.Remaining() / kMinStoredPlaylistBytes) {
    ar.Fail();
    return false;
  }
  out.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    CStoredPlaylist stored;
    std::string relative;
    if (!ar.ReadInt32(stored.m_nType) || !ar.ReadString(stored.m_strFileName) || !ar.ReadString(relative)) {
      out.clear();
      return false;
    }
    if (!IsPlainFileName(stored.m_strFileName) ||
        !JoinRelativeFolder(base, std::move(relative), stored.m_strFolder)) {
      ar.Fail();
      out.clear();
      return false;
    }
    out.push_back(std::move(stored));
  }
  return true;
}

std::string ComposeCache(const CMp3FileList& records, const CPlaylistList& playlists, std::string_view base,
                         bool mayHoldDuplicates) {
  CArchive ar = CArchive::ForStoring();
  ar.WriteString(kCacheVersion);
  StoreRecords(ar, records, base, mayHoldDuplicates);
  StorePlaylists(ar, playlists, base);
  return ar.TakeData();
}

std::string ComposePlaylistPart(const CPlaylistList& playlists, std::string_view base) {
  CArchive ar = CArchive::ForStoring();
  StorePlaylists(ar, playlists, base);
  return ar.TakeData();
}

CacheParse ParseCache(std::string_view bytes, std::string_view base, const CAudioOptions& options,
                      CParsedCache& out, CWorkerPool* workers) {
  out = CParsedCache();
  CArchive ar = CArchive::ForLoading(bytes);
  if (const CacheParse version = ReadCacheVersion(ar); version != CacheParse::Parsed) return version;
  CParsedCache parsed;
  parsed.m_nCountAt = ar.Position();
  bool read;
  if (workers && workers->Threads() > 1 && bytes.size() >= kThreadedParseMinimumBytes) {
    read = LoadCachedRecordsOnThreads(ar, bytes, base, options, *workers, parsed.m_pools, parsed.m_records,
                                      parsed.m_bOtherRules);
  } else {
    parsed.m_pools.push_back(std::make_unique<CTextPool>());
    read = LoadCachedRecords(ar, base, options, parsed.m_pools.back().get(), parsed.m_records,
                             parsed.m_bOtherRules);
  }
  if (!read || !LoadPlaylists(ar, base, parsed.m_playlists) || !ar.AtEnd()) return CacheParse::Damaged;
  out = std::move(parsed);
  return CacheParse::Parsed;
}

namespace {

// Reads the kind and fields of the record at `p` straight from the bytes, as the archive would,
// for a record whose texts all have a one-byte length and which lies wholly before `end`: the
// skim's common case, without the archive's checks at each field. False (nothing read) for any
// other record, which the archive then reads as it reads every record.
bool ReadShortRecord(const char* p, const char* end, std::int32_t& kind, CStoredFields& f,
                     const char*& after) {
  if (end - p < 4) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  kind = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                   static_cast<std::uint32_t>(b[2]) << 16 |
                                   static_cast<std::uint32_t>(b[3]) << 24);
  std::size_t used = 0;
  if (!ReadShortFields(std::string_view(p + 4, static_cast<std::size_t>(end - p) - 4), f, used)) return false;
  after = p + 4 + used;
  return true;
}

}  // namespace

CacheParse SkimCache(std::string_view bytes, std::string_view base, CSkimmedCache& out) {
  out = CSkimmedCache();
  CArchive ar = CArchive::ForLoading(bytes);
  if (const CacheParse version = ReadCacheVersion(ar); version != CacheParse::Parsed) return version;
  CSkimmedCache skim;
  skim.m_nCountAt = ar.Position();
  std::int32_t count = 0;
  if (!ReadRecordCount(ar, count)) return CacheParse::Damaged;
  skim.m_records.reserve(static_cast<std::size_t>(count));
  CFolderJoiner folders(base);
  CStoredFields f;
  for (std::int32_t i = 0; i < count; ++i) {
    CSkimmedRecord skimmed;
    skimmed.m_nStart = ar.Position();
    std::int32_t kind = 0;
    const char* after = nullptr;
    if (ReadShortRecord(bytes.data() + skimmed.m_nStart, bytes.data() + bytes.size(), kind, f, after)) {
      ar.Skip(static_cast<std::size_t>(after - bytes.data()) - skimmed.m_nStart);
      if ((kind != kAudioTypeMp3 && kind != kAudioTypeWma) || !CheckStored(ar, kind, f))
        return CacheParse::Damaged;
    } else if (!ar.ReadInt32(kind) || (kind != kAudioTypeMp3 && kind != kAudioTypeWma) ||
               !ReadStoredFields(ar, f) || !CheckStored(ar, kind, f)) {
      return CacheParse::Damaged;
    }
    if (!folders.Same(f.m_relative)) {
      if (!folders.Join(ar, f.m_relative)) return CacheParse::Damaged;
      skim.m_folders.push_back(folders.Folder());
    }
    skimmed.m_name = f.m_name;
    skimmed.m_nFolder = skim.m_folders.size() - 1;
    skimmed.m_nEnd = ar.Position();
    skim.m_records.push_back(skimmed);
  }
  skim.m_nPlaylistsAt = ar.Position();
  std::vector<CStoredPlaylist> playlists;
  if (!LoadPlaylists(ar, base, playlists) || !ar.AtEnd()) return CacheParse::Damaged;
  out = std::move(skim);
  return CacheParse::Parsed;
}

std::vector<std::string_view> CCachePatch::Pieces(std::string_view old) const {
  std::vector<std::string_view> pieces;
  pieces.reserve(m_pieces.size());
  for (const CPiece& piece : m_pieces)
    pieces.push_back((piece.m_bNew ? std::string_view(m_new) : old).substr(piece.m_nStart, piece.m_nSize));
  return pieces;
}

std::string CCachePatch::Join(std::string_view old) const {
  std::string joined;
  for (std::string_view piece : Pieces(old)) joined += piece;
  return joined;
}

namespace {

// A patch made in one pass over a skimmed cache's records, each kept, dropped or replaced in
// order; the record count first, set once the records are counted.
class CPatchBuilder {
public:
  // The record count of a cache stands at `countAt`.
  explicit CPatchBuilder(std::size_t countAt) : m_nKeptUpTo(countAt + 4) {
    Keep(0, countAt);
    Add(std::string(4, '\0'));
  }
  void Keep() { ++m_nCount; }
  void Drop(const CSkimmedRecord& skimmed) { Cut(skimmed.m_nStart, skimmed.m_nEnd); }
  void Replace(const CSkimmedRecord& skimmed, std::string_view fresh) {
    Cut(skimmed.m_nStart, skimmed.m_nEnd);
    Add(fresh);
    ++m_nCount;
  }
  // Everything from `start` to the end of the cache.
  void ReplaceTail(std::size_t start, std::string_view fresh) {
    Keep(m_nKeptUpTo, start);
    m_nKeptUpTo = std::string::npos;
    m_bAny = true;
    Add(fresh);
  }
  // The patch of a cache of `size` bytes; empty when nothing changed.
  CCachePatch Finish(std::size_t size) {
    if (!m_bAny) return {};
    if (m_nKeptUpTo != std::string::npos) Keep(m_nKeptUpTo, size);
    CArchive count = CArchive::ForStoring();
    count.WriteInt32(m_nCount);
    m_patch.m_new.replace(0, 4, count.Data());
    return std::move(m_patch);
  }

private:
  void Keep(std::size_t start, std::size_t end) {
    if (end > start) m_patch.m_pieces.push_back({false, start, end - start});
  }
  void Add(std::string_view fresh) {
    m_patch.m_pieces.push_back({true, m_patch.m_new.size(), fresh.size()});
    m_patch.m_new += fresh;
  }
  void Cut(std::size_t start, std::size_t end) {
    Keep(m_nKeptUpTo, start);
    m_nKeptUpTo = end;
    m_bAny = true;
  }

  CCachePatch m_patch;
  std::size_t m_nKeptUpTo;
  std::int32_t m_nCount = 0;
  bool m_bAny = false;
};

}  // namespace

CCachePatch PatchCache(std::string_view bytes, std::string_view base, const CSkimmedCache& skim,
                       const CCacheChanges& changes, const CAudioOptions& options,
                       const std::string* playlists) {
  // The records of a large cache are passed over by their names, a path being made only for a
  // record whose name is one of the changed files'.
  std::vector<std::string_view> names;
  for (const auto& change : changes) {
    const std::string_view path = change.first;
    names.push_back(path.substr(path.rfind('/') + 1));
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // A few names are compared one by one (a tag edit changes one file); many are looked up.
  const std::unordered_set<std::string_view> nameSet =
      names.size() > 8 ? std::unordered_set<std::string_view>(names.begin(), names.end())
                       : std::unordered_set<std::string_view>();
  const auto changedName = [&](std::string_view name) {
    if (names.size() > 8) return nameSet.contains(name);
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  // And by their folders: the names of a collection repeat ("01 Intro.mp3") in many folders.
  std::vector<std::string_view> parents;
  for (const auto& change : changes) {
    const std::string_view path = change.first;
    const std::size_t slash = path.rfind('/');
    parents.push_back(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
  }
  const std::unordered_set<std::string_view> parentSet(parents.begin(), parents.end());
  std::vector<char> changedFolder(skim.m_folders.size());
  for (std::size_t i = 0; i < skim.m_folders.size(); ++i)
    changedFolder[i] = parentSet.contains(skim.m_folders[i]);
  CPatchBuilder patch(skim.m_nCountAt);
  for (const CSkimmedRecord& skimmed : skim.m_records) {
    const auto it = changedFolder[skimmed.m_nFolder] && changedName(skimmed.m_name)
                        ? changes.find(JoinPath(skim.m_folders[skimmed.m_nFolder], skimmed.m_name))
                        : changes.end();
    if (it == changes.end()) {
      patch.Keep();
      continue;
    }
    if (it->second == nullptr) {  // the file is gone
      patch.Drop(skimmed);
      continue;
    }
    // The stored record is made only now: what the desktop program keeps of its own (kind, genre
    // text, reserved value) stays.
    CArchive stored = CArchive::ForLoading(bytes.substr(skimmed.m_nStart, skimmed.m_nEnd - skimmed.m_nStart));
    std::int32_t kind = 0;
    stored.ReadInt32(kind);
    std::unique_ptr<CAudioFile> record = MakeRecord(kind, options);  // a kind the skim took
    CRecordLoader(base, nullptr).Load(stored, *record, kind);
    // The file is read again: another process may have written its tag since the change was
    // made, and the cache must show the file as it is now, both changes in.
    const CAudioFile& change = *it->second;
    CMp3File now(options);
    const bool reread = record->m_nType == kAudioTypeMp3 &&
                        now.Load(change.m_strLocation, change.m_strFileName, std::string()) != 0;
    // The rest is what the file holds now.
    record->Copy(reread ? static_cast<const CAudioFile&>(now) : change);
    CArchive ar = CArchive::ForStoring();
    ar.WriteInt32(record->m_nType);
    SerializeRelative(ar, *record, base);
    if (ar.Data() == bytes.substr(skimmed.m_nStart, skimmed.m_nEnd - skimmed.m_nStart))
      patch.Keep();  // the file holds what the cache says already
    else
      patch.Replace(skimmed, ar.Data());
  }
  if (playlists && *playlists != bytes.substr(skim.m_nPlaylistsAt))
    patch.ReplaceTail(skim.m_nPlaylistsAt, *playlists);
  return patch.Finish(bytes.size());
}
