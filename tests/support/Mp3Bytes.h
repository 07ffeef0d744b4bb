#pragma once

// The bytes of tiny MP3 files, built in the test. Header-only, so that the benchmarks can use it.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace test_support {

// A 128-byte ID3v1 block: "TAG", each field cut to its size (30, 30, 30, 4, 30) and padded with
// `fill`, then the genre byte.
inline std::string Id3v1Block(std::string_view title, std::string_view artist = "",
                              std::string_view album = "", std::string_view year = "",
                              std::string_view comment = "", std::uint8_t genre = 255, char fill = '\0') {
  struct Field {
    std::string_view text;
    std::size_t size;
  };
  std::string block = "TAG";
  block.reserve(128);
  for (const Field& field :
       {Field{title, 30}, Field{artist, 30}, Field{album, 30}, Field{year, 4}, Field{comment, 30}}) {
    const std::string_view cut = field.text.substr(0, field.size);
    block += cut;
    block.append(field.size - cut.size(), fill);
  }
  block += static_cast<char>(genre);
  return block;
}

// `count` MPEG-1 Layer III frames of 128 kbit/s, 44.1 kHz, stereo, no padding: each the 4-byte
// header and `frameBytes - 4` bytes of `fill`. 417 bytes is the true length of such a frame.
inline std::string MpegFrames(int count, std::size_t frameBytes = 417, char fill = '\0') {
  std::string frame("\xFF\xFB\x90\x00", 4);
  frame.resize(frameBytes < 4 ? 4 : frameBytes, fill);
  std::string frames;
  for (int i = 0; i < count; ++i) frames += frame;
  return frames;
}

// A small valid MP3 file: `frames` frames as MpegFrames gives them, then an ID3v1 tag.
inline std::string Mp3Bytes(std::string_view title, std::string_view artist, std::string_view album,
                            std::string_view year = "", std::string_view comment = "",
                            std::uint8_t genre = 255, int frames = 1) {
  return MpegFrames(frames) + Id3v1Block(title, artist, album, year, comment, genre);
}

// A sync-safe 28-bit integer: seven bits a byte, high bit clear.
inline std::string SyncSafe(std::uint32_t v) {
  return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F),
          static_cast<char>((v >> 7) & 0x7F), static_cast<char>(v & 0x7F)};
}

inline std::string BigEndian32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// An ID3v2 frame: `id`, the size of `body` (sync-safe for version 4, 3 bytes for version 2),
// the two flag bytes (none in version 2), then `body`.
inline std::string Id3v2Frame(std::string_view id, std::string_view body, int version = 3,
                              std::uint16_t flags = 0) {
  const auto n = static_cast<std::uint32_t>(body.size());
  std::string frame(id);
  if (version == 2) {
    frame += BigEndian32(n).substr(1);
  } else {
    frame += version == 4 ? SyncSafe(n) : BigEndian32(n);
    frame += static_cast<char>(flags >> 8);
    frame += static_cast<char>(flags & 0xFF);
  }
  frame += body;
  return frame;
}

// A text frame's body: the encoding byte, then the text's bytes as given.
inline std::string Id3v2Text(std::uint8_t encoding, std::string_view bytes) {
  return static_cast<char>(encoding) + std::string(bytes);
}

// `ascii` in UTF-16 little-endian behind its byte order mark FF FE.
inline std::string Utf16Le(std::string_view ascii) {
  std::string out("\xFF\xFE", 2);
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// An ID3v2 tag of `version` holding `frames`, then `padding` zero bytes; `flags` is the header's
// flag byte.
inline std::string Id3v2TagBytes(int version, std::string_view frames, std::size_t padding = 0,
                                 std::uint8_t flags = 0) {
  std::string tag = "ID3";
  tag += static_cast<char>(version);
  tag += '\0';
  tag += static_cast<char>(flags);
  tag += SyncSafe(static_cast<std::uint32_t>(frames.size() + padding));
  tag += frames;
  tag.append(padding, '\0');
  return tag;
}

}  // namespace test_support
