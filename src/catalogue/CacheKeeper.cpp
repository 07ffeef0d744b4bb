#include "catalogue/CacheKeeper.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/WorkerPool.h"

namespace {

bool IsRegularFile(const std::string& path) {
  CFileInfo info;
  return !path.empty() && GetFileInfo(path, info) && S_ISREG(info.nMode);
}

// A cache this large is read on several threads: most of the read is the mapping of its pages.
constexpr std::size_t kThreadedReadMinimumBytes = 4 << 20;

}  // namespace

namespace {

// The threads to read the cache at `path` with: none for a small one.
CWorkerPool* WorkersFor(const std::string& path, CWorkerPool* workers) {
  CFileInfo info;
  if (!workers || !GetFileInfo(path, info) || info.nSize < kThreadedReadMinimumBytes) return nullptr;
  return workers;
}

}  // namespace

CCacheKeeper::Read CCacheKeeper::ReadCache(const std::string& address, CParsedCache& out,
                                           CWorkerPool* workers, CFileInfo* fileInfo) const {
  out = CParsedCache();
  const std::string path = FindCacheFile(address, m_places.m_strFallbackFolder);
  if (path.empty()) return Read::Absent;
  CFileInfo info;
  if (workers && (!GetFileInfo(path, info) || info.nSize < kThreadedParseMinimumBytes)) workers = nullptr;
  CFileBytes file;
  if (!ReadWholeFile(path, file, kMaxCacheBytes, workers)) return Read::Absent;
  if (fileInfo) *fileInfo = file.Info();
  switch (ParseCache(file.View(), CacheBase(address), m_options, out, workers)) {
    case CacheParse::Parsed:
      // A cache whose records were read under other reading rules (another "ReadID3v2" or
      // "ID3v1Encoding": another user's, one of an earlier version) holds other texts than a
      // search would read: the address is searched again, and its cache written anew.
      if (out.m_bOtherRules) {
        out = CParsedCache();
        return Read::Absent;
      }
      return Read::Read;
    case CacheParse::OtherVersion:
      return Read::OtherVersion;
    case CacheParse::Damaged:
      break;
  }
  return Read::Damaged;
}

namespace {

// What an update of one cache file comes to: nothing, the old bytes patched, or a whole cache.
struct CPlannedWrite {
  bool m_bWrite = false;
  CFileBytes m_file;  // the bytes patched
  CCachePatch m_patch;
  std::string m_whole;  // when not patched
};

}  // namespace

