#include "platform/Utf8Case.h"
#include "platform/Utf8FoldTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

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
      // Letters that are not an accented base letter keep their shape, lower-cased; "ß" and the
      // ligatures are spelled out.
      {"ØRJAN Łódź", "ørjan łodz"},
      {"Straße STRAẞE Œuvre cœur Ærø ĲSSEL ﬁn ﬂûte", "strasse strasse oeuvre coeur aerø ijssel fin flute"},
      // Greek: the final sigma is a sigma; the iota subscript, a mark of case, an iota.
      {"ΟΔΟΣ οδος ᾼ ᾳ", "οδοσ οδοσ αι αι"},
      // Hangul syllables fold to their letters, the same whether precomposed or spelled out.
      {"한국 \xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB",
       "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB\xE1\x84\x80\xE1\x85\xAE\xE1\x86\xA8 "
       "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"},
      {"日本 ２", "日本 ２"},
      // Invalid bytes pass through; letters around them are folded.
      {"CAF\xE9 \xC3", "caf\xE9 \xC3"},
  };
  for (const auto& [input, folded] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(Utf8FoldForSearch(input), folded);
  }
}

namespace {

std::string Utf8Of(const std::vector<char32_t>& codePoints) {
  std::string text;
  for (char32_t c : codePoints) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (c >> 18));
      text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

// The standard output of `command`, run by the shell; empty when it cannot run or fails.
std::string OutputOf(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  return ::pclose(pipe) == 0 ? out : std::string();
}

}  // namespace

// Every character of the Unicode version the fold table was made from, folded one by one, against
// the fold that tests/platform/fold_reference.py works out from Python's Unicode database on its
// own: full case folding, canonical decomposition, non-spacing marks left out, the Latin ligatures
// spelled out.
TEST(Utf8CaseTest, FoldsEveryCharacterAsTheUnicodeReference) {
  if (OutputOf("command -v python3").empty()) GTEST_SKIP() << "python3 is not installed: no reference";
  std::istringstream reference(
      OutputOf("python3 '" MELODROME_SOURCE_DIR "/tests/platform/fold_reference.py'"));
  std::string version;
  ASSERT_TRUE(std::getline(reference, version)) << "the reference script gave nothing";
  if (version != fold_table::kUnicodeVersion)
    GTEST_SKIP() << "python3 carries Unicode " << version << ", the fold table Unicode "
                 << fold_table::kUnicodeVersion << ": remake it with tools/make-fold-table.py";
  int characters = 0;
  int wrong = 0;
  for (std::string line; std::getline(reference, line);) {
    const std::size_t colon = line.find(':');
    ASSERT_NE(colon, std::string::npos) << line;
    const char32_t character = static_cast<char32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
    std::vector<char32_t> folded;
    std::istringstream parts(line.substr(colon + 1));
    for (std::string part; parts >> part;)
      folded.push_back(static_cast<char32_t>(std::stoul(part, nullptr, 16)));
    ++characters;
    if (Utf8FoldForSearch(Utf8Of({character})) != Utf8Of(folded)) {
      if (++wrong <= 20)
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(character) << ": " << line;
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << characters << " characters";
  EXPECT_GT(characters, 140000);  // every assigned character of Unicode 14 or later
}
