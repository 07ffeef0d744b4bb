/*
 * Gathers the inotify events of many folders into one set of changes and hands it on once things
 * have been quiet for a while. ReadEvents drains the descriptor and passes what it reads to
 * Gather, which sorts it into folders to list again, trees to walk and files to look at; Touched
 * keeps the times from which DueAt works out when the set is ready for TakeChanges. m_watched (by
 * watch descriptor) and m_byPath (by path) describe the same watches and are changed under
 * m_mutex. CFolderWatcher runs this cycle on its own thread, polling the inotify descriptor beside
 * an eventfd that its destructor writes to wake it.
 */
#include "platform/FolderWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "platform/Directory.h"
#include "platform/FolderStatus.h"

namespace {

// IN_MODIFY is left out: a file is written in many pieces, and the close after the writing
// (IN_CLOSE_WRITE) is the change that counts. IN_EXCL_UNLINK: a file deleted while open says
// nothing more.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                        IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                        IN_EXCL_UNLINK;

bool Under(const std::string& path, const std::string& folder) {
  // The slash after the prefix is what keeps "/music2" from counting as under "/music". "/" is a
  // case of its own because it ends in the slash itself: in "/m/a" the character after it is
  // already "m".
  return path == folder || (path.size() > folder.size() && path.starts_with(folder) &&
                            (folder == "/" || path[folder.size()] == '/'));
}

// std::unique drops only neighbouring duplicates, so the sort must come first; TakeChanges also
// relies on the order for its binary searches.
void SortUnique(std::vector<std::string>& paths) {
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

// The steady clock never jumps when the system time is set, so a settling time cannot be stretched
// or cut by that.
std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The descriptor must not block: ReadEvents reads until the kernel has nothing more, and that last
// read would otherwise hang. The longest time is raised to the settling time when it is smaller:
// 500 and 100 give 500 for both.
CFolderWatch::CFolderWatch(std::vector<std::string> patterns, int settleMs, int longestMs)
    : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      m_patterns(std::move(patterns)),
      m_nSettleMs(settleMs),
      m_nLongestMs(std::max(settleMs, longestMs)) {}

CFolderWatch::~CFolderWatch() = default;

WatchOutcome CFolderWatch::WatchFolder(const std::string& path) {
  if (!m_fd) return WatchOutcome::Failed;
  // IN_MASK_CREATE: a folder watched already (another path to it) keeps its watch and its path.
  const int wd = inotify_add_watch(m_fd.Get(), path.c_str(), kFolderEvents | IN_MASK_CREATE);
  if (wd < 0) {
    if (errno == EEXIST) return WatchOutcome::Watched;
    // The limit is remembered in m_bLimitReached until Clear, so LimitReached still tells of it
    // after the outcome given here is gone.
    if (errno == ENOSPC) {
      m_bLimitReached.store(true);
      return WatchOutcome::WatchLimit;
    }
    return WatchOutcome::Failed;
  }
  const std::lock_guard<std::mutex> lock(m_mutex);
  auto [it, added] = m_watched.try_emplace(wd, CWatched{path});
  if (added) m_byPath[path] = wd;
  return WatchOutcome::Watched;
}

WatchOutcome CFolderWatch::WatchTree(const std::string& folder) {
  const std::string root = WithoutTrailingSlash(folder);
  std::atomic<bool> limit{false};
  bool rootWatched = false;
  CStatusWalk walk;
  // The empty pattern list keeps files out of the walk, which serves here just to visit the
  // folders. Once the limit is met the callback returns at once, so no further watch is tried
  // while the walk runs on.
  WalkFolderStatus(root, {}, walk, nullptr, nullptr, [&](const std::string& path) {
    if (limit.load()) return;
    const WatchOutcome outcome = WatchFolder(path);
    if (outcome == WatchOutcome::WatchLimit) limit.store(true);
    if (path == root) rootWatched = outcome == WatchOutcome::Watched;
  });
  // The outcome rests on the tree's own folder and the limit; a subfolder that fails for another
  // reason, such as a missing permission, does not change it.
  if (!rootWatched && !limit.load()) return WatchOutcome::Failed;
  AddTreeRoot(root);
  return limit.load() ? WatchOutcome::WatchLimit : WatchOutcome::Watched;
}

void CFolderWatch::AddTreeRoot(const std::string& folder) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (std::find(m_roots.begin(), m_roots.end(), folder) == m_roots.end()) m_roots.push_back(folder);
}

std::size_t CFolderWatch::WatchedFolders() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_watched.size();
}

