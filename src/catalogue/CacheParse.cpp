// The reading of a cache (CacheFormat.h): its records made, or only skimmed, as the field table
// says (CacheFields.h), and its playlists.
#include "catalogue/CacheFormat.h"

#include <algorithm>
#include <atomic>

#include "catalogue/CacheFields.h"
#include "catalogue/CacheFile.h"
#include "catalogue/CacheRecordLoader.h"
#include "platform/WorkerPool.h"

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

// The records of a large cache are made on several threads, in runs of this many.
constexpr std::size_t kRecordsPerTask = 4096;

// Reads the record part into `out`, each record with where its bytes stand, the records in blocks
// of many and their texts into pools added to `pools` (null: each text a block of its own); `out`
// is filled only when all of it reads, and `otherRules` tells whether a record states other
// reading rules than `options`. `bytes` are those `ar` reads.
//
// With `workers` of several threads and a large cache (kThreadedParseMinimumBytes), the records
// are made on the threads, each thread's into blocks and a pool of its own, with the same result:
// where each record starts is known only by passing over the fields of those before it, so one
// task passes over them while the others make the runs of records whose starts it has found (the
// pass, one thread's work, is not waited for whole); records share their texts within a run. On
// one thread, one run makes every record as it passes over them.
bool ReadRecordPart(CArchive& ar, std::string_view bytes, std::string_view base, const CAudioOptions& options,
                    CWorkerPool* workers, std::vector<std::unique_ptr<CTextPool>>* pools,
                    std::vector<CCachedRecord>& out, bool& otherRules) {
  std::int32_t count = 0;
  if (!ReadRecordCount(ar, count)) return false;
  const std::size_t records = static_cast<std::size_t>(count);
  const unsigned threads = workers && workers->Threads() > 1 && bytes.size() >= kThreadedParseMinimumBytes
                               ? workers->Threads()
                               : 1;
  std::vector<CTextPool*> threadPools(threads, nullptr);
  for (CTextPool*& pool : threadPools) {
    if (!pools) break;
    pools->push_back(std::make_unique<CTextPool>());
    pool = pools->back().get();
  }
  std::vector<CRecordBlocks> threadBlocks(threads);
  std::vector<CCachedRecord> loaded(records);
  std::atomic<bool> damaged{false};
  std::atomic<bool> anyOtherRules{false};
  // Makes the records [begin, end) from `run`, which stands at the first of them.
  const auto makeRun = [&](CArchive& run, std::size_t begin, std::size_t end, unsigned worker) {
    CRecordLoader loader(base, threadPools[worker], options.ReadingRules());
    for (std::size_t i = begin; i < end; ++i) {
      CCachedRecord& cached = loaded[i];
      cached.m_nStart = run.Position();
      std::int32_t kind = 0;
      run.ReadInt32(kind);
      cached.m_record = MakeCachedRecord(kind, options, &threadBlocks[worker]);
      if (!cached.m_record || !loader.Load(run, *cached.m_record, kind)) {
        damaged.store(true, std::memory_order_relaxed);
        return;
      }
      cached.m_nEnd = run.Position();
    }
    if (loader.OtherRules()) anyOtherRules.store(true, std::memory_order_relaxed);
  };

  if (threads == 1) {
    makeRun(ar, 0, records, 0);
  } else {
    // Sized before the tasks start: the pass writes starts that the runs read, never moving them.
    std::vector<std::size_t> starts(records + 1);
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
    workers->Run(runs + 1, [&](std::size_t task, unsigned worker) {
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
      makeRun(run, begin, end, worker);
    });
  }
  if (damaged.load()) {
    ar.Fail();
    return false;
  }
  out = std::move(loaded);
  otherRules = anyOtherRules.load();
  return true;
}

// Reads the kind and fields of the record at `p` straight from the bytes, as the archive would,
// for a record whose texts all have a one-byte length and which lies wholly before `end`: the
// skim's common case, without the archive's checks at each field. False (nothing read) for any
// other record, which the archive then reads as it reads every record.
bool ReadShortRecord(const char* p, const char* end, std::int32_t& kind, CStoredFields& f,
                     const char*& after) {
  if (end - p < 4) return false;
  kind = cache_fields::Int32At(reinterpret_cast<const unsigned char*>(p));
  std::size_t used = 0;
  if (!ReadShortFields(std::string_view(p + 4, static_cast<std::size_t>(end - p) - 4), f, used)) return false;
  after = p + 4 + used;
  return true;
}

}  // namespace

bool LoadRecords(CArchive& ar, std::string_view base, const CAudioOptions& options, CAudioFileList& out) {
  std::vector<CCachedRecord> loaded;
  bool otherRules = false;
  if (!ReadRecordPart(ar, {}, base, options, nullptr, nullptr, loaded, otherRules)) return false;
  out.reserve(out.size() + loaded.size());
  for (CCachedRecord& cached : loaded) out.push_back(std::move(cached.m_record));
  return true;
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

CacheParse ParseCache(std::string_view bytes, std::string_view base, const CAudioOptions& options,
                      CParsedCache& out, CWorkerPool* workers) {
  out = CParsedCache();
  CArchive ar = CArchive::ForLoading(bytes);
  if (const CacheParse version = ReadCacheVersion(ar); version != CacheParse::Parsed) return version;
  CParsedCache parsed;
  parsed.m_nCountAt = ar.Position();
  if (!ReadRecordPart(ar, bytes, base, options, workers, &parsed.m_pools, parsed.m_records,
                      parsed.m_bOtherRules) ||
      !LoadPlaylists(ar, base, parsed.m_playlists) || !ar.AtEnd())
    return CacheParse::Damaged;
  out = std::move(parsed);
  return CacheParse::Parsed;
}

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
    if (!folders.Same(f.Folder())) {
      if (!folders.Join(ar, f.Folder())) return CacheParse::Damaged;
      skim.m_folders.push_back(folders.Folder());
    }
    skimmed.m_name = f.Name();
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
