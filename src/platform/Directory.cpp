#include "platform/Directory.h"

#include "platform/WorkerPool.h"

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

namespace {

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

struct CDirId {
  dev_t m_dev;
  ino_t m_ino;
  bool operator==(const CDirId&) const = default;
};

// The folders a walk has met, by device and inode: an open-addressed table in one block, since a
// walk meets tens of thousands of folders and a block for each would cost it as much again to
// make and to free.
class CDirIdSet {
public:
  // False when `id` is in the set already.
  bool Insert(const CDirId& id) {
    if (2 * (m_nSize + 1) > m_slots.size()) Grow();
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = Hash(id) & mask;; i = (i + 1) & mask) {
      CSlot& slot = m_slots[i];
      if (!slot.m_bUsed) {
        slot = CSlot{id, true};
        ++m_nSize;
        return true;
      }
      if (slot.m_id == id) return false;
    }
  }

private:
  struct CSlot {
    CDirId m_id{};
    bool m_bUsed = false;
  };

  static std::size_t Hash(const CDirId& id) {
    std::uint64_t v = static_cast<std::uint64_t>(id.m_ino) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(id.m_dev) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(v ^ (v >> 29));
  }

  void Grow() {
    std::vector<CSlot> previous(std::max<std::size_t>(64, 2 * m_slots.size()));
    previous.swap(m_slots);
    m_nSize = 0;
    for (const CSlot& slot : previous)
      if (slot.m_bUsed) Insert(slot.m_id);
  }

