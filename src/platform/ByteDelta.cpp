#include "platform/ByteDelta.h"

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

std::uint64_t TopPower() {
  std::uint64_t power = 1;
  for (std::size_t i = 1; i < kBlock; ++i) power *= kBase;
  return power;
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
  if (source.size() < kBlock || target.size() < kBlock) {
    literal(0, target.size());
    return delta;
  }
  // The source's blocks at their own places, the first of equal ones kept.
  std::unordered_map<std::uint64_t, std::uint32_t> blocks;
  blocks.reserve(source.size() / kBlock);
  for (std::size_t at = 0; at + kBlock <= source.size(); at += kBlock)
    blocks.emplace(BlockHash(source.data() + at), static_cast<std::uint32_t>(at));

  const std::uint64_t top = TopPower();
  std::size_t pending = 0;  // where the target's bytes not yet told begin
  std::size_t at = 0;
  std::uint64_t hash = BlockHash(target.data());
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
  literal(pending, target.size());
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
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}
