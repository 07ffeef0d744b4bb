#pragma once

#include <cstdint>
#include <string_view>

class CAudioOptions;

// The reading rules a record was read under, in its reserved 32-bit field (m_nReserved), which
// every cache stores with the record and every reader keeps: a cache says, record by record, how
// its texts were read, so that one written under other rules (another user's settings, another
// version, removable media) is searched again rather than trusted.
//
//   bits 0-15   the track number (TRCK, or the ID3v1.1 byte), 0 for none; not a rule
//   bits 16-28  the code page of ID3v1 texts ("ID3v1Encoding"), as a 13-bit hash of its name
//               (letters upper-cased, other characters than letters and digits left out)
//   bit 29      track numbers read (bits 0-15 say the file's track, not "never looked")
//   bit 30      texts read from the ID3v2 tag first ("ReadID3v2" 1)
//   bit 31      the record states the rules it was read under (every record this version reads)
//
// A record without bit 31 was stored by an earlier version, whose rules are not known; one with
// bit 31 and without bit 29 by a version that read no track numbers, whose records all say 0.
inline constexpr std::uint32_t kRulesStated = 1u << 31;
inline constexpr std::uint32_t kRulesReadId3v2 = 1u << 30;
inline constexpr std::uint32_t kRulesTracksRead = 1u << 29;
inline constexpr int kRulesCodePageShift = 16;
inline constexpr std::uint32_t kRulesCodePageMask = 0x1FFFu << kRulesCodePageShift;
inline constexpr std::uint32_t kRulesMask =
    kRulesStated | kRulesReadId3v2 | kRulesTracksRead | kRulesCodePageMask;
inline constexpr std::uint32_t kTrackMask = 0xFFFFu;
inline constexpr int kMaxTrack = 0xFFFF;

// The 13 bits that stand for the code page named `encoding` (never 0).
std::uint32_t CodePageRulesBits(std::string_view encoding);

// The rule bits of `options` (kRulesMask bits only); CAudioOptions::ReadingRules holds them.
std::uint32_t ReadingRulesBits(const CAudioOptions& options);

// `reserved` with its rule bits set to `rules` (ReadingRulesBits), its other bits kept.
inline std::int32_t WithReadingRules(std::int32_t reserved, std::uint32_t rules) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(reserved) & ~kRulesMask) | rules);
}

// The track number `reserved` holds (0 for none).
inline int TrackOf(std::int32_t reserved) {
  return static_cast<int>(static_cast<std::uint32_t>(reserved) & kTrackMask);
}
// `reserved` holding the track number `track` (0 to kMaxTrack; others are cut to 16 bits).
inline std::int32_t WithTrack(std::int32_t reserved, int track) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(reserved) & ~kTrackMask) |
                                   (static_cast<std::uint32_t>(track) & kTrackMask));
}

// Whether a record whose reserved field is `reserved` was read under `rules`.
inline bool ReadUnderRules(std::int32_t reserved, std::uint32_t rules) {
  return (static_cast<std::uint32_t>(reserved) & kRulesMask) == rules;
}
