#include "platform/Utf8Case.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CaseCase {
  std::string input;
  std::string upper;
  std::string lower;
  std::string initials;
};

TEST(Utf8CaseTest, ConvertsEachCharacter) {
  const CaseCase cases[] = {
      {"", "", "", ""},
      {"what a WONDERFUL world", "WHAT A WONDERFUL WORLD", "what a wonderful world",
       "What A Wonderful World"},
      {"rock'n'roll", "ROCK'N'ROLL", "rock'n'roll", "Rock'n'roll"},
      {"AC/DC", "AC/DC", "ac/dc", "Ac/dc"},
      {"  two spaces", "  TWO SPACES", "  two spaces", "  Two Spaces"},
      {"a_b-c(d", "A_B-C(D", "a_b-c(d", "A_b-c(d"},
      // Accented and non-Latin letters, two- and three-byte forms, and a letter whose upper case
      // is shorter than itself (dotless i).
      {"éLODIE à l'été", "ÉLODIE À L'ÉTÉ", "élodie à l'été", "Élodie À L'été"},
      {"ÿ straße", "Ÿ STRAßE", "ÿ straße", "Ÿ Straße"},
      {"αβγ жук", "ΑΒΓ ЖУК", "αβγ жук", "Αβγ Жук"},
      {"ıi", "II", "ıi", "Ii"},
      // Four-byte characters (Deseret) and characters without case.
      {"\xF0\x90\x90\xA8x 日本", "\xF0\x90\x90\x80X 日本", "\xF0\x90\x90\xA8x 日本",
       "\xF0\x90\x90\x80x 日本"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Utf8ToUpper(c.input), c.upper);
    EXPECT_EQ(Utf8ToLower(c.input), c.lower);
    EXPECT_EQ(Utf8InitialCapitals(c.input), c.initials);
  }
}

TEST(Utf8CaseTest, InvalidBytesPassThroughUnchanged) {
  // Each input holds bytes that are not UTF-8: a Latin-1 "é" (0xE9) alone, a stray continuation
  // byte, an overlong "/" (C0 AF), an encoded surrogate (ED A0 80), a code point above U+10FFFF
  // (F4 90 80 80), a sequence cut by the end of the text. The bytes stay; letters around them are
  // still converted, and an invalid byte does not start a word.
  struct Case {
    std::string input;
    std::string upper;
    std::string initials;
  };
  const Case cases[] = {
      {"caf\xE9 bar", "CAF\xE9 BAR", "Caf\xE9 Bar"},
      {"\x80x", "\x80X", "\x80x"},
      {"a\xC0\xAFz", "A\xC0\xAFZ", "A\xC0\xAFz"},
      {"\xED\xA0\x80q", "\xED\xA0\x80Q", "\xED\xA0\x80q"},
      {"\xF4\x90\x80\x80q", "\xF4\x90\x80\x80Q", "\xF4\x90\x80\x80q"},
      {"ab\xE2\x82", "AB\xE2\x82", "Ab\xE2\x82"},
      {"\xC3", "\xC3", "\xC3"},
      {std::string("a\0b", 3), std::string("A\0B", 3), std::string("A\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Utf8ToUpper(c.input), c.upper);
    EXPECT_EQ(Utf8InitialCapitals(c.input), c.initials);
  }
}

TEST(Utf8CaseTest, CodePointMappings) {
  EXPECT_EQ(ToUpperCodePoint(U'é'), U'É');
  EXPECT_EQ(ToLowerCodePoint(U'É'), U'é');
  EXPECT_EQ(ToUpperCodePoint(U'ß'), U'ß');
  EXPECT_EQ(ToUpperCodePoint(U'7'), U'7');
  EXPECT_EQ(ToLowerCodePoint(0x10FFFF), char32_t{0x10FFFF});
}

}  // namespace

TEST(Utf8CaseTest, FoldsCaseAndAccentsForSearch) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Édith PIAF", "edith piaf"},
      // Combining accents (as some file systems spell names) fold as the precomposed letters do.
      {"E\xCC\x81"
       "dith",
       "edith"},
      {"Ça ira, Noël, Sigur Rós, Motörhead", "ca ira, noel, sigur ros, motorhead"},
      {"ÅNGSTRÖM Ǻ", "angstrom a"},
      // A capital whose decomposition carries its mark (dotted I), Greek and Cyrillic with marks.
      {"İstanbul Ἀθῆναι Йошкар", "istanbul αθηναι иошкар"},
      // Letters that are not an accented base letter keep their shape, lower-cased.
      {"ØRJAN Ærø ß Łódź", "ørjan ærø ß łodz"},
      {"日本 ２", "日本 ２"},
      // Invalid bytes pass through; letters around them are folded.
      {"CAF\xE9 \xC3", "caf\xE9 \xC3"},
  };
  for (const auto& [input, folded] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(Utf8FoldForSearch(input), folded);
  }
}
