#include "platform/FolderWatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>

#include "support/TempFolder.h"

using test_support::CTempFolder;

namespace {

const std::vector<std::string> kPatterns{"*.mp3", "*.m3u", "*.pls"};

// A watched tree "lib" with a folder "outside" beside it, in a temporary folder.
struct CTree {
  CTempFolder m_temp;
  std::string m_strRoot = m_temp.MakeFolder("lib");

  std::string operator/(std::string_view rel) const { return m_strRoot + "/" + std::string(rel); }
  std::string Outside(std::string_view rel) const { return m_temp / ("outside/" + std::string(rel)); }
  void Write(std::string_view rel) const { m_temp.Write("lib/" + std::string(rel), "tag"); }
  void MakeFolder(std::string_view rel) const { m_temp.MakeFolder("lib/" + std::string(rel)); }
};

void Rename(const std::string& from, const std::string& to) {
  ASSERT_EQ(rename(from.c_str(), to.c_str()), 0) << from << " -> " << to;
}

void Rewrite(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(pwrite(fd, "T", 1, 0), 1);
  close(fd);
}

// The changes as text, paths below `root`: "folders: . a | trees: b | files: a/x.mp3".
std::string Describe(const CWatchChanges& changes, const std::string& root) {
  const auto relative = [&](const std::string& path) {
    return path == root                   ? std::string(".")
           : path.starts_with(root + "/") ? path.substr(root.size() + 1)
                                          : path;
  };
  std::string text;
  const auto list = [&](const char* name, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    if (!text.empty()) text += " | ";
    text += name;
    for (const std::string& path : paths) text += " " + relative(path);
  };
  list("folders:", changes.m_folders);
  list("trees:", changes.m_trees);
  list("files:", changes.m_files);
  if (changes.m_bEverything) text += text.empty() ? "everything" : " | everything";
  return text;
}

std::string ReadAndTake(CFolderWatch& watch, const std::string& root) {
  watch.ReadEvents(0);
  return Describe(watch.TakeChanges(), root);
}

}  // namespace

