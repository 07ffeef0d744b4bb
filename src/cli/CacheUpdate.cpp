#include "cli/CacheUpdate.h"

#include <sys/stat.h>

#include <map>
#include <unordered_map>

#include "audio/AudioFile.h"
#include "catalogue/Archive.h"
#include "catalogue/CacheFile.h"
#include "catalogue/RecordArchive.h"
#include "cli/CliPaths.h"
#include "platform/FileIo.h"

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

// Reads the whole layout; false when it is not a cache this program could load.
bool ParseCache(std::string_view data, std::string_view base, const CAudioOptions& options,
                std::vector<CStoredRecord>& records) {
  CArchive ar = CArchive::ForLoading(data);
  std::string version;
  if (!ar.ReadString(version) || version != kCacheVersion) return false;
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
  return !ar.Failed();
}

}  // namespace

int UpdateCaches(const std::vector<CCacheChange>& changes, const CAudioOptions& options,
                 const std::string& fallbackFolder, std::vector<std::string>& failed) {
  // Cache folder -> the changes of files at or below it, by old path.
  std::map<std::string, std::unordered_map<std::string, const CAudioFile*>> byCache;
  for (const CCacheChange& change : changes) {
    if (!change.m_pRecord) continue;
    std::string folder, name;
    SplitPath(change.m_strOldPath, folder, name);
    for (const std::string& each : FolderAndParents(folder))
      byCache[each].emplace(change.m_strOldPath, change.m_pRecord);
  }

  int failures = 0;
  for (const auto& [folder, changed] : byCache) {
    for (const std::string& cachePath :
         {CacheFilePath(folder), FallbackCacheFilePath(folder, fallbackFolder)}) {
      if (cachePath.empty()) continue;
      CFileInfo info;
      if (!GetFileInfo(cachePath, info) || !S_ISREG(info.nMode)) continue;
      std::string data;
      if (!ReadWholeFile(cachePath, data, kMaxCacheBytes)) continue;
      const std::string base = CacheBase(folder);
      std::vector<CStoredRecord> records;
      if (!ParseCache(data, base, options, records)) continue;

      std::string updated;
      std::size_t copiedUpTo = 0;
      for (CStoredRecord& stored : records) {
        const auto it = changed.find(stored.m_record->GetFilePath());
        if (it == changed.end()) continue;
        CAudioFile& record = *stored.m_record;
        // What the desktop program keeps of its own (kind, genre text, reserved value) stays; the
        // rest is what the file holds now.
        record.Copy(*it->second);
        CArchive ar = CArchive::ForStoring();
        ar.WriteInt32(stored.m_nKind);
        SerializeRelative(ar, record, base);
        updated.append(data, copiedUpTo, stored.m_nStart - copiedUpTo);
        updated += ar.Data();
        copiedUpTo = stored.m_nEnd;
      }
      if (copiedUpTo == 0) continue;  // the cache does not list any changed file
      updated.append(data, copiedUpTo, std::string::npos);
      if (!WriteFileAtomically(cachePath, updated)) {
        ++failures;
        failed.push_back(cachePath);
      }
    }
  }
  return failures;
}
