#include "rename_export/NamePattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/GenreTable.h"
#include "audio/Id3v1Tag.h"

namespace {

// The values a match gives, as one text: "field=value" for each set one, in a fixed order.
std::string Shown(const std::optional<CNamePattern::CValues>& values) {
  if (!values) return "(no match)";
  std::string text;
  const auto add = [&](const char* name, const std::string& value) {
    if (!value.empty()) text += std::string(text.empty() ? "" : " ") + name + "=" + value;
  };
  add("artist", values->strArtist);
  add("title", values->strTitle);
  add("album", values->strAlbum);
  add("date", values->strDate);
  add("genre", values->strGenre);
  add("comment", values->strComment);
  if (values->nTrack >= 0) add("track", std::to_string(values->nTrack));
  return text;
}

}  // namespace

// A pattern against names: the fields it fills, the files it does not match, folders, separators
// that stand inside values too (the earlier field ends at their first occurrence).
TEST(NamePatternTest, MatchesAsTheTableSays) {
  const struct {
    const char* pattern;
    const char* folder;
    const char* name;
    const char* values;
  } cases[] = {
      // The plain forms.
      {"%artist - %title", "/m", "Abba - Gold.mp3", "artist=Abba title=Gold"},
      {"%track. %title", "/m", "07. Intro.mp3", "title=Intro track=7"},
      {"%track %title", "/m", "07 Intro.mp3", "title=Intro track=7"},
      {"%track - %artist - %title", "/m", "01 - Queen - Live.mp3", "artist=Queen title=Live track=1"},
      {"%artist - %title", "/m", "Abba - Gold", "artist=Abba title=Gold"},  // no extension
      {"%title", "/m", "Only a title.MP3", "title=Only a title"},
      // Separators inside values: the first occurrence splits, the rest stays with the last field.
      {"%artist - %title", "/m", "AC - DC - Live.mp3", "artist=AC title=DC - Live"},
      {"%track - %title", "/m", "03 - Song - Remastered 2011.mp3", "title=Song - Remastered 2011 track=3"},
      {"%artist - %album - %title", "/m", "A - B - C - D.mp3", "artist=A title=C - D album=B"},
      // A value may hold the separator's letters without the separator.
      {"%artist-%title", "/m", "Jay-Z-Encore.mp3", "artist=Jay title=Z-Encore"},
      // Blanks around a value go; each value must hold more than blanks.
      {"%artist-%title", "/m", "Abba  -  Gold .mp3", "artist=Abba title=Gold"},
      {"%artist - %title", "/m", " - Gold.mp3", "(no match)"},
      {"%artist - %title", "/m", "Abba - .mp3", "(no match)"},
      // Names the pattern does not match.
      {"%artist - %title", "/m", "Untitled.mp3", "(no match)"},
      {"%track. %title", "/m", "Intro.mp3", "(no match)"},
      {"%track. %title", "/m", "A1. Intro.mp3", "(no match)"},   // %track takes digits only
      {"%track. %title", "/m", "99999. Big.mp3", "(no match)"},  // beyond a track's 16 bits
      {"%track. %title", "/m", "00007. Zeros.mp3", "title=Zeros track=7"},
      {"[%artist] %title", "/m", "[Abba] Gold.mp3", "artist=Abba title=Gold"},
      {"[%artist] %title", "/m", "Abba Gold.mp3", "(no match)"},
      // A track touching the next field: its digits, as many as there are.
      {"%track%title", "/m", "07Intro.mp3", "title=Intro track=7"},
      {"%track%title", "/m", "123.mp3", "(no match)"},
      // %* fills nothing; %% is a "%".
      {"%* - %artist - %title", "/m", "CD1 - Abba - Gold.mp3", "artist=Abba title=Gold"},
      {"%title (100%%)", "/m", "Pure (100%).mp3", "title=Pure"},
      // Folders: each "/" one folder up, from the file's own.
      {"%album/%track %title", "/music/Abba/Gold", "03 Waterloo.mp3", "title=Waterloo album=Gold track=3"},
      {"%artist/%album/%track - %title", "/music/Abba/Gold/", "03 - Waterloo.mp3",
       "artist=Abba title=Waterloo album=Gold track=3"},
      {"%artist/%album/%track - %title", "/Gold", "03 - Waterloo.mp3", "(no match)"},  // too few folders
      {"%album (%date)/%title", "/m/Arrival (1976)", "Money.mp3", "title=Money album=Arrival date=1976"},
      {"%album (%date)/%title", "/m/Arrival", "Money.mp3", "(no match)"},
      // The other fields, and names in French or in capitals.
      {"%genre - %comment - %year", "/m", "Rock - live cut - 1999.mp3",
       "date=1999 genre=Rock comment=live cut"},
      {"%PISTE - %artiste - %titre", "/m", "2 - Brel - Amsterdam.mp3", "artist=Brel title=Amsterdam track=2"},
      {"%ann\xC3\xA9"
       "e %Title",
       "/m", "1968 Ne me quitte pas.mp3", "title=Ne me quitte pas date=1968"},
      // Names that are not UTF-8 give text that is: their bytes taken as Latin-1.
      {"%artist - %title", "/m", "Bj\xF6rk - J\xF3ga.mp3", "artist=Bj\xC3\xB6rk title=J\xC3\xB3ga"},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::optional<CNamePattern> pattern = CNamePattern::Parse(c.pattern, error);
    ASSERT_TRUE(pattern) << c.pattern << ": " << error;
    EXPECT_EQ(Shown(pattern->Match(c.folder, c.name)), c.values) << c.pattern << " on " << c.name;
  }
}

