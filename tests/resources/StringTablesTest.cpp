// The program's own string tables (resources/strings): what other modules and plug-in authors rely on.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "resources/EmbeddedResources.h"
#include "resources/StringTable.h"

namespace {

constexpr int kLargestNumber = 65535;  // string numbers are 16-bit resource ids

// Asks the table for each possible number in turn, so the result holds only numbers from 0 to
// kLargestNumber. One outside that range is missed here and shows up only as a difference from
// Size().
std::set<int> Numbers(const CStringTable& table) {
  std::set<int> numbers;
  for (int id = 0; id <= kLargestNumber; ++id) {
    if (table.Has(id)) numbers.insert(id);
  }
  return numbers;
}

// The numbers of `a` that `b` lacks.
std::vector<int> Lacking(const std::set<int>& a, const std::set<int>& b) {
  // Empty exactly when `b` holds every number of `a`. Two sets are therefore equal only if both
  // directions come out empty, which is why the callers ask twice. Returning the numbers rather
  // than a bool puts them in the failure message.
  std::vector<int> lacking;
  for (int id : a) {
    if (b.count(id) == 0) lacking.push_back(id);
  }
  return lacking;
}

CStringTable TableFrom(const char* path) {
  CStringTable table;
  table.Parse(EmbeddedResource(path));
  return table;
}

// The placeholders of `text` in order: "%1" to "%9" (taken wherever they stand, as ReplaceArgs does) and each
// C conversion with its flags, width, precision and length ("%5.1f", "%d"); "%%" is none.
std::vector<std::string> Placeholders(const std::string& text) {
  std::vector<std::string> found;
  // Stops one short of the end, so text[i + 1] always exists. A lone "%" as the last character is
  // not reported.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] == '%') {
      // Steps over the second "%" as well; otherwise "%%1" would be read as an escaped sign and
      // then again as "%1".
      ++i;
      continue;
    }
    // "%1" wherever it stands; "%2" to "%9" where no C conversion goes on ("%5.1f" is one).
    const bool numbered = text[i + 1] == '1' ||
                          (text[i + 1] >= '2' && text[i + 1] <= '9' &&
                           (i + 2 >= text.size() ||
                            (!std::isalnum(static_cast<unsigned char>(text[i + 2])) && text[i + 2] != '.')));
    if (numbered) {
      found.push_back(text.substr(i, 2));
      ++i;
      continue;
    }
    // Skips flags, width, precision and length to reach the conversion letter: in "%5.1f MB" the
    // scan passes "5.1" and stops at "f", giving "%5.1f". A space is a flag in C, so "50 % off"
    // yields "% o", just as a format function would read it.
    std::size_t end = text.find_first_not_of("-+ #0123456789.lh", i + 1);
    // With no letter left, the rest of the text is taken as the placeholder. The size is at least
    // 2 here, so the subtraction cannot wrap.
    if (end == std::string::npos) end = text.size() - 1;
    found.push_back(text.substr(i, end - i + 1));
    i = end;
  }
  return found;
}

