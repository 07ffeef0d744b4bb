#include "platform/Directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/TempFolder.h"
#include "support/Unprivileged.h"

using test_support::CTempFolder;
using test_support::CUnprivilegedRun;
using test_support::RunUnprivileged;

namespace {

std::vector<std::string> Names(const std::vector<CFoundFile>& found, const std::string& root) {
  std::vector<std::string> names;
  for (const CFoundFile& f : found) {
    std::string folder =
        f.m_strFolder.size() > root.size() ? f.m_strFolder.substr(root.size() + 1) + "/" : "";
    names.push_back(folder + f.m_strName);
  }
  return names;
}

}  // namespace

TEST(Directory, MatchesPatternsWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  for (const Case& c :
       {Case{"a.mp3", "*.MP3", true}, Case{"A.Mp3", "*.mp3", true}, Case{".mp3", "*.MP3", true},
        Case{"a.mp3x", "*.MP3", false}, Case{"amp3", "*.MP3", false}, Case{"a.b.m3u", "*.M3U", true},
        Case{"x", "*", true}, Case{"ab", "a?", true}, Case{"a", "a?", false},
        Case{"\xff\xfe.MP3", "*.mp3", true}, Case{"", "*", true}}) {
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
  }
}

TEST(Directory, ListsSortedWithHiddenEntriesAndKinds) {
  CTempFolder t;
  t.Write("b.mp3");
  t.Write(".hidden.mp3");
  t.Write("B.mp3");
  t.MakeFolder("a");
  ASSERT_EQ(symlink("a", (t / "link").c_str()), 0);
  ASSERT_EQ(symlink("missing", (t / "dangling").c_str()), 0);
  std::vector<CDirEntry> entries;
  ASSERT_TRUE(ListDirectory(t.Path(), entries));
  std::vector<std::string> names;
  for (const CDirEntry& e : entries) names.push_back(e.m_strName);
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.mp3", "B.mp3", "a", "b.mp3", "dangling", "link"}));
  EXPECT_TRUE(entries[2].m_bDirectory);
  EXPECT_TRUE(entries[3].m_bRegular);
  EXPECT_FALSE(entries[4].m_bDirectory || entries[4].m_bRegular);
  EXPECT_TRUE(entries[5].m_bDirectory);
  EXPECT_FALSE(ListDirectory(t / "b.mp3", entries));
  EXPECT_FALSE(ListDirectory(t / "none", entries));
  EXPECT_TRUE(CanListFolder(t.Path()));
  EXPECT_TRUE(CanListFolder(t / "a"));
  EXPECT_FALSE(CanListFolder(t / "b.mp3"));
  EXPECT_FALSE(CanListFolder(t / "none"));
  EXPECT_FALSE(CanListFolder(""));
  EXPECT_EQ(FolderListError(t / "a"), 0);
  EXPECT_EQ(FolderListError(t / "b.mp3"), ENOTDIR);
  EXPECT_EQ(FolderListError(t / "none"), ENOENT);
  EXPECT_EQ(FolderListError(""), ENOENT);
}

TEST(Directory, WalkGivesFolderMatchesBeforeSubfoldersForEachPattern) {
  CTempFolder t;
  for (const char* f : {"z.mp3", "a.MP3", "list.m3u", "b/2.mp3", "b/1.mp3", "b/c/deep.mp3", "b/c/p.PLS",
                        "a dir/x.mp3", "b/note.txt"}) {
    t.Write(f);
  }
  std::vector<std::vector<CFoundFile>> found;
  ASSERT_TRUE(WalkFolders(t.Path() + "/", {"*.MP3", "*.M3U", "*.PLS"}, found));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(Names(found[0], t.Path()), (std::vector<std::string>{"a.MP3", "z.mp3", "a dir/x.mp3", "b/1.mp3",
                                                                 "b/2.mp3", "b/c/deep.mp3"}));
  EXPECT_EQ(Names(found[1], t.Path()), (std::vector<std::string>{"list.m3u"}));
  EXPECT_EQ(Names(found[2], t.Path()), (std::vector<std::string>{"b/c/p.PLS"}));
  EXPECT_EQ(found[0][0].m_strFolder, t.Path());
}