// What each change another program makes comes back as: the folders to list again, the trees to
// walk whole, the files changed in place. The watch follows folders made, renamed and moved out,
// so that what happens next in them is told under their new paths, or not at all.
TEST(FolderWatch, TellsEachChangeAsTheFoldersAndFilesToLookAt) {
  struct Case {
    const char* name;
    std::function<void(const CTree&)> change;
    std::string changes;
    // Then, in the tree as the change left it.
    std::function<void(const CTree&)> next = {};
    std::string nextChanges = {};
  };
  const Case cases[] = {
      {"FileAdded", [](const CTree& t) { t.Write("a/new.mp3"); }, "folders: a"},
      {"FileRewritten", [](const CTree& t) { Rewrite(t / "a/x.mp3"); }, "files: a/x.mp3"},
      {"TimesSetBack",
       [](const CTree& t) {
         const timespec times[2] = {{1, 0}, {1, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, (t / "a/x.mp3").c_str(), times, 0), 0);
       },
       "files: a/x.mp3"},
      {"FileRemoved", [](const CTree& t) { ASSERT_EQ(unlink((t / "a/x.mp3").c_str()), 0); }, "folders: a"},
      {"FileRenamed", [](const CTree& t) { Rename(t / "a/x.mp3", t / "a/y.mp3"); }, "folders: a"},
      {"FileMovedToAnotherFolder", [](const CTree& t) { Rename(t / "a/x.mp3", t / "b/c/x.mp3"); },
       "folders: a b/c"},
      {"PlaylistAdded", [](const CTree& t) { t.Write("b/list.m3u"); }, "folders: b"},
      {"OtherFilesDoNotCount",
       [](const CTree& t) {
         t.Write("a/cover.jpg");
         Rewrite(t / "a/notes.txt");
       },
       ""},
      {"FolderMade", [](const CTree& t) { t.MakeFolder("a/new"); }, "folders: a | trees: a/new",
       [](const CTree& t) { t.Write("a/new/song.mp3"); }, "folders: a/new"},
      {"TreeMovedIn",
       [](const CTree& t) {
         std::filesystem::create_directories(t.Outside("cd/inner"));
         Rename(t.Outside("cd"), t / "b/cd");
       },
       "folders: b | trees: b/cd", [](const CTree& t) { t.Write("b/cd/inner/2.mp3"); },
       "folders: b/cd/inner"},
      {"FolderRenamed", [](const CTree& t) { Rename(t / "b", t / "d"); }, "folders: . | trees: d",
       [](const CTree& t) { Rewrite(t / "d/c/z.mp3"); }, "files: d/c/z.mp3"},
      {"FolderMovedOut", [](const CTree& t) { Rename(t / "b", t.Outside("b")); }, "folders: .",
       [](const CTree& t) { Rewrite(t.Outside("b/c/z.mp3")); }, ""},
      {"FolderRemoved", [](const CTree& t) { std::filesystem::remove_all(t / "b/c"); }, "folders: b b/c",
       [](const CTree& t) { t.Write("b/y.mp3"); }, "folders: b"},
      {"FileReplacedByAFolder",
       [](const CTree& t) {
         ASSERT_EQ(unlink((t / "a/x.mp3").c_str()), 0);
         t.MakeFolder("a/x.mp3");
       },
       "folders: a | trees: a/x.mp3"},
      {"FifoMade", [](const CTree& t) { ASSERT_EQ(mkfifo((t / "a/f.mp3").c_str(), 0644), 0); }, "folders: a"},
      {"NameNotUtf8", [](const CTree& t) { t.Write("a/\xff\xfe.mp3"); }, "folders: a"},
      {"TreeItselfRemoved", [](const CTree& t) { std::filesystem::remove_all(t.m_strRoot); }, "everything"},
      {"TreeItselfMoved", [](const CTree& t) { Rename(t.m_strRoot, t.Outside("lib")); }, "everything"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTree t;
    std::filesystem::create_directories(t.Outside(""));
    t.Write("a/x.mp3");
    t.Write("a/notes.txt");
    t.Write("b/c/z.mp3");
    CFolderWatch watch(kPatterns);
    ASSERT_TRUE(watch.IsOpen());
    ASSERT_EQ(watch.WatchTree(t.m_strRoot), WatchOutcome::Watched);
    EXPECT_EQ(watch.WatchedFolders(), 4u);
    EXPECT_EQ(ReadAndTake(watch, t.m_strRoot), "");
    c.change(t);
    EXPECT_EQ(ReadAndTake(watch, t.m_strRoot), c.changes);
    if (!c.next) continue;
    c.next(t);
    EXPECT_EQ(ReadAndTake(watch, t.m_strRoot), c.nextChanges);
  }
}

// Changes are due once none has come for the settling time, or at the latest some time after the
// first, so that a long copy shows as it goes.
TEST(FolderWatch, ChangesAreDueOnceTheySettle) {
  CTree t;
  t.MakeFolder("a");
  CFolderWatch watch(kPatterns, 250, 1000);
  ASSERT_EQ(watch.WatchTree(t.m_strRoot), WatchOutcome::Watched);
  EXPECT_FALSE(watch.ReadEvents(100));
  EXPECT_EQ(watch.DueAt(), -1);
  struct Step {
    std::int64_t at;
    std::int64_t due;
  };
  const Step steps[] = {{1000, 1250}, {1200, 1450}, {1700, 1950}, {1900, 2000}};
  int n = 0;
  for (const Step& step : steps) {
    t.Write("a/" + std::to_string(n++) + ".mp3");
    EXPECT_TRUE(watch.ReadEvents(step.at));
    EXPECT_EQ(watch.DueAt(), step.due) << step.at;
  }
  EXPECT_EQ(Describe(watch.TakeChanges(), t.m_strRoot), "folders: a");
  EXPECT_EQ(watch.DueAt(), -1);
}

// More events than the system keeps for a reader: some are lost, so everything is to be looked at.
TEST(FolderWatch, QueueOverflowAsksForEverything) {
  CTree t;
  t.MakeFolder("a");
  CFolderWatch watch(kPatterns);
  ASSERT_EQ(watch.WatchTree(t.m_strRoot), WatchOutcome::Watched);
  long queued = 16384;
  if (std::FILE* f = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
    if (std::fscanf(f, "%ld", &queued) != 1) queued = 16384;
    std::fclose(f);
  }
  if (queued > 100000) GTEST_SKIP() << "the system queues " << queued << " events";
  for (long i = 0; i <= queued; ++i) t.Write("a/" + std::to_string(i) + ".mp3");
  watch.ReadEvents(0);
  EXPECT_TRUE(watch.TakeChanges().m_bEverything);
}

// The system's limit of watches is an outcome of its own, told once it is met, and the folders
// watched until then stay watched. The limit is made small in a user namespace of a child
// process, which leaves the machine's own alone.
TEST(FolderWatch, WatchLimitIsToldApart) {
  CTree t;
  for (int i = 0; i < 10; ++i) t.MakeFolder("f" + std::to_string(i));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto write = [](const char* path, const char* text) {
      std::FILE* f = std::fopen(path, "w");
      const bool ok = f && std::fputs(text, f) >= 0;
      return f && std::fclose(f) == 0 && ok;
    };
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER) != 0 || !write("/proc/self/setgroups", "deny") ||
        !write("/proc/self/uid_map", ("0 " + std::to_string(uid) + " 1").c_str()) ||
        !write("/proc/self/gid_map", ("0 " + std::to_string(gid) + " 1").c_str()) ||
        !write("/proc/sys/user/max_inotify_watches", "5"))
      _exit(77);
    CFolderWatch watch(kPatterns);
    if (!watch.IsOpen()) _exit(77);
    const WatchOutcome outcome = watch.WatchTree(t.m_strRoot);
    const bool limited =
        outcome == WatchOutcome::WatchLimit && watch.LimitReached() && watch.WatchedFolders() == 5;
    _exit(limited ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no user namespace here to lower the limit in";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FolderWatch, FolderThatCannotBeWatchedFails) {
  CTempFolder t;
  t.Write("file.mp3");
  CFolderWatch watch(kPatterns);
  EXPECT_EQ(watch.WatchTree(t / "none"), WatchOutcome::Failed);
  EXPECT_EQ(watch.WatchTree(t / "file.mp3"), WatchOutcome::Failed);
  EXPECT_EQ(watch.WatchedFolders(), 0u);
  EXPECT_FALSE(watch.LimitReached());
}

