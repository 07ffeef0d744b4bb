#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The profile ("INI") text format as the program's files use it: the settings file, PLS
// playlists and export definition files.
//
// Reading rules: section and key names compare without regard to ASCII case; the first of
// duplicate sections or keys wins; the value is the text after the first "=", blanks (spaces and
// tabs) around it removed, then one pair of enclosing double or single quotes removed; at most
// `maxChars` bytes are returned. Lines end with LF or CR LF; a line without "=" is not an entry.
// An integer is the leading signed decimal number of the value (blanks before it skipped, "+" or
// "-" allowed, clamped to the int range), 0 when it does not start with one; an empty value, like
// a missing key, gives the caller's default, as the profile service does. Lines starting with ";"
// or "#" are comments; entries before the first section belong to no section. A UTF-8 byte order
// mark at the start of the text is not part of the first line (and stays in the text).
//
// Writing rules: a write replaces the value of an existing key in place, or adds the key after the
// last entry of its section, or adds the section with the key at the end of the text; every other
// byte of the text (comments, unknown sections, blank lines, line ends) is kept as it was. Added
// lines take the line end of the line they follow (LF in a new text). A line break in a value
// would split the entry, so each CR or LF of a written value becomes a space; a section name
// holding "]" or a line break, or a key holding "=" or a line break, or starting with "[", ";"
// or "#", could not be read back, and such a write changes nothing (see IsWritableName).
//
// The text is indexed once when the profile is made, so a lookup does not rescan the text; a
// write updates the index in time proportional to what follows the change.
class CProfile {
public:
  static constexpr std::size_t kSettingsMaxChars = 4095;

  CProfile() = default;
  explicit CProfile(std::string text);

  // The text of the file at `path`; a missing or unreadable file gives an empty profile.
  static CProfile Load(const std::string& path);
  // Like Load, but tells a file that exists and cannot be read (false, `profile` emptied) from a
  // missing one (true, empty profile), so that a writer never replaces a file it could not read.
  // Only a regular file is read: a FIFO, a device or a folder counts as unreadable.
  static bool TryLoad(const std::string& path, CProfile& profile);

  // Whether a write to `section` / `key` can be stored so that it reads back as written.
  static bool IsWritableName(std::string_view section, std::string_view key);

  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                        std::size_t maxChars = kSettingsMaxChars) const;
  int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
  bool HasKey(std::string_view section, std::string_view key) const;
  bool HasSection(std::string_view section) const;
  // The key names of `section` in file order, each once (first occurrence).
  std::vector<std::string> Keys(std::string_view section) const;

  void SetString(std::string_view section, std::string_view key, std::string_view value);
  void SetInt(std::string_view section, std::string_view key, int value);

  const std::string& Text() const { return m_text; }

  // Writes the text to `path` atomically: a temporary file in the same folder (written and
  // flushed to disk), then rename. An existing file keeps its permission bits; a new one gets
  // 0666 less the umask. When `path` is a symbolic link the file it points to is replaced, not the
  // link. Returns false (and leaves the old file as it was, removing the temporary file) when
  // that fails, or when `path` names something other than a regular file. The folder must exist.
  bool Save(const std::string& path) const;

private:
  struct Entry {
    std::size_t keyStart, keyEnd;  // the key, blanks around it excluded
    std::size_t valueStart;        // just after the "="
    std::size_t contentEnd;        // end of the line without its CR LF or LF
  };
  struct Section {
    std::size_t contentEnd, lineEnd;                        // of the header line
    std::vector<Entry> entries;                             // every entry, file order
    std::unordered_map<std::string, std::size_t> keyIndex;  // lower-cased key -> first entry
  };

  void Index();
  const Entry* FindEntry(std::string_view section, std::string_view key) const;
  void Shift(std::size_t section, std::size_t firstEntry, std::ptrdiff_t delta);
  // The line end after `contentEnd`: "\n", "\r\n", "\r" (a CR LF cut short at the end of the
  // text) or empty (the unterminated last line).
  std::string_view LineEndAt(std::size_t contentEnd) const;

  std::string m_text;
  std::vector<Section> m_sections;                              // file order, duplicates included
  std::unordered_map<std::string, std::size_t> m_sectionIndex;  // lower-cased name -> first
  std::string m_eol = "\n";  // the text's first line end, for lines added after an unterminated one
};

// The profile service's calls on a file: each read reads the file, each write reaches the file
// at once (read, change, atomic replace). A write returns false, changing nothing, when the file
// exists but cannot be read, when the name cannot be stored, or when the save fails.
std::string GetProfileString(const std::string& path, std::string_view section, std::string_view key,
                             std::string_view defaultValue,
                             std::size_t maxChars = CProfile::kSettingsMaxChars);
int GetProfileInt(const std::string& path, std::string_view section, std::string_view key, int defaultValue);
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);
bool WriteProfileInt(const std::string& path, std::string_view section, std::string_view key, int value);
