#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>

// The numbered texts of the current resources. The program's own tables are the data files
// resources/strings/1033.txt (English) and 1036.txt (French); a resource plug-in brings a table
// of the same form that replaces the built-in one whole.
//
// File form: one text a line, "NUMBER<TAB>TEXT"; in TEXT "\n" is a line break, "\t" a tab and
// "\\" a backslash. Blank lines and lines starting with "#" are ignored, as is any line that does
// not start with a number and a tab. The first occurrence of a number wins. A leading UTF-8 byte
// order mark is skipped.
class CStringTable {
public:
  // Adds the texts of `data` (the file form above). Returns the number of texts added.
  std::size_t Parse(std::string_view data);

  // The text of `id`, or an empty text when the table has none (a plug-in that lacks a text
  // gives an empty text, never the program's own).
  std::string Get(int id) const;
  const std::string* Find(int id) const;
  bool Has(int id) const { return Find(id) != nullptr; }
  void Set(int id, std::string text);
  std::size_t Size() const { return m_texts.size(); }

private:
  std::unordered_map<int, std::string> m_texts;
};

enum class Language : int { English = 1033, French = 1036 };

// French when the first of LC_ALL, LC_MESSAGES, LANG that is set and not empty starts with "fr",
// else English.
Language LanguageFromEnvironment();

// The program's own table for `language`.
CStringTable BuiltInStringTable(Language language);

// `text` with every "%1" replaced by `arg`.
std::string ReplaceArg1(std::string_view text, std::string_view arg);
// `text` with every "%N" (N from 1 to 9) replaced by the Nth of `args` (an empty text when there
// is no such argument), in one pass: an argument's own "%2" is never replaced.
std::string ReplaceArgs(std::string_view text, std::initializer_list<std::string_view> args);

// C-style number formats taken from a string table (string 131 "%5.1f MB"). The format must hold
// exactly one conversion of the matching kind (f, e, g for a double; d, i, u for an int, with
// flags, width and precision); anything else ("%s", two conversions) would let a plug-in text
// read outside its arguments, so the value is then written with a plain "%g" or "%d".
std::string FormatDouble(std::string_view format, double value);
std::string FormatInt(std::string_view format, long long value);
