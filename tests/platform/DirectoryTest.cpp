/*
 * Builds small trees of files, folders and symbolic links in a temporary folder and checks what
 * pattern matching, listing and walking report about them. Most walks pass through Names, which
 * turns the found files into paths relative to the root, so order and content are compared
 * together. Cases that depend on folder permissions run their walk through RunUnprivileged and
 * bring the outcome back as one string, which the test then takes apart. The threaded walk is
 * judged against a walk of the same tree without a pool.
 */
#include "platform/Directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/WorkerPool.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

using test_support::CTempFolder;
using test_support::CUnprivilegedRun;
using test_support::RunUnprivileged;

namespace {

// Expects each folder to be root itself or to begin with root and a slash, so root must come
// without a trailing slash. With root "/t", a file "1.mp3" in "/t/b" becomes "b/1.mp3", and one
// directly in "/t" stays "1.mp3".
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
  // A star may stand for nothing, so ".mp3" matches "*.MP3", while a question mark needs one
  // character, so "a" fails "a?". The dot is literal, which rules out "amp3". Names need not be
  // valid UTF-8.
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
  // Links are followed to decide the kind: "link" counts as a directory, while "dangling" is still
  // listed but is neither directory nor regular file.
  ASSERT_EQ(symlink("a", (t / "link").c_str()), 0);
  ASSERT_EQ(symlink("missing", (t / "dangling").c_str()), 0);
  std::vector<CDirEntry> entries;
  ASSERT_TRUE(ListDirectory(t.Path(), entries));
  std::vector<std::string> names;
  for (const CDirEntry& e : entries) names.push_back(e.m_strName);
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.mp3", "B.mp3", "a", "b.mp3", "dangling", "link"}));
  // The indexes rely on the byte order checked above, where capitals sort before small letters: 2
  // is "a", 3 "b.mp3", 4 "dangling" and 5 "link".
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
  // The result is an errno value, with 0 for a folder that can be listed; an empty path counts as
  // missing.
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
  // The added slash must not reach the results: the folder of a top-level match is compared with
  // the plain path below. There is one result list for each pattern, in the order of the patterns,
  // and "z.mp3" precedes "a dir/x.mp3" because a folder's own files come before its subfolders.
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
  // The name fits the pattern, but a FIFO is no regular file and must be left out. The dangling
  // link is left out too, while a link to a regular file is found under the link's own name.
  ASSERT_EQ(mkfifo((t / "fifo.mp3").c_str(), 0644), 0);
  ASSERT_EQ(symlink("gone.mp3", (t / "dangling.mp3").c_str()), 0);
  ASSERT_EQ(symlink("a/song.mp3", (t / "linked.mp3").c_str()), 0);
  // A folder whose name fits the pattern is walked like any other and is not itself a match.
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
    // Relative targets are resolved from the folder holding the link, not from "lib".
    const char* target;
  };
  struct Case {
    const char* name;
    std::vector<const char*> files;  // under "lib" or beside it
    std::vector<Link> links;
    std::vector<std::string> found;  // relative to "lib"
  };
  // Linked folders wait in a queue. In the third case the real folders queue "b1" and then "c/b2";
  // walking "b1" afterwards adds its "back" and "next". So "two" is reached through "c/b2" before
  // "b1/next" gets its turn, and "back" adds nothing because "c" was already walked. In the last
  // case only the first link, "a", yields the file.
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
    // The last case puts no file under "lib", so without this its links would have no folder to be
    // made in.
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
  // Together with the first "d" this makes 1501 nested folders, deeper than a walk could go if it
  // kept one descriptor open per level under a common limit of 1024. The relative path stays near
  // 3000 bytes, within Linux's path limit of 4096.
  for (int i = 0; i < 1500; ++i) {
    deep += "/d";
    ASSERT_EQ(mkdir((t / deep).c_str(), 0755), 0) << i;
  }
  t.Write(deep + "/bottom.mp3");
  t.Write("locked/hidden.mp3");
  // The mode is removed only after the file is written, since an ordinary user could not create it
  // afterwards.
  chmod((t / "locked").c_str(), 0);
  // Root reads any folder, so the walk is made by a user the locked folder keeps out.
  const CUnprivilegedRun run = RunUnprivileged(t.Path(), [&] {
    std::vector<std::vector<CFoundFile>> found;
    std::size_t calls = 0;
    // The condition is true on each call, so the callback only counts and does not stop the walk.
    if (!WalkFolders(t.Path(), {"*.mp3"}, found, [&](const CWalkCounts&) { return ++calls > 0; }))
      return std::string("failed");
    std::string seen = std::to_string(calls);
    for (const std::string& name : Names(found[0], t.Path())) seen += "\n" + name;
    return seen;
  });
  if (!run.bRan) GTEST_SKIP() << run.strWhy;
  const std::size_t lineEnd = run.strOutput.find('\n');
  ASSERT_NE(lineEnd, std::string::npos) << run.strOutput;
  // The tree has the top folder, "w" with 10000 subfolders, 1501 nested ones and "locked", 11504
  // in all, so the callback must run about once per folder.
  EXPECT_GE(std::stoul(run.strOutput.substr(0, lineEnd)), 11500u);
  EXPECT_EQ(run.strOutput.substr(lineEnd + 1), deep + "/bottom.mp3\nw/9999/last.mp3");
}