void CFolderWatch::Clear() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  // Each removal makes the kernel queue an IN_IGNORED event. As m_watched is emptied under the
  // same lock, Gather no longer finds those descriptors and drops the events, so a cleared root is
  // not taken for a lost one.
  for (const auto& [wd, watched] : m_watched) inotify_rm_watch(m_fd.Get(), wd);
  m_watched.clear();
  m_byPath.clear();
  m_roots.clear();
  m_movedFrom.clear();
  m_folders.clear();
  m_trees.clear();
  m_files.clear();
  m_bEverything = false;
  m_nFirstMs = m_nLastMs = -1;
  m_bLimitReached.store(false);
  // Tells a ReadEvents under way on another thread that the position it noted in m_trees no longer
  // means anything.
  ++m_nGeneration;
}

bool CFolderWatch::Counts(std::string_view name) const {
  if (m_patterns.empty()) return true;
  for (const std::string& pattern : m_patterns)
    if (MatchesPattern(name, pattern)) return true;
  return false;
}

// The first time is set once per set of changes and bounds the whole wait; the last one moves with
// every counted event and restarts the settling time.
void CFolderWatch::Touched(std::int64_t nowMs) {
  if (m_nFirstMs < 0) m_nFirstMs = nowMs;
  m_nLastMs = nowMs;
}

std::vector<int> CFolderWatch::WatchesUnder(const std::string& path) const {
  std::vector<int> found;
  for (auto it = m_byPath.lower_bound(path); it != m_byPath.end() && Under(it->first, path); ++it)
    found.push_back(it->second);
  return found;
}

void CFolderWatch::Renamed(const std::string& from, const std::string& to) {
  for (int wd : WatchesUnder(from)) {
    auto it = m_watched.find(wd);
    if (it == m_watched.end()) continue;
    m_byPath.erase(it->second.m_strPath);
    // Swaps the leading part of the path and keeps the rest: with a move from "/m/a" to "/m/b", a
    // watch at "/m/a/x" becomes "/m/b/x". The watch descriptor stays valid, since inotify follows
    // the folder itself and not its path.
    it->second.m_strPath = to + it->second.m_strPath.substr(from.size());
    m_byPath[it->second.m_strPath] = wd;
  }
}

void CFolderWatch::Forget(const std::string& path) {
  for (int wd : WatchesUnder(path)) {
    inotify_rm_watch(m_fd.Get(), wd);
    auto it = m_watched.find(wd);
    if (it == m_watched.end()) continue;
    m_byPath.erase(it->second.m_strPath);
    m_watched.erase(it);
  }
}

