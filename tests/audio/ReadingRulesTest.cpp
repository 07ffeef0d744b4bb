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

// A record read from its file states the rules it was read under in its reserved field, beside
// the file's track number in the field's low bits.
TEST(ReadingRules, RecordsStateTheRulesTheyWereReadUnder) {
  const CStringTable strings = RecordStrings();
  CTempFolder dir;
  std::string tag = Id3v1Block("T", "A", "B", "2001", "", 17);
  tag[126] = 9;  // the 1.1 form: track 9
  WriteFile(dir.Path() + "/a.mp3", MpegFrames(4) + tag);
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
    EXPECT_TRUE(rules & kRulesTracksRead);
    EXPECT_EQ(rules & kTrackMask, 0u);
    EXPECT_EQ((rules & kRulesReadId3v2) != 0, c.readId3v2);
    EXPECT_EQ(std::find(seen.begin(), seen.end(), rules), seen.end()) << c.encoding << " " << c.readId3v2;
    seen.push_back(rules);

    CMp3File record(options);
    record.m_nReserved = 0x1234;  // what a record held before: read again, it is the file's
    ASSERT_EQ(record.Load(dir.Path(), "a.mp3", ""), 1);
    EXPECT_TRUE(ReadUnderRules(record.m_nReserved, rules));
    EXPECT_EQ(record.m_nReserved & 0xFFFF, 9);
    EXPECT_EQ(record.Track(), 9);
    // A version that read no track numbers stated the same rules without bit 29: its records
    // say "no track" for every file, and are not taken for today's.
    EXPECT_FALSE(ReadUnderRules(static_cast<std::int32_t>(rules & ~kRulesTracksRead), rules));
  }
  // The code page is named as iconv takes it: in any case, with or without its dashes.
  EXPECT_EQ(CodePageRulesBits("windows-1252"), CodePageRulesBits("WINDOWS1252"));
  EXPECT_NE(CodePageRulesBits("windows-1252"), CodePageRulesBits("windows-1250"));
  // Earlier versions stored 0 there: no rules stated, never the rules of today.
  for (const auto& c : cases) {
    const CAudioOptions options(strings, nullptr, 128, c.encoding, c.readId3v2);
    EXPECT_FALSE(ReadUnderRules(0, options.ReadingRules()));
    EXPECT_EQ(WithReadingRules(0x7FFF, options.ReadingRules()) & 0xFFFF, 0x7FFF);
    // Setting the track keeps the rules, setting the rules keeps the track.
    const std::int32_t both = WithTrack(WithReadingRules(0, options.ReadingRules()), 65535);
    EXPECT_TRUE(ReadUnderRules(both, options.ReadingRules()));
    EXPECT_EQ(TrackOf(both), 65535);
    EXPECT_EQ(TrackOf(WithTrack(both, 0)), 0);
    EXPECT_TRUE(ReadUnderRules(WithTrack(both, 0), options.ReadingRules()));
  }
  // Every code page's bits lie in bits 16 to 28, never 0.
  for (const char* name : {"windows-1252", "windows-1251", "ISO-8859-15", "UTF-8", "", "x"}) {
    const std::uint32_t bits = CodePageRulesBits(name) << kRulesCodePageShift;
    EXPECT_NE(bits, 0u) << name;
    EXPECT_EQ(bits & ~kRulesCodePageMask, 0u) << name;
  }
}