TEST(Directory, WalkStopsWhenTheCallbackSaysSoAndKeepsWhatItFound) {
  CTempFolder t;
  t.Write("1.mp3");
  t.Write("s/2.mp3");
  t.Write("t/3.mp3");
  std::vector<std::vector<CFoundFile>> found;
  // The callback refuses once two folders are counted: the top folder and "s" have given their
  // matches by then, and "t" has not. The walk returns false but leaves those matches in the
  // result.
  EXPECT_FALSE(
      WalkFolders(t.Path(), {"*.mp3"}, found, [](const CWalkCounts& c) { return c.m_nFolders < 2; }));
  EXPECT_EQ(Names(found[0], t.Path()), (std::vector<std::string>{"1.mp3", "s/2.mp3"}));
}

// Folders listed ahead on several threads: the walk's order, its links after the real folders
// and each folder once, what it leaves out and where a stop ends it are those of the walk on one
// thread. The tree is wide enough to be listed in several steps and several levels deep.
TEST(Directory, WalkListingOnThreadsGivesTheOneThreadWalk) {
  CTempFolder t;
  t.MakeFolder("lib");
  // Album numbers are spread over 37 artist folders by remainder, so album 111 lies in "0/111".
  // Every fifth album gains a deeper level and every seventh a playlist, which gives the patterns
  // different lists.
  for (int i = 0; i < 700; ++i) {
    const std::string artist = "lib/" + std::to_string(i % 37) + "/" + std::to_string(i);
    t.Write(artist + "/a.mp3");
    if (i % 5 == 0) t.Write(artist + "/cd/b.MP3");
    if (i % 7 == 0) t.Write(artist + "/list.m3u");
  }
  t.Write("lib/top.mp3");
  t.Write("outside/o.mp3");
  t.Write("outside/deeper/d.mp3");
  t.Write("lib/3/locked/hidden.mp3");
  t.Write("lib/3/locked/inner/deeper.mp3");
  chmod((t / "lib/3/locked").c_str(), 0);
  t.MakeFolder("lib/4/blind");
  t.Write("lib/4/blind/seen-by-name.mp3");
  chmod((t / "lib/4/blind").c_str(), 0311);  // entered, not listed
  // Only "lib/2/out" leads to something new. The others point at folders that the walk reaches by
  // their own path, or, for "out2", at one already reached through "out", so their names must not
  // appear in any result.
  const struct {
    const char* path;
    const char* target;
  } links[] = {{"lib/0/A-link", "../5"},        {"lib/1/up", ".."},    {"lib/2/out", "../../outside"},
               {"lib/2/out2", "../../outside"}, {"lib/6/6/self", "."}, {"outside/back", "../lib/7"}};
  for (const auto& link : links) ASSERT_EQ(symlink(link.target, (t / link.path).c_str()), 0);

  const CUnprivilegedRun run = RunUnprivileged(t.Path(), [&] {
    // Case is ignored, so the first and third patterns match the same files, and a file must be
    // recorded under both.
    const std::vector<std::string> patterns{"*.mp3", "*.m3u", "*.MP3"};
    struct CWalked {
      bool m_bWhole = false;
      std::vector<std::vector<std::string>> m_names;
      std::vector<std::string> m_tooLong;
    };
    // The callback returns false on call number stopAt: 1 ends the walk at the first call, and the
    // largest size_t is never reached.
    const auto walk = [&](CWorkerPool* workers, std::size_t stopAt) {
      std::vector<std::vector<CFoundFile>> found;
      CWalked walked;
      std::size_t calls = 0;
      walked.m_bWhole = WalkFolders(
          t / "lib", patterns, found, [&](const CWalkCounts&) { return ++calls < stopAt; }, &walked.m_tooLong,
          workers);
      for (const auto& files : found) walked.m_names.push_back(Names(files, t / "lib"));
      return walked;
    };
    // Without a pool this is the reference for order and content that the threaded walks are
    // compared with.
    const CWalked alone = walk(nullptr, static_cast<std::size_t>(-1));
    std::string report = alone.m_bWhole ? "whole" : "stopped";
    for (std::size_t i = 0; i < alone.m_names.size(); ++i) {
      report += "\n" + patterns[i] + ":";
      for (const std::string& name : alone.m_names[i]) report += " " + name;
    }
    for (unsigned threads : {2u, 5u}) {
      CWorkerPool workers(threads);
      const CWalked ahead = walk(&workers, static_cast<std::size_t>(-1));
      if (!ahead.m_bWhole || ahead.m_names != alone.m_names || ahead.m_tooLong != alone.m_tooLong)
        report += "\n-- another walk on " + std::to_string(threads) + " threads";
      // Stopped after its first step, it keeps a beginning of each pattern's matches.
      const CWalked stopped = walk(&workers, 1);
      // An empty first list would pass as a beginning of anything, so at least one match is
      // required.
      bool prefix = !stopped.m_bWhole && !stopped.m_names[0].empty();
      for (std::size_t i = 0; prefix && i < stopped.m_names.size(); ++i) {
        // The size is compared first because std::equal takes its length from the stopped list and
        // would otherwise read past the end of the reference.
        prefix = stopped.m_names[i].size() <= alone.m_names[i].size() &&
                 std::equal(stopped.m_names[i].begin(), stopped.m_names[i].end(), alone.m_names[i].begin());
      }
      if (!prefix)
        report += "\n-- a stopped walk on " + std::to_string(threads) + " threads kept another order";
    }
    return report;
  });
  if (!run.bRan) GTEST_SKIP() << run.strWhy;
  // Folders sort as text, not as numbers: after album 0 comes 111, ahead of 37. Album 0 has a "cd"
  // folder because 0 divides by 5; 111 does not.
  EXPECT_TRUE(run.strOutput.starts_with("whole\n*.mp3: top.mp3 0/0/a.mp3 0/0/cd/b.MP3 0/111/a.mp3 "))
      << run.strOutput.substr(0, 300);
  // "9/9" is the last real folder in byte order, so the linked "2/out" must follow it and end the
  // pattern's line.
  EXPECT_NE(run.strOutput.find(" 9/9/a.mp3 2/out/o.mp3 2/out/deeper/d.mp3\n"), std::string::npos)
      << run.strOutput;
  for (const char* left : {"hidden.mp3", "seen-by-name", "A-link/", "out2/", "up/", "self/", "back/"})
    EXPECT_EQ(run.strOutput.find(left), std::string::npos) << left;
  // Lines starting with two dashes are added only when a threaded walk differs from the reference.
  EXPECT_EQ(run.strOutput.find("\n--"), std::string::npos) << run.strOutput;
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
  // The endings after the star are 4, 8, 0, 7 and 9 bytes long, and "?.mp3" has no star at all.
  // That one needs exactly one byte before the dot, so it takes "\xE9.mP3" but not ".Mp3". The
  // bare star takes all 11 files.
  ASSERT_TRUE(WalkFolders(t.Path(), {"*.MP3", "*abcdefgh", "*", "*cdefghi", "?.mp3", "*.abcdefgh"}, found));
  EXPECT_EQ(Names(found[0], t.Path()),
            (std::vector<std::string>{".Mp3", "B.MP3", "a.mp3", "song.flac.MP3", "\xE9.mP3"}));
  EXPECT_EQ(Names(found[1], t.Path()), (std::vector<std::string>{"LONG.ABCDEFGH", "long.abcdefgh"}));
  EXPECT_EQ(found[2].size(), 11u);
  EXPECT_EQ(Names(found[3], t.Path()), (std::vector<std::string>{"long.abcdefghi"}));
  EXPECT_EQ(Names(found[4], t.Path()), (std::vector<std::string>{"B.MP3", "a.mp3", "\xE9.mP3"}));
  EXPECT_EQ(Names(found[5], t.Path()), Names(found[1], t.Path()));  // longer than 8: the general match
}
