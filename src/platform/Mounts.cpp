/*
 * Turns the kernel's mount listing into a table and uses it to tell whether a folder is a mount
 * point and which label its file system carries. The parsers cut the text into lines and the lines
 * into blank-separated fields, and decode escapes only after that. The table is passed to the
 * lookups, which keep no state of their own; its order matters, since a later entry hides an
 * earlier one at the same path. The label lookup also reads the disk, comparing the links of a
 * label folder with the mounted device.
 */
#include "platform/Mounts.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Directory.h"

namespace {

// The views point into `line` and last no longer than the text behind it. A run of blanks is one
// separator, so no field is empty.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

bool IsOctal(char c) {
  return c >= '0' && c <= '7';
}

// The kernel writes space, tab, newline and backslash in paths as "\ooo".
std::string DecodeOctal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An incomplete or malformed sequence is copied as it stands. "\040" gives 0*64 + 4*8 + 0 =
    // 32, a space.
    if (text[i] == '\\' && i + 3 < text.size() && IsOctal(text[i + 1]) && IsOctal(text[i + 2]) &&
        IsOctal(text[i + 3])) {
      out += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
      // Skipping the digits keeps this a single pass: "\134040" becomes the four characters
      // "\040", not a space.
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// udev names label links with "\xNN" for bytes that are unsafe in a file name ("/", space).
std::string DecodeUdevName(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexValue(text[i + 2]) >= 0 &&
        HexValue(text[i + 3]) >= 0) {
      // "\x2f" gives 2*16 + 15 = 47, a "/".
      out += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

template <typename F>
void ForEachLine(std::string_view text, F f) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    f(text.substr(start, end - start));
    // A newline at the very end of the text gives no extra empty line, but an empty line in the
    // middle reaches `f`.
    start = end + 1;
  }
}

bool ReadSmallFile(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  // Files below /proc report a size of 0, so the content is read to its end instead of by size.
  s << in.rdbuf();
  text = s.str();
  // Empty content counts as a failure, which sends ReadMountTable on to its next source.
  return !text.empty();
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) return {};
  return buffer;
}

}  // namespace

std::vector<CMountPoint> ParseMountInfo(std::string_view text) {
  std::vector<CMountPoint> table;
  ForEachLine(text, [&](std::string_view line) {
    // id parent major:minor root mount-point options [optional...] - fstype source super-options
    std::vector<std::string_view> f = SplitFields(line);
    if (f.size() < 7) return;
    // Six fixed fields come first, then any number of optional ones, so the "-" has to be searched
    // for. In "61 28 8:17 / /media/disk rw shared:30 - ext4 /dev/sdb1 rw" it is field 7, which
    // puts the type at 8 and the source at 9.
    std::size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    if (dash + 2 >= f.size()) return;
    CMountPoint mount;
    std::string_view dev = f[2];
    std::size_t colon = dev.find(':');
    if (colon != std::string_view::npos) {
      mount.m_nMajor =
          static_cast<unsigned>(std::strtoul(std::string(dev.substr(0, colon)).c_str(), nullptr, 10));
      mount.m_nMinor =
          static_cast<unsigned>(std::strtoul(std::string(dev.substr(colon + 1)).c_str(), nullptr, 10));
    }
    // Decoding has to follow the splitting: a decoded space in "/media/My\040Disk" would cut the
    // path in two.
    mount.m_strPath = WithoutTrailingSlash(DecodeOctal(f[4]));
    mount.m_strFsType = DecodeOctal(f[dash + 1]);
    mount.m_strSource = DecodeOctal(f[dash + 2]);
    if (mount.m_strPath.empty() || mount.m_strPath[0] != '/') return;
    table.push_back(std::move(mount));
  });
  return table;
}

// This form has no device number, so both numbers stay 0 and VolumeLabel can match only by the
// resolved path.
std::vector<CMountPoint> ParseMounts(std::string_view text) {
  std::vector<CMountPoint> table;
  ForEachLine(text, [&](std::string_view line) {
    std::vector<std::string_view> f = SplitFields(line);
    if (f.size() < 3) return;
    CMountPoint mount;
    mount.m_strSource = DecodeOctal(f[0]);
    mount.m_strPath = WithoutTrailingSlash(DecodeOctal(f[1]));
    mount.m_strFsType = DecodeOctal(f[2]);
    if (mount.m_strPath.empty() || mount.m_strPath[0] != '/') return;
    table.push_back(std::move(mount));
  });
  return table;
}

std::vector<CMountPoint> ReadMountTable() {
  std::string text;
  if (ReadSmallFile("/proc/self/mountinfo", text)) return ParseMountInfo(text);
  if (ReadSmallFile("/proc/mounts", text)) return ParseMounts(text);
  return {};
}

const CMountPoint* FindMount(const std::vector<CMountPoint>& table, std::string_view path) {
  for (auto it = table.rbegin(); it != table.rend(); ++it) {
    // The pointer leads into `table` and is valid only while the table lives unchanged. Paths
    // compare byte for byte, so a trailing "/" would miss.
    if (it->m_strPath == path) return &*it;
  }
  return nullptr;
}

bool IsMountPoint(const std::string& path, const std::vector<CMountPoint>& table) {
  if (path == "/") return true;
  if (FindMount(table, path)) return true;
  struct stat self {
  }, parent{};
  // stat follows symbolic links, and so does the ".." below, so a link to an ordinary folder on
  // another disk is judged by that folder and its real parent.
  if (stat(path.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
  if (stat(ChildPath(path, "..").c_str(), &parent) != 0) return false;
  // A folder that is its own parent is the root. A bind mount within one device passes neither
  // test and is found only through the table.
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

std::string VolumeLabel(const std::string& path, const std::vector<CMountPoint>& table,
                        const std::string& labelFolder) {
  const CMountPoint* mount = FindMount(table, path);
  if (!mount) return {};
  // Sources such as "tmpfs" are not paths; they leave `source` empty, which turns the path match
  // off.
  std::string source = mount->m_strSource.empty() || mount->m_strSource[0] != '/'
                           ? std::string()
                           : RealPath(mount->m_strSource);
  std::vector<CDirEntry> links;
  if (!ListDirectory(labelFolder, links)) return {};
  for (const CDirEntry& link : links) {
    std::string linkPath = ChildPath(labelFolder, link.m_strName);
    struct stat st {};
    // Numbers 0:0 mean unknown and must not match. Some file systems, such as btrfs, report a
    // number that is not their block device's; for those the path comparison below decides.
    bool sameDevice = (mount->m_nMajor != 0 || mount->m_nMinor != 0) && stat(linkPath.c_str(), &st) == 0 &&
                      (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) && major(st.st_rdev) == mount->m_nMajor &&
                      minor(st.st_rdev) == mount->m_nMinor;
    if (sameDevice || (!source.empty() && RealPath(linkPath) == source))
      return DecodeUdevName(link.m_strName);
  }
  return {};
}
