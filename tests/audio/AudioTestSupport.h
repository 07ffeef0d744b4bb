#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/Mp3Bytes.h"

namespace audio_test {

using Bytes = std::vector<std::uint8_t>;

// A frame header. `crc` sets a 16-bit checksum after the header (protection bit clear).
struct FrameSpec {
  bool mpeg1 = true;
  int layerBits = 1;  // 11 Layer I, 10 Layer II, 01 Layer III, 00 reserved
  int bitrateIndex = 9;
  int samplingIndex = 0;
  int padding = 0;
  int mode = 0;
  bool crc = false;
};

inline std::uint32_t HeaderValue(const FrameSpec& f) {
  return 0xFFF00000u | (f.mpeg1 ? 1u << 19 : 0u) | (static_cast<std::uint32_t>(f.layerBits) << 17) |
         (f.crc ? 0u : 1u << 16) | (static_cast<std::uint32_t>(f.bitrateIndex) << 12) |
         (static_cast<std::uint32_t>(f.samplingIndex) << 10) | (static_cast<std::uint32_t>(f.padding) << 9) |
         (static_cast<std::uint32_t>(f.mode) << 6);
}

inline void PutBigEndian(Bytes& b, std::size_t at, std::uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  b[at] = static_cast<std::uint8_t>(v >> 24);
  b[at + 1] = static_cast<std::uint8_t>(v >> 16);
  b[at + 2] = static_cast<std::uint8_t>(v >> 8);
  b[at + 3] = static_cast<std::uint8_t>(v);
}

// One frame of `length` bytes (header included), zero body.
inline Bytes Frame(const FrameSpec& f, std::size_t length = 417) {
  Bytes b(length, 0);
  PutBigEndian(b, 0, HeaderValue(f));
  b.resize(length);
  return b;
}

// Writes "Xing", its flags and, with `frames`, the frame count at `offset` of `frame`.
inline void PutXing(Bytes& frame, std::size_t offset, std::uint32_t flags = 0, std::uint32_t frames = 0) {
  if (frame.size() < offset + 12) frame.resize(offset + 12);
  std::memcpy(frame.data() + offset, "Xing", 4);
  PutBigEndian(frame, offset + 4, flags);
  PutBigEndian(frame, offset + 8, frames);
}

// An ID3v2.3 tag of `bodySize` bytes whose body holds a UTF-16 text frame (FF FE) and bytes that
// look like frame syncs.
inline Bytes Id3v2Tag(std::uint32_t bodySize, int version = 3, bool footer = false) {
  Bytes b = {'I',
             'D',
             '3',
             static_cast<std::uint8_t>(version),
             0,
             static_cast<std::uint8_t>(footer ? 0x10 : 0),
             static_cast<std::uint8_t>((bodySize >> 21) & 0x7F),
             static_cast<std::uint8_t>((bodySize >> 14) & 0x7F),
             static_cast<std::uint8_t>((bodySize >> 7) & 0x7F),
             static_cast<std::uint8_t>(bodySize & 0x7F)};
  Bytes body(bodySize, 0);
  const std::uint8_t text[] = {'T', 'I',  'T',  '2', 0, 0,    0,    9,    0,   0,
                               1,   0xFF, 0xFE, 'A', 0, 0xFF, 0xFB, 0x90, 0x64};
  for (std::size_t i = 0; i < sizeof text && i < body.size(); ++i) body[i] = text[i];
  b.insert(b.end(), body.begin(), body.end());
  if (footer) {
    Bytes foot(b.begin(), b.begin() + 10);
    foot[0] = '3', foot[1] = 'D', foot[2] = 'I';
    b.insert(b.end(), foot.begin(), foot.end());
  }
  return b;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A 128-byte ID3v1 block from raw field bytes.
inline Bytes Id3v1(std::string_view title, std::string_view artist = "", std::string_view album = "",
                   std::string_view year = "", std::string_view comment = "", std::uint8_t genre = 255,
                   char fill = '\0') {
  const std::string block = test_support::Id3v1Block(title, artist, album, year, comment, genre, fill);
  return Bytes(block.begin(), block.end());
}

}  // namespace audio_test
