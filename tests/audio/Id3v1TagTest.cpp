/*
 * Checks the genre table and the 128-byte ID3v1 tag built on its numbers. Tags are built from
 * fields, compared with bytes made independently by the test support, and parsed back, so writer
 * and reader are held to the same layout. Two forms of parsing are covered, one returning a new
 * set of fields and one filling the caller's variables. The remaining tests deal with the track
 * number, which shares its bytes with the end of the comment.
 */
#include "audio/Id3v1Tag.h"

#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "audio/GenreTable.h"
#include "platform/TextCodec.h"

using namespace audio_test;

TEST(GenreTableTest, Table) {
  // 148 named genres and one empty entry at the end, which makes 148 a valid index without a name.
  EXPECT_EQ(kGenreNames.size(), 149u);
  EXPECT_EQ(GenreName(0), "Blues");
  EXPECT_EQ(GenreName(67), "Psychadelic");
  EXPECT_EQ(GenreName(79), "Hard Rock");
  EXPECT_EQ(GenreName(80), "Folk");
  EXPECT_EQ(GenreName(132), "Britpop");
  EXPECT_EQ(GenreName(134), "Polsk Punk");
  EXPECT_EQ(GenreName(147), "Synthpop");
  // Numbers outside the table give an empty name just as 148 does, so a genre byte can be passed
  // in without a range check.
  EXPECT_EQ(GenreName(148), "");
  EXPECT_EQ(GenreName(255), "");
  EXPECT_EQ(GenreName(-1), "");
  for (int i = 0; i < 148; ++i) EXPECT_FALSE(GenreName(i).empty()) << i;
}

TEST(GenreTableTest, IndexFromName) {
  EXPECT_EQ(GenreIndexFromName("Rock"), 17);
  // The match is case-sensitive, and an unknown name gives 0 while an empty one gives 148.
  EXPECT_EQ(GenreIndexFromName("rock"), 0);
  EXPECT_EQ(GenreIndexFromName("Jazz"), 8);
  EXPECT_EQ(GenreIndexFromName("Synthpop"), 147);
  EXPECT_EQ(GenreIndexFromName(""), 148);
  EXPECT_EQ(GenreIndexFromName("Salsa Dura"), 0);
  // The round trip also proves that no name occurs twice, since the second of two equal names
  // would come back with the other's index.
  for (int i = 0; i <= 148; ++i) EXPECT_EQ(GenreIndexFromName(GenreName(i)), i);
}

TEST(Id3v1TagTest, BuildThenParse) {
  CTextCodec codec;
  CId3v1Fields fields{"Title", "Artist", "Album", "2001", "Comment", 0};
  CId3v1Block block = BuildId3v1Tag(fields, codec);
  // The expected block is filled with blanks, so the builder must pad with blanks and not zeros;
  // the parser has to strip them again.
  EXPECT_EQ(Bytes(block.begin(), block.end()), Id3v1("Title", "Artist", "Album", "2001", "Comment", 0, ' '));
  auto parsed = ParseId3v1Tag(block, codec);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->strTitle, "Title");
  EXPECT_EQ(parsed->strComment, "Comment");
  EXPECT_EQ(parsed->nGenre, 0);
  block[0] = 'X';
  EXPECT_FALSE(ParseId3v1Tag(block, codec));
}

TEST(Id3v1TagTest, ParseIntoTheCallersStrings) {
  CTextCodec codec;
  CId3v1Fields fields{"A title longer than fifteen", "Artist", "Caf\xC3\xA9", "2001", "", 9};
  CId3v1Block block = BuildId3v1Tag(fields, codec);
  // Each variable starts with a value the tag does not hold. The comment must go from "y" to
  // empty, so an empty field clears the old text.
  std::string title = "old", artist = "<Undefined>", album = "<Undefined>", date = "x", comment = "y";
  std::uint8_t genre = 148;
  ASSERT_TRUE(ParseId3v1Tag(block, codec, title, artist, album, date, comment, genre));
  EXPECT_EQ(title, "A title longer than fifteen");
  EXPECT_EQ(artist, "Artist");
  EXPECT_EQ(album, "Caf\xC3\xA9");
  EXPECT_EQ(date, "2001");
  EXPECT_EQ(comment, "");
  EXPECT_EQ(genre, 9);
  // Not a tag: nothing is touched.
  block[1] = 'X';
  EXPECT_FALSE(ParseId3v1Tag(block, codec, title, artist, album, date, comment, genre));
  EXPECT_EQ(title, "A title longer than fifteen");
  EXPECT_EQ(genre, 9);
}

