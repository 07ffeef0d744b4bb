#include "SzddCompress.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr std::size_t kWindow = 4096;
constexpr std::size_t kStart = kWindow - 16;  // where the expander writes its first byte
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 18;  // four bits of length, plus three
constexpr std::size_t kHashBits = 15;
// How many earlier places with the same three bytes are tried: enough for the payloads' repeats,
// few enough that a program of several megabytes compresses in well under a second.
constexpr int kMaxChain = 256;

std::size_t Hash(const std::uint8_t* p) {
  const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  return (v * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

std::vector<std::uint8_t> SzddCompress(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', 0};
  const auto length = static_cast<std::uint32_t>(data.size());
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(length >> shift));

  // The expander's window before its first byte is spaces: matching against kStart spaces placed
  // before the data lets a match reach into them, and a buffer index is then its window position.
  std::vector<std::uint8_t> buffer(kStart + data.size(), ' ');
  if (!data.empty()) std::memcpy(buffer.data() + kStart, data.data(), data.size());
  const std::size_t end = buffer.size();

  std::vector<std::int64_t> head(std::size_t{1} << kHashBits, -1);
  std::vector<std::int64_t> previous(end, -1);
  auto insert = [&](std::size_t at) {
    if (at + kMinMatch > end) return;
    const std::size_t h = Hash(&buffer[at]);
    previous[at] = head[h];
    head[h] = static_cast<std::int64_t>(at);
  };
  for (std::size_t at = 0; at < kStart; ++at) insert(at);

  std::size_t control = 0;
  int bit = 8;
  for (std::size_t at = kStart; at < end;) {
    if (bit == 8) {
      control = out.size();
      out.push_back(0);
      bit = 0;
    }
    std::size_t bestLength = 0;
    std::size_t bestFrom = 0;
    const std::size_t limit = std::min(kMaxMatch, end - at);
    if (limit >= kMinMatch) {
      int chain = kMaxChain;
      for (std::int64_t from = head[Hash(&buffer[at])]; from >= 0 && chain-- > 0; from = previous[from]) {
        const auto source = static_cast<std::size_t>(from);
        // A source a whole window back is still readable: the expander reads it before writing.
        if (at - source > kWindow) break;
        std::size_t n = 0;
        while (n < limit && buffer[source + n] == buffer[at + n]) ++n;
        if (n > bestLength) {
          bestLength = n;
          bestFrom = source;
          if (n == limit) break;
        }
      }
    }
    if (bestLength >= kMinMatch) {
      const std::size_t position = bestFrom % kWindow;
      out.push_back(static_cast<std::uint8_t>(position & 0xFF));
      out.push_back(static_cast<std::uint8_t>(((position >> 4) & 0xF0) | (bestLength - kMinMatch)));
      for (std::size_t k = 0; k < bestLength; ++k) insert(at + k);
      at += bestLength;
    } else {
      out[control] |= static_cast<std::uint8_t>(1u << bit);
      out.push_back(buffer[at]);
      insert(at);
      ++at;
    }
    ++bit;
  }
  return out;
}

std::string SzddCompressFile(const std::string& input, const std::string& output) {
  std::ifstream in(input, std::ios::binary);
  if (!in) return "cannot read " + input;
  const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  if (in.bad()) return "cannot read " + input;
  if (data.size() > 0xFFFFFFFFu) return input + " is larger than the format's 4 GiB";
  const std::vector<std::uint8_t> packed = SzddCompress(data);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
  out.close();
  if (!out) return "cannot write " + output;
  return {};
}
