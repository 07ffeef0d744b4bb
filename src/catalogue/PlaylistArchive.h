#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CArchive;
class CPlaylist;
class CPlaylistList;

// The playlists in the catalogue cache: type, file name and folder relative to the cache's base.
// Entries are not stored; they are read again from each playlist file when the cache is loaded.

// Writes or reads one playlist's record. Storing: the relative folder is m_strFolder without its
// first base.size() bytes, empty when it is not longer than the base. Loading: m_strFolder = base
// + relative folder ("\" read as "/") without a trailing "/" (the root "/" stays). A relative
// folder or file name that could lead outside the base marks the archive as failed.
void SerializeRelative(CArchive& ar, CPlaylist& playlist, std::string_view base);

// The playlist part: the number of playlists of `playlists` under `base` (IsUnder), then each
// one's record, in list order.
void StorePlaylists(CArchive& ar, const CPlaylistList& playlists, std::string_view base);

// A playlist record as read, before the playlist is made and its file read.
struct CStoredPlaylist {
  std::int32_t m_nType = 0;
  std::string m_strFileName;
  std::string m_strFolder;
};

// Reads the playlist part into `out` (replacing its content). A negative count or one the
// remaining bytes cannot hold, or any malformed record, fails the archive.
bool LoadPlaylists(CArchive& ar, std::string_view base, std::vector<CStoredPlaylist>& out);

// The fewest bytes one stored playlist takes.
inline constexpr std::size_t kMinStoredPlaylistBytes = 6;
