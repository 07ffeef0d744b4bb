#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CProfile;

// The M3U and PLS playlist formats on text already in memory; CPlaylist opens the files.

// An entry as a playlist file names it, split at its last "\" or "/": the folder part (empty when
// the text holds no separator; "/" for an entry in the root folder; every "\" turned into "/",
// so that playlists written on Windows resolve) and the file part.
struct CEntryText {
  std::string strFolder;
  std::string strFile;
  bool operator==(const CEntryText&) const = default;
};

// PLS values are read up to this many bytes (the longest path the system opens); longer values
// are cut.
inline constexpr std::size_t kPlsMaxValueChars = 4095;

// Whether the text after the last "." of `text` is "MP3" or "WMA" in any case: the only entries
// a playlist keeps.
bool HasPlaylistAudioExtension(std::string_view text);

// Splits an entry's text as described for CEntryText. A "file://" URI of a local file is turned
// into its path first (percent escapes decoded). Any other URL (IsUrl: "https://", "RTSP://", any
// scheme in any case) keeps everything before its last "/" as folder, unchanged, so that folder,
// "/" and file part give the text back.
CEntryText SplitEntryText(std::string_view text);

// The entry lines of an M3U text, in order: every line whose extension is MP3 or WMA (so blank
// lines and extended-M3U comments are skipped unless they end in such an extension). Lines end
// with LF, CR LF or a lone CR; they are not trimmed. Lines holding a NUL byte name no file and
// are skipped; a UTF-8 byte order mark at the start is not part of the first line.
std::vector<std::string> ParseM3uLines(std::string_view text);

// The values of keys File1 ... FileN of section "playlist" (names in any case), N being its
// "NumberOfEntries" (nothing when missing, not a number, or 0 or less), in index order, each cut
// to kPlsMaxValueChars. Missing and empty keys are left out (they name no file). Only the keys
// present are visited, so a huge N costs nothing.
std::vector<std::string> ParsePlsValues(const CProfile& profile);

// An M3U text: each path followed by LF, nothing else; an empty list gives an empty text.
std::string FormatM3u(const std::vector<std::string>& paths);

// Sets "NumberOfEntries" of section "playlist" to the count and File1 ... FileN to the paths, in
// place; every other byte of the profile stays (File keys beyond N from a longer list included).
void FormatPls(CProfile& profile, const std::vector<std::string>& paths);