// Patterns that read nothing sensibly are refused, saying why.
TEST(NamePatternTest, RefusedPatternsSayWhy) {
  const struct {
    const char* pattern;
    const char* error;
  } cases[] = {
      {"", "a folder part of the pattern is empty"},
      {"%album//%title", "a folder part of the pattern is empty"},
      {"/%title", "a folder part of the pattern is empty"},
      {"%title/", "a folder part of the pattern is empty"},
      {"Only text", "the pattern names no field"},
      {"%* - %*", "the pattern names no field"},
      {"%artist - %band",
       "%band is no field (the fields: %artist, %title, %album, %genre, %date, %track, %comment, %*)"},
      {"%artist - %title - %artist", "%artist is named twice"},
      {"%year %date", "%date is named twice"},
      {"%artist%title", "%artist%title: two fields need text between them"},
      {"%*%title", "%*%title: two fields need text between them"},
      {"100% %title", "a % names no field (write %% for the character itself)"},
      {"%title %", "a % names no field (write %% for the character itself)"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(CNamePattern::Parse(c.pattern, error)) << c.pattern;
    EXPECT_EQ(error, c.error) << c.pattern;
  }
  std::string error;
  const auto pattern = CNamePattern::Parse("%track. %artist - %title", error);
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->Fields(), (std::vector<FieldId>{FieldId::Track, FieldId::Artist, FieldId::Title}));
  EXPECT_EQ(pattern->Text(), "%track. %artist - %title");
}

// What a match writes: the fields it filled and nothing else; a genre of the table by its
// index, another by its name.
TEST(NamePatternTest, TagValuesOfAMatch) {
  std::string error;
  const auto pattern = CNamePattern::Parse("%genre/%track - %title", error);
  ASSERT_TRUE(pattern);
  const auto rock = pattern->Match("/m/rock", "01 - Intro.mp3");
  ASSERT_TRUE(rock);
  CTagValues values = TagValuesOf(*rock);
  EXPECT_EQ(values.m_strTitle, "Intro");
  EXPECT_EQ(values.m_strArtist, "");
  EXPECT_EQ(values.m_nTrack, 1);
  EXPECT_EQ(values.m_nGenre, 17);
  EXPECT_EQ(values.m_strGenre, "Rock");
  const auto own = pattern->Match("/m/Schlager", "00 - Intro.mp3");
  ASSERT_TRUE(own);
  values = TagValuesOf(*own);
  EXPECT_EQ(values.m_nGenre, kNoGenre);
  EXPECT_EQ(values.m_strGenre, "Schlager");
  EXPECT_EQ(values.m_nTrack, 0) << "00 clears the track";
  // A pattern without %track keeps each file's track.
  const auto plain = CNamePattern::Parse("%title", error);
  ASSERT_TRUE(plain);
  EXPECT_EQ(TagValuesOf(*plain->Match("/m", "Intro.mp3")).m_nTrack, -1);

  const std::pair<const char*, const char*> stems[] = {
      {"a.mp3", "a"}, {"a.b.mp3", "a.b"}, {"noext", "noext"}, {".hidden", ".hidden"}, {"x.", "x"}};
  for (const auto& [name, stem] : stems) EXPECT_EQ(NameWithoutExtension(name), stem) << name;
}

// A pattern whose fields could split a long name in very many ways is answered at once, whether
// it matches or not (the test would not end otherwise).
TEST(NamePatternTest, ManyWaysToSplitANameStayCheap) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "%* a";
  text += "%title z";
  std::string error;
  const auto pattern = CNamePattern::Parse(text, error);
  ASSERT_TRUE(pattern) << error;
  std::string name = "w";
  for (int i = 0; i < 120; ++i) name += " a";
  EXPECT_FALSE(pattern->Match("/m", name + ".mp3"));
  const auto matched = pattern->Match("/m", name + " Last z.mp3");
  ASSERT_TRUE(matched);
  // Each %* takes the shortest value ("w", then one "a"), each " a" another: 23 of the 120 "a"s.
  std::string title;
  for (int i = 0; i < 120 - 23; ++i) title += "a ";
  EXPECT_EQ(matched->strTitle, title + "Last");
}
