/*
 * Checks the genre table in both directions and the 128-byte ID3v1 block, built from fields and
 * read back either as a new set of fields or into strings the caller already has.
 */
#include "audio/Id3v1Tag.h"

#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "audio/GenreTable.h"
#include "platform/TextCodec.h"

using namespace audio_test;

TEST(GenreTableTest, Table) {
  // The 148 names and an empty one at index 148, which stands for no genre.
  EXPECT_EQ(kGenreNames.size(), 149u);
  EXPECT_EQ(GenreName(0), "Blues");
  EXPECT_EQ(GenreName(67), "Psychadelic");
  EXPECT_EQ(GenreName(79), "Hard Rock");
  EXPECT_EQ(GenreName(80), "Folk");
  EXPECT_EQ(GenreName(132), "Britpop");
  EXPECT_EQ(GenreName(134), "Polsk Punk");
  EXPECT_EQ(GenreName(147), "Synthpop");
  EXPECT_EQ(GenreName(148), "");
  EXPECT_EQ(GenreName(255), "");
  EXPECT_EQ(GenreName(-1), "");
  for (int i = 0; i < 148; ++i) EXPECT_FALSE(GenreName(i).empty()) << i;
}

TEST(GenreTableTest, IndexFromName) {
  EXPECT_EQ(GenreIndexFromName("Rock"), 17);
  // Case matters, and an unknown name gives 0, the same as Blues; the empty name gives 148.
  EXPECT_EQ(GenreIndexFromName("rock"), 0);
  EXPECT_EQ(GenreIndexFromName("Jazz"), 8);
  EXPECT_EQ(GenreIndexFromName("Synthpop"), 147);
  EXPECT_EQ(GenreIndexFromName(""), 148);
  EXPECT_EQ(GenreIndexFromName("Salsa Dura"), 0);
  // The round trip holds only while no name appears twice in the table.
  for (int i = 0; i <= 148; ++i) EXPECT_EQ(GenreIndexFromName(GenreName(i)), i);
}

TEST(Id3v1TagTest, BuildThenParse) {
  CTextCodec codec;
  CId3v1Fields fields{"Title", "Artist", "Album", "2001", "Comment", 0};
  CId3v1Block block = BuildId3v1Tag(fields, codec);
  // The builder pads short fields with spaces, not zeros.
  EXPECT_EQ(Bytes(block.begin(), block.end()), Id3v1("Title", "Artist", "Album", "2001", "Comment", 0, ' '));
  auto parsed = ParseId3v1Tag(block, codec);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->strTitle, "Title");
  EXPECT_EQ(parsed->strComment, "Comment");
  EXPECT_EQ(parsed->nGenre, 0);
  // Spoils the "TAG" mark at the start.
  block[0] = 'X';
  EXPECT_FALSE(ParseId3v1Tag(block, codec));
}

TEST(Id3v1TagTest, ParseIntoTheCallersStrings) {
  CTextCodec codec;
  CId3v1Fields fields{"A title longer than fifteen", "Artist", "Caf\xC3\xA9", "2001", "", 9};
  CId3v1Block block = BuildId3v1Tag(fields, codec);
  // Old values, to show that a valid tag replaces each one, even with an empty comment.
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