TEST(Directory, WalkSkipsWhatCannotBeReadAndEndsOnLinkLoops) {
  CTempFolder t;
  t.Write("a/song.mp3");
  ASSERT_EQ(symlink("..", (t / "a/up").c_str()), 0);      // loop back to the top
  ASSERT_EQ(symlink("../a", (t / "a/self").c_str()), 0);  // loop onto itself
  ASSERT_EQ(mkfifo((t / "fifo.mp3").c_str(), 0644), 0);
  ASSERT_EQ(symlink("gone.mp3", (t / "dangling.mp3").c_str()), 0);
  ASSERT_EQ(symlink("a/song.mp3", (t / "linked.mp3").c_str()), 0);
  t.Write("folder.mp3/inner.mp3");
  t.Write("\xff\xfe bad/\xe9t\xe9.mp3");
  std::vector<std::vector<CFoundFile>> found;
  ASSERT_TRUE(WalkFolders(t.Path(), {"*.mp3"}, found));
  EXPECT_EQ(Names(found[0], t.Path()),
            (std::vector<std::string>{"linked.mp3", "a/song.mp3", "folder.mp3/inner.mp3",
                                      "\xff\xfe bad/\xe9t\xe9.mp3"}));
}

// Folders reached through a symbolic link come after every real folder, once per folder: the
// files of a folder the walk reaches both ways are found under its own path.
TEST(Directory, WalkReachesLinkedFoldersAfterTheRealOnes) {
  struct Link {
    const char* path;
    const char* target;
  };
  struct Case {
    const char* name;
    std::vector<const char*> files;  // under "lib" or beside it
    std::vector<Link> links;
    std::vector<std::string> found;  // relative to "lib"
  };
  const Case cases[] = {
      {"LinkSortsBeforeItsTarget",
       {"lib/sub/x.mp3", "lib/top.mp3"},
       {{"lib/A-link", "sub"}},
       {"top.mp3", "sub/x.mp3"}},
      {"LinkLeavingTheTreeComesLast",
       {"lib/z.mp3", "lib/b/y.mp3", "outside/o.mp3", "outside/deeper/d.mp3"},
       {{"lib/a-out", "../outside"}},
       {"z.mp3", "b/y.mp3", "a-out/o.mp3", "a-out/deeper/d.mp3"}},
      {"LinksInLinkedTreesInTheOrderMet",
       {"lib/r.mp3", "one/m.mp3", "two/t.mp3", "lib/c/s.mp3"},
       {{"lib/b1", "../one"}, {"one/back", "../lib/c"}, {"one/next", "../two"}, {"lib/c/b2", "../../two"}},
       {"r.mp3", "c/s.mp3", "b1/m.mp3", "c/b2/t.mp3"}},
      {"TwoLinksToOneFolder", {"ext/e.mp3"}, {{"lib/a", "../ext"}, {"lib/b", "../ext"}}, {"a/e.mp3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder t;
    t.MakeFolder("lib");
    for (const char* file : c.files) t.Write(file);
    for (const Link& link : c.links) ASSERT_EQ(symlink(link.target, (t / link.path).c_str()), 0);
    std::vector<std::vector<CFoundFile>> found;
    ASSERT_TRUE(WalkFolders(t / "lib", {"*.mp3"}, found));
    EXPECT_EQ(Names(found[0], t / "lib"), c.found);
  }
}

TEST(Directory, WalkHandlesWideAndDeepTreesAndUnreadableFolders) {
  CTempFolder t;
  t.MakeFolder("w");
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(mkdir((t / ("w/" + std::to_string(i))).c_str(), 0755), 0);
  t.Write("w/9999/last.mp3");
  std::string deep = "d";
  ASSERT_EQ(mkdir((t / deep).c_str(), 0755), 0);
  for (int i = 0; i < 1500; ++i) {
    deep += "/d";
    ASSERT_EQ(mkdir((t / deep).c_str(), 0755), 0) << i;
  }
  t.Write(deep + "/bottom.mp3");
  t.Write("locked/hidden.mp3");
  chmod((t / "locked").c_str(), 0);
  // Root reads any folder, so the walk is made by a user the locked folder keeps out.
  const CUnprivilegedRun run = RunUnprivileged(t.Path(), [&] {
    std::vector<std::vector<CFoundFile>> found;
    std::size_t calls = 0;
    if (!WalkFolders(t.Path(), {"*.mp3"}, found, [&](const CWalkCounts&) { return ++calls > 0; }))
      return std::string("failed");
    std::string seen = std::to_string(calls);
    for (const std::string& name : Names(found[0], t.Path())) seen += "\n" + name;
    return seen;
  });
  if (!run.bRan) GTEST_SKIP() << run.strWhy;
  const std::size_t lineEnd = run.strOutput.find('\n');
  ASSERT_NE(lineEnd, std::string::npos) << run.strOutput;
  EXPECT_GE(std::stoul(run.strOutput.substr(0, lineEnd)), 11500u);
  EXPECT_EQ(run.strOutput.substr(lineEnd + 1), deep + "/bottom.mp3\nw/9999/last.mp3");
}

TEST(Directory, WalkStopsWhenTheCallbackSaysSoAndKeepsWhatItFound) {
  CTempFolder t;
  t.Write("1.mp3");
  t.Write("s/2.mp3");
  t.Write("t/3.mp3");
  std::vector<std::vector<CFoundFile>> found;
  EXPECT_FALSE(
      WalkFolders(t.Path(), {"*.mp3"}, found, [](const CWalkCounts& c) { return c.m_nFolders < 2; }));
  EXPECT_EQ(Names(found[0], t.Path()), (std::vector<std::string>{"1.mp3", "s/2.mp3"}));
}

TEST(Directory, RemovesOneTrailingSlashButKeepsTheRoot) {
  EXPECT_EQ(WithoutTrailingSlash("/music/"), "/music");
  EXPECT_EQ(WithoutTrailingSlash("/music"), "/music");
  EXPECT_EQ(WithoutTrailingSlash("/"), "/");
  EXPECT_EQ(WithoutTrailingSlash(""), "");
}

TEST(Directory, ListsInByteOrderWhateverTheNamesShare) {
  // Names equal in their first 8 bytes, prefixes of one another, and bytes above 0x7F, written
  // in an order unlike the sorted one.
  const std::vector<std::string> sorted = {"Artist 1",         "Artist 10",  "Artist 100", "Artist 100a",
                                           "Artist 100b",      "Artist 11",  "Artist 2",   "Artist\xC3\xA9",
                                           "Artist\xFF",       "a",          "ab",         "abcdefgh",
                                           "abcdefghi",        "abcdefghij", "abcdefgi",   "b",
                                           "\xC3\xA9t\xC3\xA9"};
  CTempFolder t;
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) t.Write(*it);
  std::vector<CDirEntry> entries;
  ASSERT_TRUE(ListDirectory(t.Path(), entries));
  std::vector<std::string> names;
  for (const CDirEntry& e : entries) names.push_back(e.m_strName);
  EXPECT_EQ(names, sorted);
}

TEST(Directory, WalkMatchesEndingsOfAnyLengthWithoutRegardToCase) {
  CTempFolder t;
  for (const char* f : {"a.mp3", "B.MP3", "mp3", ".Mp3", "x.mp3x", "song.flac.MP3", "\xE9.mP3",
                        "long.abcdefgh", "LONG.ABCDEFGH", "long.abcdefghi", "z"})
    t.Write(f);
  std::vector<std::vector<CFoundFile>> found;
  ASSERT_TRUE(WalkFolders(t.Path(), {"*.MP3", "*abcdefgh", "*", "*cdefghi", "?.mp3", "*.abcdefgh"}, found));
  EXPECT_EQ(Names(found[0], t.Path()),
            (std::vector<std::string>{".Mp3", "B.MP3", "a.mp3", "song.flac.MP3", "\xE9.mP3"}));
  EXPECT_EQ(Names(found[1], t.Path()), (std::vector<std::string>{"LONG.ABCDEFGH", "long.abcdefgh"}));
  EXPECT_EQ(found[2].size(), 11u);
  EXPECT_EQ(Names(found[3], t.Path()), (std::vector<std::string>{"long.abcdefghi"}));
  EXPECT_EQ(Names(found[4], t.Path()), (std::vector<std::string>{"B.MP3", "a.mp3", "\xE9.mP3"}));
  EXPECT_EQ(Names(found[5], t.Path()), Names(found[1], t.Path()));  // longer than 8: the general match
}
