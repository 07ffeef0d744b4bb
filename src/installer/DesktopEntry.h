#pragma once

#include <string>
#include <string_view>
#include <vector>

// Desktop entries, the shortcuts of this platform (the freedesktop.org desktop entry format,
// version 1.5).

// `text` as the value of a string key: backslash, line break, tab and carriage return escaped,
// and a leading space written "\s" (the reader trims blanks after "=").
std::string DesktopEntryString(std::string_view text);

// One argument of an Exec key: quoted, with '"', '`', '$' and '\' escaped inside the quotes and
// '%' doubled, then escaped as a string value, so that any file name reaches the program whole.
std::string ExecArgument(std::string_view argument);

// A launcher: Type=Application running `command` (the program and its arguments) in
// `workingFolder`, with `icon` (a theme name or an absolute path) and no description.
struct CApplicationEntry {
  std::string m_strName;
  std::vector<std::string> m_command;
  std::string m_strWorkingFolder;  // empty: none
  std::string m_strIcon;
};
std::string ApplicationEntryText(const CApplicationEntry& entry);

// The "URL" of the "[Desktop Entry]" group of a link entry's `text` (escapes undone), or an empty
// text when it has none.
std::string LinkEntryUrl(std::string_view text);

// The display name of a link file name: "[ melodrome ].desktop" gives "[ melodrome ]".
std::string EntryNameOf(std::string_view fileName);

// Tells the desktop that the entry at `path` may be launched from the desktop folder: the file
// becomes executable, and where the desktop keeps file metadata (GNOME's "metadata::trusted",
// Xfce's checksum of the entry), that is set too. False when the file cannot be made executable;
// missing metadata services are not a failure.
bool MarkTrusted(const std::string& path);
