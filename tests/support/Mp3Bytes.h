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

}  // namespace test_support
