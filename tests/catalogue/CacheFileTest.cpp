#include "catalogue/CacheFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

namespace {

using test_support::CTempFolder;
using test_support::FolderEntries;
using test_support::ReadFile;
using test_support::RunCasesUnprivileged;
using test_support::WriteFile;

const std::string kVersion = std::string("\x09") + "CACHEV310";

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// What StoreCacheFile did, in one line: where the cache went, the error, whether a stale copy
// was left.
std::string Describe(const CCacheStore& store, const std::string& inFolder) {
  if (store) return store.m_strPath == inFolder ? "in folder" : "in fallback";
  return std::string("nowhere, ") + std::strerror(store.m_nError) +
         (store.m_bStaleLeft ? ", stale left" : "");
}

}  // namespace

// The next write of a cache removes the temporaries that a crash of an earlier write left beside
// it, in its folder and in the fallback folder; files that only look alike stay.
TEST(CacheFileTest, TheNextWriteRemovesWhatACrashLeft) {
  const CTempFolder t("cache-stale");
  const std::string music = t.MakeFolder("music");
  const std::string fallbackFolder = t.MakeFolder("fallback");
  const std::string fallbackName =
      std::filesystem::path(FallbackCacheFilePath(music, fallbackFolder)).filename();
  struct Case {
    std::string name;
    std::string content;
    bool inFallbackFolder;
    bool removed;
  };
  const Case cases[] = {
      {".mp3cache.tdx.Ab3dE9", "partial", false, true},             // this program's, cut short
      {"mp3cache.tdx.Q1w2E3", kVersion + "\x05\x00", false, true},  // an earlier version's
      {"mp3cache.tdx.Zz0Zz0", "", false, true},                     // killed before its first byte
      {"." + fallbackName + ".Rr5Tt6", "partial", true, true},
      {"mp3cache.tdx.backup", "my own notes", false, false},  // not the start of a cache
      {"mp3cache.tdx.Aa1Aa1x", kVersion, false, false},       // not the pattern
      {".mp3cache.tdx.Ab-dE9", "partial", false, false},
      {".song.mp3.Ab3dE9", "partial", false, false},  // another file's
  };
  for (const Case& c : cases)
    ASSERT_TRUE(WriteFile((c.inFallbackFolder ? fallbackFolder : music) + "/" + c.name, c.content));
  ASSERT_TRUE(WriteFile(music + "/mp3cache.tdx", kVersion + "old"));
  // A crash of this program's writer just before its rename, too.
  const pid_t pid = ::fork();
  if (pid == 0) {
    SetAtomicWriteHookForTesting([](AtomicWriteStep step) {
      if (step == AtomicWriteStep::Named) ::raise(SIGKILL);
    });
    StoreCacheFile(music, kVersion + "killed", fallbackFolder);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadFile(music + "/mp3cache.tdx"), kVersion + "old") << "killed before its rename";
  // The killed write had already taken the earlier leftovers; it leaves its own temporary.
  ASSERT_EQ(FolderEntries(music).size(), 6u);

  ASSERT_TRUE(StoreCacheFile(music, kVersion + "whole", fallbackFolder));
  EXPECT_EQ(ReadFile(music + "/mp3cache.tdx"), kVersion + "whole");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Exists((c.inFallbackFolder ? fallbackFolder : music) + "/" + c.name), !c.removed);
  }
  EXPECT_EQ(FolderEntries(music).size(), 5u) << "the cache and the four files that only look alike";
}

