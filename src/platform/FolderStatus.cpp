#include "platform/FolderStatus.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/Directory.h"
#include "platform/WorkerPool.h"

namespace {

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A pattern as the walk tests it: "*.MP3" is an ending compared without regard to case, anything
// else goes through MatchesPattern.
struct CPattern {
  std::string m_strPattern;
  std::string m_strLowerSuffix;
  bool m_bSuffix = false;

  explicit CPattern(const std::string& pattern) : m_strPattern(pattern) {
    if (!pattern.empty() && pattern[0] == '*' && pattern.find_first_of("*?", 1) == std::string::npos) {
      m_bSuffix = true;
      for (std::size_t i = 1; i < pattern.size(); ++i) m_strLowerSuffix += AsciiLower(pattern[i]);
    }
  }

  bool Matches(std::string_view name) const {
    if (!m_bSuffix) return MatchesPattern(name, m_strPattern);
    if (name.size() < m_strLowerSuffix.size()) return false;
    const std::string_view tail = name.substr(name.size() - m_strLowerSuffix.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
      if (AsciiLower(tail[i]) != m_strLowerSuffix[i]) return false;
    }
    return true;
  }
};

std::uint32_t MatchMask(const std::vector<CPattern>& patterns, std::string_view name) {
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < patterns.size(); ++i)
    if (patterns[i].Matches(name)) mask |= std::uint32_t{1} << i;
  return mask;
}

