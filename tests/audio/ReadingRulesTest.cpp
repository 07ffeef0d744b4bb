#include "audio/ReadingRules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "support/Files.h"
#include "support/Mp3Bytes.h"
#include "support/RecordStrings.h"
#include "support/TempFolder.h"

using namespace test_support;

// A record read from its file states the rules it was read under in its reserved field, and
// keeps the bits of that field it does not set (the track number's).
TEST(ReadingRules, RecordsStateTheRulesTheyWereReadUnder) {
  const CStringTable strings = RecordStrings();
  CTempFolder dir;
  WriteFile(dir.Path() + "/a.mp3", MpegFrames(4) + Id3v1Block("T", "A", "B", "2001", "", 17));
  const struct {
    bool readId3v2;
    const char* encoding;
  } cases[] = {
      {true, "windows-1252"}, {false, "windows-1252"}, {true, "windows-1251"}, {true, "ISO-8859-15"}};
  std::vector<std::uint32_t> seen;
  for (const auto& c : cases) {
    CAudioOptions options(strings, nullptr, 128, c.encoding, c.readId3v2);
    const std::uint32_t rules = options.ReadingRules();
    EXPECT_EQ(rules, ReadingRulesBits(options));
    EXPECT_EQ(rules & ~kRulesMask, 0u);
    EXPECT_TRUE(rules & kRulesStated);
    EXPECT_EQ((rules & kRulesReadId3v2) != 0, c.readId3v2);
    EXPECT_EQ(std::find(seen.begin(), seen.end(), rules), seen.end()) << c.encoding << " " << c.readId3v2;
    seen.push_back(rules);

    CMp3File record(options);
    record.m_nReserved = 0x1234;  // a track number, say
    ASSERT_EQ(record.Load(dir.Path(), "a.mp3", ""), 1);
    EXPECT_TRUE(ReadUnderRules(record.m_nReserved, rules));
    EXPECT_EQ(record.m_nReserved & 0xFFFF, 0x1234);
  }
  // The code page is named as iconv takes it: in any case, with or without its dashes.
  EXPECT_EQ(CodePageRulesBits("windows-1252"), CodePageRulesBits("WINDOWS1252"));
  EXPECT_NE(CodePageRulesBits("windows-1252"), CodePageRulesBits("windows-1250"));
  // Earlier versions stored 0 there: no rules stated, never the rules of today.
  for (const auto& c : cases) {
    const CAudioOptions options(strings, nullptr, 128, c.encoding, c.readId3v2);
    EXPECT_FALSE(ReadUnderRules(0, options.ReadingRules()));
    EXPECT_EQ(WithReadingRules(0x7FFF, options.ReadingRules()) & 0xFFFF, 0x7FFF);
  }
}