  std::vector<CSlot> m_slots;
  std::size_t m_nSize = 0;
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
      struct stat st {};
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
  ssize_t n = 0;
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
    if (!pattern.empty() && pattern[0] == '*' && pattern.find_first_of("*?", 1) == std::string::npos) {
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

namespace {

// The matches of one listed folder, in walk order: those of each pattern (none made until one
// matches).
struct CFolderMatches {
  std::vector<std::vector<CFoundFile>> m_files;  // by pattern
  std::vector<std::string> m_tooLong;            // matches whose path is too long
  std::size_t m_nCount = 0;

  void Clear() {
    for (auto& files : m_files) files.clear();
    m_tooLong.clear();
    m_nCount = 0;
  }
};

void MatchListing(const CListing& listing, const std::string& folder,
                  const std::vector<CCompiledPattern>& compiled, bool keepTooLong, CFolderMatches& matches) {
  for (const CListing::CItem& item : listing.m_items) {
    if (!item.m_bRegular) continue;
    const std::string_view name = listing.Name(item);
    bool matched = false;
    for (std::size_t i = 0; i < compiled.size(); ++i) {
      if (compiled[i].Matches(name)) {
        if (matches.m_files.empty()) matches.m_files.resize(compiled.size());
        matches.m_files[i].push_back(CFoundFile{std::string(name), folder});
        ++matches.m_nCount;
        matched = true;
      }
    }
    // PATH_MAX counts the terminating zero.
    if (matched && keepTooLong && folder.size() + 1 + name.size() >= PATH_MAX)
      matches.m_tooLong.push_back(ChildPath(folder, name));
  }
}

// A real folder listed ahead of the walk, on a worker thread.
struct CListedFolder {
  enum class State { NotListed, OpenFailed, StatFailed, ListFailed, Listed };
  std::string m_strPath;
  State m_state = State::NotListed;
  int m_nOpenError = 0;
  CDirId m_id{};
  CFolderMatches m_matches;
  // The paths of its real subfolders and of those reached through links, in listing order: the
  // listing itself is not kept.
  std::vector<std::string> m_subfolders;
  std::vector<std::string> m_linked;
  // Its real subfolders (indices of the folders listed ahead, which took their paths), once this
  // folder is the first with its device and inode that the listing met; else its subfolders are
  // left to the walk.
  bool m_bExpanded = false;
  std::vector<std::size_t> m_children;

  explicit CListedFolder(std::string path) : m_strPath(std::move(path)) {}

  // Frees what the folder holds (swapped out: a string assigned an empty one keeps its block).
  void Release() {
    std::string().swap(m_strPath);
    std::vector<std::string>().swap(m_subfolders);
    std::vector<std::string>().swap(m_linked);
    std::vector<std::vector<CFoundFile>>().swap(m_matches.m_files);
    std::vector<std::string>().swap(m_matches.m_tooLong);
    std::vector<std::size_t>().swap(m_children);
  }

  void List(const std::vector<CCompiledPattern>& compiled, bool keepTooLong) {
    const int fd = OpenFolder(m_strPath);
    if (fd < 0) {
      m_nOpenError = errno;
      m_state = State::OpenFailed;
      return;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
      close(fd);
      m_state = State::StatFailed;
      return;
    }
    m_id = CDirId{st.st_dev, st.st_ino};
    // Each thread lists into buffers of its own that it keeps: thousands of folders listed make
    // no blocks to free.
    thread_local CListing listing;
    if (!ListOpenDirectory(fd, listing)) {
      m_state = State::ListFailed;
      return;
    }
    m_state = State::Listed;
    MatchListing(listing, m_strPath, compiled, keepTooLong, m_matches);
    for (const CListing::CItem& item : listing.m_items) {
      if (item.m_bDirectory)
        (item.m_bLink ? m_linked : m_subfolders).push_back(ChildPath(m_strPath, listing.Name(item)));
    }
  }
};

// Lists the real folders of the tree from `ahead`'s only folder, a level at a time, the folders
// of a level spread over `workers`; false when `callback` stopped it. listedBy[thread] receives
// the folders each thread listed.
bool ListAhead(std::deque<CListedFolder>& ahead, const std::vector<CCompiledPattern>& compiled,
               bool keepTooLong, CWorkerPool& workers, const WalkCallback& callback, CWalkCounts& counts,
               std::vector<std::vector<std::size_t>>& listedBy) {
  listedBy.resize(workers.Threads());
  // Folders listed between two calls of the callback: few enough that a stop comes soon.
  constexpr std::size_t kStep = 512;
  CDirIdSet seen;
  for (std::size_t level = 0; level < ahead.size();) {
    const std::size_t levelEnd = ahead.size();
    for (std::size_t step = level, count = 0; step < levelEnd; step += count) {
      count = std::min(levelEnd - step, kStep);
      workers.Run(count, [&](std::size_t k, unsigned worker) {
        ahead[step + k].List(compiled, keepTooLong);
        listedBy[worker].push_back(step + k);
      });
      for (std::size_t i = step; i < step + count; ++i) {
        if (ahead[i].m_state != CListedFolder::State::Listed) continue;
        ++counts.m_nFolders;
        counts.m_nFiles += ahead[i].m_matches.m_nCount;
      }
      if (callback && !callback(counts)) return false;
    }
    for (std::size_t i = level; i < levelEnd; ++i) {
      CListedFolder& listed = ahead[i];
      if (listed.m_state != CListedFolder::State::Listed || !seen.Insert(listed.m_id)) continue;
      listed.m_bExpanded = true;
      for (std::string& subfolder : listed.m_subfolders) {
        listed.m_children.push_back(ahead.size());
        ahead.emplace_back(std::move(subfolder));
      }
    }
    level = levelEnd;
  }
  return true;
}

// Moves the matches of `pieces` (folders in walk order) to the end of found[pattern] on `workers`:
// a hundred thousand files moved and their vectors grown one after the other would cost the walk a
// good part of its time.
void GatherMatches(const std::vector<CFolderMatches*>& pieces, std::vector<std::vector<CFoundFile>>& found,
                   CWorkerPool& workers) {
  const std::size_t patterns = found.size();
  // starts[piece * patterns + pattern]: where the piece's matches of the pattern go.
  std::vector<std::size_t> starts(pieces.size() * patterns);
  std::vector<std::size_t> at(patterns);
  for (std::size_t pattern = 0; pattern < patterns; ++pattern) at[pattern] = found[pattern].size();
  std::vector<std::size_t> moving;  // the pieces with files to move
  for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
    const std::vector<std::vector<CFoundFile>>& byPattern = pieces[piece]->m_files;
    for (std::size_t pattern = 0; pattern < byPattern.size() && pattern < patterns; ++pattern) {
      if (byPattern[pattern].empty()) continue;
      if (moving.empty() || moving.back() != piece) moving.push_back(piece);
      starts[piece * patterns + pattern] = at[pattern];
      at[pattern] += byPattern[pattern].size();
    }
  }
  for (std::size_t pattern = 0; pattern < patterns; ++pattern) found[pattern].resize(at[pattern]);
  constexpr std::size_t kChunk = 64;
  workers.Run((moving.size() + kChunk - 1) / kChunk, [&](std::size_t chunk, unsigned) {
    for (std::size_t k = chunk * kChunk; k < std::min(moving.size(), (chunk + 1) * kChunk); ++k) {
      const std::size_t piece = moving[k];
      std::vector<std::vector<CFoundFile>>& byPattern = pieces[piece]->m_files;
      for (std::size_t pattern = 0; pattern < byPattern.size() && pattern < patterns; ++pattern) {
        std::vector<CFoundFile>& files = byPattern[pattern];
        auto to = found[pattern].begin() + static_cast<std::ptrdiff_t>(starts[piece * patterns + pattern]);
        for (CFoundFile& file : files) *to++ = std::move(file);
      }
    }
  });
}

// Frees the listings made ahead on `workers`, for the same reason, those of each thread's
// listing (listedBy[thread]) together: most of a listing's blocks come from the heap of the
// thread that made it, and threads freeing blocks of the same heaps would wait on each other.
void ReleaseListings(std::deque<CListedFolder>& ahead, const std::vector<std::vector<std::size_t>>& listedBy,
                     CWorkerPool& workers) {
  workers.Run(listedBy.size(), [&](std::size_t lister, unsigned) {
    for (std::size_t i : listedBy[lister]) ahead[i].Release();
  });
}

}  // namespace

bool WalkFolders(const std::string& folder, const std::vector<std::string>& patterns,
                 std::vector<std::vector<CFoundFile>>& found, const WalkCallback& callback,
                 std::vector<std::string>* tooLong, CWorkerPool* workers) {
  std::vector<CCompiledPattern> compiled(patterns.begin(), patterns.end());
  found.resize(patterns.size());
  CWalkCounts counts;
  // A folder still to walk: one listed ahead (an index of `ahead`), or a path to list now.
  constexpr std::size_t kNow = static_cast<std::size_t>(-1);
  struct CToWalk {
    std::string m_strPath;
    std::size_t m_nAhead = kNow;
  };
  std::deque<CListedFolder> ahead;
  std::vector<std::vector<std::size_t>> listedBy;  // the folders of `ahead` each thread listed
  std::vector<CToWalk> stack;
  bool listNow = true;  // false once the callback stopped the listing ahead
  if (workers) {
    ahead.emplace_back(WithoutTrailingSlash(folder));
    listNow = ListAhead(ahead, compiled, tooLong != nullptr, *workers, callback, counts, listedBy);
    stack.push_back(CToWalk{{}, 0});
  } else {
    stack.push_back(CToWalk{WithoutTrailingSlash(folder), kNow});
  }
  CDirIdSet walked;
  // Folders reached through a symbolic link, in the order they were met: walked once the real
  // folders are, so that a folder the walk reaches both ways is catalogued under its own path.
  std::deque<std::string> linked;
  CListing listingNow;
  CFolderMatches matchesNow;
  // With workers, the matches are gathered into `found` on them once the walk's order is known
  // (pieces in walk order); the folders listed as they are met keep theirs in `matchedNow`.
  std::vector<CFolderMatches*> pieces;
  std::deque<CFolderMatches> matchedNow;
  bool whole = true;
  // The walk in its order, through the folders listed ahead and those it lists itself.
  const auto walk = [&] {
    while (!stack.empty() || !linked.empty()) {
      if (stack.empty()) {
        stack.push_back(CToWalk{std::move(linked.front()), kNow});
        linked.pop_front();
      }
      CToWalk next = std::move(stack.back());
      stack.pop_back();
      if (next.m_nAhead != kNow && ahead[next.m_nAhead].m_state == CListedFolder::State::NotListed) {
        next.m_strPath = ahead[next.m_nAhead].m_strPath;
        next.m_nAhead = kNow;
      }
      const CListing* listing = &listingNow;
      CFolderMatches* matches = &matchesNow;
      const std::string* current = &next.m_strPath;
      const CListedFolder* listed = nullptr;
      if (next.m_nAhead == kNow) {
        if (!listNow) {
          whole = false;
          break;
        }
        int fd = OpenFolder(next.m_strPath);
        if (fd < 0) {
          if (errno == ENAMETOOLONG && tooLong) tooLong->push_back(std::move(next.m_strPath));
          continue;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0 || !walked.Insert(CDirId{st.st_dev, st.st_ino})) {
          close(fd);
          continue;
        }
        if (!ListOpenDirectory(fd, listingNow)) continue;
        ++counts.m_nFolders;
        matchesNow.Clear();
        MatchListing(listingNow, next.m_strPath, compiled, tooLong != nullptr, matchesNow);
        counts.m_nFiles += matchesNow.m_nCount;
      } else {
        CListedFolder& ready = ahead[next.m_nAhead];
        if (ready.m_state == CListedFolder::State::OpenFailed) {
          if (ready.m_nOpenError == ENAMETOOLONG && tooLong) tooLong->push_back(ready.m_strPath);
          continue;
        }
        if (ready.m_state == CListedFolder::State::StatFailed || !walked.Insert(ready.m_id)) continue;
        if (ready.m_state == CListedFolder::State::ListFailed) continue;
        matches = &ready.m_matches;
        listed = &ready;
      }
      if (tooLong)
        for (std::string& path : matches->m_tooLong) tooLong->push_back(std::move(path));
      if (!workers) {
        for (std::size_t pattern = 0; pattern < matches->m_files.size(); ++pattern) {
          for (CFoundFile& file : matches->m_files[pattern]) found[pattern].push_back(std::move(file));
        }
      } else if (listed) {
        pieces.push_back(matches);
      } else {
        matchedNow.push_back(std::move(matchesNow));
        matchesNow = CFolderMatches();
        pieces.push_back(&matchedNow.back());
      }
      // Pushed in reverse so that the first subfolder is walked next, whole, as a recursive walk
      // would do it.
      if (listed && listed->m_bExpanded) {
        for (auto it = listed->m_children.rbegin(); it != listed->m_children.rend(); ++it)
          stack.push_back(CToWalk{{}, *it});
      } else if (listed) {
        for (auto it = listed->m_subfolders.rbegin(); it != listed->m_subfolders.rend(); ++it)
          stack.push_back(CToWalk{*it, kNow});
      } else {
        for (auto it = listing->m_items.rbegin(); it != listing->m_items.rend(); ++it) {
          if (it->m_bDirectory && !it->m_bLink)
            stack.push_back(CToWalk{ChildPath(*current, listing->Name(*it)), kNow});
        }
      }
      if (listed) {
        linked.insert(linked.end(), listed->m_linked.begin(), listed->m_linked.end());
      } else {
        for (const CListing::CItem& item : listing->m_items) {
          if (item.m_bDirectory && item.m_bLink) linked.push_back(ChildPath(*current, listing->Name(item)));
        }
      }
      // Folders listed ahead were told of as they were listed.
      if (!listed && callback && !callback(counts)) {
        whole = false;
        break;
      }
    }
  };
  if (!workers) {
    walk();
    return whole;
  }
  walk();
  GatherMatches(pieces, found, *workers);
  ReleaseListings(ahead, listedBy, *workers);
  return whole;
}
