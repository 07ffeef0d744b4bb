#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/TempFolder.h"

namespace {

using test_support::CTempFolder;
using test_support::FolderEntries;
using test_support::ReadFile;
using test_support::WriteFile;

// Whether the file system of `folder` makes files without a name.
bool HasNamelessFiles(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

AtomicWriteStep g_killAt = AtomicWriteStep::Written;

void KillHere(AtomicWriteStep step) {
  if (step == g_killAt) ::raise(SIGKILL);
}

// Runs `body` in a child process; true when the child was killed by SIGKILL.
template <class Body>
bool KilledInChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace

// A writer killed at any moment of a replacement leaves the old file whole; what else it leaves
// depends on the moment, and the next cleaning of the file's temporaries takes it away.
TEST(AtomicFileTest, AKillLeavesTheOldFileAndNoNamelessTemporary) {
  struct Case {
    const char* name;
    AtomicWriteStep step;
    bool namedTemporaries;
    bool leavesATemporary;  // on a file system with nameless files
  };
  const Case cases[] = {
      {"NamelessWritten", AtomicWriteStep::Written, false, false},
      {"NamelessNamed", AtomicWriteStep::Named, false, true},
      {"NamedWritten", AtomicWriteStep::Written, true, true},
      {"NamedNamed", AtomicWriteStep::Named, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CTempFolder folder("atomic-kill");
    const std::string path = folder / "cache.tdx";
    ASSERT_TRUE(WriteFile(path, "old bytes"));
    const bool nameless = !c.namedTemporaries && HasNamelessFiles(folder.Path());
    ASSERT_TRUE(KilledInChild([&] {
      g_killAt = c.step;
      SetAtomicWriteHookForTesting(KillHere, c.namedTemporaries);
      ReplaceFileAtomically(path, std::string(100000, 'n'));
    }));
    EXPECT_EQ(ReadFile(path), "old bytes");
    const std::vector<std::string> left = FolderEntries(folder.Path());
    const bool expectTemporary = c.leavesATemporary || (!nameless && !c.namedTemporaries);
    ASSERT_EQ(left.size(), expectTemporary ? 2u : 1u);
    if (expectTemporary) {
      EXPECT_TRUE(left[0].starts_with(".cache.tdx.")) << left[0];
      EXPECT_EQ(left[0].size(), std::string(".cache.tdx.").size() + 6);
    }
    RemoveStaleTemporaries(path);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"cache.tdx"});
  }
}

// What the cleaning takes: only regular files of the temporaries' exact pattern.
TEST(AtomicFileTest, StaleTemporariesAreOnlyThoseOfTheFile) {
  const CTempFolder folder("atomic-stale");
  const std::string path = folder / "list.m3u";
  for (const char* name : {"list.m3u", ".list.m3u.Ab3xYz", ".list.m3u.123456", ".list.m3u.short",
                           ".list.m3u.toolong7", "list.m3u.Ab3xYz", ".other.m3u.Ab3xYz", ".list.m3u.Ab-xYz"})
    ASSERT_TRUE(WriteFile(folder / name, "x"));
  ASSERT_EQ(::mkdir((folder / ".list.m3u.Folder").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("list.m3u", (folder / ".list.m3u.Linked").c_str()), 0);
  RemoveStaleTemporaries(path);
  EXPECT_EQ(
      FolderEntries(folder.Path()),
      (std::vector<std::string>{".list.m3u.Ab-xYz", ".list.m3u.Folder", ".list.m3u.Linked", ".list.m3u.short",
                                ".list.m3u.toolong7", ".other.m3u.Ab3xYz", "list.m3u", "list.m3u.Ab3xYz"}));
}

// A write that fails part way (the file size limit standing for a full disk) leaves the old file
// as it was, no new file where there was none, and no temporary either way.
TEST(AtomicFileTest, AFailedWriteLeavesNothingBehind) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporaries" : "nameless temporaries");
    const CTempFolder folder("atomic-full");
    ASSERT_TRUE(WriteFile(folder / "old.m3u", "a.mp3\n"));
    const pid_t pid = ::fork();
    if (pid == 0) {
      SetAtomicWriteHookForTesting(nullptr, named);
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{64, 64};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      const std::string big(4096, 'b');
      const bool replaced = ReplaceFileAtomically(folder / "old.m3u", big);
      const bool created = ReplaceFileAtomically(folder / "new.m3u", big);
      ::_exit(!replaced && !created && errno == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "both writes fail with EFBIG";
    EXPECT_EQ(ReadFile(folder / "old.m3u"), "a.mp3\n");
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"old.m3u"});
  }
}

TEST(AtomicFileTest, ReplacesAndCreatesWithTheRightModes) {
  for (const bool named : {false, true}) {
    for (const FileSync sync : {FileSync::Synced, FileSync::NotSynced}) {
      SCOPED_TRACE(std::string(named ? "named temporaries" : "nameless temporaries") +
                   (sync == FileSync::Synced ? ", synced" : ", not synced"));
      SetAtomicWriteHookForTesting(nullptr, named);
      const CTempFolder folder("atomic-modes");
      const std::string path = folder / "settings.ini";
      ASSERT_TRUE(WriteFile(path, "old"));
      ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
      // Another name of the old file keeps the old bytes, as after any replacement by rename.
      ASSERT_EQ(::link(path.c_str(), (folder / "linked.ini").c_str()), 0);
      ASSERT_TRUE(ReplaceFileAtomically(path, "new", sync));
      EXPECT_EQ(ReadFile(path), "new");
      EXPECT_EQ(ReadFile(folder / "linked.ini"), "old");
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
      EXPECT_EQ(st.st_nlink, 1u);

      const mode_t mask = ::umask(022);
      ASSERT_TRUE(ReplaceFileAtomically(folder / "fresh.m3u", "", sync));
      ::umask(mask);
      ASSERT_EQ(::stat((folder / "fresh.m3u").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0644u);
      EXPECT_EQ(st.st_size, 0);
      EXPECT_EQ(FolderEntries(folder.Path()),
                (std::vector<std::string>{"fresh.m3u", "linked.ini", "settings.ini"}));

      // Never a folder or a FIFO.
      ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
      EXPECT_FALSE(ReplaceFileAtomically(folder / "fifo", "x", sync));
      EXPECT_FALSE(ReplaceFileAtomically(folder.Path(), "x", sync));
      EXPECT_EQ(errno, EISDIR);
    }
  }
  SetAtomicWriteHookForTesting(nullptr, false);
}
