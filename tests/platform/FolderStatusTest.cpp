#include "platform/FolderStatus.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/Directory.h"
#include "platform/WorkerPool.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

using test_support::CTempFolder;
using test_support::CUnprivilegedRun;
using test_support::RunUnprivileged;

namespace {

std::string Relative(const std::string& path, const std::string& root) {
  return path.size() > root.size() ? path.substr(root.size() + 1) : std::string();
}

// A status walk's matches of each pattern in walk order, as "folder/name" below `root`, and the
// folders it could not list with their errno.
std::string Describe(const CStatusWalk& walk, std::size_t patterns, const std::string& root) {
  std::string text;
  for (std::size_t i = 0; i < patterns; ++i) {
    text += "pattern " + std::to_string(i) + ":";
    for (const CStatusFolder& folder : walk.m_folders) {
      const std::string at = Relative(folder.m_strPath, root);
      for (const CStatusFolder::CFile& file : folder.m_files)
        if (file.m_nPatterns & (1u << i))
          text += " " + (at.empty() ? "" : at + "/") + std::string(folder.Name(file));
    }
    text += "\n";
  }
  for (const CStatusFolder& folder : walk.m_folders)
    if (folder.m_nError != 0)
      text += "unlisted " + Relative(folder.m_strPath, root) + " " + std::to_string(folder.m_nError) + "\n";
  return text;
}

// What WalkFolders finds, in the same form (the folders it cannot list are not told).
std::string DescribeSearch(const std::string& root, const std::vector<std::string>& patterns) {
  std::vector<std::vector<CFoundFile>> found;
  WalkFolders(root, patterns, found);
  std::string text;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    text += "pattern " + std::to_string(i) + ":";
    for (const CFoundFile& file : found[i]) {
      const std::string at = Relative(file.m_strFolder, root);
      text += " " + (at.empty() ? "" : at + "/") + file.m_strName;
    }
    text += "\n";
  }
  return text;
}

std::string WithoutUnlisted(const std::string& text) {
  const std::size_t at = text.find("unlisted ");
  return at == std::string::npos ? text : text.substr(0, at);
}

const CStatusFolder::CFile* FindFile(const CStatusWalk& walk, const std::string& path) {
  for (const CStatusFolder& folder : walk.m_folders)
    for (const CStatusFolder::CFile& file : folder.m_files)
      if (ChildPath(folder.m_strPath, folder.Name(file)) == path) return &file;
  return nullptr;
}

}  // namespace

