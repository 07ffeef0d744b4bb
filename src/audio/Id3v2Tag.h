#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CTextCodec;
class IByteSource;

// The texts a record takes from the ID3v2 tag at the start of a file (versions 2.2, 2.3 and 2.4):
// each field the tag gives, not empty, wins over the ID3v1 tag's. A text the tag does not give,
// or gives empty, stays empty.
struct CId3v2Texts {
  std::string strTitle;       // TIT2 / TT2
  std::string strArtist;      // TPE1 / TP1, the first value
  std::string strAlbum;       // TALB / TAL
  std::string strDate;        // the year of TYER, TDRC or TYE ("2001" of "2001-05-03")
  std::string strComment;     // COMM / COM: the first without description, else the first
  std::uint8_t nGenre = 148;  // TCON / TCO as a genre table index; 148 for none or a name outside it
  std::string strGenre;       // TCON / TCO: the name outside the genre table ("Schlager"), else empty
  int nTrack = 0;             // TRCK / TRK: TrackFromText of its text
  std::string strTrack;       // TRCK / TRK as written ("3/12")
  bool operator==(const CId3v2Texts&) const = default;
};

// The frames of a tag larger than this are read only this far: a text frame of the size of a
// picture is not a title.
inline constexpr std::size_t kId3v2MaxTextFrame = 64 * 1024;
// A tag unsynchronised as a whole (2.2, 2.3) must be read to be walked; only this much of it is.
inline constexpr std::size_t kId3v2MaxUnsynchronisedTag = 16 * 1024 * 1024;

// Reads the texts of the ID3v2 tag that begins `source`. Frames are walked by their headers: the
// body of a frame that gives none of the texts (a picture) is skipped, not read, except inside a
// tag unsynchronised as a whole. Text of encoding 0 is read through `latin1Codec` (files in the
// wild hold code-page text there); UTF-16 with a byte order mark, UTF-16BE and UTF-8 are
// decoded. 2.4 frame sizes written as plain integers instead of sync-safe ones are recognised:
// when the sync-safe reading does not end on a frame, padding or the tag's end and the plain
// reading does, the plain one is taken. A tag cut short keeps the texts of its whole frames;
// nothing past the source's end, or the tag's, is read. False, with `texts` untouched, when the
// source does not begin with a tag header of version 2.2 to 2.4 (or with a 2.2 tag marked
// compressed, which no one can read).
bool ReadId3v2Texts(IByteSource& source, const CTextCodec& latin1Codec, CId3v2Texts& texts);

// The track number of a TRCK text: the number it begins with, blanks before it aside ("3" and
// "03/12" give 3, "12/" 12); 0 for a text that begins with no number ("", "x", "/12") or with one
// beyond 65535.
int TrackFromText(std::string_view text);

// The genre table index of a TCON text (its values separated by zero characters): the first
// genre it names, skipping the "remix" and "cover" references RX and CR. "(17)", "(17)Rock" and
// "17" give 17; a name gives its index when the genre table holds it (in any letter case: "rock"
// is "Rock"), else 148 with the name in `name`; "(((" and "((text" are the escaped forms of a
// name beginning with "(". Nothing named gives 148 and an empty `name`.
std::uint8_t GenreFromId3v2(std::string_view text, std::string& name);
std::uint8_t GenreFromId3v2(std::string_view text);
