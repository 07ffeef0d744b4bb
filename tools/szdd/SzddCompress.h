#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The SZDD compressed file format of the Windows "compress" tool, which the setup program's
// embedded files use: the magic "SZDD" 0x88 0xF0 0x27 0x33, the mode byte 'A', the missing last
// character of the file name (0: none), the expanded length as 32-bit little-endian, then LZSS
// data over a 4096-byte window that starts filled with spaces, writing from 4096 - 16.
inline constexpr std::size_t kSzddHeaderSize = 14;

// `data` in that format. The matcher searches the whole window, so runs and repeats (and leading
// spaces, which the initial window already holds) come out short.
std::vector<std::uint8_t> SzddCompress(std::span<const std::uint8_t> data);

// Reads `input`, writes it compressed to `output`. An empty `error` on success, else why not.
std::string SzddCompressFile(const std::string& input, const std::string& output);
