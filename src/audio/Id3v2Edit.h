#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The ID3v2 side of a tag edit: the tag that replaces a file's ID3v2 tag (or becomes its first
// one), made with TagLib.
//
// Only the frames of the edited fields change: TIT2, TPE1, TALB, the date (TDRC in 2.4, TYER in
// 2.3), the comment without description (COMM), TCON and TRCK. Every other frame (pictures,
// lyrics, replay gain, frames no one knows) is kept byte for byte, in its place, and the
// tag keeps its version: TagLib renders the new frames only, since rendering a whole tag it read
// rewrites every frame (terminators dropped, dates split and joined, encodings changed). A tag
// whose frames cannot be taken apart as they stand (version 2.2, unsynchronisation of the whole
// tag) is read and rendered whole by TagLib instead: in its own version, or for 2.2, which
// TagLib cannot write, in the version given for new tags.

// The fields an edit sets: an empty text leaves the field's frames alone.
struct CId3v2Edit {
  std::string strTitle;
  std::string strArtist;
  std::string strAlbum;
  std::string strDate;
  std::string strComment;
  std::optional<std::string> genre;  // TCON's new text: a genre name
  // The track number: 0 removes TRCK; another number replaces its first number and keeps the
  // total the old frame gave ("3/12" set to 5 gives "5/12").
  std::optional<int> track;
  bool IsEmpty() const {
    return strTitle.empty() && strArtist.empty() && strAlbum.empty() && strDate.empty() &&
           strComment.empty() && !genre && !track;
  }
};

// Where a file's ID3v2 tag ends, from its first 10 bytes: 0 when they begin no tag, -1 when they
// begin one this program cannot take apart (a version after 2.4, a bad size). The size counts the
// header and a 2.4 footer.
std::int64_t Id3v2TagEnd(std::span<const std::uint8_t> header);

// A rendered tag without its padding.
struct CId3v2Rendered {
  std::string strBytes;  // header and frames; the header's size says strBytes alone
  int nVersion = 4;
};

// The tag `oldTag` (a whole tag as the file holds it, Id3v2TagEnd bytes; empty for a file without
// one) with `edit` applied. `newVersion` (3 or 4) is the version of a tag made for a file that had
// none, or of one that had to be rendered whole from 2.2. Nothing when the old tag cannot be read
// as a tag, or when the new one does not read back as `edit` says (never written, then).
std::optional<CId3v2Rendered> EditId3v2Tag(std::span<const std::uint8_t> oldTag, const CId3v2Edit& edit,
                                           int newVersion);

// `rendered` as a tag of exactly `totalSize` bytes (at least its own): zero padding after the frames.
std::string PadId3v2Tag(const CId3v2Rendered& rendered, std::size_t totalSize);

// The padding a tag gets when it grows past the room it had, so that the next edits fit in place.
inline constexpr std::size_t kId3v2GrowthPadding = 1024;
