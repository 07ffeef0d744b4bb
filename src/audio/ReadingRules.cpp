#include "audio/ReadingRules.h"

#include "audio/AudioOptions.h"

std::uint32_t CodePageRulesBits(std::string_view encoding) {
  // FNV-1a over the name as iconv compares it, folded to 13 bits; stable across versions, since
  // caches written by one are read by the next.
  std::uint32_t hash = 2166136261u;
  for (char c : encoding) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) continue;
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  const std::uint32_t bits = (hash ^ (hash >> 13) ^ (hash >> 26)) & 0x1FFFu;
  return bits == 0 ? 1 : bits;
}

std::uint32_t ReadingRulesBits(const CAudioOptions& options) {
  // Called by the options themselves whenever a rule changes (CAudioOptions::ReadingRules).
  return kRulesStated | kRulesTracksRead | (options.ReadId3v2() ? kRulesReadId3v2 : 0u) |
         (CodePageRulesBits(options.Id3v1Codec().Name()) << kRulesCodePageShift);
}