// On its own thread: a copy of a thousand files, made faster than the settling time between two
// of them, comes as one set of changes; the watch stops with its owner.
TEST(FolderWatch, WatcherThreadHandsOnACopyAsOneChange) {
  CTree t;
  t.MakeFolder("a");
  std::mutex mutex;
  std::condition_variable told;
  std::vector<CWatchChanges> calls;
  {
    CFolderWatcher watcher(
        kPatterns,
        [&](CWatchChanges changes) {
          const std::lock_guard<std::mutex> lock(mutex);
          calls.push_back(std::move(changes));
          told.notify_all();
        },
        500, 20000);
    ASSERT_EQ(watcher.Watch().WatchTree(t.m_strRoot), WatchOutcome::Watched);
    for (int i = 0; i < 1000; ++i) t.Write("a/" + std::to_string(i) + ".mp3");
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(told.wait_for(lock, std::chrono::seconds(30), [&] { return !calls.empty(); }));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Describe(calls[0], t.m_strRoot), "folders: a");
    lock.unlock();
    // Cleared, it tells nothing more of the tree.
    watcher.Clear();
    EXPECT_EQ(watcher.Watch().WatchedFolders(), 0u);
    t.Write("a/after.mp3");
    watcher.Watch().WatchTree(t / "a");
    t.Write("a/watched-again.mp3");
    lock.lock();
    ASSERT_TRUE(told.wait_for(lock, std::chrono::seconds(30), [&] { return calls.size() == 2; }));
    EXPECT_EQ(Describe(calls[1], t.m_strRoot), "folders: a");
  }
  EXPECT_EQ(calls.size(), 2u);
}