void CFolderWatch::Gather(const inotify_event& event, std::int64_t nowMs) {
  // An overflow event belongs to no watch (its descriptor is -1), so it has to be handled before
  // the lookup, which would drop it.
  if (event.mask & IN_Q_OVERFLOW) {
    m_bEverything = true;
    Touched(nowMs);
    return;
  }
  auto it = m_watched.find(event.wd);
  // Events still queued for a watch that Clear or Forget removed end here.
  if (it == m_watched.end()) return;
  const std::string folder = it->second.m_strPath;
  const bool root = std::find(m_roots.begin(), m_roots.end(), folder) != m_roots.end();
  // The kernel has already removed this watch, so just the entries here go; no inotify_rm_watch is
  // needed.
  if (event.mask & IN_IGNORED) {
    m_byPath.erase(folder);
    m_watched.erase(it);
    if (root) {
      m_bEverything = true;
      Touched(nowMs);
    }
    return;
  }
  if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
    // A folder below a root is told of by its parent's events; a root going (or its medium)
    // leaves nothing to compare with but the whole catalogue.
    if (root || (event.mask & IN_UNMOUNT)) {
      m_bEverything = true;
      Touched(nowMs);
    }
    return;
  }
  const std::string_view name =
      event.len > 0 ? std::string_view(event.name, strnlen(event.name, event.len)) : std::string_view();
  if (name.empty()) {
    // An event of the folder itself (its own attributes): nothing a listing shows.
    return;
  }
  const std::string path = ChildPath(folder, name);
  if (event.mask & IN_ISDIR) {
    if (event.mask & IN_MOVED_FROM) {
      // The path is kept under the event's cookie, which the kernel repeats in the matching
      // IN_MOVED_TO. If that half does not come before TakeChanges, the folder is taken to have
      // left the watch.
      m_movedFrom[event.cookie] = path;
    } else if (event.mask & IN_MOVED_TO) {
      auto from = m_movedFrom.find(event.cookie);
      if (from != m_movedFrom.end()) {
        // The watches take their new paths before ReadEvents walks the tree. That walk then meets
        // folders watched already, which WatchFolder leaves as they are, so they must carry the
        // right path by now.
        Renamed(from->second, path);
        m_movedFrom.erase(from);
      }
      m_trees.push_back(path);
    } else if (event.mask & IN_CREATE) {
      m_trees.push_back(path);
    } else if (event.mask & IN_DELETE) {
      Forget(path);
    } else {
      return;  // its attributes: nothing a listing shows
    }
    m_folders.push_back(folder);
    Touched(nowMs);
    return;
  }
  // The patterns apply to files alone; folders were dealt with above, whatever their names.
  if (!Counts(name)) return;
  if (event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) {
    // A name that came or went changes the listing, so the folder is reported; a change in place,
    // below, names the file alone.
    m_folders.push_back(folder);
  } else if (event.mask & (IN_CLOSE_WRITE | IN_ATTRIB)) {
    m_files.push_back(path);
  } else {
    return;
  }
  Touched(nowMs);
}

bool CFolderWatch::ReadEvents(std::int64_t nowMs) {
  if (!m_fd) return false;
  // The kernel pads each event's name so that the next one is aligned.
  alignas(inotify_event) char buffer[64 * 1024];
  bool read = false;
  std::size_t treesBefore = 0;
  std::uint64_t generation = 0;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Marks where this call's new trees will begin, so that those of earlier calls still waiting
    // in m_trees are not walked again.
    treesBefore = m_trees.size();
    generation = m_nGeneration;
  }
  for (;;) {
    const ssize_t n = ::read(m_fd.Get(), buffer, sizeof buffer);
    // A signal merely interrupts the read. Any other error ends the loop, including EAGAIN, the
    // usual end when the queue is empty.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    read = true;
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (at > n) break;
      Gather(*event, nowMs);
    }
  }
  // The folders new to the watch are watched now, outside the lock that WatchFolder takes.
  std::vector<std::string> trees;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The noted position is usable only if the list was not emptied meanwhile; with a list shorter
    // than treesBefore the iterator would lie past its end.
    if (generation == m_nGeneration && treesBefore <= m_trees.size())
      trees.assign(m_trees.begin() + static_cast<std::ptrdiff_t>(treesBefore), m_trees.end());
  }
  for (const std::string& tree : trees) {
    CStatusWalk walk;
    WalkFolderStatus(tree, {}, walk, nullptr, nullptr, [&](const std::string& path) { WatchFolder(path); });
  }
  return read;
}

std::int64_t CFolderWatch::DueAt() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (m_nFirstMs < 0) return -1;
  // With 250 and 1000 ms, a first event at 5000 and a last one at 5100 are due at 5350. If events
  // keep coming until 5900, the bound of 6000 wins over 6150.
  return std::min(m_nLastMs + m_nSettleMs, m_nFirstMs + m_nLongestMs);
}

