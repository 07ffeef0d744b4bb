#include "resources/PluginInfo.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/Paths.h"

std::string CutPluginText(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // text is longer than limit here, so text[end] can be read. With limit 254 and a two-byte
  // character at bytes 253 and 254, text[254] is a continuation byte, so end drops to 253 and the
  // whole character is left out.
  std::size_t end = limit;
  // Back up over continuation bytes so that no character is cut in two.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

bool IsPluginVersionAccepted(std::string_view version) {
  // The C library's comparison of the two texts: a NUL byte ends the text.
  const std::string cut = CutPluginText(version);
  return std::strcmp(cut.c_str(), std::string(kMinimumPluginVersion).c_str()) >= 0;
}

std::string PluginFileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

CPluginInfo PluginInfoFromStrings(const CStringTable& strings, std::string_view path) {
  CPluginInfo info;
  info.m_strName = CutPluginText(strings.Get(kStringPluginName));
  info.m_strFile = PluginFileName(path);
  info.m_strVersion = CutPluginText(strings.Get(kStringPluginVersion));
  info.m_strCredits = CutPluginText(strings.Get(kStringPluginCredits));
  return info;
}

CPluginInfo NoPluginInfo(const CStringTable& strings) {
  const std::string none = strings.Get(kStringNoPlugin);
  return CPluginInfo{none, none, none, none};
}

namespace {

std::string FolderWithSlash(std::string_view folder) {
  std::string out(folder);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  // The loop keeps a lone "/", so the root stays "/" and gains no second slash. An empty folder
  // also becomes "/".
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

bool FolderOnDisk(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string PluginFolderFor(std::string_view installPath, std::string_view programFolder,
                            const std::function<bool(const std::string&)>& isFolder) {
  const auto exists = isFolder ? isFolder : FolderOnDisk;
  std::string installed = installPath.empty() ? std::string() : FolderWithSlash(installPath) + "Plugins/";
  if (!installed.empty() && exists(installed)) return installed;
  // A folder the setup program recorded and that was removed since must not hide the plug-in
  // of a package or of an install under a prefix.
  const std::string beside = FolderWithSlash(programFolder) + "Plugins/";
  const std::string prefix = InstallPrefixOf(programFolder);
  const std::string shared = prefix.empty() ? std::string() : prefix + "share/melodrome/Plugins/";
  for (const std::string& found : {beside, shared}) {
    if (!found.empty() && exists(found)) return found;
  }
  return installed.empty() ? beside : installed;
}
