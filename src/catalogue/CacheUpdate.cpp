#include "catalogue/CacheUpdate.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "audio/AudioFile.h"
#include "audio/Mp3File.h"
#include "catalogue/Archive.h"
#include "catalogue/CacheFile.h"
#include "catalogue/RecordArchive.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"

namespace {

// The cache of a large collection stays far below this; a bigger file is not one of ours.
constexpr std::size_t kMaxCacheBytes = std::size_t{1} << 30;

// The bytes of one record of the cache, kind prefix included, and where they stand.
struct CStoredRecord {
  std::size_t m_nStart = 0;
  std::size_t m_nEnd = 0;
  std::int32_t m_nKind = 0;
  std::unique_ptr<CAudioFile> m_record;
};

// Reads the whole layout; false when it is not a cache this program could load. `countAt` is
// where the record count stands.
bool ParseCache(std::string_view data, std::string_view base, const CAudioOptions& options,
                std::vector<CStoredRecord>& records, std::size_t& countAt) {
  CArchive ar = CArchive::ForLoading(data);
  std::string version;
  if (!ar.ReadString(version) || version != kCacheVersion) return false;
  countAt = data.size() - ar.Remaining();
  std::int32_t count = 0;
  if (!ar.ReadInt32(count) || count < 0 ||
      static_cast<std::size_t>(count) > ar.Remaining() / kMinStoredRecordBytes)
    return false;
  records.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    CStoredRecord stored;
    stored.m_nStart = data.size() - ar.Remaining();
    if (!ar.ReadInt32(stored.m_nKind) || (stored.m_nKind != kAudioTypeMp3 && stored.m_nKind != kAudioTypeWma))
      return false;
    stored.m_record = std::make_unique<CAudioFile>(options);
    SerializeRelative(ar, *stored.m_record, base);
    if (ar.Failed()) return false;
    stored.m_nEnd = data.size() - ar.Remaining();
    records.push_back(std::move(stored));
  }
  // The playlist part is kept as it is, but it must be whole.
  std::int32_t playlists = 0;
  if (!ar.ReadInt32(playlists) || playlists < 0) return false;
  for (std::int32_t i = 0; i < playlists; ++i) {
    std::int32_t type = 0;
    std::string name, folder;
    if (!ar.ReadInt32(type) || !ar.ReadString(name) || !ar.ReadString(folder)) return false;
  }
  return ar.AtEnd();
}

using Changes = std::unordered_map<std::string, const CAudioFile*>;

// `data` with the records of changed files rewritten (or dropped); empty when the cache lists
// none of them.
std::string ApplyChanges(const std::string& data, std::string_view base, const Changes& changed,
                         std::vector<CStoredRecord>& records, std::size_t countAt,
                         const CAudioOptions& options) {
  std::string updated;
  std::size_t copiedUpTo = 0;
  std::int32_t kept = 0;
  bool any = false;
  for (CStoredRecord& stored : records) {
    const auto it = changed.find(stored.m_record->GetFilePath());
    if (it == changed.end()) {
      ++kept;
      continue;
    }
    any = true;
    updated.append(data, copiedUpTo, stored.m_nStart - copiedUpTo);
    copiedUpTo = stored.m_nEnd;
    if (it->second == nullptr) continue;  // the file is gone
    ++kept;
    CAudioFile& record = *stored.m_record;
    // The file is read again here, under the lock: another process may have written its tag
    // since the change was made, and the cache must show the file as it is now, both changes in.
    const CAudioFile& change = *it->second;
    CMp3File now(options);
    const bool reread = stored.m_nKind == kAudioTypeMp3 &&
                        now.Load(change.m_strLocation, change.m_strFileName, std::string()) != 0;
    // What the desktop program keeps of its own (kind, genre text, reserved value) stays; the
    // rest is what the file holds now.
    record.Copy(reread ? static_cast<const CAudioFile&>(now) : change);
    CArchive ar = CArchive::ForStoring();
    ar.WriteInt32(stored.m_nKind);
    SerializeRelative(ar, record, base);
    updated += ar.Data();
  }
  if (!any) return {};
  updated.append(data, copiedUpTo, std::string::npos);
  CArchive count = CArchive::ForStoring();
  count.WriteInt32(kept);
  updated.replace(countAt, count.Data().size(), count.Data());
  return updated;
}

bool IsRegularFile(const std::string& path) {
  CFileInfo info;
  return !path.empty() && GetFileInfo(path, info) && S_ISREG(info.nMode);
}

}  // namespace

std::vector<CCacheFailure> UpdateCaches(const std::vector<CCacheChange>& changes,
                                        const CAudioOptions& options, const CCachePlaces& places,
                                        const std::vector<std::string>& skip) {
  // Cache folder -> the changes of files at or below it, by old path.
  std::map<std::string, Changes> byCache;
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
    std::string data;
    if (!ReadWholeFile(path, data, kMaxCacheBytes)) continue;
    const std::string base = CacheBase(folder);
    std::vector<CStoredRecord> records;
    std::size_t countAt = 0;
    if (!ParseCache(data, base, options, records, countAt)) continue;
    const std::string updated = ApplyChanges(data, base, changed, records, countAt, options);
    if (updated.empty()) continue;  // the cache does not list any changed file
    const CCacheStore store = StoreCacheFile(folder, updated, places.m_strFallbackFolder);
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
