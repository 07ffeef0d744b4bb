/*
 * Checks how a rename format turns an audio file's tag into a file name, and how single formats
 * and whole lists go to the settings text and back. A format joins three field texts with two
 * separators, and its case rule and underscore switch shape the result. In the settings, format n
 * has its own section [Formatn], while "User settings" holds the number of formats and the
 * position of the default one. The section numbers start at 1 but that position starts at 0, so
 * code that handles both must keep them apart.
 */
#include "rename_export/RenameFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Profile.h"
#include "rename_export/RecordFixture.h"
#include "settings/SettingsStore.h"

namespace {

// Builds a format from its parts in the order they appear in the name; Name and IsDefault keep
// their initial values. The field ids in these tests give: 2 artist, 3 title, 6 album, 7 genre, 8
// the year, 0 nothing. Case rules 1, 2 and 3 are lower case, upper case and initial capitals.
CRenameFormat MakeFormat(int field1, std::string separator1, int field2, std::string separator2, int field3,
                         int convertCase, bool underscores) {
  CRenameFormat format;
  format.Field1 = field1;
  format.Separator1 = std::move(separator1);
  format.Field2 = field2;
  format.Separator2 = std::move(separator2);
  format.Field3 = field3;
  format.ConvertCase = convertCase;
  format.Underscores = underscores;
  return format;
}

TEST(RenameFormatTest, NewFormatHasTheDefaults) {
  const CRenameFormat format;
  EXPECT_FALSE(format.IsDefault);
  EXPECT_EQ(format.Name, "");
  EXPECT_EQ(format.ConvertCase, CRenameFormat::kLowerCase);
  EXPECT_FALSE(format.Underscores);
  EXPECT_EQ(format.Separator1, "");
  EXPECT_EQ(format.Separator2, "");
  EXPECT_EQ(format.Field1, 0);
  EXPECT_EQ(format.Field2, 0);
  EXPECT_EQ(format.Field3, 0);
}

TEST(RenameFormatTest, BuildName) {
  const CRecordFixture fixture;
  const auto sample = fixture.Sample();
  auto abc = fixture.Mp3("OLD NAME.MP3", "Artist", "Abc");
  // The record pointer does not own its record: sample and abc above must outlive the table.
  struct Case {
    const char* what;
    CRenameFormat format;
    const CAudioFile* record;
    std::string expected;
  };
  // The expected names fix the order of steps: case conversion on each field's text, then joining
  // with the separators, then underscores over the result. In the first row "Rapp payback" becomes
  // "Rapp Payback", the join gives "Daziz Vazaz-Rapp Payback", and the blanks go last. With
  // underscores put in first, "Daziz_Vazaz" would count as one word and lose its second capital.
  // The extension comes out as ".mp3" even under the upper case rule and for a file named ".MP3".
  const Case cases[] = {
      {"initial capitals, underscores", MakeFormat(2, "-", 3, "", 0, 3, true), sample.get(),
       "Daziz_Vazaz-Rapp_Payback.mp3"},
      {"lower case, underscores", MakeFormat(2, "-", 3, "", 0, 1, true), sample.get(),
       "daziz_vazaz-rapp_payback.mp3"},
      {"unchanged, spaces kept", MakeFormat(2, "-", 3, "", 0, 4, false), sample.get(),
       "Daziz Vazaz-Rapp payback.mp3"},
      {"upper case, three parts", MakeFormat(6, " ", 8, " - ", 3, 2, false), sample.get(),
       "SOUL SYNDROME 1980 - RAPP PAYBACK.mp3"},
      {"no field: separators only", MakeFormat(0, "a", 0, "b", 0, 2, false), sample.get(), "ab.mp3"},
      {"separator stays without a following part", MakeFormat(3, " - ", 0, "", 0, 4, false), abc.get(),
       "Abc - .mp3"},
      {"case rule 7 leaves the text", MakeFormat(2, "", 0, "", 0, 7, false), sample.get(), "Daziz Vazaz.mp3"},
      {"separators are never case-converted", MakeFormat(2, " AND ", 3, "", 0, 1, false), sample.get(),
       "daziz vazaz AND rapp payback.mp3"},
      {"underscores cover separators", MakeFormat(3, " x ", 0, "", 0, 4, true), abc.get(), "Abc_x_.mp3"},
      {"field id outside 1-15", MakeFormat(16, "", 0, "", 0, 4, false), abc.get(), "Not assigned.mp3"},
      {"genre text", MakeFormat(7, "", 0, "", 0, 2, false), abc.get(), "ROCK.mp3"},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since the expectation below stands on one line for the
    // whole table.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.format.BuildName(*c.record), c.expected);
  }

  // A plain copy record has no extension; the name's current ".MP3" never matters.
  const auto copy = CAudioFile::CopyOf(*abc);
  EXPECT_EQ(MakeFormat(3, "", 0, "", 0, 4, false).BuildName(*copy), "Abc");
}

TEST(RenameFormatTest, ConvertTextAndInitialCapitals) {
  struct Case {
    std::string input;
    std::string initials;
  };
  // A word starts at the beginning of the text or after a blank. Apostrophe, slash, underscore,
  // hyphen and parenthesis start none, and the letters after the first are lowered, so "AC/DC"
  // becomes "Ac/dc". Accented letters are converted too, which takes more than a byte by byte
  // conversion of the UTF-8 text.
  const Case cases[] = {
      {"what a WONDERFUL world", "What A Wonderful World"},
      {"rock'n'roll", "Rock'n'roll"},
      {"AC/DC", "Ac/dc"},
      {"  two spaces first", "  Two Spaces First"},
      {"under_score-hyphen (paren)", "Under_score-hyphen (paren)"},
      {"ÉLÉGIE à l'aube", "Élégie À L'aube"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(CRenameFormat::InitialCapitals(c.input), c.initials);
  }

  CRenameFormat format;
  const std::string text = "Été Indien";
  // Rules 1 to 3 convert; any other number tried here, 0 and negative ones included, returns the
  // text as it is.
  const std::pair<int, std::string> rules[] = {
      {1, "été indien"}, {2, "ÉTÉ INDIEN"}, {3, "Été Indien"}, {4, text}, {0, text}, {7, text}, {-1, text}};
  for (const auto& [rule, expected] : rules) {
    format.ConvertCase = rule;
    EXPECT_EQ(format.ConvertText(text), expected) << "rule " << rule;
  }
}

TEST(RenameFormatTest, CopyFromCopiesAllButIsDefault) {
  CRenameFormat source = MakeFormat(2, " - ", 3, "_", 6, 3, true);
  source.Name = "Artist - Title";
  // Set so that a copy that took the mark along would show: the target starts unmarked and must
  // stay so. The mark belongs to a position in a list, which MarkDefaultFormat sets.
  source.IsDefault = true;
  CRenameFormat target;
  target.CopyFrom(source);
  EXPECT_FALSE(target.IsDefault);
  EXPECT_EQ(target.Name, source.Name);
  EXPECT_EQ(target.Field1, 2);
  EXPECT_EQ(target.Field2, 3);
  EXPECT_EQ(target.Field3, 6);
  EXPECT_EQ(target.Separator1, " - ");
  EXPECT_EQ(target.Separator2, "_");
  EXPECT_EQ(target.ConvertCase, 3);
  EXPECT_TRUE(target.Underscores);
}

TEST(RenameFormatTest, SaveWritesQuotedSeparatorsInKeyOrder) {
  CProfile settings;
  CRenameFormat format = MakeFormat(2, " - ", 3, "", 0, 3, true);
  format.Name = "Mine";
  EXPECT_TRUE(format.Save(settings, 2));
  // Comparing the whole text pins the section name, the order of the keys and the quotes. The
  // quotes matter because reading trims an unquoted value: " - " would come back as "-". IsDefault
  // has no key here, as the default is stored once for the list, by position.
  EXPECT_EQ(settings.Text(),
            "[Format2]\nName=Mine\nField1=2\nField2=3\nField3=0\nSeparator1=\" - \"\nSeparator2=\"\"\n"
            "Underscores=1\nConvertCase=3\n");

  CRenameFormat loaded;
  EXPECT_TRUE(loaded.Load(settings, 2));
  EXPECT_EQ(loaded.Separator1, " - ");
  EXPECT_EQ(loaded.Separator2, "");
  // Comparing the built names also covers the fields, case rule and underscores that are not
  // compared one by one above. The temporary fixtures and records live until the end of this full
  // expression.
  EXPECT_EQ(loaded.BuildName(*CRecordFixture().Sample()), format.BuildName(*CRecordFixture().Sample()));
}

TEST(RenameFormatTest, LoadFollowsTheProfileRules) {
  const CProfile settings(
      "[Format1]\r\n"
      "Name=  padded name  \r\n"
      "Separator1=\" - \"\r\n"
      "Separator2= - \r\n"
      "ConvertCase=7\r\n"
      "Field1=abc\r\n"
      "Underscores=5\r\n"
      "[Format2]\r\n");
  CRenameFormat format;
  format.Load(settings, 1);
  EXPECT_EQ(format.Name, "padded name");
  EXPECT_EQ(format.Separator1, " - ");  // quotes keep the spaces
  EXPECT_EQ(format.Separator2, "-");    // without quotes they are lost
  // A number outside the known rules is kept as read, not replaced by the default; ConvertText
  // then leaves the text alone.
  EXPECT_EQ(format.ConvertCase, 7);
  EXPECT_EQ(format.Field1, 0);  // not a number
  // The file says 5: a value other than 0 and 1 can switch this on as well.
  EXPECT_TRUE(format.Underscores);

  EXPECT_EQ(format.ConvertText("MiXeD"), "MiXeD");

  // A missing or empty section gives every default.
  CRenameFormat missing;
  // Changed beforehand to show that loading overwrites old values with the defaults when the keys
  // are missing, so a used format can be loaded again.
  missing.Name = "changed";
  missing.ConvertCase = 4;
  missing.Load(settings, 2);
  EXPECT_EQ(missing.Name, "");
  EXPECT_EQ(missing.ConvertCase, CRenameFormat::kLowerCase);
}

TEST(RenameFormatTest, ListLoadStopsAtFormatCount) {
  std::string text = "[User settings]\nFormatCount=2\nDefaultFormat=1\n";
  // Writes five sections against a count of two, so the count, not the sections present, decides
  // where loading ends.
  for (int n = 1; n <= 5; ++n) text += "[Format" + std::to_string(n) + "]\nName=F" + std::to_string(n) + "\n";
  const CRenameFormatList formats = LoadRenameFormats(CProfile(text));
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(formats[0]->Name, "F1");
  EXPECT_EQ(formats[1]->Name, "F2");
  // Position 1 means the second format, F2, although its section is [Format2].
  EXPECT_EQ(ReadDefaultFormatPosition(CProfile(text)), 1);

  struct Count {
    const char* value;
    std::size_t expected;
  };
  // An empty, negative or non-numeric count gives no formats, and a huge one is cut to
  // kMaxRenameFormats, so a damaged file cannot make the list grow to two billion entries.
  const Count counts[] = {{"", 0}, {"-4", 0}, {"x", 0}, {"3", 3}, {"2000000000", kMaxRenameFormats}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.value);
    const CProfile settings(std::string("[User settings]\nFormatCount=") + c.value +
                            "\n[Format3]\nName=Third\n");
    const CRenameFormatList list = LoadRenameFormats(settings);
    EXPECT_EQ(list.size(), c.expected);
    // A section within the count that is missing gives a default format.
    if (list.size() == 3) {
      EXPECT_EQ(list[0]->Name, "");
      EXPECT_EQ(list[2]->Name, "Third");
    }
  }
  // Without a string table there is no fallback to the built-in formats; the overload that takes
  // one, tested next, offers them.
  EXPECT_TRUE(LoadRenameFormats(CProfile()).empty());
}

// Settings with no list of formats (a first start, or the file the setup program left) offer
// the built-in formats, named in the language of the string table; a list of their own, even an
// empty one or one without its count, is theirs.
TEST(RenameFormatTest, SettingsWithoutFormatsOfferTheBuiltInOnes) {
  const struct {
    const char* what;
    const char* settings;
    Language language;
    std::vector<std::string> names;
  } cases[] = {
      {"no settings", "", Language::English, {"Artist - Title", "Artist - Album - Title", "Album - Title"}},
      {"no settings, French",
       "",
       Language::French,
       {"Artiste - Titre", "Artiste - Album - Titre", "Album - Titre"}},
      {"the setup program's file",
       "[Setup]\nInstallPath=/opt/melodrome\n",
       Language::English,
       {"Artist - Title", "Artist - Album - Title", "Album - Title"}},
      {"every format deleted", "[User settings]\nFormatCount=0\n", Language::English, {}},
      {"a list written without its count", "[Format1]\nName=Mine\nField1=3\n", Language::English, {}},
      {"a list of its own",
       "[User settings]\nFormatCount=1\n[Format1]\nName=Mine\nField1=3\n",
       Language::English,
       {"Mine"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CProfile settings{std::string(c.settings)};
    const CRenameFormatList formats = LoadRenameFormats(settings, BuiltInStringTable(c.language));
    std::vector<std::string> names;
    for (const auto& format : formats) names.push_back(format->Name);
    EXPECT_EQ(names, c.names);
    // The expected answer is derived from the row's own text: "Format" occurs there just in
    // FormatCount or a [Format1] section. A new row that uses the word for something else would
    // need its own expected value.
    EXPECT_EQ(HoldsRenameFormats(settings), std::string(c.settings).find("Format") != std::string::npos);
  }

  // What they make of a file's tag, its texts as they are; they read back as they were saved.
  const CRecordFixture fixture;
  const auto record = fixture.Mp3("track07.MP3", "Nina Simone", "Feeling Good", "I Put a Spell on You");
  const CRenameFormatList builtIn = BuiltInRenameFormats(fixture.Strings());
  const std::vector<std::string> expected = {"Nina Simone - Feeling Good.mp3",
                                             "Nina Simone - I Put a Spell on You - Feeling Good.mp3",
                                             "I Put a Spell on You - Feeling Good.mp3"};
  CProfile saved;
  SaveRenameFormats(saved, builtIn);
  // Loaded without a string table, so these formats can come only from the saved text and not from
  // the built-in ones.
  const CRenameFormatList loaded = LoadRenameFormats(saved);
  // Both sizes are asserted before the loop, which indexes the two lists by the positions in
  // expected.
  ASSERT_EQ(builtIn.size(), expected.size());
  ASSERT_EQ(loaded.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(builtIn[i]->BuildName(*record), expected[i]);
    EXPECT_EQ(loaded[i]->BuildName(*record), expected[i]);
  }
}

TEST(RenameFormatTest, ListSaveRoundTripsAndLeavesLongerListsSections) {
  CProfile settings;
  CRenameFormatList formats;
  for (int i = 0; i < 3; ++i) {
    // Field3, the case rule and the name differ for each format, and underscores are on for the
    // middle one, so sections mixed up on the way would show.
    auto format = std::make_unique<CRenameFormat>(MakeFormat(2, " ", 3, "", i, 1 + i, i % 2 == 1));
    format->Name = "Format number " + std::to_string(i);
    formats.push_back(std::move(format));
  }
  SaveRenameFormats(settings, formats);
  // Minus 1 stands for no default format and must be stored as such, since a missing key reads
  // back as 0, the first format.
  WriteDefaultFormatPosition(settings, -1);
  EXPECT_EQ(settings.GetInt("User settings", "FormatCount", -1), 3);

  const CRenameFormatList loaded = LoadRenameFormats(settings);
  ASSERT_EQ(loaded.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded[i]->Name, formats[i]->Name);
    EXPECT_EQ(loaded[i]->Separator1, " ");
    EXPECT_EQ(loaded[i]->Field3, formats[i]->Field3);
    EXPECT_EQ(loaded[i]->ConvertCase, formats[i]->ConvertCase);
    EXPECT_EQ(loaded[i]->Underscores, formats[i]->Underscores);
  }
  EXPECT_EQ(ReadDefaultFormatPosition(settings), -1);

  formats.pop_back();
  // Saving the shorter list lowers the count to 2, and that alone takes the third format out of
  // the list.
  SaveRenameFormats(settings, formats);
  EXPECT_EQ(LoadRenameFormats(settings).size(), 2u);
  EXPECT_TRUE(settings.HasSection("Format3"));  // left in the file, never read again
}

TEST(RenameFormatTest, ListThroughTheSettingsStore) {
  // The store starts with a default position and no formats; the position must still be there
  // after the list is saved into the same section.
  CMemorySettingsStore store("[User settings]\nDefaultFormat=1\n");
  CRenameFormatList formats;
  for (const char* name : {"One", "Two"}) {
    formats.push_back(std::make_unique<CRenameFormat>(MakeFormat(2, " - ", 3, "", 0, 3, false)));
    formats.back()->Name = name;
  }
  EXPECT_TRUE(SaveRenameFormats(store, formats));
  EXPECT_EQ(store.WriteCount(), 1);  // one replacement of the file for the whole list
  EXPECT_NE(store.FileText().find("[Format2]\nName=Two\n"), std::string::npos);

  const CRenameFormatList loaded = LoadRenameFormats(store);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[1]->Name, "Two");
  EXPECT_EQ(loaded[1]->Separator1, " - ");
  EXPECT_EQ(ReadDefaultFormatPosition(store), 1);
}

TEST(RenameFormatTest, DefaultPositionAndMarks) {
  EXPECT_EQ(ReadDefaultFormatPosition(CProfile()), 0);
  CRenameFormatList formats;
  for (int i = 0; i < 3; ++i) formats.push_back(std::make_unique<CRenameFormat>());
  MarkDefaultFormat(formats, 1);
  EXPECT_FALSE(formats[0]->IsDefault);
  EXPECT_TRUE(formats[1]->IsDefault);
  EXPECT_FALSE(formats[2]->IsDefault);
  // The second format is still marked from above, so the first pass shows that a position outside
  // the list clears an old mark. For three formats, 3 is the first position past the end.
  for (int position : {-1, 3, 100}) {
    MarkDefaultFormat(formats, position);
    for (const auto& format : formats) EXPECT_FALSE(format->IsDefault) << position;
  }
}

}  // namespace
