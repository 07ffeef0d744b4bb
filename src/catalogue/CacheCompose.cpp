// The composition of a cache (CacheFormat.h): the records and playlists written as the field
// table says (CacheFields.h).
#include "catalogue/CacheFormat.h"

#include <algorithm>
#include <unordered_set>

#include "catalogue/CacheFields.h"
#include "catalogue/CacheFile.h"
#include "catalogue/CacheRecordLoader.h"
#include "catalogue/Mp3FileList.h"
#include "playlist/Playlist.h"

namespace {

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

void SerializeRelative(CArchive& ar, CAudioFile& record, std::string_view base) {
  // Storing writes the fields straight from the record: the cache of a large catalogue is
  // written after every search, and copying each text first would double its cost.
  if (ar.IsStoring()) {
    StoreFields(ar, record, base);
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
    StoreFields(ar, *record, base);
    ++count;
  }
  ar.OverwriteInt32(countAt, count);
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