// Whatever the tree holds (links back up, links out and in again, two links to one folder, a FIFO,
// dangling links, a folder named like a file, names that are not UTF-8, folders that cannot be
// listed or entered), the files the status walk gives, on one thread or several, are those of the
// search's walk in the same order.
TEST(FolderStatus, WalkGivesTheSearchWalksFilesInItsOrder) {
  CTempFolder t;
  t.MakeFolder("lib");
  for (int i = 0; i < 300; ++i) {
    const std::string artist = "lib/" + std::to_string(i % 23) + "/" + std::to_string(i);
    t.Write(artist + "/a.mp3", "x");
    if (i % 5 == 0) t.Write(artist + "/cd/b.MP3");
    if (i % 7 == 0) t.Write(artist + "/list.m3u");
  }
  t.Write("lib/top.mp3");
  t.Write("lib/\xff\xfe bad/\xe9t\xe9.mp3");
  t.Write("lib/folder.mp3/inner.mp3");
  t.Write("outside/o.mp3");
  t.Write("outside/deeper/d.mp3");
  t.Write("lib/3/locked/hidden.mp3");
  chmod((t / "lib/3/locked").c_str(), 0);
  t.Write("lib/4/blind/seen-by-name.mp3");
  chmod((t / "lib/4/blind").c_str(), 0311);  // entered, not listed
  ASSERT_EQ(mkfifo((t / "lib/fifo.mp3").c_str(), 0644), 0);
  const struct {
    const char* path;
    const char* target;
  } links[] = {{"lib/0/A-link", "../5"},
               {"lib/1/up", ".."},
               {"lib/2/out", "../../outside"},
               {"lib/2/out2", "../../outside"},
               {"lib/6/6/self", "."},
               {"outside/back", "../lib/7"},
               {"lib/dangling.mp3", "gone.mp3"},
               {"lib/linked.mp3", "top.mp3"},
               {"lib/dir-link.mp3", "8"}};
  for (const auto& link : links) ASSERT_EQ(symlink(link.target, (t / link.path).c_str()), 0);

  const CUnprivilegedRun run = RunUnprivileged(t.Path(), [&] {
    const std::vector<std::string> patterns{"*.mp3", "*.m3u", "*.MP3"};
    const std::string root = t / "lib";
    const std::string search = DescribeSearch(root, patterns);
    std::string report = search;
    for (unsigned threads : {1u, 2u, 5u}) {
      CWorkerPool workers(threads);
      CStatusWalk walk;
      WalkFolderStatus(root, patterns, walk, threads == 1 ? nullptr : &workers);
      const std::string seen = Describe(walk, patterns.size(), root);
      if (WithoutUnlisted(seen) != search)
        report += "-- another walk on " + std::to_string(threads) + ":\n" + seen;
      report += "-- " + seen.substr(WithoutUnlisted(seen).size());
    }
    return report;
  });
  if (!run.bRan) GTEST_SKIP() << run.strWhy;
  EXPECT_EQ(run.strOutput.find("-- another"), std::string::npos) << run.strOutput;
  EXPECT_TRUE(run.strOutput.starts_with("pattern 0: linked.mp3 top.mp3 0/0/a.mp3 0/0/cd/b.MP3 "))
      << run.strOutput.substr(0, 200);
  EXPECT_NE(run.strOutput.find(" 2/out/o.mp3 2/out/deeper/d.mp3\n"), std::string::npos);
  EXPECT_NE(run.strOutput.find("\xff\xfe bad/\xe9t\xe9.mp3"), std::string::npos);
  for (const char* left :
       {"fifo.mp3", "dangling.mp3", "dir-link.mp3", "hidden.mp3", "seen-by-name", "A-link/", "up/", "self/"})
    EXPECT_EQ(run.strOutput.find(left), std::string::npos) << left;
  // The folders that could not be listed are told, each walk the same.
  const std::string unlisted =
      "unlisted 3/locked " + std::to_string(EACCES) + "\nunlisted 4/blind " + std::to_string(EACCES) + "\n";
  std::size_t count = 0;
  for (std::size_t at = 0; (at = run.strOutput.find("-- " + unlisted, at)) != std::string::npos; ++at)
    ++count;
  EXPECT_EQ(count, 3u) << run.strOutput.substr(run.strOutput.rfind("pattern 2"));
}