std::optional<CCacheFailure> CCacheKeeper::Update(const std::string& address, const CCacheUpdate& update,
                                                  CWorkerPool* workers, CFileInfo* fileInfo) const {
  const std::string& fallbackFolder = m_places.m_strFallbackFolder;
  const std::string inFolder = CacheFilePath(address);
  // Most folders above a file have no cache: no lock is taken for them.
  if (!update.m_compose && !IsRegularFile(inFolder) &&
      !IsRegularFile(FallbackCacheFilePath(address, fallbackFolder)))
    return std::nullopt;
  const CCacheLock lock(address, m_places.m_strLockFolder, m_places.m_nLockWaitMs);

  // Read under the lock: what another process wrote until now is kept. Without the lock, what
  // would be written is worked out all the same: a cache that needs no change is not worth a
  // word.
  const std::string path = FindCacheFile(address, fallbackFolder);
  // A cache read under other rules is patched all the same: the records patched in state the
  // rules they were read under, and the next reader searches such a cache again.
  const bool trusted = !path.empty();
  const std::string base = CacheBase(address);
  CPlannedWrite planned;
  bool patchable = false;
  if (!update.m_bWhole && trusted &&
      ReadWholeFile(path, planned.m_file, kMaxCacheBytes, WorkersFor(path, workers))) {
    const std::string_view data = planned.m_file.View();
    CSkimmedCache skim;
    if (SkimCache(data, base, skim) == CacheParse::Parsed) {
      patchable = true;
      static const CCacheChanges kNone;
      planned.m_patch = PatchCache(data, base, skim, update.m_pChanges ? *update.m_pChanges : kNone,
                                   m_options, update.m_pPlaylists);
      planned.m_bWrite = !planned.m_patch.Empty();
    }
  }
  if (!patchable && update.m_compose) {
    planned.m_whole = update.m_compose();
    // A file that already holds these bytes is left as it is.
    CFileInfo info;
    std::string held;
    planned.m_bWrite = !trusted || !GetFileInfo(path, info) || info.nSize != planned.m_whole.size() ||
                       !ReadWholeFile(path, held, kMaxCacheBytes) || held != planned.m_whole;
  }
  const auto tell = [&](const std::string& written) {
    if (fileInfo && (written.empty() || !GetFileInfo(written, *fileInfo))) *fileInfo = CFileInfo();
  };
  if (!planned.m_bWrite) {
    tell(path);
    return std::nullopt;
  }
  if (lock.Busy()) {
    return CCacheFailure{inFolder,
                         "another program is writing it (its lock was not free within " +
                             std::to_string((m_places.m_nLockWaitMs + 999) / 1000) + " seconds)",
                         true};
  }
  // A patch leaves the records it does not touch as they were: the cache keeps its time.
  const CCacheStore store =
      patchable ? StoreCacheFile(address, planned.m_patch.Pieces(planned.m_file.View()), fallbackFolder,
                                 CacheVerifiedNs(planned.m_file.Info()))
                : StoreCacheFile(address, planned.m_whole, fallbackFolder, update.m_nVerifiedNs);
  tell(store.m_strPath);
  if (store) return std::nullopt;
  return CCacheFailure{
      inFolder,
      std::string(std::strerror(store.m_nError)) +
          (store.m_bStaleLeft ? "; the old cache could not be removed and still shows the old data"
                              : "; the old cache was removed"),
      false};
}

bool CCacheKeeper::Confirm(const std::string& address, std::int64_t verifiedNs, CFileInfo& known) const {
  const CCacheLock lock(address, m_places.m_strLockFolder, 0);
  if (lock.Busy()) return false;
  const std::string path = FindCacheFile(address, m_places.m_strFallbackFolder);
  CFileInfo now;
  if (path.empty() || !GetFileInfo(path, now) || now.nDevice != known.nDevice || now.nInode != known.nInode ||
      now.nSize != known.nSize || now.ctime.tv_sec != known.ctime.tv_sec ||
      now.ctime.tv_nsec != known.ctime.tv_nsec)
    return false;
  const timespec times[2] = {
      {0, UTIME_OMIT},
      {static_cast<time_t>(verifiedNs / 1000000000), static_cast<long>(verifiedNs % 1000000000)}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return false;
  return GetFileInfo(path, known);
}

std::vector<CCacheFailure> CCacheKeeper::FollowChanges(const CCacheChanges& changes, const COwnCaches& own,
                                                       CWorkerPool* workers) const {
  // Cache folder -> the changes of files at or below it, by old path.
  std::map<std::string, CCacheChanges> byCache;
  for (const auto& [oldPath, record] : changes) {
    if (oldPath.empty() || oldPath.front() != '/') continue;
    std::string folder = ParentFolder(oldPath);
    for (;;) {
      byCache[folder].emplace(oldPath, record);
      if (folder == "/") break;
      folder = ParentFolder(folder);
    }
  }
  const auto listed = [](const std::vector<std::string>& addresses, const std::string& folder) {
    return std::find(addresses.begin(), addresses.end(), folder) != addresses.end();
  };
  std::vector<CCacheFailure> failures;
  for (const auto& [folder, changed] : byCache) {
    if (listed(own.m_skip, folder)) continue;
    CCacheUpdate update;
    update.m_pChanges = &changed;
    const bool ours = listed(own.m_addresses, folder);
    if (ours && own.m_compose) {
      update.m_compose = [&own, folder = folder] { return own.m_compose(folder); };
      if (own.m_verified) update.m_nVerifiedNs = own.m_verified(folder);
    }
    CFileInfo written;
    if (std::optional<CCacheFailure> failure = Update(folder, update, workers, &written))
      failures.push_back(std::move(*failure));
    if (ours && own.m_pWritten) (*own.m_pWritten)[folder] = written;
  }
  return failures;
}
