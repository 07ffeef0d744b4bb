#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bytes told as pieces of other bytes and bytes of their own: an old version kept beside the new
// one it became, holding only what the new one lacks. A tag whose picture stayed, moved or not,
// is kept in a few hundred bytes instead of the picture's megabytes.
class CByteDelta {
public:
  CByteDelta() = default;
  // `target` told against `source`: the runs of `target` that `source` holds (found a block at a
  // time, wherever they lie in it) as references, the rest as bytes.
  static CByteDelta Between(std::string_view source, std::string_view target);

  // The target again, from the same source (the caller makes sure it is the same: a source of
  // another size gives an empty text).
  std::string Apply(std::string_view source) const;
  // The bytes this holds: its own bytes and its references.
  std::size_t HeldBytes() const;
  std::size_t SourceSize() const { return m_nSourceSize; }
  std::size_t TargetSize() const { return m_nTargetSize; }

private:
  struct CPiece {
    std::uint64_t nOffset = 0;  // in the source, or in m_strLiterals
    std::uint64_t nLength = 0;
    bool bFromSource = false;
  };
  std::vector<CPiece> m_pieces;
  std::string m_strLiterals;
  std::size_t m_nSourceSize = 0;
  std::size_t m_nTargetSize = 0;
};

// A 64-bit fingerprint of `bytes` (FNV-1a): tells bytes that changed from bytes that did not, not
// bytes made to look alike.
std::uint64_t Fingerprint(std::string_view bytes);
