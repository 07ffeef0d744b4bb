#include "platform/ByteDelta.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// The block the source is indexed by: small enough to find the runs around a text frame that
// changed, large enough to keep the index small (32,000 entries for a 2 MB picture).
constexpr std::size_t kBlock = 64;
constexpr std::uint64_t kBase = 1099511628211ull;

// The rolling hash of kBlock bytes: sum of byte x base^(kBlock - 1 - i), mod 2^64.
std::uint64_t BlockHash(const char* bytes) {
  std::uint64_t hash = 0;
  for (std::size_t i = 0; i < kBlock; ++i) hash = hash * kBase + static_cast<unsigned char>(bytes[i]);
  return hash;
}

// How many bytes `a` and `b` have in common from their start or, `fromEnd`, from their end, at
// most `limit`; compared a block at a time, as most of two versions of a tag is the same.
std::size_t SameBytes(std::string_view a, std::string_view b, std::size_t limit, bool fromEnd) {
  constexpr std::size_t kCompare = 4096;
  std::size_t same = 0;
  const auto at = [&](std::string_view s, std::size_t n) {
    return fromEnd ? s.data() + s.size() - n : s.data();
  };
  while (same + kCompare <= limit &&
         std::memcmp(at(a, same + kCompare) + (fromEnd ? 0 : same),
                     at(b, same + kCompare) + (fromEnd ? 0 : same), kCompare) == 0)
    same += kCompare;
  while (same < limit && (fromEnd ? a[a.size() - 1 - same] == b[b.size() - 1 - same] : a[same] == b[same]))
    ++same;
  return same;
}

std::uint64_t TopPower() {
  std::uint64_t power = 1;
  for (std::size_t i = 1; i < kBlock; ++i) power *= kBase;
  return power;
}

template <typename Literal, typename Copy>
// Tells `target` from `pending` on as runs of `source` (its blocks indexed in `blocks` by their
// hash) and bytes of its own, handed to `literal` and `copy` in order; `pending` ends where the
// bytes not yet told begin.
void FindRuns(std::string_view source, std::string_view target,
              const std::unordered_map<std::uint64_t, std::uint32_t>& blocks, std::size_t& pending,
              const Literal& literal, const Copy& copy) {
  const std::uint64_t top = TopPower();
  std::size_t at = pending;
  std::uint64_t hash = BlockHash(target.data() + at);
  while (at + kBlock <= target.size()) {
    const auto found = blocks.find(hash);
    if (found != blocks.end() &&
        std::memcmp(source.data() + found->second, target.data() + at, kBlock) == 0) {
      // The run around the block, as far as both agree: back into the bytes not yet told, then on.
      std::size_t from = found->second;
      std::size_t start = at;
      while (start > pending && from > 0 && source[from - 1] == target[start - 1]) --from, --start;
      std::size_t length = at + kBlock - start;
      while (start + length < target.size() && from + length < source.size() &&
             source[from + length] == target[start + length])
        ++length;
      literal(pending, start);
      copy(from, length);
      pending = at = start + length;
      if (at + kBlock <= target.size()) hash = BlockHash(target.data() + at);
      continue;
    }
    if (at + kBlock < target.size()) {
      hash = (hash - top * static_cast<unsigned char>(target[at])) * kBase +
             static_cast<unsigned char>(target[at + kBlock]);
    }
    ++at;
  }
}

}  // namespace

CByteDelta CByteDelta::Between(std::string_view source, std::string_view target) {
  CByteDelta delta;
  delta.m_nSourceSize = source.size();
  delta.m_nTargetSize = target.size();
  const auto literal = [&delta, &target](std::size_t from, std::size_t to) {
    if (to <= from) return;
    delta.m_pieces.push_back({delta.m_strLiterals.size(), to - from, false});
    delta.m_strLiterals.append(target.substr(from, to - from));
  };
  const auto copy = [&delta](std::size_t offset, std::size_t length) {
    if (!delta.m_pieces.empty()) {
      CPiece& last = delta.m_pieces.back();
      if (last.bFromSource && last.nOffset + last.nLength == offset) {
        last.nLength += length;
        return;
      }
    }
    delta.m_pieces.push_back({offset, length, true});
  };
  // What the two share at their ends first (all but a few bytes of a tag written in place);
  // the blocks are looked for in what lies between.
  const std::size_t shorter = std::min(source.size(), target.size());
  const std::size_t head = SameBytes(source, target, shorter, false);
  const std::size_t tail = SameBytes(source, target, shorter - head, true);
  if (head > 0) copy(0, head);
  const std::size_t sourceEnd = source.size() - tail;
  const std::size_t targetEnd = target.size() - tail;
  std::size_t pending = head;  // where the target's bytes not yet told begin
  if (sourceEnd - head >= kBlock && targetEnd - head >= kBlock) {
    // The source's blocks at their own places, the first of equal ones kept.
    std::unordered_map<std::uint64_t, std::uint32_t> blocks;
    blocks.reserve((sourceEnd - head) / kBlock);
    for (std::size_t at = head; at + kBlock <= sourceEnd; at += kBlock)
      blocks.emplace(BlockHash(source.data() + at), static_cast<std::uint32_t>(at));
    FindRuns(source.substr(0, sourceEnd), target.substr(0, targetEnd), blocks, pending, literal, copy);
  }
  literal(pending, targetEnd);
  if (tail > 0) copy(sourceEnd, tail);
  return delta;
}

std::string CByteDelta::Apply(std::string_view source) const {
  if (source.size() != m_nSourceSize) return {};
  std::string out;
  out.reserve(m_nTargetSize);
  for (const CPiece& piece : m_pieces) {
    const std::string_view from = piece.bFromSource ? source : std::string_view(m_strLiterals);
    out.append(from.substr(static_cast<std::size_t>(piece.nOffset), static_cast<std::size_t>(piece.nLength)));
  }
  return out;
}

std::size_t CByteDelta::HeldBytes() const {
  return m_strLiterals.size() + m_pieces.size() * sizeof(CPiece);
}

std::uint64_t Fingerprint(std::string_view bytes) {
  // Eight lanes of eight bytes, each word mixed in by a multiplication and a shift, so that the
  // lanes run side by side (FNV-1a for the last bytes): every tag write pays this once, a few
  // microseconds for a tag with a 100 KB picture.
  constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
  const auto mix = [](std::uint64_t lane, const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    const std::uint64_t h = (lane ^ word) * kMix;
    return h ^ (h >> 29);
  };
  const std::uint64_t seed = 14695981039346656037ull ^ (bytes.size() * kMix);
  std::uint64_t l0 = seed, l1 = seed + 1, l2 = seed + 2, l3 = seed + 3, l4 = seed + 4, l5 = seed + 5,
                l6 = seed + 6, l7 = seed + 7;
  std::size_t i = 0;
  for (const char* at = bytes.data(); i + 64 <= bytes.size(); i += 64, at += 64) {
    l0 = mix(l0, at), l1 = mix(l1, at + 8), l2 = mix(l2, at + 16), l3 = mix(l3, at + 24);
    l4 = mix(l4, at + 32), l5 = mix(l5, at + 40), l6 = mix(l6, at + 48), l7 = mix(l7, at + 56);
  }
  std::uint64_t hash = 0;
  for (std::uint64_t lane : {l0, l1, l2, l3, l4, l5, l6, l7}) hash = (hash ^ lane) * kMix;
  for (; i < bytes.size(); ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}
