#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/FileIo.h"

struct inotify_event;

// Following folder trees while they are open (inotify): the changes other programs make are
// gathered for a short moment, so that a copy of a thousand files comes as one set of changes, not
// a thousand.

// What changed in the folders watched since the last TakeChanges. Paths are those the folders
// were watched under (the walk's), sorted and each once.
struct CWatchChanges {
  // Folders whose entries changed (a file or folder made, deleted, renamed, moved in or out): to be
  // listed again.
  std::vector<std::string> m_folders;
  // Folders new to the watch (made, or moved in from outside it), to be walked whole: what was put
  // in them before their watch began was seen by nobody.
  std::vector<std::string> m_trees;
  // Files written or whose attributes changed (content, times, mode) in place.
  std::vector<std::string> m_files;
  // Everything is to be checked again: the system's queue of events overflowed and some were
  // lost, or a watched tree's own folder went (deleted, moved, its medium unmounted). The lists
  // above are then empty.
  bool m_bEverything = false;

  bool Empty() const { return m_folders.empty() && m_trees.empty() && m_files.empty() && !m_bEverything; }
};

enum class WatchOutcome {
  Watched,
  // The system's limit of watches (fs.inotify.max_user_watches) is reached: this folder, and
  // those after it, are not watched.
  WatchLimit,
  // The folder cannot be watched (vanished, no permission); nothing changes for the others.
  Failed,
};

// A watch of folder trees on one inotify descriptor. Every call is safe from any thread: the
// threads that list a tree watch each folder just before they list it (WatchFolder), so that no
// change falls between the listing and the watch, while another reads the events.
class CFolderWatch {
public:
  // Events are gathered until none came for `settleMs`, and at most for `longestMs` after the
  // first one, so that a long copy still shows as it goes. `patterns` (wildcards as
  // MatchesPattern, empty: every name) choose the files whose changes count; folders always do.
  CFolderWatch(std::vector<std::string> patterns, int settleMs = 250, int longestMs = 1000);
  ~CFolderWatch();
  CFolderWatch(const CFolderWatch&) = delete;
  CFolderWatch& operator=(const CFolderWatch&) = delete;

  // False when the system gave no inotify descriptor (errno says why); every watch then fails.
  bool IsOpen() const { return m_fd.IsOpen(); }
  // For poll or a socket notifier: readable when events wait.
  int Descriptor() const { return m_fd.Get(); }

  // Watches the folder `path` (not the folders below it), reported under that path. A folder
  // watched already (by device and inode) keeps its first path. Safe from any thread.
  WatchOutcome WatchFolder(const std::string& path);
  // Watches `folder` and every folder below it, by the walk's rules (links followed, each folder
  // once): WatchLimit as soon as one folder meets the limit; Failed when `folder` itself cannot be
  // watched. The folder becomes a tree whose own folder going means m_bEverything.
  WatchOutcome WatchTree(const std::string& folder);
  // Marks `folder` (watched already) as the own folder of a tree.
  void AddTreeRoot(const std::string& folder);
  // Whether any watch met the system's limit since the watch began (or Clear).
  bool LimitReached() const { return m_bLimitReached.load(); }
  // How many folders are watched.
  std::size_t WatchedFolders() const;
  // Stops watching everything; events already read are forgotten.
  void Clear();

  // Reads every event the system has for the watches, without waiting, and gathers what they
  // say; new folders are watched at once. `nowMs` is the time (any monotonic clock, in
  // milliseconds) they are read at. False when none was read.
  bool ReadEvents(std::int64_t nowMs);
  // When the changes gathered are due (in the clock of ReadEvents); -1 when nothing is gathered.
  std::int64_t DueAt() const;
  // The changes gathered so far; the gathering starts again empty.
  CWatchChanges TakeChanges();

private:
  struct CWatched {
    std::string m_strPath;
  };
  // The members below are guarded by m_mutex.
  void Gather(const inotify_event& event, std::int64_t nowMs);
  void Touched(std::int64_t nowMs);
  // The watched folders at or under `path` (by their paths), for a move or a removal.
  std::vector<int> WatchesUnder(const std::string& path) const;
  // A folder moved within the watch from `from` to `to`: the watches under it take the new paths.
  void Renamed(const std::string& from, const std::string& to);
  // A folder left the watch (moved out, or its move's other half never came).
  void Forget(const std::string& path);
  bool Counts(std::string_view name) const;

  CFileHandle m_fd;
  std::vector<std::string> m_patterns;
  int m_nSettleMs;
  int m_nLongestMs;
  mutable std::mutex m_mutex;
  std::unordered_map<int, CWatched> m_watched;
  std::map<std::string, int> m_byPath;
  std::vector<std::string> m_roots;
  std::atomic<bool> m_bLimitReached{false};
  // A directory's move whose other half (IN_MOVED_TO of the same cookie) has not been read yet.
  std::unordered_map<std::uint32_t, std::string> m_movedFrom;
  // The changes gathered.
  std::vector<std::string> m_folders, m_trees, m_files;
  bool m_bEverything = false;
  std::int64_t m_nFirstMs = -1;
  std::int64_t m_nLastMs = -1;
  std::uint64_t m_nGeneration = 0;  // counts the Clear calls
};

// A CFolderWatch on a thread of its own: it reads the events as they come and calls `onChanges`
// on that thread with each set of changes once it is due (a receiver in a window posts them on).
class CFolderWatcher {
public:
  using ChangesCallback = std::function<void(CWatchChanges changes)>;
  CFolderWatcher(std::vector<std::string> patterns, ChangesCallback onChanges, int settleMs = 250,
                 int longestMs = 1000);
  // Stops the thread; no call of `onChanges` runs or comes once it returns.
  ~CFolderWatcher();
  CFolderWatcher(const CFolderWatcher&) = delete;
  CFolderWatcher& operator=(const CFolderWatcher&) = delete;

  // The watch, to add folders to (WatchFolder, WatchTree and AddTreeRoot are safe beside the
  // thread); false IsOpen when the thread could not be had either.
  CFolderWatch& Watch() { return m_watch; }
  // Stops watching everything; changes gathered and not yet handed on are dropped (a call of
  // `onChanges` running meanwhile still comes).
  void Clear();

private:
  void Run();

  CFolderWatch m_watch;
  ChangesCallback m_onChanges;
  CFileHandle m_wake;  // an eventfd: stop
  std::atomic<bool> m_bStop{false};
  std::thread m_thread;
};
