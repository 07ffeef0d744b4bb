#pragma once

#include <cstdint>
#include <string_view>

class CAudioOptions;

// The reading rules a record was read under, in its reserved 32-bit field (m_nReserved), which
// every cache stores with the record and every reader keeps: a cache says, record by record, how
// its texts were read, so that one written under other rules (another user's settings, another
// version, removable media) is searched again rather than trusted.
//
//   bits 0-15   the track number, 0 for none (not read yet: left as they are)
//   bits 16-29  the code page of ID3v1 texts ("ID3v1Encoding"), as a 14-bit hash of its name
//               (letters upper-cased, other characters than letters and digits left out)
//   bit 30      texts read from the ID3v2 tag first ("ReadID3v2" 1)
//   bit 31      the record states the rules it was read under (every record this version reads)
//
// A record without bit 31 was stored by an earlier version, whose rules are not known.
inline constexpr std::uint32_t kRulesStated = 1u << 31;
inline constexpr std::uint32_t kRulesReadId3v2 = 1u << 30;
inline constexpr int kRulesCodePageShift = 16;
inline constexpr std::uint32_t kRulesCodePageMask = 0x3FFFu << kRulesCodePageShift;
inline constexpr std::uint32_t kRulesMask = kRulesStated | kRulesReadId3v2 | kRulesCodePageMask;

// The 14 bits that stand for the code page named `encoding` (never 0).
std::uint32_t CodePageRulesBits(std::string_view encoding);

// The rule bits of `options` (kRulesMask bits only); CAudioOptions::ReadingRules holds them.
std::uint32_t ReadingRulesBits(const CAudioOptions& options);

// `reserved` with its rule bits set to `rules` (ReadingRulesBits), its other bits kept.
inline std::int32_t WithReadingRules(std::int32_t reserved, std::uint32_t rules) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(reserved) & ~kRulesMask) | rules);
}

// Whether a record whose reserved field is `reserved` was read under `rules`.
inline bool ReadUnderRules(std::int32_t reserved, std::uint32_t rules) {
  return (static_cast<std::uint32_t>(reserved) & kRulesMask) == rules;
}
