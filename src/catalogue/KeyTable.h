#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// The hash tables of the category index: its keys (texts) and its key pairs, each numbered in
// order of first appearance.

inline std::uint64_t HashText(std::string_view text) {
  // Eight bytes a step: every record's keys are hashed, and a byte-wise hash would be a good part
  // of the whole build.
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = 0x2545F4914F6CDD1Dull ^ (text.size() * kMul);
  const char* p = text.data();
  std::size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  }
  if (n > 0) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * kMul;
  }
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 32);
}

// The number of no text and no pair.
inline constexpr std::uint32_t kAbsent = ~0u;

// Texts numbered in order of first appearance, found by hash (open addressing): looking a text
// up allocates nothing. The table holds views: what they view must outlive it.
class CKeyTable {
public:
  CKeyTable() : m_slots(256) {}

  // Makes room for `count` texts at once, so that the table does not grow step by step.
  void Reserve(std::size_t count) {
    m_names.reserve(count);
    m_hashes.reserve(count);
    std::size_t size = m_slots.size();
    while (size < 2 * count) size *= 2;
    if (size > m_slots.size()) Rehash(size);
  }

  std::uint32_t Size() const { return static_cast<std::uint32_t>(m_names.size()); }
  std::string_view Name(std::uint32_t id) const { return m_names[id]; }
  std::uint64_t Hash(std::uint32_t id) const { return m_hashes[id]; }

  // The number of `name`, or kAbsent.
  std::uint32_t Find(std::string_view name, std::uint64_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const CSlot& slot = m_slots[i];
      if (slot.m_nId == kAbsent) return kAbsent;
      if (slot.m_nHash == hash && m_names[slot.m_nId] == name) return slot.m_nId;
    }
  }

  // The number of `name`, given the next one when it is new.
  std::uint32_t Add(std::string_view name, std::uint64_t hash) {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hash & mask;
    for (;; i = (i + 1) & mask) {
      const CSlot& slot = m_slots[i];
      if (slot.m_nId == kAbsent) break;
      if (slot.m_nHash == hash && m_names[slot.m_nId] == name) return slot.m_nId;
    }
    const std::uint32_t id = Size();
    m_slots[i] = CSlot{hash, id};
    m_names.push_back(name);
    m_hashes.push_back(hash);
    if (2 * m_names.size() > m_slots.size()) Grow();
    return id;
  }

private:
  struct CSlot {
    std::uint64_t m_nHash = 0;
    std::uint32_t m_nId = kAbsent;
  };

  void Grow() { Rehash(m_slots.size() * 2); }

  void Rehash(std::size_t size) {
    std::vector<CSlot> slots(size);
    const std::size_t mask = slots.size() - 1;
    for (const CSlot& slot : m_slots) {
      if (slot.m_nId == kAbsent) continue;
      std::size_t i = slot.m_nHash & mask;
      while (slots[i].m_nId != kAbsent) i = (i + 1) & mask;
      slots[i] = slot;
    }
    m_slots.swap(slots);
  }

  std::vector<CSlot> m_slots;
  std::vector<std::string_view> m_names;
  std::vector<std::uint64_t> m_hashes;
};

// Pairs of 32-bit numbers numbered in order of first appearance.
class CPairTable {
public:
  explicit CPairTable(std::size_t expected) {
    Reserve(expected);
    Start();
  }
  CPairTable() = default;

  // Makes room for `expected` pairs without touching it; Start empties the table in that room.
  // A table filled on a pool thread is reserved by the thread that frees it: blocks a pool
  // thread allocates come from its own heap, whose free end the C library keeps resident after
  // they are freed, and a table that never outgrows its room allocates nothing there.
  void Reserve(std::size_t expected) {
    m_nStart = 256;
    while (m_nStart < 2 * expected) m_nStart *= 2;
    m_slots.reserve(m_nStart);
  }
  void Start() {
    m_slots.assign(m_nStart, CSlot{});
    m_nSize = 0;
  }

  std::uint32_t Size() const { return m_nSize; }

  std::uint32_t Add(std::uint64_t pair) {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = Mix(pair) & mask;
    for (;; i = (i + 1) & mask) {
      const CSlot& slot = m_slots[i];
      if (slot.m_nId == kAbsent) break;
      if (slot.m_nPair == pair) return slot.m_nId;
    }
    m_slots[i] = CSlot{pair, m_nSize};
    if (2 * ++m_nSize > m_slots.size()) Grow();
    return m_nSize - 1;
  }

private:
  struct CSlot {
    std::uint64_t m_nPair = 0;
    std::uint32_t m_nId = kAbsent;
  };

  static std::uint64_t Mix(std::uint64_t v) {
    v *= 0x9E3779B97F4A7C15ull;
    return v ^ (v >> 31);
  }

  void Grow() {
    std::vector<CSlot> slots(m_slots.size() * 2);
    const std::size_t mask = slots.size() - 1;
    for (const CSlot& slot : m_slots) {
      if (slot.m_nId == kAbsent) continue;
      std::size_t i = Mix(slot.m_nPair) & mask;
      while (slots[i].m_nId != kAbsent) i = (i + 1) & mask;
      slots[i] = slot;
    }
    m_slots.swap(slots);
  }

  std::vector<CSlot> m_slots;
  std::uint32_t m_nSize = 0;
  std::size_t m_nStart = 256;
};