// The status is what a check compares: the size, the change time that moves even when a tagger
// puts the modification time back, and for a link the later of its own change and its target's.
TEST(FolderStatus, ChangeTimeMovesWhateverTheModificationTimeSays) {
  CTempFolder t;
  const std::string song = t.Write("song.mp3", "12345");
  t.Write("other.mp3", "abc");
  ASSERT_EQ(symlink("song.mp3", (t / "link.mp3").c_str()), 0);
  CStatusWalk before;
  WalkFolderStatus(t.Path(), {"*.mp3"}, before);
  ASSERT_EQ(before.m_nRootError, 0);
  ASSERT_EQ(before.m_nFiles, 3u);
  const CFileStatus first = FindFile(before, song)->m_status;
  EXPECT_EQ(first.m_nSize, 5u);
  struct stat st;
  ASSERT_EQ(stat(song.c_str(), &st), 0);
  EXPECT_EQ(first.m_nModifiedNs, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec);
  EXPECT_EQ(before.m_nRootInode, [&] {
    struct stat root;
    return stat(t.Path().c_str(), &root) == 0 ? root.st_ino : 0;
  }());

  // Retagged in place, the modification time set back as a tagger keeping it does.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int fd = open(song.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "Z", 1, 0), 1);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(futimens(fd, times), 0);
  close(fd);
  // The link pointed at another file whose own times are old.
  ASSERT_EQ(unlink((t / "link.mp3").c_str()), 0);
  ASSERT_EQ(symlink("other.mp3", (t / "link.mp3").c_str()), 0);

  CStatusWalk after;
  WalkFolderStatus(t.Path(), {"*.mp3"}, after);
  const CFileStatus second = FindFile(after, song)->m_status;
  EXPECT_EQ(second.m_nModifiedNs, first.m_nModifiedNs);
  EXPECT_GT(second.m_nChangedNs, first.m_nChangedNs);
  const CFileStatus other = FindFile(after, t / "other.mp3")->m_status;
  const CFileStatus link = FindFile(after, t / "link.mp3")->m_status;
  EXPECT_EQ(link.m_nSize, 3u);
  EXPECT_EQ(link.m_nModifiedNs, other.m_nModifiedNs);
  EXPECT_GT(link.m_nChangedNs, other.m_nChangedNs);

  CFileStatus read;
  ASSERT_TRUE(ReadFileStatus(song, read));
  EXPECT_EQ(read.m_nChangedNs, second.m_nChangedNs);
  ASSERT_TRUE(ReadFileStatus(t / "link.mp3", read));
  EXPECT_EQ(read.m_nChangedNs, link.m_nChangedNs);
}

TEST(FolderStatus, ReadFileStatusRefusesWhatIsNoRegularFile) {
  CTempFolder t;
  t.MakeFolder("folder.mp3");
  ASSERT_EQ(mkfifo((t / "fifo.mp3").c_str(), 0644), 0);
  ASSERT_EQ(symlink("gone", (t / "dangling.mp3").c_str()), 0);
  const struct {
    const char* name;
    int error;
  } cases[] = {{"folder.mp3", EISDIR}, {"fifo.mp3", EINVAL}, {"dangling.mp3", ENOENT}, {"none.mp3", ENOENT}};
  for (const auto& c : cases) {
    CFileStatus status;
    errno = 0;
    EXPECT_FALSE(ReadFileStatus(t / c.name, status)) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;
  }
}

// A tree that cannot be listed is no tree: nothing is known of it, which a check must not take
// for an empty one.
TEST(FolderStatus, RootThatCannotBeListedGivesItsErrorAndNoFolders) {
  CTempFolder t;
  t.Write("file.mp3");
  const struct {
    std::string path;
    int error;
  } cases[] = {{t / "none", ENOENT}, {t / "file.mp3", ENOTDIR}, {"", ENOENT}};
  for (const auto& c : cases) {
    CStatusWalk walk;
    WalkFolderStatus(c.path, {"*.mp3"}, walk);
    EXPECT_EQ(walk.m_nRootError, c.error) << c.path;
    EXPECT_TRUE(walk.m_folders.empty()) << c.path;
  }
  CStatusWalk walk;
  WalkFolderStatus(t.Path() + "/", {"*.mp3"}, walk);
  ASSERT_EQ(walk.m_folders.size(), 1u);
  EXPECT_EQ(walk.m_folders[0].m_strPath, t.Path());
}

TEST(FolderStatus, StopEndsTheWalk) {
  CTempFolder t;
  for (int i = 0; i < 50; ++i) t.Write(std::to_string(i) + "/a.mp3");
  std::atomic<bool> stop{true};
  CWorkerPool workers(3);
  for (CWorkerPool* pool : {static_cast<CWorkerPool*>(nullptr), &workers}) {
    CStatusWalk walk;
    WalkFolderStatus(t.Path(), {"*.mp3"}, walk, pool, &stop);
    EXPECT_TRUE(walk.m_bStopped);
    EXPECT_LT(walk.m_nFiles, 50u);
  }
}
