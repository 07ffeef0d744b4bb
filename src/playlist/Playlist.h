#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "audio/AudioFile.h"
#include "playlist/EntryLookup.h"
#include "playlist/PlaylistFormat.h"

class CAudioOptions;

// Playlist file types (m_nType); stored in the catalogue cache, so the numbers never change.
enum class PlaylistType : std::int32_t { None = 0, M3u = 1, Pls = 2 };

// String numbers the playlists use.
inline constexpr int kStringWorkingPlaylist = 175;  // "< Working playlist >"
inline constexpr int kStringNotSaved = 176;         // "< Not saved >", the folder of an unsaved playlist

// A playlist: an ordered, owning list of audio file records stored in an M3U or PLS file.
//
// Entries are owned by the playlist: removing an entry or clearing the list deletes the record.
// A playlist file that cannot be read gives no entries; Save and DeleteFile report nothing but
// their result.
// Its many public members are the design's: the playlist's fields and its operations.
class CPlaylist {
public:
  // A playlist without file: empty name, folder "< Not saved >" (string 176), type 0, no entries.
  // `options` makes the entry records and must outlive the playlist.
  explicit CPlaylist(const CAudioOptions& options);
  // A playlist of the file `fileName` in `folder` (no trailing "/"), no entries yet.
  CPlaylist(const CAudioOptions& options, std::string fileName, std::string folder, PlaylistType type);
  // The same name, folder and type; each entry becomes a plain base record copied from it.
  CPlaylist(const CPlaylist& other);
  CPlaylist& operator=(const CPlaylist&) = delete;
  ~CPlaylist() = default;

  // The working playlist of the document: name "< Working playlist >" (string 175), folder
  // "< Not saved >", type 0. It is never written to a file by itself.
  static std::unique_ptr<CPlaylist> MakeWorkingPlaylist(const CAudioOptions& options);

  // Folder and file name joined with "/".
  std::string GetFullPath() const;
  // The file name up to its first "."; the whole name when it holds none.
  std::string GetTitle() const;
  PlaylistType GetType() const { return static_cast<PlaylistType>(m_nType); }

  // Appends the entries of the playlist's file (type 1 M3U, type 2 PLS; other types read
  // nothing), each resolved by ResolveEntry against `catalogue`. A file that cannot be read
  // adds nothing.
  void ReadEntries(const CEntryLookup& catalogue);
  // ReadEntries in two steps, for a batch of playlists whose lookup is built for the keys their
  // entries are looked up by (EntryKey): the entries of the file as written (none when it cannot
  // be read or the type reads nothing), then each resolved and appended.
  std::vector<CEntryText> ReadEntryTexts() const;
  void ResolveEntries(const std::vector<CEntryText>& entries, const CEntryLookup& catalogue);
  // The path key ResolveEntry looks `entry` up by; empty for a stream, which is never looked up.
  std::string EntryKey(const CEntryText& entry) const;
  // Resolves one entry of the playlist's file (folder part and file part as SplitEntryText gives
  // them):
  // - a URL (IsUrlFolder of the folder part: any scheme, any case) is never joined to the
  //   playlist's folder nor looked up: a new record of its folder and name, read from nowhere;
  // - a folder part that does not begin with "/" is relative to the playlist's folder (an empty
  //   one is the playlist's folder itself); the full path is the folder joined to the file part,
  //   without any normalisation ("../other/c.mp3" is looked up under "FOLDER/../other/c.mp3");
  // - the catalogue's record for the full path gives its Clone;
  // - otherwise the extension makes a new record: "MP3" a CMp3File loaded from disk (kept in the
  //   "Non available" state when the file cannot be read, with the playlist's folder as fallback
  //   folder), "WMA" a CWmaFile naming the file; any other extension gives null (skipped).
  std::unique_ptr<CAudioFile> ResolveEntry(const CEntryText& entry, const CEntryLookup& catalogue) const;
  // The entries whose files are among `paths` (GetEntryPath; files changed, new or gone) looked up
  // again in `catalogue` as ResolveEntry does, in their places; the others stay as they are.
  // Whether any was.
  bool RefreshEntries(const std::unordered_set<std::string>& paths, const CEntryLookup& catalogue);

