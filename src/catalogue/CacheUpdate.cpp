#include "catalogue/CacheUpdate.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "catalogue/CacheFile.h"
#include "catalogue/CacheFormat.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/WorkerPool.h"

namespace {

// A cache this large is read on kReadThreads threads.
constexpr std::size_t kThreadedReadMinimumBytes = 4 << 20;
constexpr unsigned kReadThreads = 4;

bool IsRegularFile(const std::string& path) {
  CFileInfo info;
  return !path.empty() && GetFileInfo(path, info) && S_ISREG(info.nMode);
}

}  // namespace

std::vector<CCacheFailure> UpdateCaches(const std::vector<CCacheChange>& changes,
                                        const CAudioOptions& options, const CCachePlaces& places,
                                        const std::vector<std::string>& skip) {
  // Cache folder -> the changes of files at or below it, by old path.
  std::map<std::string, CCacheChanges> byCache;
  for (const CCacheChange& change : changes) {
    const std::size_t slash = change.m_strOldPath.rfind('/');
    if (change.m_strOldPath.empty() || change.m_strOldPath.front() != '/' || slash == std::string::npos)
      continue;
    std::string folder = ParentFolder(change.m_strOldPath);
    for (;;) {
      byCache[folder].emplace(change.m_strOldPath, change.m_pRecord);
      if (folder == "/") break;
      folder = ParentFolder(folder);
    }
  }

  std::vector<CCacheFailure> failures;
  std::unique_ptr<CWorkerPool> workers;
  const std::int64_t trustedSince = CachesTrustedSince(places.m_strFallbackFolder, ReadingRules(options));
  for (const auto& [folder, changed] : byCache) {
    if (std::find(skip.begin(), skip.end(), folder) != skip.end()) continue;
    const std::string inFolder = CacheFilePath(folder);
    // Most folders above a file have no cache: no lock is taken for them.
    if (!IsRegularFile(inFolder) && !IsRegularFile(FallbackCacheFilePath(folder, places.m_strFallbackFolder)))
      continue;
    const CCacheLock lock(folder, places.m_strLockFolder, places.m_nLockWaitMs);
    if (lock.Busy()) {
      failures.push_back({inFolder,
                          "another program is writing it (its lock was not free within " +
                              std::to_string((places.m_nLockWaitMs + 999) / 1000) + " seconds)",
                          true});
      continue;
    }
    // Read under the lock: what another process wrote until now is kept.
    const std::string path = FindCacheFile(folder, places.m_strFallbackFolder);
    // Written under other reading rules: a search reads its address again; brought up to date
    // here, it would pass for a cache of the rules in force.
    if (path.empty() || !CacheTrusted(CacheModifiedNs(path), trustedSince)) continue;
    // A large cache is read in parts at once: most of the read is the mapping of its buffer's pages.
    CFileInfo info;
    if (!workers && GetFileInfo(path, info) && info.nSize >= kThreadedReadMinimumBytes)
      workers = std::make_unique<CWorkerPool>(std::clamp(UsableProcessors(), 1u, kReadThreads));
    CFileBytes file;
    if (!ReadWholeFile(path, file, kMaxCacheBytes, workers.get())) continue;
    const std::string_view data = file.View();
    const std::string base = CacheBase(folder);
    CSkimmedCache skim;
    if (SkimCache(data, base, skim) != CacheParse::Parsed) continue;
    const CCachePatch patch = PatchCache(data, base, skim, changed, options);
    if (patch.Empty()) continue;  // the cache does not list any changed file
    const CCacheStore store = StoreCacheFile(folder, patch.Pieces(data), places.m_strFallbackFolder);
    if (store) continue;
    failures.push_back(
        {inFolder,
         std::string(std::strerror(store.m_nError)) +
             (store.m_bStaleLeft ? "; the old cache could not be removed and still shows the old data"
                                 : "; the old cache was removed"),
         false});
  }
  return failures;
}