CWatchChanges CFolderWatch::TakeChanges() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  // A folder's move whose other half never came went out of the watch.
  for (const auto& [cookie, path] : m_movedFrom) Forget(path);
  m_movedFrom.clear();
  CWatchChanges changes;
  changes.m_folders = std::move(m_folders);
  changes.m_trees = std::move(m_trees);
  changes.m_files = std::move(m_files);
  changes.m_bEverything = m_bEverything;
  // A moved-from vector is valid but its content is unspecified, so clearing it makes sure the
  // next set starts empty.
  m_folders.clear();
  m_trees.clear();
  m_files.clear();
  m_bEverything = false;
  m_nFirstMs = m_nLastMs = -1;
  if (changes.m_bEverything) {
    changes.m_folders.clear();
    changes.m_trees.clear();
    changes.m_files.clear();
  }
  SortUnique(changes.m_folders);
  SortUnique(changes.m_trees);
  SortUnique(changes.m_files);
  // A file of a folder to be listed again, or of a tree to be walked, is looked at with it.
  std::erase_if(changes.m_files, [&](const std::string& file) {
    // Cuts the file's name off: "/m/a.ogg" gives "/m". For "/a.ogg" the slash is at 0, and the
    // minimum of 1 keeps "/" instead of an empty string.
    const std::string folder = file.substr(0, std::max<std::size_t>(file.rfind('/'), 1));
    if (std::binary_search(changes.m_folders.begin(), changes.m_folders.end(), folder)) return true;
    auto tree = std::upper_bound(changes.m_trees.begin(), changes.m_trees.end(), file);
    return tree != changes.m_trees.begin() && Under(file, *std::prev(tree));
  });
  return changes;
}

CFolderWatcher::CFolderWatcher(std::vector<std::string> patterns, ChangesCallback onChanges, int settleMs,
                               int longestMs)
    : m_watch(std::move(patterns), settleMs, longestMs),
      m_onChanges(std::move(onChanges)),
      m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!m_watch.IsOpen() || !m_wake) return;
  try {
    // Started last, when every other member Run uses has been built.
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread: nothing is followed, as without inotify.
  }
}

CFolderWatcher::~CFolderWatcher() {
  // The flag is set before the write, so that the thread finds it set when the eventfd wakes it
  // from a poll without timeout.
  m_bStop.store(true);
  if (m_wake) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wake.Get(), &one, sizeof one);
  }
  if (m_thread.joinable()) m_thread.join();
}

void CFolderWatcher::Clear() {
  m_watch.Clear();
}

void CFolderWatcher::Run() {
  while (!m_bStop.load()) {
    const std::int64_t due = m_watch.DueAt();
    int timeout = -1;
    // A time already past gives 0, so poll returns at once. The upper bound keeps the value within
    // an int; waking early does no harm, as the due time is checked again below.
    if (due >= 0) timeout = static_cast<int>(std::clamp<std::int64_t>(due - SteadyMs(), 0, 60000));
    pollfd fds[2] = {{m_watch.Descriptor(), POLLIN, 0}, {m_wake.Get(), POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (m_bStop.load()) break;
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && (fds[0].revents & POLLIN)) m_watch.ReadEvents(SteadyMs());
    // Asked again because the events just read may have moved it: with 250 ms of settling, a set
    // due at 5250 that gets an event at 5240 is now due at 5490.
    const std::int64_t dueNow = m_watch.DueAt();
    if (dueNow >= 0 && dueNow <= SteadyMs()) {
      CWatchChanges changes = m_watch.TakeChanges();
      // Clear on another thread can empty the set between DueAt and TakeChanges; the receiver is
      // not called for nothing.
      if (!changes.Empty() && m_onChanges) m_onChanges(std::move(changes));
    }
  }
}