  // Writes the playlist's file: type 1 an M3U (one path a line, LF, nothing else; the file is
  // created or emptied), type 2 a PLS through the profile writer (keys replaced in place, other
  // content kept). Returns 1 when the file was written, 0 when it could not be (so a caller can
  // tell the user) and for any other type, writing nothing. Paths are relative exactly when
  // UsesRelativePaths holds.
  int Save() const;
  // The paths Save writes, in entry order.
  std::vector<std::string> EntryPaths() const;

  // Permutes the entries: for i = 0 .. n-1, swaps entries i and rand() % n. The C library's
  // generator is never seeded, so the first shuffle of a list of a given length after start
  // always gives the same permutation; nothing else in the program draws from it.
  void Shuffle();
  // Deletes every entry.
  void RemoveAllEntries();
  // Removes the playlist's file from disk: 1 when removed, 0 when that failed (no message).
  int DeleteFile() const;
  // Whether the playlist's folder lies in or below `base` (IsUnderFolder).
  bool IsUnder(std::string_view base) const;
  // Whether every entry's folder is the playlist's folder or lies below it (case-sensitive);
  // true for an empty list. A stream entry is never below it.
  bool UsesRelativePaths() const;

  // ---- The entry list.
  std::size_t GetCount() const { return m_entries.size(); }
  bool IsEmpty() const { return m_entries.empty(); }
  // The entry at `index`; null outside the list.
  CAudioFile* GetAt(std::size_t index) const;
  const CAudioFileList& Entries() const { return m_entries; }
  // The position of `record` (by identity); GetCount() when it is not an entry.
  std::size_t IndexOf(const CAudioFile* record) const;
  // Appends `record` (null is ignored).
  void Append(std::unique_ptr<CAudioFile> record);
  // Removes `record` (by identity) and deletes it; false when it is not an entry.
  bool Remove(const CAudioFile* record);
  // Moves `record` one place towards the start; false, changing nothing, when it is the first
  // or not an entry.
  bool MoveUp(const CAudioFile* record);
  // Moves `record` one place towards the end; false, changing nothing, when it is the last or
  // not an entry.
  bool MoveDown(const CAudioFile* record);
  // Swaps the entries at two positions; false, changing nothing, when one is outside the list.
  bool Swap(std::size_t first, std::size_t second);

  const CAudioOptions& Options() const { return *m_pOptions; }

  // ---- Fields.
  std::string m_strFileName;  // name of the playlist file with its extension, without folder
  std::string m_strFolder;    // folder holding the file, without trailing "/"; "< Not saved >"
  std::int32_t m_nType = 0;   // PlaylistType

private:
  // The folder an entry's file is in: its folder part, relative ones joined to the playlist's
  // folder; false for a stream, whose folder part stays as it is.
  bool EntryFolder(const CEntryText& entry, std::string& folder) const;

  const CAudioOptions* m_pOptions;
  CAudioFileList m_entries;
};

// The playlists found at an address, in order. The list owns them (the document clears it when it
// clears the catalogue).
class CPlaylistList {
public:
  std::size_t GetCount() const { return m_playlists.size(); }
  bool IsEmpty() const { return m_playlists.empty(); }
  // The playlist at `index`; null outside the list.
  CPlaylist* GetAt(std::size_t index) const;
  // The position of `playlist` (by identity); GetCount() when it is not in the list.
  std::size_t IndexOf(const CPlaylist* playlist) const;
  // Appends `playlist` (null is ignored) and returns it.
  CPlaylist* Add(std::unique_ptr<CPlaylist> playlist);
  // Takes the playlist at `index` out of the list and hands it to the caller; null outside.
  std::unique_ptr<CPlaylist> RemoveAt(std::size_t index);
  // Deletes every playlist.
  void RemoveAll() { m_playlists.clear(); }

  auto begin() const { return m_playlists.begin(); }
  auto end() const { return m_playlists.end(); }

private:
  std::vector<std::unique_ptr<CPlaylist>> m_playlists;
};
