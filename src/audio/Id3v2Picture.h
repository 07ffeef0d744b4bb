#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The picture an ID3v2 tag holds for its file, as the properties sheet and the compact browser
// show it: never part of a record, never in a cache, read only when it is to be shown.
struct CId3v2Picture {
  std::string strMimeType;  // as the frame names it ("image/jpeg"); for 2.2 made from its format ("JPG")
  std::uint8_t nType = 0;   // the picture type: 3 the front cover
  std::string strData;      // the picture's bytes, as the tag holds them (not decoded)
  bool operator==(const CId3v2Picture&) const = default;
};

inline constexpr std::uint8_t kPictureFrontCover = 3;
// A tag is read this far for its picture, no further: beyond lies no cover anyone would show.
inline constexpr std::size_t kId3v2MaxPictureTag = 32 * 1024 * 1024;

// The front cover of `tag` (the bytes a file begins with: a whole ID3v2 tag of version 2.2 to
// 2.4, or its beginning when it is cut short), from its APIC frames (PIC in 2.2): the first of
// picture type 3, else the first picture. Unsynchronisation (of the whole tag or of a frame), an
// extended header, grouping and data-length marks are undone; a compressed or encrypted frame, one
// cut short, or one without picture bytes is passed over. Nothing for anything else.
std::optional<CId3v2Picture> FindId3v2Picture(std::span<const std::uint8_t> tag);

// FindId3v2Picture on the file at `path` (its ID3v2 tag read whole, up to kId3v2MaxPictureTag
// bytes): nothing when it cannot be read, has no tag or no picture.
std::optional<CId3v2Picture> ReadMp3Picture(const std::string& path);

// The MIME type of a 2.2 image format: "JPG" is "image/jpeg", "PNG" "image/png", any other
// "image/" and the format in small letters.
std::string MimeTypeOfImageFormat(std::string_view format);
