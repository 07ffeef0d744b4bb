/*
 * Converts playlists to and from their cache records, checking each name and relative folder
 * before a full folder is accepted. StorePlaylists writes through SerializeRelative while
 * LoadPlaylists reads the fields itself, so the field order must stay the same in both.
 */
#include "catalogue/PlaylistArchive.h"

#include <unordered_set>

#include "catalogue/Archive.h"
#include "catalogue/RecordArchive.h"
#include "playlist/Playlist.h"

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
  // The count stands ahead of the records, so the playlists are gathered first: repeated paths and
  // playlists outside the base must not be counted.
  ar.WriteInt32(static_cast<std::int32_t>(stored.size()));
  for (CPlaylist* playlist : stored) SerializeRelative(ar, *playlist, base);
}

bool LoadPlaylists(CArchive& ar, std::string_view base, std::vector<CStoredPlaylist>& out) {
  out.clear();
  std::int32_t count = 0;
  if (!ar.ReadInt32(count)) return false;
  // Bounding the count by the bytes left keeps a corrupt one from causing a huge reserve: with 60
  // bytes left and 6 a record, at most 10 pass.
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
