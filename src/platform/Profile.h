#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The profile ("INI") text format as the program's files use it: the settings file, PLS
// playlists and export definition files.
//
// Reading rules: section and key names compare without regard to ASCII case; the first of
// duplicate sections or keys wins; the value is the text after the first "=", blanks (spaces and
// tabs) around it removed, then one pair of enclosing double or single quotes removed; at most
// `maxChars` bytes are returned. Lines end with LF or CR LF; a line without "=" is not an entry.
// An integer is the leading signed decimal number of the value, 0 when it does not start with one.
//
// Writing rules: a write replaces the value of an existing key in place, or adds the key after the
// last entry of its section, or adds the section with the key at the end of the text; every other
// byte of the text (comments, unknown sections, blank lines, line ends) is kept as it was.
class CProfile {
public:
  static constexpr std::size_t kSettingsMaxChars = 4095;

  CProfile() = default;
  explicit CProfile(std::string text);

  // The text of the file at `path`; a missing or unreadable file gives an empty profile.
  static CProfile Load(const std::string& path);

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

  // Writes the text to `path` atomically: a temporary file in the same folder, then rename.
  // Returns false (and leaves the old file as it was) when that fails.
  bool Save(const std::string& path) const;

private:
  std::string m_text;
};

// The profile service's calls on a file: each read reads the file, each write reaches the file
// at once (read, change, atomic replace).
std::string GetProfileString(const std::string& path, std::string_view section, std::string_view key,
                             std::string_view defaultValue, std::size_t maxChars = CProfile::kSettingsMaxChars);
int GetProfileInt(const std::string& path, std::string_view section, std::string_view key, int defaultValue);
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);
bool WriteProfileInt(const std::string& path, std::string_view section, std::string_view key, int value);
