#include "platform/Directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <unordered_set>

namespace {

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

struct CDirId {
  dev_t m_dev;
  ino_t m_ino;
  bool operator==(const CDirId&) const = default;
};

struct CDirIdHash {
  std::size_t operator()(const CDirId& id) const noexcept {
    return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.m_ino) * 1000003u ^
                                           static_cast<unsigned long long>(id.m_dev));
  }
};

// The kernel's directory record, as getdents64 fills the buffer.
struct CKernelDirent {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// A folder's listing as the walk holds it: the names side by side in one buffer, so that listing
// thousands of folders makes no string per entry.
struct CListing {
  struct CItem {
    std::uint64_t m_nPrefix;  // the name's first 8 bytes, big-endian, zero-filled: most orders end here
    std::uint32_t m_nOffset;
    std::uint32_t m_nLength;
    bool m_bDirectory;
    bool m_bRegular;
    bool m_bLink;  // a symbolic link (the kinds above are its target's)
  };
  std::string m_names;
  std::vector<CItem> m_items;

  std::string_view Name(const CItem& item) const {
    return std::string_view(m_names.data() + item.m_nOffset, item.m_nLength);
  }

  // Byte order of the names. Names hold no zero byte, so equal prefixes of a name shorter than 8
  // bytes mean equal names.
  bool Less(const CItem& a, const CItem& b) const {
    if (a.m_nPrefix != b.m_nPrefix) return a.m_nPrefix < b.m_nPrefix;
    if (a.m_nLength <= 8 || b.m_nLength <= 8) return a.m_nLength < b.m_nLength;
    return Name(a).substr(8) < Name(b).substr(8);
  }
};

std::uint64_t NamePrefix(const char* name, std::size_t length) {
  std::uint64_t prefix = 0;
  std::memcpy(&prefix, name, std::min<std::size_t>(length, 8));
  if constexpr (std::endian::native == std::endian::little) prefix = __builtin_bswap64(prefix);
  return prefix;
}

// Lists the folder open on `fd` (which this takes over and closes) into `listing`, sorted by name
// in byte order. Reads the kernel's records directly: a search lists thousands of folders, and
// the C library's directory stream would add two system calls to each.
bool ListOpenDirectory(int fd, CListing& listing) {
  listing.m_names.clear();
  listing.m_items.clear();
  alignas(8) char buffer[32768];
  bool ok = true;
  while (true) {
    ssize_t n = getdents64(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const CKernelDirent*>(buffer + at);
      if (e->d_reclen == 0) break;
      at += e->d_reclen;
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      const std::size_t length = std::strlen(name);
      CListing::CItem item{NamePrefix(name, length),
                           static_cast<std::uint32_t>(listing.m_names.size()),
                           static_cast<std::uint32_t>(length),
                           false,
                           false,
                           false};
      unsigned char type = e->d_type;
      struct stat st;
      if (type == DT_UNKNOWN && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISLNK(st.st_mode)   ? DT_LNK
               : S_ISDIR(st.st_mode) ? DT_DIR
               : S_ISREG(st.st_mode) ? DT_REG
                                     : DT_UNKNOWN;
      }
      if (type == DT_DIR) {
        item.m_bDirectory = true;
      } else if (type == DT_REG) {
        item.m_bRegular = true;
      } else if (type == DT_LNK) {
        // The target decides; a dangling link (or one that vanished meanwhile) is neither.
        item.m_bLink = true;
        if (fstatat(fd, name, &st, 0) == 0) {
          item.m_bDirectory = S_ISDIR(st.st_mode);
          item.m_bRegular = S_ISREG(st.st_mode);
        }
      }
      listing.m_names.append(name, item.m_nLength);
      listing.m_items.push_back(item);
    }
  }
  close(fd);
  if (!ok) {
    listing.m_names.clear();
    listing.m_items.clear();
    return false;
  }
  std::sort(listing.m_items.begin(), listing.m_items.end(),
            [&](const CListing::CItem& a, const CListing::CItem& b) { return listing.Less(a, b); });
  return true;
}

int OpenFolder(const std::string& folder) {
  return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
}

}  // namespace

bool ListDirectory(const std::string& folder, std::vector<CDirEntry>& entries) {
  entries.clear();
  int fd = OpenFolder(folder);
  if (fd < 0) return false;
  CListing listing;
  if (!ListOpenDirectory(fd, listing)) return false;
  entries.reserve(listing.m_items.size());
  for (const CListing::CItem& item : listing.m_items)
    entries.push_back(CDirEntry{std::string(listing.Name(item)), item.m_bDirectory, item.m_bRegular});
  return true;
}