bool IsValidUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many bytes must follow: 0xC3 asks for one, so "é" (C3 A9) takes two
    // in all. The value 4 marks a byte that cannot start a character, such as a stray continuation
    // byte.
    const std::size_t extra = c < 0x80             ? 0
                              : (c & 0xE0) == 0xC0 ? 1
                              : (c & 0xF0) == 0xE0 ? 2
                              : (c & 0xF8) == 0xF0 ? 3
                                                   : 4;
    // 0xC0 and 0xC1 could only encode ASCII in two bytes, which UTF-8 forbids. The last condition
    // catches a character cut off by the end of the text and keeps the loop below within bounds.
    if (extra == 4 || c == 0xC0 || c == 0xC1 || i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

TEST(StringTables, BothLanguagesHoldTheSameNumbers) {
  const CStringTable english = BuiltInStringTable(Language::English);
  const CStringTable french = BuiltInStringTable(Language::French);
  // Two empty tables would agree on everything, so a minimum size is required before the
  // comparisons mean anything.
  EXPECT_GT(english.Size(), 100u);
  EXPECT_EQ(Lacking(Numbers(english), Numbers(french)), std::vector<int>()) << "in English only";
  EXPECT_EQ(Lacking(Numbers(french), Numbers(english)), std::vector<int>()) << "in French only";
  // Size() counts the whole table while Numbers stops at the limit, so the two differ as soon as
  // one entry lies beyond it.
  EXPECT_EQ(english.Size(), Numbers(english).size()) << "a number above " << kLargestNumber;

  const CStringTable setupEnglish = TableFrom("strings/installer/1033.txt");
  const CStringTable setupFrench = TableFrom("strings/installer/1036.txt");
  EXPECT_GT(setupEnglish.Size(), 10u);
  EXPECT_EQ(Lacking(Numbers(setupEnglish), Numbers(setupFrench)), std::vector<int>()) << "in English only";
  EXPECT_EQ(Lacking(Numbers(setupFrench), Numbers(setupEnglish)), std::vector<int>()) << "in French only";
}

// A number given twice would show the first text where the second is meant (the table keeps the
// first line): texts added apart that took the same number.
TEST(StringTables, EachNumberStandsOnce) {
  for (const char* path :
       {"strings/1033.txt", "strings/1036.txt", "strings/installer/1033.txt", "strings/installer/1036.txt"}) {
    // Reads the raw file rather than a parsed table, in which a repeated number has already
    // disappeared.
    const std::string_view text = EmbeddedResource(path);
    ASSERT_FALSE(text.empty()) << path;
    std::set<int> seen;
    std::vector<int> twice;
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view line = text.substr(start, end - start);
      // After a last line without a newline this is one past the size, which ends the loop before
      // `start` is used again.
      start = end + 1;
      const std::size_t tab = line.find('\t');
      if (line.empty() || line.front() == '#' || tab == std::string_view::npos) continue;
      // The copy into a string gives atoi the closing NUL that a string_view does not have.
      const int number = std::atoi(std::string(line.substr(0, tab)).c_str());
      if (!seen.insert(number).second) twice.push_back(number);
    }
    EXPECT_GT(seen.size(), 10u) << path;
    EXPECT_EQ(twice, std::vector<int>()) << path << ": numbers given twice";
  }
}

TEST(StringTables, HoldTheProgramTexts) {
  struct Case {
    int id;
    const char* english;
    const char* french;
  };
  // The comparison is exact, down to doubled spaces and line breaks, so a correction to a text has
  // to be made here too. Numbers 1000 to 1002 are those PluginInfoFromStrings reads as name,
  // version and credits of a plug-in.
  const Case cases[] = {
      {102, "Properties", "Propriétés"},
      {111, "<Undefined>", "<Non défini>"},
      {129, "%d file(s)", "%d morceau(x)"},
      {131, "%5.1f MB", "%5.1f Mo"},
      {135, "No association found between 'MP3' files and a player, \nor command '%1' not supported.",
       "La commande '%1' n'est pas définie pour les fichiers 'MP3', \n ou aucune association avec un player "
       "n'existe."},
      {150, "My favourite addresses", "Mes adresses favorites"},
      {157, "File  '%1' not found !\nDo you want to refresh displayed information ?",
       "Le fichier '%1' n'a pas été trouvé !\nVoulez-vous remettre à jour les informations ?"},
      {161,
       "Are you sure you want to delete the file '%1' ?\nAttention : This file will be deleted definitively "
       "and "
       "won't appear in the recycle bin.",
       "Etes vous sûr de vouloir supprimer le fichier '%1' ?\nNB : Le fichier sera supprimé définitivement "
       "et "
       "n'apparaitra pas dans la corbeille."},
      {164, "Information has been successfully exported ! ",
       "Les informations concernant les fichiers sélectionnés \nont été exportés avec succès ! "},
      {165, "Text file (*.txt)|*.txt|HTML file (*.htm)|*.htm|Other extension |*.*|",
       "Fichier texte (*.txt)|*.txt|Fichier HTML (*.htm)|*.htm|Autres |*.*|"},
      {173, "Are you sure you want to change the artist and the genre of all selected files ?",
       "Etes vous sûr de vouloir modifier le genre et  l'artiste de tous les fichiers sélectionnés ?"},
      {187, "Searching for files into : %1...", "Recherche des fichiers dans : %1..."},
      {191, "400080", "400080"},
      {192, "5A00C8", "5A00C8"},
      {193, "8973D9", "8973D9"},
      {1000, "NODLL", "NODLL"},
      {1001, "3.1.0", "3.1.0"},
      {1002, "Credits", "Crédits"},
      {1003, "NONE", "NONE"},
      {32771, "Play the selected file\nPlay", "Joue le ou la liste de morceaux\nJouer"},
      {57344, "[ m e l o d r o m e ]", "[ m e l o d r o m e ]"},
      {128, "[ m e l o d r o m e ]\n\nCadenzo\n\n\nMelodrome.Document\nCadenzo Document",
       "[ m e l o d r o m e ]\n\nCadenzo\n\n\nMelodrome.Document\nCadenzo Document"},
  };
  const CStringTable english = BuiltInStringTable(Language::English);
  const CStringTable french = BuiltInStringTable(Language::French);
  for (const Case& c : cases) {
    EXPECT_EQ(english.Get(c.id), c.english) << c.id;
    EXPECT_EQ(french.Get(c.id), c.french) << c.id;
  }
}

