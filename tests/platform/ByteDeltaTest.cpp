/*
 * Builds deltas between pairs of byte strings, applies each to its source and expects the target
 * back, with a ceiling on the bytes the delta may hold. Noise draws its data from fixed seeds, so
 * each run compares the same bytes. A second test checks that Fingerprint separates inputs that
 * differ by one bit or only in length.
 */
#include "platform/ByteDelta.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

std::string Noise(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

}  // namespace

TEST(ByteDelta, GivesTheTargetBackHoldingOnlyWhatTheSourceLacks) {
  const std::string picture = Noise(200000, 1);
  // The s suffix keeps the embedded zeros: as a plain C string the head would end after 4 bytes
  // instead of 26.
  const std::string head = "ID3\x04\0\0\0\0\x10\0TIT2\0\0\0\x06\0\0\x03Title"s;
  const struct {
    const char* name;
    std::string source;
    std::string target;
    // With nothing alike, 3000 target bytes under a limit of 3300 leave 300 for bookkeeping.
    std::size_t atMost;  // bytes held
  } cases[] = {
      {"the same bytes", head + picture, head + picture, 200},
      {"a text changed in place", head + picture + std::string(500, '\0'),
       "ID3\x04\0\0\0\0\x10\0TIT2\0\0\0\x06\0\0\x03Other"s + picture + std::string(500, '\0'), 300},
      {"the picture moved by a longer text", head + "x" + picture + std::string(1024, '\0'),
       head + "longer text" + picture + std::string(17, '\0'), 400},
      {"the target has no picture", head + picture, head, 200},
      {"the source has none (a new tag)", head, head + "old", 200},
      {"nothing alike", Noise(5000, 2), Noise(3000, 3), 3300},
      {"an empty target", head + picture, "", 0},
      {"an empty source", "", head + picture, head.size() + picture.size() + 64},
      {"shorter than a block", "abc", "abd", 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CByteDelta delta = CByteDelta::Between(c.source, c.target);
    EXPECT_EQ(delta.Apply(c.source), c.target);
    EXPECT_LE(delta.HeldBytes(), c.atMost);
    EXPECT_EQ(delta.TargetSize(), c.target.size());
    // Another source is no source of this delta.
    if (!c.source.empty()) {
      // A source missing its first byte must give an empty string, not a wrongly assembled target.
      EXPECT_EQ(delta.Apply(c.source.substr(1)), "");
    }
  }
}

TEST(ByteDelta, FingerprintsTellBytesApart) {
  const std::string bytes = Noise(10000, 4);
  std::string changed = bytes;
  changed[5000] ^= 1;
  EXPECT_EQ(Fingerprint(bytes), Fingerprint(std::string(bytes)));
  EXPECT_NE(Fingerprint(bytes), Fingerprint(changed));
  EXPECT_NE(Fingerprint(""), Fingerprint(std::string(1, '\0')));
}