bool CanListFolder(const std::string& folder) {
  return FolderListError(folder) == 0;
}

int FolderListError(const std::string& folder) {
  if (folder.empty()) return ENOENT;
  int fd = OpenFolder(folder);
  if (fd < 0) return errno;
  alignas(8) char buffer[1024];
  ssize_t n;
  do {
    n = getdents64(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  const int error = n < 0 ? errno : 0;
  close(fd);
  return error;
}

std::string ChildPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder);
  if (path.back() != '/') path += '/';
  path.append(name);
  return path;
}

std::string WithoutTrailingSlash(std::string_view path) {
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  // Iterative wildcard match with one backtracking point for the last "*".
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

// A pattern as the walk tests it: "*.MP3" and its kind are an ending compared without regard to
// case; anything else goes through MatchesPattern.
struct CCompiledPattern {
  std::string m_strPattern;
  std::string m_strLowerSuffix;
  bool m_bSuffix = false;

  explicit CCompiledPattern(const std::string& pattern) : m_strPattern(pattern) {
    if (pattern.size() >= 1 && pattern[0] == '*' && pattern.find_first_of("*?", 1) == std::string::npos) {
      m_bSuffix = true;
      for (std::size_t i = 1; i < pattern.size(); ++i) m_strLowerSuffix += AsciiLower(pattern[i]);
    }
  }

  bool Matches(std::string_view name) const {
    if (!m_bSuffix) return MatchesPattern(name, m_strPattern);
    if (name.size() < m_strLowerSuffix.size()) return false;
    std::string_view tail = name.substr(name.size() - m_strLowerSuffix.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
      if (AsciiLower(tail[i]) != m_strLowerSuffix[i]) return false;
    }
    return true;
  }
};

}  // namespace

bool WalkFolders(const std::string& folder, const std::vector<std::string>& patterns,
                 std::vector<std::vector<CFoundFile>>& found, const WalkCallback& callback,
                 std::vector<std::string>* tooLong) {
  std::vector<CCompiledPattern> compiled(patterns.begin(), patterns.end());
  found.resize(patterns.size());
  std::unordered_set<CDirId, CDirIdHash> walked;
  std::vector<std::string> stack{WithoutTrailingSlash(folder)};
  // Folders reached through a symbolic link, in the order they were met: walked once the real
  // folders are, so that a folder the walk reaches both ways is catalogued under its own path.
  std::deque<std::string> linked;
  CListing listing;
  CWalkCounts counts;
  while (!stack.empty() || !linked.empty()) {
    if (stack.empty()) {
      stack.push_back(std::move(linked.front()));
      linked.pop_front();
    }
    std::string current = std::move(stack.back());
    stack.pop_back();
    int fd = OpenFolder(current);
    if (fd < 0) {
      if (errno == ENAMETOOLONG && tooLong) tooLong->push_back(std::move(current));
      continue;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !walked.insert(CDirId{st.st_dev, st.st_ino}).second) {
      close(fd);
      continue;
    }
    if (!ListOpenDirectory(fd, listing)) continue;
    ++counts.m_nFolders;
    for (const CListing::CItem& item : listing.m_items) {
      if (!item.m_bRegular) continue;
      const std::string_view name = listing.Name(item);
      bool matched = false;
      for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (compiled[i].Matches(name)) {
          found[i].push_back(CFoundFile{std::string(name), current});
          ++counts.m_nFiles;
          matched = true;
        }
      }
      // PATH_MAX counts the terminating zero.
      if (matched && tooLong && current.size() + 1 + name.size() >= PATH_MAX)
        tooLong->push_back(ChildPath(current, name));
    }
    // Pushed in reverse so that the first subfolder is walked next, whole, as a recursive walk
    // would do it.
    for (auto it = listing.m_items.rbegin(); it != listing.m_items.rend(); ++it) {
      if (it->m_bDirectory && !it->m_bLink) stack.push_back(ChildPath(current, listing.Name(*it)));
    }
    for (const CListing::CItem& item : listing.m_items) {
      if (item.m_bDirectory && item.m_bLink) linked.push_back(ChildPath(current, listing.Name(item)));
    }
    if (callback && !callback(counts)) return false;
  }
  return true;
}
