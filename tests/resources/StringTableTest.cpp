/*
 * Exercises the string table from parsing to display: numbered lines become texts, arguments
 * replace their placeholders, and numbers go through C formats taken from the table. The language
 * tests set locale variables for each case and then look at the choice made from them. Bad lines
 * and unsuitable formats are expected to give a plain fallback, not an error.
 */
#include "resources/StringTable.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/Environment.h"

TEST(StringTable, ParsesNumberedLinesAndEscapes) {
  CStringTable table;
  // Only 102 and 161 count: the comment, the blank line and "bad line" are passed over, and the
  // second 102 neither counts nor replaces the first.
  EXPECT_EQ(table.Parse("# comment\n102\tProperties\r\n161\tDelete '%1' ?\\nSure\n\nbad line\n102\tSecond\n"),
            2u);
  EXPECT_EQ(table.Get(102), "Properties");
  EXPECT_EQ(table.Get(161), "Delete '%1' ?\nSure");
  EXPECT_EQ(table.Get(999), "");
  // Get returns an empty text for an unknown number, so only Has tells it from an entry that is
  // empty.
  EXPECT_FALSE(table.Has(999));
}

TEST(StringTable, ReplacesArgumentOne) {
  EXPECT_EQ(ReplaceArg1("File '%1' and '%1'", "a.mp3"), "File 'a.mp3' and 'a.mp3'");
  EXPECT_EQ(ReplaceArg1("100%", "x"), "100%");
}

TEST(StringTable, ReplacesNumberedArgumentsInOnePass) {
  struct Case {
    const char* text;
    const char* expected;
  };
  for (const Case& c :
       {Case{"%1 of %2 files read", "10 of %2x files read"}, Case{"%2 lus sur %1", "%2x lus sur 10"},
        Case{"%3 and 100%", " and 100%"},  // no third argument
        Case{"%1%1%", "1010%"}}) {
    // The second argument itself contains "%2" and must come out unchanged, which fails if
    // inserted text is scanned again.
    EXPECT_EQ(ReplaceArgs(c.text, {"10", "%2x"}), c.expected) << c.text;
  }
}

TEST(StringTable, FormatsNumbersOnlyWithOneMatchingConversion) {
  struct Case {
    const char* format;
    double value;
    const char* expected;
  };
  // A format that does not fit gives the bare number. Width 999 is still used and its output cut,
  // while a width of 2000000000 is refused. A null `expected` marks the case where only the length
  // is checked.
  for (const Case& c : {Case{"%5.1f MB", 3.5, "  3.5 MB"}, Case{"%5.1f Mo", 1234.56, "1234.6 Mo"},
                        Case{"%s MB", 2.0, "2"}, Case{"%f %f", 2.0, "2"}, Case{"%999.1f", 1.0, nullptr},
                        Case{"%2000000000.1f MB", 2.5, "2.5"}, Case{"%.2000000000f", 2.5, "2.5"}}) {
    if (!c.expected) {
      EXPECT_EQ(FormatDouble(c.format, c.value).size(), 511u) << "cut to the buffer";
      continue;
    }
    EXPECT_EQ(FormatDouble(c.format, c.value), c.expected) << c.format;
  }
  EXPECT_EQ(FormatInt("%d selected files", 3), "3 selected files");
  EXPECT_EQ(FormatInt("%d file(s)", 12), "12 file(s)");
  EXPECT_EQ(FormatInt("%s file(s)", 12), "12");
  EXPECT_EQ(FormatInt("%0999999999d files", 12), "12");
}

TEST(StringTable, LanguageFollowsTheFirstLocaleVariableSet) {
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    Language expected;
  };
  // An empty variable counts as unset. "C" in LC_ALL is a value, so it decides for English before
  // LANG is considered.
  for (const Case& c :
       {Case{"", "", "fr_FR.UTF-8", Language::French}, Case{"", "", "en_US.UTF-8", Language::English},
        Case{"C", "", "fr_FR.UTF-8", Language::English}, Case{"", "fr_CA.UTF-8", "en_GB", Language::French},
        Case{"", "", "", Language::English}}) {
    test_support::CScopedEnvironment env;
    env.Set("LC_ALL", c.all);
    env.Set("LC_MESSAGES", c.messages);
    env.Set("LANG", c.lang);
    EXPECT_EQ(LanguageFromEnvironment(), c.expected) << c.all << "|" << c.messages << "|" << c.lang;
  }
}

TEST(StringTable, BuiltInTablesHoldTheProgramTitle) {
  EXPECT_EQ(BuiltInStringTable(Language::English).Get(57344), "[ m e l o d r o m e ]");
  EXPECT_EQ(BuiltInStringTable(Language::French).Get(57344), "[ m e l o d r o m e ]");
}