std::int64_t Nanoseconds(const statx_timestamp& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

constexpr unsigned kStatusMask = STATX_TYPE | STATX_SIZE | STATX_CTIME | STATX_MTIME;

// The status of the regular file `name` in the folder open on `fd` (or of `name` as a path, with
// AT_FDCWD); false when it is none. `link`: the entry is a symbolic link, whose own change time
// counts too.
bool StatusAt(int fd, const char* name, bool link, CFileStatus& status) {
  struct statx st {};
  if (statx(fd, name, AT_NO_AUTOMOUNT, kStatusMask, &st) != 0) return false;
  if (!S_ISREG(st.stx_mode)) {
    errno = S_ISDIR(st.stx_mode) ? EISDIR : EINVAL;
    return false;
  }
  status.m_nSize = st.stx_size;
  status.m_nChangedNs = Nanoseconds(st.stx_ctime);
  status.m_nModifiedNs = Nanoseconds(st.stx_mtime);
  struct statx own {};
  if (link && statx(fd, name, AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW, STATX_CTIME, &own) == 0)
    status.m_nChangedNs = std::max(status.m_nChangedNs, Nanoseconds(own.stx_ctime));
  return true;
}

// The kernel's directory record, as getdents64 fills the buffer.
struct CKernelDirent {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

struct CDirId {
  dev_t m_dev = 0;
  ino_t m_ino = 0;
  bool operator==(const CDirId&) const = default;
};

// The folders met, by device and inode: an open-addressed table in one block, since a tree has
// tens of thousands of folders and a block for each would cost as much again to make and free.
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
    const std::uint64_t v = static_cast<std::uint64_t>(id.m_ino) * 0x9E3779B97F4A7C15ull ^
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

// One folder of the tree as the walk meets it.
struct CNode {
  enum class State { NotListed, OpenFailed, StatFailed, ListFailed, Listed };
  State m_state = State::NotListed;
  // Where a folder listed ahead stands (CAheadListing): waiting, taken, listed.
  std::atomic<int> m_nStage{0};
  CDirId m_id;
  CStatusFolder m_folder;
  // Its real subfolders and those reached through links, in listing order.
  std::vector<std::string> m_subfolders;
  std::vector<std::string> m_linked;
  // Listed ahead: its real subfolders' nodes, once it is the first folder of its device and inode
  // that the listing met; else its subfolders are left to the walk.
  bool m_bExpanded = false;
  std::vector<std::unique_ptr<CNode>> m_children;

  explicit CNode(std::string path) { m_folder.m_strPath = std::move(path); }

  void List(const std::vector<CPattern>& patterns, const std::function<void(const std::string&)>& before) {
    const std::string& path = m_folder.m_strPath;
    if (before) before(path);
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      m_folder.m_nError = errno;
      m_state = State::OpenFailed;
      return;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
      m_folder.m_nError = errno;
      close(fd);
      m_state = State::StatFailed;
      return;
    }
    m_id = CDirId{st.st_dev, st.st_ino};
    const int error = ListOpen(fd, patterns);
    close(fd);
    if (error != 0) {
      m_folder.m_nError = error;
      m_folder.m_files.clear();
      m_folder.m_names.clear();
      m_subfolders.clear();
      m_linked.clear();
      m_state = State::ListFailed;
      return;
    }
    m_state = State::Listed;
  }

private:
  struct CItem {
    std::uint32_t m_nOffset;
    std::uint32_t m_nLength;
    bool m_bDirectory;
    bool m_bLink;
    std::uint32_t m_nPatterns;
    CFileStatus m_status;
  };

  // Lists the folder open on `fd`: its matches with their status and its subfolders, by name in
  // byte order. The errno of a listing that fails, else 0.
  int ListOpen(int fd, const std::vector<CPattern>& patterns) {
    thread_local std::vector<CItem> items;
    thread_local std::string names;
    items.clear();
    names.clear();
    alignas(8) char buffer[32768];
    for (;;) {
      const ssize_t n = getdents64(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const CKernelDirent*>(buffer + at);
        if (e->d_reclen == 0) break;
        at += e->d_reclen;
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        const std::size_t length = std::strlen(name);
        unsigned char type = e->d_type;
        struct stat st {};
        if (type == DT_UNKNOWN && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
          type = S_ISLNK(st.st_mode)   ? DT_LNK
                 : S_ISDIR(st.st_mode) ? DT_DIR
                 : S_ISREG(st.st_mode) ? DT_REG
                                       : DT_UNKNOWN;
        }
        CItem item{static_cast<std::uint32_t>(names.size()),
                   static_cast<std::uint32_t>(length),
                   false,
                   type == DT_LNK,
                   0,
                   {}};
        if (type == DT_DIR) {
          item.m_bDirectory = true;
        } else if (type == DT_REG || type == DT_LNK) {
          item.m_nPatterns = MatchMask(patterns, std::string_view(name, length));
          // The target decides what a link is; a dangling one (or one that vanished) is nothing.
          if (item.m_nPatterns != 0) {
            if (!StatusAt(fd, name, item.m_bLink, item.m_status)) {
              item.m_nPatterns = 0;
              item.m_bDirectory = item.m_bLink && errno == EISDIR;
            }
          } else if (item.m_bLink && fstatat(fd, name, &st, 0) == 0) {
            item.m_bDirectory = S_ISDIR(st.st_mode);
          }
          if (item.m_nPatterns == 0 && !item.m_bDirectory) continue;
        } else {
          continue;
        }
        names.append(name, length);
        items.push_back(item);
      }
    }
    std::sort(items.begin(), items.end(), [&](const CItem& a, const CItem& b) {
      return std::string_view(names.data() + a.m_nOffset, a.m_nLength) <
             std::string_view(names.data() + b.m_nOffset, b.m_nLength);
    });
    const std::string& path = m_folder.m_strPath;
    for (const CItem& item : items) {
      const std::string_view name(names.data() + item.m_nOffset, item.m_nLength);
      if (item.m_bDirectory) {
        (item.m_bLink ? m_linked : m_subfolders).push_back(ChildPath(path, name));
        continue;
      }
      m_folder.m_files.push_back(CStatusFolder::CFile{static_cast<std::uint32_t>(m_folder.m_names.size()),
                                                      item.m_nLength, item.m_nPatterns, item.m_status});
      m_folder.m_names.append(name);
    }
    return 0;
  }
};

// The listing of the real folders of a tree on several threads, ahead of the walk that goes
// through them in its order on the calling thread: each folder is handed out as soon as its
// parent is listed (the first subfolders first, where the walk will want them), and the walk lists
// a folder it needs itself when nobody has taken it yet, or helps with the others while it waits.
// Only the first folder of a device and inode that the listing meets gets its subfolders listed:
// a bind mount met twice is listed once here, and the walk sorts out under which path. A thread
// takes a few folders at a time and hands their subfolders out with the next ones it takes, so
// that the threads meet at the lock a few times less than once a folder.
class CAheadListing {
public:
  CAheadListing(const std::vector<CPattern>& patterns, const std::atomic<bool>* stop,
                const std::function<void(const std::string&)>& before)
      : m_patterns(patterns), m_pStop(stop), m_before(before) {}

  // Lists the tree below `root` on `workers` while `walk` runs on the calling thread.
  void Run(CNode& root, CWorkerPool& workers, const std::function<void()>& walk) {
    m_queue.push_back(&root);
    m_nOutstanding = 1;
    bool walked = false;  // the calling thread's alone
    workers.Run(workers.Threads(), [&](std::size_t, unsigned worker) {
      if (worker == 0 && !walked) {
        walked = true;
        walk();
      }
      std::vector<CListed> listed;
      std::vector<CNode*> taken;
      while (Exchange(listed, taken, kBatch, true)) {
        for (CNode* node : taken) listed.push_back(List(*node));
        taken.clear();
      }
    });
    if (!walked) walk();
  }

  // Returns once `node`, one of the listing's, is listed.
  void Ensure(CNode& node) {
    std::vector<CListed> listed;
    std::vector<CNode*> taken;
    int stage = kWaiting;
    if (node.m_nStage.compare_exchange_strong(stage, kTaken)) {
      listed.push_back(List(node));
      Exchange(listed, taken, 0, false);
      return;
    }
    while (node.m_nStage.load() != kListed) {
      if (Exchange(listed, taken, 1, false)) {
        for (CNode* other : taken) listed.push_back(List(*other));
        taken.clear();
        continue;
      }
      // Told when the node is listed (Exchange looks for the walk's node after it marks its own).
      m_pWaitingFor.store(&node);
      node.m_nStage.wait(kTaken);
      m_pWaitingFor.store(nullptr);
    }
    Exchange(listed, taken, 0, false);
  }

private:
  static constexpr int kWaiting = 0, kTaken = 1, kListed = 2;
  static constexpr std::size_t kBatch = 4;

  // A folder listed, with its subfolders made nodes, not yet handed out.
  struct CListed {
    CNode* m_pNode;
    std::vector<std::unique_ptr<CNode>> m_children;
  };

  bool Stopped() const { return m_pStop && m_pStop->load(std::memory_order_relaxed); }

  // Lists `node`; its subfolders are made nodes outside the lock (the rare folder met a second
  // time gives them back to the walk).
  CListed List(CNode& node) {
    node.List(m_patterns, m_before);
    CListed listed{&node, {}};
    if (node.m_state == CNode::State::Listed) {
      listed.m_children.reserve(node.m_subfolders.size());
      for (std::string& subfolder : node.m_subfolders)
        listed.m_children.push_back(std::make_unique<CNode>(std::move(subfolder)));
    }
    return listed;
  }

  // Hands out the subfolders of the folders `listed` (emptied) and marks those listed, then takes
  // up to `count` folders nobody has taken yet into `taken`. False when it took none: none is
  // left (with `wait`, none will come), or the walk was stopped.
  bool Exchange(std::vector<CListed>& listed, std::vector<CNode*>& taken, std::size_t count, bool wait) {
    std::vector<char> first(listed.size(), 0);
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      bool more = false;
      for (std::size_t i = 0; i < listed.size(); ++i) {
        CNode& node = *listed[i].m_pNode;
        first[i] = node.m_state == CNode::State::Listed && m_seen.Insert(node.m_id) ? 1 : 0;
        if (first[i]) {
          for (auto it = listed[i].m_children.rbegin(); it != listed[i].m_children.rend(); ++it)
            m_queue.push_back(it->get());
          m_nOutstanding += listed[i].m_children.size();
          more = more || !listed[i].m_children.empty();
        }
        --m_nOutstanding;
      }
      if (more || (!listed.empty() && m_nOutstanding == 0)) m_more.notify_all();
      if (!wait) Take(taken, count);
    }
    for (std::size_t i = 0; i < listed.size(); ++i) {
      CNode& node = *listed[i].m_pNode;
      if (first[i]) {
        node.m_bExpanded = true;
        node.m_children = std::move(listed[i].m_children);
        std::vector<std::string>().swap(node.m_subfolders);
      } else {
        for (std::size_t k = 0; k < listed[i].m_children.size(); ++k)
          node.m_subfolders[k] = std::move(listed[i].m_children[k]->m_folder.m_strPath);
      }
      node.m_nStage.store(kListed);
      if (m_pWaitingFor.load() == &node) node.m_nStage.notify_all();
    }
    listed.clear();
    // A thread that may wait does so only once the folders it listed are marked, which the walk
    // may be waiting for.
    if (wait) {
      std::unique_lock<std::mutex> lock(m_mutex);
      while (!Take(taken, count) && m_nOutstanding > 0 && !Stopped()) m_more.wait(lock);
    }
    return !taken.empty();
  }

  // Takes up to `count` folders nobody has taken yet into `taken`; whether it took any. Under the
  // lock.
  bool Take(std::vector<CNode*>& taken, std::size_t count) {
    while (taken.size() < count && !m_queue.empty() && !Stopped()) {
      CNode* node = m_queue.back();
      m_queue.pop_back();
      int stage = kWaiting;
      if (node->m_nStage.compare_exchange_strong(stage, kTaken)) taken.push_back(node);
    }
    return !taken.empty();
  }

  const std::vector<CPattern>& m_patterns;
  const std::atomic<bool>* m_pStop;
  const std::function<void(const std::string&)>& m_before;
  std::mutex m_mutex;
  std::condition_variable m_more;
  // Guarded by m_mutex: the folders handed out (those the walk took meanwhile are passed over),
  // how many of them are still to be listed, and the folders listed by device and inode.
  std::vector<CNode*> m_queue;
  std::size_t m_nOutstanding = 0;
  CDirIdSet m_seen;
  std::atomic<CNode*> m_pWaitingFor{nullptr};  // the folder the walk waits for
};

}  // namespace

