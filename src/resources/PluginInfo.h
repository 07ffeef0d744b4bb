#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "resources/StringTable.h"

// A resource plug-in identifies itself by four strings of its string table.
inline constexpr int kStringPluginName = 1000;
inline constexpr int kStringPluginVersion = 1001;
inline constexpr int kStringPluginCredits = 1002;
inline constexpr int kStringPluginAnimation = 1003;  // a clip file in the plug-in folder, or "NONE"
inline constexpr int kStringNoPlugin = 189;          // "< None >"

// The oldest plug-in version the program accepts.
inline constexpr std::string_view kMinimumPluginVersion = "3.1.0";
// The identification strings are read into buffers of this many characters (bytes here).
inline constexpr std::size_t kPluginTextLimit = 254;

// Whether a plug-in of `version` is accepted: a plain byte-by-byte comparison with "3.1.0", not a
// numeric one, so "3.2" and "4.0" are accepted and "3.0.9" and "10.0" are not. `version` is cut
// to kPluginTextLimit bytes first, as the stored string is.
bool IsPluginVersionAccepted(std::string_view version);

// One candidate file of the options page's plug-in list.
struct CPluginInfo {
  std::string m_strName;     // string 1000
  std::string m_strFile;     // the file name: the path after its last "/"
  std::string m_strVersion;  // string 1001
  std::string m_strCredits;  // string 1002
  bool operator==(const CPluginInfo&) const = default;
};

// `text` cut to at most `limit` bytes, never inside a UTF-8 character.
std::string CutPluginText(std::string_view text, std::size_t limit = kPluginTextLimit);

// The information of the plug-in at `path` whose string table is `strings`, each text cut to
// kPluginTextLimit bytes.
CPluginInfo PluginInfoFromStrings(const CStringTable& strings, std::string_view path);

// The "none" entry of the options page: every field is string 189 of `strings` (the program's
// current texts).
CPluginInfo NoPluginInfo(const CStringTable& strings);

// The part of `path` after its last "/" (the whole of it when there is none).
std::string PluginFileName(std::string_view path);

// The folder of the resource plug-ins, ending with "/", the first that exists of:
// `installPath` + "/Plugins/" when the setup program recorded a folder; "Plugins/" beside the
// program (`programFolder`); for a program in a "bin" folder (an install under a prefix such as
// /usr or ~/.local), "share/melodrome/Plugins/" beside that "bin" folder. When none exists,
// `installPath` + "/Plugins/", or without one "Plugins/" beside the program. `isFolder` answers
// whether a folder exists (the disk by default).
std::string PluginFolderFor(std::string_view installPath, std::string_view programFolder,
                            const std::function<bool(const std::string&)>& isFolder = {});
