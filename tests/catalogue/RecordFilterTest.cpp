#include "catalogue/RecordFilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/AudioOptions.h"
#include "support/RecordStrings.h"
#include "support/Records.h"

namespace {

struct CRecordValues {
  const char* file;
  const char* title;
  const char* artist;
  const char* album;
  std::uint8_t genre;
  const char* date;
  const char* comment;
};

// Five records whose words sit in different fields; the genre texts are those of the genre table
// (8 Jazz, 9 Metal, 32 Classical, 148 none).
constexpr CRecordValues kRecords[] = {
    {"01 La vie en rose.mp3", "La vie en rose",
     "\xC3\x89"
     "dith Piaf",
     "Best of", 148, "1946", ""},
    {"02.mp3", "Ne me quitte pas", "Jacques Brel", "La valse \xC3\xA0 mille temps", 8, "1959",
     "live at the OLYMPIA"},
    {"Clair de lune.mp3", "Clair de lune", "Debussy", "Suite bergamasque", 32, "1905", ""},
    {"ace.mp3", "Ace of Spades", "Mot\xC3\xB6rhead", "Ace of Spades", 9, "1980", "Rose tattoo"},
    {"05.mp3", "ΟΔΟΣ ονείρων", "Cœur de pirate", "Große Freiheit", 148, "2011", "δρόμος"},
};

class RecordFilterTest : public ::testing::Test {
protected:
  RecordFilterTest() {
    for (const CRecordValues& values : kRecords) {
      auto record = test_support::RecordAt(m_options, "/music", values.file);
      record->m_strTitle = values.title;
      record->m_strArtist = values.artist;
      record->m_strAlbum = values.album;
      record->m_nGenre = values.genre;
      record->m_strDate = values.date;
      record->m_strComment = values.comment;
      m_records.push_back(record.get());
      m_owned.push_back(std::move(record));
    }
  }

  CStringTable m_strings = test_support::RecordStrings();
  CAudioOptions m_options{m_strings};
  std::vector<std::unique_ptr<CAudioFile>> m_owned;
  std::vector<CAudioFile*> m_records;
};

TEST_F(RecordFilterTest, EveryWordLiesInOneOfTheSearchedTexts) {
  const struct {
    const char* typed;
    std::vector<std::uint32_t> places;
  } cases[] = {
      {"edith piaf", {0}},
      {"  PIAF   \xC3\x89"
       "DITH ",
       {0}},  // any order, any case, any spacing
      {"E\xCC\x81"
       "dith",
       {0}},                      // a combining accent typed
      {"motorhead", {3}},         // the accent left out
      {"MOT\xC3\x96RHEAD", {3}},  // typed with it
      {"valse a mille", {1}},     // "à" matched by "a"
      {"olympia", {1}},           // in the comment only
      {"classical", {2}},         // the genre's text
      {"jazz live", {1}},
      {"1905", {2}},      // the date
      {"lune.mp3", {2}},  // the file name
      {"rose", {0, 3}},   // a title in one record, a comment in another
      {"rose 1980", {3}},
      {"piaf brel", {}},  // words of two different records
      {"piafbest", {}},   // nor across two texts of one record
      {"1946la", {}},
      {"zzz", {}},
      {"music", {}},     // the folder is not searched
      {"οδος", {4}},     // a final sigma typed where the tag has a capital sigma
      {"ΔΡΟΜΟΣ", {4}},   // a capital sigma typed where the tag has a final one
      {"ονειρων", {4}},  // the accent left out
      {"coeur", {4}},    // a ligature typed as its two letters
      {"grosse", {4}},   // "ß" typed as "ss"
      {"GROẞE", {4}},
      {"", {0, 1, 2, 3, 4}},  // no word: every record
      {" \t\xC2\xA0 ", {0, 1, 2, 3, 4}},
  };
  CRecordTexts texts = CRecordTexts::Read(m_records);
  ASSERT_TRUE(texts.Fold());
  const std::vector<std::uint32_t> backwards = {4, 3, 2, 1, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::vector<std::string> words = FilterWords(c.typed);
    EXPECT_EQ(texts.Match(words), c.places);
    // Among given places, the matches keep those places' order.
    std::vector<std::uint32_t> reversed(c.places.rbegin(), c.places.rend());
    EXPECT_EQ(texts.Match(words, &backwards), reversed);
    for (std::uint32_t place : c.places) EXPECT_EQ(texts.Record(place), m_records[place]);
  }
}

TEST_F(RecordFilterTest, MatchingGivesUpWhenAskedTo) {
  CRecordTexts texts = CRecordTexts::Read(m_records);
  EXPECT_FALSE(texts.Fold([] { return true; }));
  EXPECT_FALSE(texts.IsFolded());
  ASSERT_TRUE(texts.Fold());
  const std::vector<std::uint32_t> all = {0, 1, 2, 3};
  EXPECT_EQ(texts.Match(FilterWords("rose"), nullptr, [] { return true; }), std::nullopt);
  EXPECT_EQ(texts.Match(FilterWords("rose"), &all, [] { return true; }), std::nullopt);
}

TEST(FilterWordsTest, NarrowingFollowsTheWords) {
  const struct {
    const char* wider;
    const char* narrower;
    bool narrows;
  } cases[] = {
      {"ab", "abc", true},   {"ab", "ab c", true}, {"ab", "xaby", true}, {"ab c", "abd c", true},
      {"ab c", "ab", false}, {"abc", "ab", false}, {"ab", "a b", false}, {"ab", "AB", true},
      {"ab", "", false},     {"", "ab", true},     {"a b", "ba", true},  {"a b", "a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.wider) + " / " + c.narrower);
    EXPECT_EQ(FilterNarrows(FilterWords(c.wider), FilterWords(c.narrower)), c.narrows);
  }
  EXPECT_EQ(FilterWords(" \xC3\x89"
                        "dith\tPIAF\xC2\xA0x "),
            (std::vector<std::string>{"edith", "piaf", "x"}));
}

}  // namespace