// The 1.1 form: a zero byte at 125 and the track at 126; any other byte at 125 is the comment's.
TEST(Id3v1TagTest, TrackOfTheTagForms) {
  CTextCodec codec;
  // The comment field covers bytes 97 to 126. With "x" at 125 it is read in full: 7 letters, 21
  // blanks up to byte 124, then "x" and the byte 7, thirty in all. Blanks at the end are no track
  // either, because 125 is not zero there.
  const struct {
    const char* what;
    char at125;
    char at126;
    int track;
    std::string comment;
  } cases[] = {
      {"1.1 with track 7", '\0', '\7', 7, "Comment"},
      {"1.1 with track 255", '\0', '\xFF', 255, "Comment"},
      {"1.1 without track", '\0', '\0', 0, "Comment"},
      {"a comment of thirty bytes", 'x', '\7', 0, "Comment" + std::string(21, ' ') + "x\a"},
      {"a comment filled with blanks", ' ', ' ', 0, "Comment"},
  };
  for (const auto& c : cases) {
    Bytes block = Id3v1("T", "A", "B", "2001", "Comment", 17, ' ');
    block[125] = static_cast<std::uint8_t>(c.at125);
    block[126] = static_cast<std::uint8_t>(c.at126);
    // The span looks into the block without copying it, so the change to the first byte below
    // reaches the second Id3v1Track call.
    const std::span<const std::uint8_t, kId3v1Size> tag(block.data(), kId3v1Size);
    EXPECT_EQ(Id3v1Track(tag), c.track) << c.what;
    const auto fields = ParseId3v1Tag(tag, codec);
    ASSERT_TRUE(fields) << c.what;
    EXPECT_EQ(fields->nTrack, c.track) << c.what;
    EXPECT_EQ(fields->strComment, c.comment) << c.what;
    block[0] = 'X';
    EXPECT_EQ(Id3v1Track(tag), 0) << c.what << ": not a tag";
  }
}

// A track of 1 to 255 is written in the 1.1 form, its comment cut to 28 bytes; none, or one the
// byte cannot hold, leaves the comment its 30 bytes.
TEST(Id3v1TagTest, TracksAreWrittenInTheOnePointOneForm) {
  CTextCodec codec;
  const std::string thirty(30, 'c');
  // 256 and -1 are the values a careless cast to one byte would turn into 0 and 255; both must be
  // written as no track.
  const struct {
    int track;
    std::string comment;
    bool form11;
    std::string readBack;
  } cases[] = {
      {7, "Short", true, "Short"}, {255, "Short", true, "Short"}, {12, thirty, true, std::string(28, 'c')},
      {0, thirty, false, thirty},  {256, thirty, false, thirty},  {-1, "Short", false, "Short"},
  };
  for (const auto& c : cases) {
    CId3v1Fields fields{"Title", "Artist", "Album", "2001", c.comment, 17, c.track};
    const CId3v1Block block = BuildId3v1Tag(fields, codec);
    // Without a track, byte 125 holds a padding blank or the 29th letter of the comment, and
    // neither is zero.
    EXPECT_EQ(block[125] == 0, c.form11) << c.track;
    // The genre byte directly follows the track at 126 and must come through in both forms.
    EXPECT_EQ(block[127], 17) << c.track;
    const auto parsed = ParseId3v1Tag(block, codec);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->nTrack, c.form11 ? c.track : 0) << c.track;
    EXPECT_EQ(parsed->strComment, c.readBack) << c.track;
  }
}