// A cache goes to its folder, else to the fallback folder; the copy in the other place is removed
// where it can be, and when no place takes the new cache the old ones are removed, so that no
// stale catalogue is read next time.
TEST(CacheFileTest, ACacheGoesWhereItCanAndNoStaleCopyIsRead) {
  struct Case {
    const char* name;
    bool folderInTheWay;  // a folder under the cache's name: no one can write it
    bool readOnlyFolder;
    bool fallbackInTheWay;
    rlim_t fileSizeLimit;  // a full disk
    std::string outcome;
    bool inFolderLeft;
    bool fallbackLeft;
  };
  const Case cases[] = {
      {"FolderTakesIt", false, false, false, 0, "in folder", true, false},
      {"FolderBlocked", true, false, false, 0, "in fallback", true, true},
      {"ReadOnlyFolder", false, true, false, 0, "in fallback", true, true},
      {"ReadOnlyFolderNoFallback", false, true, true, 0, "nowhere, Permission denied, stale left", true,
       false},
      {"DiskFull", false, false, false, 12, "nowhere, File too large", false, false},
  };
  const CTempFolder t("cache-places");
  for (const Case& c : cases) {
    const std::string root = t.MakeFolder(c.name);
    if (c.folderInTheWay) {
      t.MakeFolder(std::string(c.name) + "/music/mp3cache.tdx");
    } else {
      ASSERT_TRUE(WriteFile(root + "/music/mp3cache.tdx", kVersion + "old"));
    }
    if (c.fallbackInTheWay) {
      ASSERT_TRUE(WriteFile(root + "/fallback", "a file where the folder would be"));
    } else {
      ASSERT_TRUE(WriteFile(FallbackCacheFilePath(root + "/music", root + "/fallback"), kVersion + "older"));
    }
  }
  // Root writes into any folder whatever its mode: the writes are made by a user it binds.
  std::string why;
  const std::vector<std::string> outcomes = RunCasesUnprivileged(
      t.Path(), std::size(cases),
      [&](std::size_t i) {
        const Case& c = cases[i];
        const std::string music = t / (std::string(c.name) + "/music");
        ::signal(SIGXFSZ, SIG_IGN);
        if (c.readOnlyFolder) ::chmod(music.c_str(), 0555);
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        if (c.fileSizeLimit != 0) {
          const rlimit limit{c.fileSizeLimit, saved.rlim_max};
          ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        const CCacheStore store =
            StoreCacheFile(music, kVersion + "new bytes", t / (std::string(c.name) + "/fallback"));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::chmod(music.c_str(), 0755);
        return Describe(store, music + "/mp3cache.tdx");
      },
      why);
  ASSERT_EQ(outcomes.size(), std::size(cases)) << why;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcomes[i], c.outcome);
    const std::string music = t / (std::string(c.name) + "/music");
    const std::string inFolder = music + "/mp3cache.tdx";
    const std::string fallbackFolder = t / (std::string(c.name) + "/fallback");
    const std::string fallback = FallbackCacheFilePath(music, fallbackFolder);
    EXPECT_EQ(Exists(inFolder), c.inFolderLeft);
    EXPECT_EQ(Exists(fallback), c.fallbackLeft);
    // What is read next is the new cache, or nothing.
    const std::string read = FindCacheFile(music, fallbackFolder);
    if (c.outcome.starts_with("in ")) {
      EXPECT_EQ(ReadFile(read), kVersion + "new bytes");
    } else {
      EXPECT_TRUE(read.empty() || c.inFolderLeft) << read;
    }
  }
}

// On a disk that is full (a small tmpfs, where the test may mount one), the cache goes to the
// fallback folder and the old copy in the music folder is removed.
TEST(CacheFileTest, AFullDiskSendsTheCacheToTheFallbackFolder) {
  const CTempFolder t("cache-full");
  const std::string music = t.MakeFolder("music");
  if (::mount("tmpfs", music.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "no small tmpfs can be mounted here (" << std::strerror(errno)
                 << "); a full disk is also tried with a file size limit";
  struct CUnmount {
    std::string path;
    ~CUnmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{music};
  ASSERT_TRUE(WriteFile(music + "/mp3cache.tdx", kVersion + "old"));
  const std::string filler(4096, 'f');
  for (int i = 0; WriteFile(music + "/filler" + std::to_string(i), filler) && i < 100; ++i) {
  }
  const std::string bytes = kVersion + std::string(8192, 'n');
  const CCacheStore store = StoreCacheFile(music, bytes, t / "fallback");
  ASSERT_TRUE(store);
  EXPECT_EQ(store.m_strPath, FallbackCacheFilePath(music, t / "fallback"));
  EXPECT_FALSE(Exists(music + "/mp3cache.tdx"));
  EXPECT_EQ(ReadFile(FindCacheFile(music, t / "fallback")), bytes);
}