void WalkFolderStatus(const std::string& folder, const std::vector<std::string>& patterns, CStatusWalk& walk,
                      CWorkerPool* workers, const std::atomic<bool>* stop,
                      const std::function<void(const std::string& folder)>& beforeListing) {
  walk = CStatusWalk();
  std::vector<CPattern> compiled;
  for (std::size_t i = 0; i < patterns.size() && i < 32; ++i) compiled.emplace_back(patterns[i]);
  const std::string root = WithoutTrailingSlash(folder);
  struct stat rootStatus {};
  const int rootFd = root.empty() ? -1 : open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (rootFd < 0 || fstat(rootFd, &rootStatus) != 0) {
    walk.m_nRootError = root.empty() ? ENOENT : errno;
    if (rootFd >= 0) close(rootFd);
    return;
  }
  close(rootFd);
  walk.m_nRootDevice = rootStatus.st_dev;
  walk.m_nRootInode = rootStatus.st_ino;

  CNode top(root);
  std::unique_ptr<CAheadListing> ahead;
  if (workers) ahead = std::make_unique<CAheadListing>(compiled, stop, beforeListing);
  const auto walkInOrder = [&] {
    // The folders the walk lists itself (reached through links, or left to it by the listing).
    std::deque<CNode> met;
    // A folder to walk, and whether it is one of the listing's.
    std::vector<std::pair<CNode*, bool>> stack{{&top, ahead != nullptr}};
    std::deque<std::string> linked;
    CDirIdSet walked;
    const auto stopped = [&] { return stop && stop->load(std::memory_order_relaxed); };
    while (!stack.empty() || !linked.empty()) {
      if (stopped()) {
        walk.m_bStopped = true;
        break;
      }
      if (stack.empty()) {
        met.emplace_back(std::move(linked.front()));
        linked.pop_front();
        stack.emplace_back(&met.back(), false);
      }
      auto [pNode, listedAhead] = stack.back();
      stack.pop_back();
      CNode& node = *pNode;
      if (listedAhead) {
        ahead->Ensure(node);
      } else {
        node.List(compiled, beforeListing);
      }
      if (node.m_state == CNode::State::StatFailed) continue;
      if (node.m_state != CNode::State::OpenFailed) {
        if (!walked.Insert(node.m_id)) continue;
      }
      if (node.m_state != CNode::State::Listed) {
        if (&node == &top) walk.m_nRootError = node.m_folder.m_nError;
        walk.m_folders.push_back(std::move(node.m_folder));
        continue;
      }
      // Pushed in reverse so that the first subfolder is walked next, whole, as a recursive walk
      // would do it.
      if (node.m_bExpanded) {
        for (auto it = node.m_children.rbegin(); it != node.m_children.rend(); ++it)
          stack.emplace_back(it->get(), true);
      } else {
        for (auto it = node.m_subfolders.rbegin(); it != node.m_subfolders.rend(); ++it) {
          met.emplace_back(std::move(*it));
          stack.emplace_back(&met.back(), false);
        }
      }
      linked.insert(linked.end(), std::make_move_iterator(node.m_linked.begin()),
                    std::make_move_iterator(node.m_linked.end()));
      walk.m_nFiles += node.m_folder.m_files.size();
      walk.m_folders.push_back(std::move(node.m_folder));
    }
  };
  if (ahead) {
    ahead->Run(top, *workers, walkInOrder);
  } else {
    walkInOrder();
  }
  if (walk.m_nRootError != 0) walk.m_folders.clear();
}

bool ReadFileStatus(const std::string& path, CFileStatus& status) {
  struct stat own {};
  const bool link = lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
  return StatusAt(AT_FDCWD, path.c_str(), link, status);
}