// A text used as a C format must hold exactly one conversion of the kind its caller passes, in every
// language; any other text must hold none, since callers only replace "%1" to "%9" in it.
TEST(StringTables, NumberFormatsHoldOneConversionAndOthersNone) {
  struct Format {
    int id;
    char kind;  // 'd' for an int, 'f' for a double
    const char* english;
    const char* french;
  };
  const Format formats[] = {
      {129, 'd', "12 file(s)", "12 morceau(x)"},
      {130, 'd', "12 selected files", "12 morceaux sélectionnés"},
      {131, 'f', "  3.5 MB", "  3.5 Mo"},
      {179, 'd', "Contents 12 file(s)", "Contient 12 morceau(x)"},
  };
  for (Language language : {Language::English, Language::French}) {
    const CStringTable table = BuiltInStringTable(language);
    std::set<int> formatIds;
    for (const Format& f : formats) {
      // Remembered so that the second loop, which demands texts free of C conversions, leaves
      // these out.
      formatIds.insert(f.id);
      const std::string text = table.Get(f.id);
      const std::vector<std::string> found = Placeholders(text);
      // Must stop the test on failure, since the next line reads found[0] and the text is then
      // handed to a formatting function with one argument.
      ASSERT_EQ(found.size(), 1u) << f.id << ": " << text;
      EXPECT_EQ(found[0].back(), f.kind) << f.id << ": " << text;
      // For 3.512, "%5.1f" keeps one decimal and pads to five characters, hence the two spaces
      // before "3.5".
      const std::string shown = f.kind == 'd' ? FormatInt(text, 12) : FormatDouble(text, 3.512);
      EXPECT_EQ(shown, language == Language::English ? f.english : f.french) << f.id;
    }
    for (int id : Numbers(table)) {
      if (formatIds.count(id) != 0) continue;
      for (const std::string& p : Placeholders(table.Get(id))) {
        // Only a bare "%1" to "%9" passes: "%d" fails on its letter and "%5.1f" on its length.
        EXPECT_TRUE(p.size() == 2 && p[1] >= '1' && p[1] <= '9') << id << ": " << table.Get(id);
      }
    }
  }
}

// A translation that loses or adds "%1" would drop the file name from a message or show a raw "%1".
TEST(StringTables, LanguagesAgreeOnPlaceholdersAndAreUtf8) {
  const struct {
    const char* english;
    const char* french;
  } pairs[] = {{"strings/1033.txt", "strings/1036.txt"},
               {"strings/installer/1033.txt", "strings/installer/1036.txt"}};
  for (const auto& pair : pairs) {
    const CStringTable english = TableFrom(pair.english);
    const CStringTable french = TableFrom(pair.french);
    // Going through the English numbers is enough, because another test requires both languages to
    // hold the same ones.
    for (int id : Numbers(english)) {
      // The order counts as well: a translation that puts "%2" before "%1" where the English does
      // not is reported.
      EXPECT_EQ(Placeholders(english.Get(id)), Placeholders(french.Get(id))) << pair.english << " " << id;
      EXPECT_TRUE(IsValidUtf8(english.Get(id))) << pair.english << " " << id;
      EXPECT_TRUE(IsValidUtf8(french.Get(id))) << pair.french << " " << id;
    }
  }
}

TEST(StringTable, SkipsAByteOrderMarkBeforeTheFirstText) {
  CStringTable table;
  // The literal is split after the mark because a hex escape takes in every hex digit that
  // follows, and "\xBF102" would be read as one escape.
  EXPECT_EQ(table.Parse("\xEF\xBB\xBF"
                        "102\tProperties\r\n103\tFile\r\n"),
            2u);
  // Had the mark stayed in front of the digits, the first line would not be found under 102. The
  // exact match also shows that the carriage return is not kept.
  EXPECT_EQ(table.Get(102), "Properties");
}
