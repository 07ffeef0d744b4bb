#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <thread>

#include <string>
#include <vector>

#include "audio/AudioOptions.h"
#include "audio/Id3v1Tag.h"
#include "audio/Mp3File.h"
#include "catalogue/Archive.h"
#include "catalogue/CacheFile.h"
#include "catalogue/CacheFormat.h"
#include "catalogue/FileChange.h"
#include "catalogue/MelodromeDoc.h"
#include "catalogue/Mp3FileList.h"
#include "cli/CliTestSupport.h"
#include "platform/Paths.h"
#include "resources/StringTable.h"
#include "settings/Settings.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

namespace {

using clitest::Exists;
using clitest::MakeMp3;
using clitest::ReadFile;
using clitest::TagField;
using clitest::TagOf;
using clitest::WriteFile;
using test_support::RunCasesUnprivileged;

class CliTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_dir.Path().empty());
    m_settings = m_dir / "melodrome.ini";
    WriteFile(m_settings, "[AdvancedOptions]\nUseCachedCatalog=1\n");
  }

  // melodrome-cli with `args` and --settings pointing at the test's own settings file, run in the
  // test's folder.
  clitest::Result Cli(std::vector<std::string> args, bool stderrTerminal = false) {
    args.insert(args.begin(), {"--settings", m_settings});
    return clitest::Run(args, m_dir.Path(), m_dir.Path(), stderrTerminal);
  }

  std::string Path(const std::string& name) const { return m_dir / name; }

  // Cli with every write of the run failing past `bytes`, as on a disk that fills up.
  clitest::Result CliOnAFullDisk(std::vector<std::string> args, rlim_t bytes) {
    args.insert(args.begin(), {"--settings", m_settings});
    return clitest::Run(args, m_dir.Path(), m_dir.Path(), false, bytes);
  }

  test_support::CTempFolder m_dir{"melodrome-cli-test"};
  std::string m_settings;
};

// A run's exit status and standard error, for a table of runs made in one child.
std::string Outcome(const clitest::Result& result) {
  return std::to_string(result.status) + " " + result.err;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST_F(CliTest, HelpForEveryCommandOnStandardOutput) {
  const std::vector<std::string> commands = {"",       "scan", "tree",   "find",
                                             "export", "tag",  "rename", "playlist"};
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    std::vector<std::string> args;
    if (!command.empty()) args.push_back(command);
    args.push_back("--help");
    const clitest::Result result = Cli(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.err.empty()) << result.err;
    const std::string usage = "Usage: melodrome-cli " + (command.empty() ? "COMMAND" : command);
    EXPECT_EQ(result.out.rfind(usage, 0), 0u) << result.out;
  }
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndTouchNothing) {
  const std::string original = MakeMp3("Title", "Artist", "Album", "2001", "", 17);
  WriteFile(Path("a.mp3"), original);
  WriteFile(Path("b.mp3"), original);
  WriteFile(Path("list.m3u"), "a.mp3\n");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"tag"},
      {"tag", "a.mp3"},
      {"tag", "a.mp3", "--bogus"},
      {"tag", "a.mp3", "--title"},
      {"tag", "a.mp3", "--title", "one", "--title", "two"},
      {"tag", "a.mp3", "--genre", "148"},
      {"tag", "a.mp3", "--genre", ""},
      {"tag", "a.mp3", "--show", "--artist", "X"},
      {"tag", "a.mp3", "--show=yes"},
      {"tag", "a.mp3", "--track", "x"},
      {"tag", "a.mp3", "--track", "65536"},
      {"tag", "a.mp3", "--track", "-1"},
      {"tag", "a.mp3", "--show", "--track", "3"},
      {"tag", "a.mp3", "--from-name", "%artist - %band"},
      {"tag", "a.mp3", "--from-name", "%artist%title"},
      {"tag", "a.mp3", "--from-name", "%artist - %title", "--artist", "X"},
      {"tag", "a.mp3", "--from-name", "%artist", "--show"},
      {"tag", "a.mp3", "--dry-run", "--title", "X"},
      {"rename", "a.mp3"},
      {"rename", "a.mp3", "b.mp3", "--to", "c.mp3"},
      {"rename", "a.mp3", "--to", "c.mp3", "--format", "1"},
      {"rename", "a.mp3", "--format", "0"},
      {"rename", "a.mp3", "--format", "first"},
      {"playlist", "list.m3u", "a.mp3"},
      {"playlist", "list.m3u", "--save-as", "out.txt"},
      {"scan"},
      {"scan", ".", "extra"},
      {"tree", ".", "--by", "colour"},
      {"find", "."},
      {"find", ".", " ", "\t"},
      {"export", ".", "--append"},
      {"export", ".", "--replace"},
      {"export", ".", "--output", "out.txt", "--append", "--replace"},
      {"playlist", "list.m3u", "--replace"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const std::string& arg : args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const clitest::Result result = Cli(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("Try 'melodrome-cli"), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
  EXPECT_TRUE(ReadFile(Path("a.mp3")) == original);
  EXPECT_TRUE(ReadFile(Path("b.mp3")) == original);
  EXPECT_FALSE(Exists(Path("c.mp3")));
  EXPECT_FALSE(Exists(Path("out.txt")));
}

// Folders nested below `root` until their path is longer than the system allows, the deepest
// holding the MP3 file `file`; made and removed one level at a time through descriptors, since
// a full path of that length cannot be used.
class CDeepTree {
public:
  CDeepTree(const std::string& root, const std::string& file) : m_root(root), m_strFile(file) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_strDeepest = root;
    while (fd >= 0 && m_strDeepest.size() < PATH_MAX + 300) {
      ::mkdirat(fd, m_segment.c_str(), 0755);
      const int next = ::openat(fd, m_segment.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = next;
      m_strDeepest += "/" + m_segment;
      ++m_nLevels;
    }
    if (fd < 0) return;
    const int out = ::openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string bytes = MakeMp3("Deep", "Down", "Below");
    m_bMade = out >= 0 && ::write(out, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (out >= 0) ::close(out);
    ::close(fd);
  }
  ~CDeepTree() {
    std::vector<int> fds{::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    for (int i = 0; i < m_nLevels && fds.back() >= 0; ++i)
      fds.push_back(::openat(fds.back(), m_segment.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fds.back() >= 0) ::unlinkat(fds.back(), m_strFile.c_str(), 0);
    for (std::size_t i = fds.size(); i-- > 1;) {
      if (fds[i] >= 0) ::close(fds[i]);
      if (fds[i - 1] >= 0) ::unlinkat(fds[i - 1], m_segment.c_str(), AT_REMOVEDIR);
    }
    if (fds.front() >= 0) ::close(fds.front());
  }
  CDeepTree(const CDeepTree&) = delete;
  CDeepTree& operator=(const CDeepTree&) = delete;
  bool Made() const { return m_bMade; }

private:
  std::string m_root, m_strFile;
  std::string m_segment = std::string(200, 'd');
  std::string m_strDeepest;
  int m_nLevels = 0;
  bool m_bMade = false;
};

// Each refusal names its cause: a permission error, a FIFO or device given as a playlist or
// definition, a path longer than the system allows met by a search.
TEST_F(CliTest, RefusalsSayWhy) {
  WriteFile(Path("music/a.mp3"), MakeMp3("A", "B", "C"));
  WriteFile(Path("locked.mp3"), MakeMp3("Locked", "B", "C"));
  ASSERT_EQ(::chmod(Path("locked.mp3").c_str(), 0), 0);
  ASSERT_EQ(::mkfifo(Path("fifo.m3u").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(Path("fifo.edf").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/null", Path("device.pls").c_str()), 0);
  const CDeepTree deep(Path("music"), "deep.mp3");
  ASSERT_TRUE(deep.Made());
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"tag", "--show", "locked.mp3"}, 1, "locked.mp3: Permission denied\n"},
      {{"tag", "locked.mp3", "--title", "New"}, 1, "locked.mp3: Permission denied\n"},
      {{"playlist", "fifo.m3u"}, 1, "fifo.m3u: not a regular file\n"},
      {{"playlist", "device.pls"}, 1, "device.pls: not a regular file\n"},
      {{"export", "music", "--definition", "fifo.edf"}, 1, "fifo.edf: not a regular file\n"},
      {{"export", "music", "--definition", "/dev/zero"}, 1, "/dev/zero: not a regular file\n"},
      {{"scan", "music"},
       0,
       "/" + std::string(200, 'd') + ": File name too long; left out of the catalogue\n"},
  };
  // Root reads any file whatever its mode: the commands run as a user the modes bind.
  std::string why;
  const std::vector<std::string> outcomes = RunCasesUnprivileged(
      m_dir.Path(), std::size(cases), [&](std::size_t i) { return Outcome(Cli(cases[i].args)); }, why);
  ASSERT_EQ(outcomes.size(), std::size(cases)) << why;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string& outcome = outcomes[i];
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    EXPECT_EQ(outcome.substr(0, outcome.find(' ')), std::to_string(c.status)) << outcome;
    EXPECT_NE(outcome.find(c.message), std::string::npos) << outcome;
  }
}

TEST_F(CliTest, TagWritesTheGivenFieldsAndKeepsTheOthers) {
  const std::string a = MakeMp3("First", "Someone", "Old album", "1999", "note", 17);
  const std::string b = MakeMp3("Second", "Other", "Other album", "2005", "", 255);
  WriteFile(Path("a.mp3"), a);
  WriteFile(Path("sub/b.mp3"), b);

  clitest::Result result = Cli({"tag", "a.mp3", "sub/b.mp3", "--artist", "New Artist", "--genre", "8"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.err.empty()) << result.err;
  for (const auto& [name, original, title, year] :
       {std::tuple{"a.mp3", a, "First", "1999"}, std::tuple{"sub/b.mp3", b, "Second", "2005"}}) {
    SCOPED_TRACE(name);
    const std::string tag = TagOf(Path(name));
    EXPECT_EQ(tag.substr(0, 3), "TAG");
    EXPECT_EQ(TagField(tag, 3, 30), title);
    EXPECT_EQ(TagField(tag, 33, 30), "New Artist");
    EXPECT_EQ(TagField(tag, 93, 4), year);
    EXPECT_EQ(static_cast<unsigned char>(tag[127]), 8u);
    // Only the tag's bytes changed.
    const std::string now = ReadFile(Path(name));
    ASSERT_EQ(now.size(), original.size());
    EXPECT_EQ(now.substr(0, now.size() - 128), original.substr(0, original.size() - 128));
  }

  // A genre by name, in any case; a missing file fails without stopping the others.
  result = Cli({"tag", "missing.mp3", "a.mp3", "--genre", "jazz", "--title", "Été"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("missing.mp3"), std::string::npos) << result.err;
  const std::string tag = TagOf(Path("a.mp3"));
  EXPECT_EQ(static_cast<unsigned char>(tag[127]), 8u) << "Jazz is genre 8";
  EXPECT_EQ(TagField(tag, 3, 30), "\xC9t\xE9") << "written in windows-1252";

  result = Cli({"tag", "--show", "a.mp3"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 16u) << result.out;
  EXPECT_EQ(lines[0], "a.mp3");
  EXPECT_EQ(lines[1], "  File: a.mp3");
  EXPECT_EQ(lines[2], "  Artist: New Artist");
  EXPECT_EQ(lines[3], "  Title: Été");
  EXPECT_NE(result.out.find("  Genre: Jazz\n"), std::string::npos);
  EXPECT_NE(result.out.find("  MPEG/Layer: MPEG-1 Layer III\n"), std::string::npos);
  EXPECT_EQ(lines[15], "  Track: ");

  // ".." after a symbolic link goes where the system goes: to the parent of the link's target.
  WriteFile(Path("real/inner/x"), "");
  WriteFile(Path("real/c.mp3"), a);
  WriteFile(Path("c.mp3"), a);
  ASSERT_EQ(::symlink("real/inner", Path("link").c_str()), 0);
  result = Cli({"tag", "link/../c.mp3", "--title", "Through the link"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(TagField(TagOf(Path("real/c.mp3")), 3, 30), "Through the link");
  EXPECT_TRUE(ReadFile(Path("c.mp3")) == a);

  // A file that is no MP3 is refused, not given a tag.
  WriteFile(Path("notes.txt"), "plain text");
  result = Cli({"tag", "notes.txt", "--title", "X"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(ReadFile(Path("notes.txt")), "plain text");
}

// --track sets the number in both tags (the ID3v1.1 byte while it holds one, TRCK) and --show
// prints it in two digits; nothing or 0 clears it; a number the byte cannot hold goes into an
// ID3v2 tag made for it, or is refused where only ID3v1 tags are written.
TEST_F(CliTest, TagSetsAndClearsTrackNumbers) {
  const std::string original = MakeMp3("Title", "Artist", "Album", "2001", "A comment", 17);
  WriteFile(Path("a.mp3"), original);
  const struct {
    std::string value;
    int status;
    int id3v1;  // the ID3v1.1 byte, 0 for the plain form
    std::string shown;
    bool id3v2;  // the file has an ID3v2 tag
  } steps[] = {
      {"7", 0, 7, "07", false},   {"0012", 0, 12, "12", false}, {"", 0, 0, "", false},
      {"300", 0, 0, "300", true}, {"5", 0, 5, "05", true},      {"0", 0, 0, "", true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE("--track '" + step.value + "'");
    clitest::Result result = Cli({"tag", "a.mp3", "--track", step.value});
    ASSERT_EQ(result.status, step.status) << result.err;
    const std::string tag = TagOf(Path("a.mp3"));
    EXPECT_EQ(tag[125] == '\0' && tag[126] != '\0' ? static_cast<unsigned char>(tag[126]) : 0, step.id3v1);
    EXPECT_EQ(TagField(tag, 97, 28), "A comment") << "the comment stays";
    EXPECT_EQ(TagField(tag, 3, 30), "Title");
    EXPECT_EQ(ReadFile(Path("a.mp3")).substr(0, 3) == "ID3", step.id3v2);
    result = Cli({"tag", "--show", "a.mp3"});
    EXPECT_NE(result.out.find("  Track: " + step.shown + "\n"), std::string::npos) << result.out;
  }
  WriteFile(m_settings, "[AdvancedOptions]\nWriteID3v2=0\n");
  WriteFile(Path("b.mp3"), original);
  const clitest::Result refused = Cli({"tag", "b.mp3", "--track", "256"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Track"), std::string::npos) << refused.err;
  EXPECT_TRUE(ReadFile(Path("b.mp3")) == original);
}

// --from-name reads the tags out of the names: --dry-run prints what each file would get, the
// files the pattern does not match marked, and writes nothing; without it the matching files are
// written (both tags, the fields the pattern leaves out kept, an option's value beside them) and
// each other one is named, left as it was.
TEST_F(CliTest, TagFromNameShowsThenWrites) {
  const std::string untagged = MakeMp3("", "", "", "", "", 255);
  WriteFile(Path("Gold/01 - Abba - Waterloo.mp3"), untagged);
  WriteFile(Path("Gold/12 - AC - DC - Live Wire.mp3"), untagged);
  WriteFile(Path("Gold/Intro.mp3"), MakeMp3("Kept title", "Kept", "", "1999", "", 17));
  const std::vector<std::string> files{"Gold/01 - Abba - Waterloo.mp3", "Gold/12 - AC - DC - Live Wire.mp3",
                                       "Gold/Intro.mp3"};
  std::vector<std::string> args{"tag", "--from-name", "%album/%track - %artist - %title", "--dry-run"};
  args.insert(args.end(), files.begin(), files.end());
  clitest::Result result = Cli(args);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out,
            "File\tAlbum\tTrack\tArtist\tTitle\tNote\n"
            "Gold/01 - Abba - Waterloo.mp3\tGold\t01\tAbba\tWaterloo\t\n"
            "Gold/12 - AC - DC - Live Wire.mp3\tGold\t12\tAC\tDC - Live Wire\t\n"
            "Gold/Intro.mp3\t\t\t\t\tdoes not match the pattern\n");
  for (const std::string& file : files)
    EXPECT_EQ(TagField(TagOf(Path(file)), 3, 30), file.ends_with("Intro.mp3") ? "Kept title" : "") << file;

  args.pop_back();
  args.pop_back();
  args.pop_back();
  args.pop_back();  // the files and --dry-run
  args.insert(args.end(), {"--year", "1974"});
  args.insert(args.end(), files.begin(), files.end());
  result = Cli(args);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Gold/Intro.mp3: the name does not match the pattern"), std::string::npos)
      << result.err;
  std::string tag = TagOf(Path(files[0]));
  EXPECT_EQ(TagField(tag, 3, 30), "Waterloo");
  EXPECT_EQ(TagField(tag, 33, 30), "Abba");
  EXPECT_EQ(TagField(tag, 63, 30), "Gold");
  EXPECT_EQ(TagField(tag, 93, 4), "1974");
  EXPECT_EQ(tag[125], '\0');
  EXPECT_EQ(tag[126], '\1');
  tag = TagOf(Path(files[1]));
  EXPECT_EQ(TagField(tag, 33, 30), "AC");
  EXPECT_EQ(TagField(tag, 3, 30), "DC - Live Wire");
  EXPECT_EQ(tag[126], '\x0c');
  EXPECT_EQ(TagField(TagOf(Path(files[2])), 3, 30), "Kept title");
  result = Cli({"tag", "--show", files[0]});
  EXPECT_NE(result.out.find("  Track: 01\n"), std::string::npos) << result.out;
}

// Texts an ID3v1 tag cannot hold (too long, letters its code page lacks, a genre outside its
// list) go whole into the ID3v2 tag; with "WriteID3v2" 0 they are refused before any file is
// written, with exit status 1 and the fields named.
TEST_F(CliTest, TextsAnId3v1TagCannotHold) {
  const std::string original = MakeMp3("Title", "Artist", "Album", "2001", "", 17);
  const std::string title = "A title of sixty characters, twice what ID3v1 could hold...";
  const struct {
    std::vector<std::string> options;
    std::string shown;
  } cases[] = {
      {{"--title", title}, "  Title: " + title + "\n"},
      {{"--artist", "Θεοδωράκης"}, "  Artist: Θεοδωράκης\n"},
      {{"--genre", "Schlager"}, "  Genre: Schlager\n"},
      {{"--year", "19999"}, "  Date: 1999\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.front());
    for (const bool writeId3v2 : {false, true}) {
      WriteFile(m_settings, writeId3v2 ? "" : "[AdvancedOptions]\nWriteID3v2=0\n");
      WriteFile(Path("a.mp3"), original);
      WriteFile(Path("b.mp3"), original);
      std::vector<std::string> args = {"tag", "a.mp3", "b.mp3"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const clitest::Result result = Cli(args);
      if (!writeId3v2) {
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find("ID3v1"), std::string::npos) << result.err;
        EXPECT_TRUE(ReadFile(Path("a.mp3")) == original && ReadFile(Path("b.mp3")) == original);
        continue;
      }
      EXPECT_EQ(result.status, 0) << result.err;
      const std::string shown = Cli({"tag", "--show", "b.mp3"}).out;
      EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
      EXPECT_EQ(ReadFile(Path("b.mp3")).substr(0, 3), "ID3");
    }
  }
}

constexpr const char* kFormatSettings =
    "[AdvancedOptions]\nUseCachedCatalog=1\n"
    "[User settings]\nFormatCount=2\nDefaultFormat=0\n"
    "[Format1]\nName=Artist - Title\nField1=2\nField2=3\nField3=0\nSeparator1=\" - \"\nSeparator2=\"\"\n"
    "Underscores=0\nConvertCase=4\n"
    "[Format2]\nName=lower title\nField1=3\nField2=0\nField3=0\nSeparator1=\"\"\nSeparator2=\"\"\n"
    "Underscores=1\nConvertCase=1\n";

TEST_F(CliTest, RenameByFormatNeverReplacesAFile) {
  WriteFile(m_settings, kFormatSettings);
  WriteFile(Path("1.mp3"), MakeMp3("Gold", "Abba", "X"));
  WriteFile(Path("2.mp3"), MakeMp3("Gold", "Abba", "Y"));    // same new name as 1.mp3
  WriteFile(Path("3.mp3"), MakeMp3("Back?", "AC/DC", "Z"));  // loses the characters names cannot hold
  WriteFile(Path("4.mp3"), MakeMp3("Live", "Queen", "W"));   // its new name is taken
  WriteFile(Path("Queen - Live.mp3"), "someone else's file");

  // A dry run prints the table of the old and new names, marking the files that would keep
  // theirs, and touches nothing.
  clitest::Result result = Cli({"rename", "--dry-run", "--format", "1", "1.mp3", "2.mp3", "3.mp3", "4.mp3"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "Old name\tNew name\tNote\n"
            "1.mp3\tAbba - Gold.mp3\t\n"
            "2.mp3\tAbba - Gold.mp3\tsame new name as 1.mp3: keeps its name\n"
            "3.mp3\tACDC - Back.mp3\t\n"
            "4.mp3\tQueen - Live.mp3\ta file of this name exists: keeps its name\n");
  for (const char* name : {"1.mp3", "2.mp3", "3.mp3", "4.mp3"}) EXPECT_TRUE(Exists(Path(name))) << name;
  EXPECT_FALSE(Exists(Path("Abba - Gold.mp3")));

  result = Cli({"rename", "--format", "1", "1.mp3", "2.mp3", "3.mp3", "4.mp3"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "1.mp3 -> Abba - Gold.mp3\n"
            "2.mp3: kept its name (a file named Abba - Gold.mp3 exists)\n"
            "3.mp3 -> ACDC - Back.mp3\n"
            "4.mp3: kept its name (a file named Queen - Live.mp3 exists)\n");
  EXPECT_TRUE(Exists(Path("Abba - Gold.mp3")));
  EXPECT_TRUE(Exists(Path("2.mp3")));
  EXPECT_TRUE(Exists(Path("ACDC - Back.mp3")));
  EXPECT_TRUE(Exists(Path("4.mp3")));
  EXPECT_EQ(ReadFile(Path("Queen - Live.mp3")), "someone else's file");
  EXPECT_EQ(TagField(TagOf(Path("Abba - Gold.mp3")), 63, 30), "X") << "the first file got the name";

  // The second format; a file already so named is no failure.
  result = Cli({"rename", "--format", "2", "2.mp3"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "2.mp3 -> gold.mp3\n");
  result = Cli({"rename", "--format", "2", "gold.mp3"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "gold.mp3: already named so\n");

  // A format beyond the stored ones.
  result = Cli({"rename", "--format", "3", "gold.mp3"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Exists(Path("gold.mp3")));
}

// The dry run's table takes each file in turn against the folder as the renames before it leave
// it: a name an earlier file frees is free, one a later file still bears is not; a file already
// so named is marked unchanged. The rename then does what the table said.
TEST_F(CliTest, RenameDryRunTableFollowsTheOrderOfTheRenames) {
  WriteFile(m_settings, kFormatSettings);
  WriteFile(Path("gold.mp3"), MakeMp3("Gold", "A", "X"));  // already named so
  WriteFile(Path("a.mp3"), MakeMp3("B", "A", "X"));        // b.mp3 is renamed only later
  WriteFile(Path("b.mp3"), MakeMp3("C", "A", "X"));
  WriteFile(Path("z.mp3"), MakeMp3("B", "A", "X"));  // b.mp3, freed by then
  const std::vector<std::string> files{"gold.mp3", "a.mp3", "b.mp3", "z.mp3"};
  std::vector<std::string> args{"rename", "--format", "2", "--dry-run"};
  args.insert(args.end(), files.begin(), files.end());
  clitest::Result result = Cli(args);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "Old name\tNew name\tNote\n"
            "gold.mp3\tgold.mp3\tunchanged\n"
            "a.mp3\tb.mp3\ta file of this name exists: keeps its name\n"
            "b.mp3\tc.mp3\t\n"
            "z.mp3\tb.mp3\t\n");
  for (const std::string& name : files) EXPECT_TRUE(Exists(Path(name))) << name;
  args.erase(args.begin() + 3);
  result = Cli(args);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "gold.mp3: already named so\n"
            "a.mp3: kept its name (a file named b.mp3 exists)\n"
            "b.mp3 -> c.mp3\n"
            "z.mp3 -> b.mp3\n");
  for (const char* name : {"gold.mp3", "a.mp3", "b.mp3", "c.mp3"}) EXPECT_TRUE(Exists(Path(name))) << name;
  EXPECT_FALSE(Exists(Path("z.mp3")));
}

TEST_F(CliTest, RenameToOneNameAndWithoutFormats) {
  WriteFile(Path("a.mp3"), MakeMp3("T", "A", "B"));
  WriteFile(Path("b.mp3"), MakeMp3("T", "A", "B"));

  // No extension is added, and a "/" cannot move the file out of its folder.
  clitest::Result result = Cli({"rename", "a.mp3", "--to", "../New name"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "a.mp3 -> ..New name\n");
  EXPECT_TRUE(Exists(Path("..New name")));
  EXPECT_FALSE(Exists(Path("a.mp3")));

  result = Cli({"rename", "b.mp3", "--to", "..New name"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Exists(Path("b.mp3")));

  // Every format deleted: the desktop program's message 158.
  WriteFile(m_settings, "[User settings]\nFormatCount=0\n");
  result = Cli({"rename", "--format", "1", "b.mp3"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("No predefined format found."), std::string::npos) << result.err;
  EXPECT_TRUE(Exists(Path("b.mp3")));
}

// Settings that hold no format (the README's first steps, before the desktop program ever ran)
// give the built-in formats, numbered as the help lists them.
TEST_F(CliTest, RenameWithTheBuiltInFormatsOfAFirstStart) {
  const std::string settings = ReadFile(m_settings);
  WriteFile(Path("07.mp3"), MakeMp3("Feeling Good", "Nina Simone", "I Put a Spell"));
  const struct {
    const char* format;
    int status;
    std::string out;
  } cases[] = {
      {"1", 0, "Old name\tNew name\tNote\n07.mp3\tNina Simone - Feeling Good.mp3\t\n"},
      {"2", 0, "Old name\tNew name\tNote\n07.mp3\tNina Simone - I Put a Spell - Feeling Good.mp3\t\n"},
      {"3", 0, "Old name\tNew name\tNote\n07.mp3\tI Put a Spell - Feeling Good.mp3\t\n"},
      {"4", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const clitest::Result result = Cli({"rename", "07.mp3", "--format", c.format, "--dry-run"});
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.out, c.out);
    if (c.status != 0) {
      EXPECT_NE(result.err.find("3 built-in ones"), std::string::npos) << result.err;
    }
  }
  EXPECT_TRUE(Exists(Path("07.mp3")));
  EXPECT_EQ(ReadFile(m_settings), settings);  // the companion writes no settings
  const clitest::Result help = Cli({"rename", "--help"});
  for (const char* said : {"[Format1]", "FormatCount", "page Renaming", "1 \"Artist - Title\""})
    EXPECT_NE(help.out.find(said), std::string::npos) << said;
}

// A cache as the desktop program writes it, for the records of `files` (paths below `address`);
// with `windowsSeparators` the relative folders are stored with "\\", as a cache written on
// Windows has them.
void WriteCacheFor(const std::string& address, const std::vector<std::string>& files,
                   const CAudioOptions& options, bool windowsSeparators = false) {
  CAudioFileList owned;
  CMp3FileList records;
  for (const std::string& file : files) {
    auto record = std::make_unique<CMp3File>(options);
    const std::size_t slash = file.rfind('/');
    record->Load(file.substr(0, slash), file.substr(slash + 1), "");
    if (windowsSeparators) {
      std::string location = record->m_strLocation;
      for (std::size_t i = address.size() + 1; i < location.size(); ++i)
        if (location[i] == '/') location[i] = '\\';
      record->m_strLocation = location;
    }
    records.Add(record.get());
    owned.push_back(std::move(record));
  }
  CArchive ar = CArchive::ForStoring();
  ar.WriteString("CACHEV310");
  StoreRecords(ar, records, CacheBase(address));
  ar.WriteInt32(1);  // one playlist, which must come through untouched
  ar.WriteInt32(1);
  ar.WriteString("list.m3u");
  ar.WriteString("");
  WriteFile(address + "/mp3cache.tdx", ar.Data());
}

// The records of the cache at `path` for `address`; the playlist part must be the one playlist
// "list.m3u" of WriteCacheFor, or none with `written` false (a cache a search wrote).
CAudioFileList ReadCacheAt(const std::string& path, const std::string& address, const CAudioOptions& options,
                           bool written = true) {
  const std::string data = ReadFile(path);
  CArchive ar = CArchive::ForLoading(data);
  std::string version;
  CAudioFileList records;
  EXPECT_TRUE(ar.ReadString(version));
  EXPECT_EQ(version, "CACHEV310");
  EXPECT_TRUE(LoadRecords(ar, CacheBase(address), options, records));
  std::int32_t playlists = 0;
  std::string name, folder;
  if (written) {
    EXPECT_TRUE(ar.ReadInt32(playlists) && ar.ReadInt32(playlists) && ar.ReadString(name) &&
                ar.ReadString(folder));
    EXPECT_EQ(name, "list.m3u");
  } else {
    EXPECT_TRUE(ar.ReadInt32(playlists));
    EXPECT_EQ(playlists, 0);
  }
  EXPECT_TRUE(ar.AtEnd());
  return records;
}

CAudioFileList ReadCacheOf(const std::string& address, const CAudioOptions& options) {
  return ReadCacheAt(address + "/mp3cache.tdx", address, options);
}

TEST_F(CliTest, CachesThatListAChangedFileFollowTagAndRename) {
  const CStringTable strings = BuiltInStringTable(Language::English);
  const CAudioOptions options(strings);
  const std::string music = Path("music");
  WriteFile(music + "/b.mp3", MakeMp3("Bee", "Band", "Album"));
  WriteFile(music + "/sub/a.mp3", MakeMp3("Ay", "Band", "Album"));
  WriteCacheFor(music, {music + "/b.mp3", music + "/sub/a.mp3"}, options);
  WriteCacheFor(music + "/sub", {music + "/sub/a.mp3"}, options);
  const std::string before = ReadFile(music + "/mp3cache.tdx");

  clitest::Result result = Cli({"tag", "--no-cache-write", "music/sub/a.mp3", "--title", "Quiet"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(music + "/mp3cache.tdx"), before) << "--no-cache-write leaves the caches";

  result = Cli({"tag", "music/sub/../sub/a.mp3", "--title", "Changed"});
  EXPECT_EQ(result.status, 0) << result.err;
  for (const std::string& address : {music, music + "/sub"}) {
    SCOPED_TRACE(address);
    const CAudioFileList records = ReadCacheOf(address, options);
    const CAudioFile& a = *records.back();
    EXPECT_EQ(a.m_strFileName, "a.mp3");
    EXPECT_EQ(a.m_strTitle, "Changed");
    EXPECT_EQ(a.m_strLocation, music + "/sub");
  }
  const CAudioFileList top = ReadCacheOf(music, options);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0]->m_strTitle, "Bee");
  // The untouched record keeps its bytes: the cache starts the same up to the changed record.
  const std::string after = ReadFile(music + "/mp3cache.tdx");
  EXPECT_EQ(after.substr(0, 60), before.substr(0, 60));

  result = Cli({"rename", music + "/sub/a.mp3", "--to", "renamed.mp3"});
  EXPECT_EQ(result.status, 0) << result.err;
  for (const std::string& address : {music, music + "/sub"}) {
    SCOPED_TRACE(address);
    const CAudioFileList records = ReadCacheOf(address, options);
    EXPECT_EQ(records.back()->m_strFileName, "renamed.mp3");
    EXPECT_EQ(records.back()->m_strTitle, "Changed");
  }

  // A cache written on Windows names its folders with "\\".
  WriteFile(music + "/sub/deeper/e.mp3", MakeMp3("Eh", "Band", "Album"));
  WriteCacheFor(music, {music + "/sub/deeper/e.mp3"}, options, true);
  ASSERT_NE(ReadFile(music + "/mp3cache.tdx").find("sub\\deeper"), std::string::npos);
  result = Cli({"tag", music + "/sub/deeper/e.mp3", "--title", "From Windows"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadCacheOf(music, options).front()->m_strTitle, "From Windows");

  // A damaged cache is left as it is.
  WriteFile(music + "/mp3cache.tdx", before.substr(0, before.size() - 3));
  result = Cli({"tag", music + "/b.mp3", "--title", "Again"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(music + "/mp3cache.tdx"), before.substr(0, before.size() - 3));
}

// A cache that its folder no longer takes (read-only, or a full disk) goes to the fallback
// folder, so that the next search reads the change; when no place takes it, the stale cache is
// removed where it can be, and the command fails with the reason.
TEST_F(CliTest, ACacheThatCannotBeRewrittenGoesElsewhereOrAway) {
  const CStringTable strings = BuiltInStringTable(Language::English);
  const CAudioOptions options(strings);
  struct Case {
    const char* name;
    bool readOnlyFolder;
    bool fallbackUsable;
    rlim_t fileSizeLimit;  // a full disk
    int status;
    bool newInFallback;  // the updated cache is in the fallback folder
    bool oldLeft;        // the old cache is still in the music folder
    const char* message;
  };
  const Case cases[] = {
      {"ReadOnlyFolder", true, true, 0, 0, true, true, ""},
      {"ReadOnlyFolderAndNoFallback", true, false, 0, 1, false, true,
       ": Permission denied; the old cache could not be removed and still shows the old data\n"},
      {"FullDisk", false, true, 1000, 1, false, false, ": File too large; the old cache was removed\n"},
  };
  std::vector<std::string> folders;
  for (const Case& c : cases) {
    const std::string music = Path(std::string(c.name) + "/music");
    std::vector<std::string> files;
    for (int i = 0; i < 12; ++i) {
      files.push_back(music + "/song" + std::to_string(i) + ".mp3");
      WriteFile(files.back(), MakeMp3("Song", "Band", "Album", "", "", 255, 1));
    }
    WriteCacheFor(music, files, options);
    if (!c.fallbackUsable)
      WriteFile(Path(std::string(c.name) + "/.cache"), "a file where the folder would be");
  }
  // Root writes into any folder whatever its mode: the commands run as a user the modes bind.
  std::string why;
  const std::vector<std::string> outcomes = RunCasesUnprivileged(
      m_dir.Path(), std::size(cases),
      [&](std::size_t i) {
        const std::string home = Path(cases[i].name);
        if (cases[i].readOnlyFolder) ::chmod((home + "/music").c_str(), 0555);
        const clitest::Result result =
            clitest::Run({"--settings", m_settings, "tag", "music/song3.mp3", "--title", "Changed"}, home,
                         home, false, cases[i].fileSizeLimit);
        ::chmod((home + "/music").c_str(), 0755);
        return Outcome(result);
      },
      why);
  ASSERT_EQ(outcomes.size(), std::size(cases)) << why;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string& outcome = outcomes[i];
    SCOPED_TRACE(c.name);
    const std::string music = Path(std::string(c.name) + "/music");
    EXPECT_EQ(outcome.substr(0, outcome.find(' ')), std::to_string(c.status)) << outcome;
    if (*c.message != '\0') {
      EXPECT_NE(outcome.find("could not update the cache " + music + "/mp3cache.tdx" + c.message),
                std::string::npos)
          << outcome;
    }
    const std::string fallback =
        FallbackCacheFilePath(music, Path(std::string(c.name) + "/.cache/melodrome"));
    EXPECT_EQ(Exists(fallback), c.newInFallback);
    if (c.newInFallback && Exists(fallback)) {
      const CAudioFileList records = ReadCacheAt(fallback, music, options);
      ASSERT_EQ(records.size(), 12u);
      EXPECT_EQ(records[3]->m_strTitle, "Changed");
      EXPECT_EQ(FindCacheFile(music, ParentFolder(fallback)), fallback) << "the newer cache is read";
    }
    EXPECT_EQ(Exists(music + "/mp3cache.tdx"), c.oldLeft);
    if (c.oldLeft && Exists(music + "/mp3cache.tdx")) {
      const CAudioFileList records = ReadCacheOf(music, options);
      ASSERT_EQ(records.size(), 12u);
      EXPECT_EQ(records[3]->m_strTitle, "Song");
    }
    // The tag itself was written in every case.
    EXPECT_EQ(TagField(TagOf(music + "/song3.mp3"), 3, 30), "Changed");
  }
}

// Two tag runs on the same files at once: each reads the cache under its lock, so the cache
// agrees with the files afterwards, whichever ran first.
TEST_F(CliTest, TwoTagRunsAtOnceLoseNoUpdate) {
  const CStringTable strings = BuiltInStringTable(Language::English);
  const CAudioOptions options(strings);
  const std::string music = Path("music");
  std::vector<std::string> files;
  for (int i = 0; i < 100; ++i) {
    files.push_back(music + "/song" + std::to_string(i) + ".mp3");
    WriteFile(files.back(), MakeMp3("Song", "Band", "Album", "", "", 255, 1));
  }
  ASSERT_EQ(Cli({"scan", "music"}).status, 0);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::string> artist{"tag"}, album{"tag"};
    artist.insert(artist.end(), files.begin(), files.end());
    album.insert(album.end(), files.begin(), files.end());
    artist.insert(artist.end(), {"--artist", "Artist " + std::to_string(round)});
    album.insert(album.end(), {"--album", "Album " + std::to_string(round)});
    clitest::Result first, second;
    std::thread one([&] { first = Cli(artist); });
    std::thread two([&] { second = Cli(album); });
    one.join();
    two.join();
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    const CAudioFileList cached = ReadCacheAt(music + "/mp3cache.tdx", music, options, false);
    ASSERT_EQ(cached.size(), files.size());
    int disagreeing = 0;
    for (const auto& record : cached) {
      CMp3File now(options);
      now.Load(record->m_strLocation, record->m_strFileName, "");
      disagreeing += now.m_strArtist != record->m_strArtist || now.m_strAlbum != record->m_strAlbum ? 1 : 0;
    }
    EXPECT_EQ(disagreeing, 0);
    EXPECT_EQ(cached.front()->m_strArtist, "Artist " + std::to_string(round));
    EXPECT_EQ(cached.front()->m_strAlbum, "Album " + std::to_string(round));
  }
}

// A save over an existing playlist never cuts it when the disk fills up (a file size limit stands
// for it), and a save to a new name that fails leaves no file; the command says why.
TEST_F(CliTest, PlaylistSavesNeverCutTheOldFile) {
  WriteFile(Path("a.mp3"), MakeMp3("A", "B", "C"));
  WriteFile(Path("b.mp3"), MakeMp3("D", "E", "F"));
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "a.mp3\nb.mp3\n";
  WriteFile(Path("list.m3u"), lines);
  const std::string oldM3u = "kept.mp3\n";
  const std::string oldPls = "[playlist]\nNumberOfEntries=1\nFile1=kept.mp3\n";
  WriteFile(Path("old.m3u"), oldM3u);
  WriteFile(Path("old.pls"), oldPls);
  const auto listing = [&] {
    std::vector<std::string> names = test_support::FolderEntries(m_dir.Path());
    std::erase(names, "run");  // the runs' private folder
    return names;
  };
  const std::vector<std::string> before = listing();
  struct Case {
    const char* target;
    const std::string* old;  // null: the file does not exist
  };
  for (const Case& c : {Case{"old.m3u", &oldM3u}, Case{"new.m3u", nullptr}, Case{"old.pls", &oldPls},
                        Case{"new.pls", nullptr}}) {
    SCOPED_TRACE(c.target);
    const clitest::Result result =
        CliOnAFullDisk({"playlist", "list.m3u", "--save-as", c.target, "--replace"}, 500);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(std::string(c.target) + ": File too large"), std::string::npos) << result.err;
    if (c.old) {
      EXPECT_EQ(ReadFile(Path(c.target)), *c.old);
    }
    EXPECT_EQ(listing(), before) << "no file made, none left behind";
  }
  // With room on the disk the same save replaces the file.
  EXPECT_EQ(Cli({"playlist", "list.m3u", "--save-as", "old.m3u", "--replace"}).status, 0);
  EXPECT_EQ(ReadFile(Path("old.m3u")), lines);
}

TEST_F(CliTest, PlaylistListsEntriesAndSavesByExtension) {
  WriteFile(Path("a.mp3"), MakeMp3("Song A", "Artist A", "Album A", "2001", "", 17, 40));
  WriteFile(Path("sub/b.mp3"), MakeMp3("Song B", "Artist B", "Album B", "", "", 255));
  WriteFile(Path("list.m3u"), "#EXTM3U\r\na.mp3\r\nsub\\b.mp3\r\n\r\nnotes.txt\r\n");

  clitest::Result result = Cli({"playlist", "list.m3u"});
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 3u) << result.out;
  EXPECT_EQ(lines[0], "File\tTitle\tAlbum\tArtist\tDate\tGenre\tTime");
  EXPECT_EQ(lines[1], "a.mp3\tSong A\tAlbum A\tArtist A\t2001\tRock\t0:01");
  EXPECT_EQ(lines[2].rfind("b.mp3\tSong B\tAlbum B\tArtist B\t", 0), 0u) << lines[2];

  // The columns follow the settings, as the entry pane's do.
  WriteFile(m_settings, "[User settings]\nDisplayAll=1\n");
  result = Cli({"playlist", "list.m3u"});
  EXPECT_EQ(Lines(result.out)[0].substr(0, 26), "File\tTitle\tAlbum\tArtist\tLo");

  result = Cli({"playlist", "list.m3u", "--shuffle", "--save-as", "sub/copy.pls"});
  EXPECT_EQ(result.status, 0) << result.err;
  lines = Lines(ReadFile(Path("sub/copy.pls")));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[playlist]");
  EXPECT_EQ(lines[1], "NumberOfEntries=2");
  std::vector<std::string> files = {lines[2].substr(lines[2].find('=') + 1),
                                    lines[3].substr(lines[3].find('=') + 1)};
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{Path("a.mp3"), Path("sub/b.mp3")}));

  result = Cli({"playlist", "sub/copy.pls", "--save-as", "again.m3u"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Lines(result.out).size(), 3u);
  const std::string m3u = ReadFile(Path("again.m3u"));
  EXPECT_TRUE(m3u == "a.mp3\nsub/b.mp3\n" || m3u == "sub/b.mp3\na.mp3\n") << m3u;

  result = Cli({"playlist", "absent.m3u"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("absent.m3u"), std::string::npos);
}

// Web entries are saved as they were written, also when another entry makes every path absolute.
TEST_F(CliTest, PlaylistSaveKeepsWebEntriesAsWritten) {
  const std::string web = "https://radio.example/live/x.mp3\nHTTP://Radio.Example/A.MP3\nrtsp://srv/s.mp3\n";
  WriteFile(Path("l.m3u"), web + "local.mp3\n/elsewhere/far.mp3\n");
  for (const char* target : {"out.m3u", "out.pls"}) {
    SCOPED_TRACE(target);
    const clitest::Result result = Cli({"playlist", "--save-as", target, "l.m3u"});
    EXPECT_EQ(result.status, 0) << result.err;
    const clitest::Result again = Cli({"playlist", "--save-as", "again.m3u", target});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadFile(Path("again.m3u")), web + Path("local.mp3") + "\n/elsewhere/far.mp3\n");
    std::remove(Path("again.m3u").c_str());
  }
}

}  // namespace

class CliCatalogueTest : public CliTest {
protected:
  void SetUp() override {
    CliTest::SetUp();
    WriteFile(Path("music/a.mp3"), MakeMp3("One", "Abba", "Gold", "1999", "", 17, 100));
    WriteFile(Path("music/sub/b.mp3"), MakeMp3("Two", "abba", "Arrival", "1976", "", 8, 100));
    WriteFile(Path("music/sub/c.mp3"), MakeMp3("Three", "Zed", "Gold", "", "", 17, 100));
    WriteFile(Path("music/list.m3u"), "a.mp3\nsub/b.mp3\n");
  }
};

TEST_F(CliCatalogueTest, ScanPrintsTheSummaryAndWritesTheCaches) {
  const std::string settingsBefore = ReadFile(m_settings);
  clitest::Result result = Cli({"scan", "music/"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.err.empty()) << "no progress line when standard error is no terminal: " << result.err;
  EXPECT_EQ(result.out, "Address: " + Path("music") +
                            "\n"
                            "Files: 3\n"
                            "Total size: 0.1 MB\n"
                            "Total duration: 0:06\n"
                            "Playlists: 1\n"
                            "  " +
                            Path("music/list.m3u") +
                            " (2 entries)\n"
                            "Artist / Album: 3 top nodes\n"
                            "Genre / Artist: 2 top nodes\n"
                            "Album / Artist: 2 top nodes\n");
  EXPECT_TRUE(Exists(Path("music/mp3cache.tdx")));
  EXPECT_EQ(ReadFile(m_settings), settingsBefore) << "the desktop program's FilePath stays";

  // The cache is what the next open reads, checked against the disk: a change behind its back
  // shows at once, and the scan says what its check found. Taken as it is (--trust-cache, or
  // "VerifyCache" 0), the cache shows it only after --rebuild (or with the cache turned off).
  WriteFile(Path("music/sub/d.mp3"), MakeMp3("Four", "New", "Album"));
  result = Cli({"scan", "music", "--trust-cache"});
  EXPECT_NE(result.out.find("Files: 3\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Checked"), std::string::npos) << result.out;
  result = Cli({"scan", "music", "--rebuild", "--no-cache-write"});
  EXPECT_NE(result.out.find("Files: 4\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Checked"), std::string::npos) << "nothing read from a cache: nothing to check";
  result = Cli({"scan", "music", "--trust-cache"});
  EXPECT_NE(result.out.find("Files: 3\n"), std::string::npos) << "--no-cache-write kept the old cache";
  result = Cli({"scan", "music", "--no-cache-write"});
  EXPECT_NE(result.out.find("Files: 4\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\nChecked against the disk: 1 file added\n"), std::string::npos) << result.out;
  result = Cli({"scan", "music"});
  EXPECT_NE(result.out.find("\nChecked against the disk: 1 file added\n"), std::string::npos)
      << "--no-cache-write kept the old cache: " << result.out;
  result = Cli({"scan", "music"});
  EXPECT_NE(result.out.find("Files: 4\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\nChecked against the disk: no change\n"), std::string::npos) << result.out;
  WriteFile(Path("music/sub/e.mp3"), MakeMp3("Five", "New", "Album"));
  WriteFile(m_settings, "[AdvancedOptions]\nVerifyCache=0\n");
  result = Cli({"scan", "music"});
  EXPECT_NE(result.out.find("Files: 4\n"), std::string::npos) << "VerifyCache=0 trusts the cache";
  WriteFile(m_settings, "[AdvancedOptions]\nUseCachedCatalog=0\n");
  result = Cli({"scan", "music"});
  EXPECT_NE(result.out.find("Files: 5\n"), std::string::npos) << result.out;

  // On a terminal, the progress line, erased before the summary.
  result = Cli({"scan", "music", "--rebuild"}, true);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.err.find("files found"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.substr(result.err.size() - 4), "\r\033[K");
  EXPECT_NE(result.out.find("Files: 5\n"), std::string::npos) << result.out;

  // An address that does not exist, or is a file.
  for (const char* address : {"nowhere", "music/a.mp3"}) {
    result = Cli({"scan", address});
    EXPECT_EQ(result.status, 1) << address;
    EXPECT_NE(result.err.find(address), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty());
  }
  EXPECT_FALSE(Exists(Path("nowhere")));
}

TEST_F(CliCatalogueTest, FavouriteAddressesAreSearchedInOrderWithACacheEach) {
  WriteFile(m_settings,
            "[User settings]\nFavoriteAddresses=" + Path("music/sub") + ";" + Path("music") + ";\n");
  for (const char* address : {"*", "My favourite addresses"}) {
    SCOPED_TRACE(address);
    const clitest::Result result = Cli({"scan", address});
    EXPECT_EQ(result.status, 0) << result.err;
    // The favourite inside the other one contributes its records twice.
    EXPECT_EQ(result.out.substr(0, result.out.find("Total")), "Address: My favourite addresses\nFiles: 5\n");
  }
  EXPECT_TRUE(Exists(Path("music/sub/mp3cache.tdx")));
  EXPECT_TRUE(Exists(Path("music/mp3cache.tdx")));
  const clitest::Result result = Cli({"export", "*"});
  EXPECT_EQ(Lines(result.out).size(), 5u);
  EXPECT_EQ(result.out.rfind("\"b.mp3\"", 0), 0u) << "the first favourite comes first";
}

TEST_F(CliCatalogueTest, TreeSortsSiblingsWithoutRegardToCase) {
  clitest::Result result = Cli({"tree", "music"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string root = Path("music") + " (3)\n";
  EXPECT_EQ(result.out, root +
                            "  Abba (1)\n"
                            "    Gold (1)\n"
                            "  abba (1)\n"
                            "    Arrival (1)\n"
                            "  Zed (1)\n"
                            "    Gold (1)\n");
  result = Cli({"tree", "music", "--by", "genre"});
  EXPECT_EQ(result.out, root +
                            "  Jazz (1)\n"
                            "    abba (1)\n"
                            "  Rock (2)\n"
                            "    Abba (1)\n"
                            "    Zed (1)\n");
  result = Cli({"tree", "music", "--by", "album"});
  EXPECT_EQ(result.out, root +
                            "  Arrival (1)\n"
                            "    abba (1)\n"
                            "  Gold (2)\n"
                            "    Abba (1)\n"
                            "    Zed (1)\n");
  // Without --by, the organisation the desktop program showed last.
  WriteFile(m_settings, "[User settings]\nViewType=2\n");
  EXPECT_EQ(Cli({"tree", "music"}).out, result.out);
}

// The filter box's rule from a terminal: every word, in any field, without regard to case or
// accents; the rows in the file list's columns and in its stored sort order.
TEST_F(CliCatalogueTest, FindPrintsTheRecordsHoldingEveryWord) {
  // windows-1252 in the tag: "\xC9dith", "\xE0 la".
  WriteFile(Path("music/rose.mp3"), MakeMp3("La vie en rose",
                                            "\xC9"
                                            "dith Piaf",
                                            "Best of", "1946", "chanson \xE0 la radio", 255, 100));
  const std::string heading = "File\tTitle\tAlbum\tArtist\tDate\tGenre\tTime\n";
  const std::string a = "a.mp3\tOne\tGold\tAbba\t1999\tRock\t0:02\n";
  const std::string b = "b.mp3\tTwo\tArrival\tabba\t1976\tJazz\t0:02\n";
  const std::string c = "c.mp3\tThree\tGold\tZed\t\tRock\t0:02\n";
  const std::string rose =
      "rose.mp3\tLa vie en rose\tBest of\t\xC3\x89"
      "dith Piaf\t1946\t<Undefined>\t0:02\n";
  const struct {
    std::vector<std::string> words;
    std::string rows;
  } cases[] = {
      {{"gold"}, a + c},          // search order without stored sort keys
      {{"ABBA"}, a + b},          // any case
      {{"edith", "piaf"}, rose},  // the accent left out, words as operands
      {{"PIAF \xC3\x89"
        "DITH"},
       rose},                         // or typed, in one operand, in any order
      {{"a la radio"}, rose},         // in the comment only
      {{"jazz", "19"}, b},            // the genre's text and the date
      {{"sub/"}, ""},                 // the folder is no searched text
      {{"c.mp3"}, c},                 // the file name is
      {{"gold", "abba", "two"}, ""},  // every word must hold
  };
  for (const auto& test : cases) {
    std::vector<std::string> args{"find", "music"};
    args.insert(args.end(), test.words.begin(), test.words.end());
    SCOPED_TRACE(args[2]);
    const clitest::Result result = Cli(args);
    if (test.rows.empty()) {
      EXPECT_EQ(result.status, 1);
      EXPECT_TRUE(result.out.empty()) << result.out;
      EXPECT_NE(result.err.find("no file matches"), std::string::npos) << result.err;
    } else {
      EXPECT_EQ(Outcome(result), "0 ");
      EXPECT_EQ(result.out, heading + test.rows);
    }
  }

  // The stored sort keys order the rows as the file list would: title descending.
  WriteFile(m_settings, "[User settings]\nSortingColumn=-3\n");
  EXPECT_EQ(Cli({"find", "music", "o"}).out, heading + b + c + a + rose);
  // The track column, chosen as the desktop program's options choose it, sorts by number.
  for (const auto& [name, track] :
       {std::pair{"music/a.mp3", "12"}, {"music/sub/b.mp3", "9"}, {"music/sub/c.mp3", "100"}})
    ASSERT_EQ(Cli({"tag", name, "--track", track}).status, 0);
  WriteFile(m_settings,
            "[User settings]\nSortingColumn=15\nColumnsSettings=1\n"
            "[Column1]\nDisplayed=1\nOrder=1\n[Column15]\nDisplayed=1\nOrder=2\n");
  EXPECT_EQ(Cli({"find", "music", "abba zed"}).out, "");
  EXPECT_EQ(Cli({"find", "music", "gold"}).out, "File\tTrack\na.mp3\t12\nc.mp3\t100\n");
  EXPECT_EQ(Cli({"find", "music", "o"}).out, "File\tTrack\nrose.mp3\t\nb.mp3\t09\na.mp3\t12\nc.mp3\t100\n");
  // An address that cannot be opened is a failure of its own.
  const clitest::Result result = Cli({"find", "nowhere", "gold"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("nowhere"), std::string::npos) << result.err;
}

TEST_F(CliCatalogueTest, ExportInSearchOrderThroughTheEngine) {
  clitest::Result result = Cli({"export", "music"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string music = Path("music");
  const std::string builtIn =
      "\"a.mp3\",\"Abba\",\"One\",\"" + music +
      "\",\"  0.0 MB\",\"Gold\",\"Rock\",\"1999\",\"\",\"0:02\",\"128 kbit/s\",\"44.1 kHz\",\"Stereo\","
      "\"MPEG-1 Layer III\"\n"
      "\"b.mp3\",\"abba\",\"Two\",\"" +
      music +
      "/sub\",\"  0.0 MB\",\"Arrival\",\"Jazz\",\"1976\",\"\",\"0:02\",\"128 kbit/s\",\"44.1 kHz\","
      "\"Stereo\",\"MPEG-1 Layer III\"\n"
      "\"c.mp3\",\"Zed\",\"Three\",\"" +
      music +
      "/sub\",\"  0.0 MB\",\"Gold\",\"Rock\",\"\",\"\",\"0:02\",\"128 kbit/s\",\"44.1 kHz\",\"Stereo\","
      "\"MPEG-1 Layer III\"\n";
  EXPECT_EQ(result.out, builtIn);

  WriteFile(Path("list.edf"),
            "[Export "
            "parameter]\nName=Titles\nHeader=<ul>@CR\nRecord=<li>@TITLE@TAB@ARTIST</li>\nFooter=</ul>@CR\n");
  result = Cli({"export", "music", "--definition", "list.edf", "--output", "out.htm"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.out.empty());
  const std::string html = "<ul>\n<li>One\tAbba</li>\n<li>Two\tabba</li>\n<li>Three\tZed</li>\n</ul>\n";
  EXPECT_EQ(ReadFile(Path("out.htm")), html);
  result = Cli({"export", "music", "--definition", "list.edf", "--output", "out.htm", "--append"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(Path("out.htm")), html + html);

  result = Cli({"export", "music", "--definition", "absent.edf"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("absent.edf"), std::string::npos);
  result = Cli({"export", "music", "--output", "no/such/folder/out.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(result.err.empty());
}

// An export that the disk cannot take whole leaves the output as it was: the last export when
// the file is emptied at each run, the old end when appending, no file when there was none.
TEST_F(CliCatalogueTest, ExportsNeverLeaveACutFile) {
  const std::string existing(100, 'z');
  WriteFile(Path("out.txt"), existing);
  for (const std::vector<std::string>& extra : {std::vector<std::string>{"--output", "out.txt", "--replace"},
                                                std::vector<std::string>{"--output", "out.txt", "--append"},
                                                std::vector<std::string>{"--output", "fresh.txt"}}) {
    std::vector<std::string> args{"export", "music", "--no-cache-write"};
    args.insert(args.end(), extra.begin(), extra.end());
    SCOPED_TRACE(extra.back());
    const clitest::Result result = CliOnAFullDisk(args, 150);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("the export could not be written: File too large"), std::string::npos)
        << result.err;
    EXPECT_EQ(ReadFile(Path("out.txt")), existing);
    EXPECT_FALSE(Exists(Path("fresh.txt")));
  }
}

// An existing file is replaced only when the command line says so, as the desktop program asks
// first; a name that ends with its type's extension in any case is the file written.
TEST_F(CliCatalogueTest, SavesReplaceAnExistingFileOnlyWhenTold) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // found in standard error
    std::string file;     // the file written or kept
    bool replaced;        // whether it holds the new content
  };
  const std::vector<Case> cases{
      {{"export", "music", "--output", "keep.txt"},
       1,
       "keep.txt: the file exists; --replace replaces it",
       "keep.txt",
       false},
      {{"export", "music", "--output", "keep.txt", "--replace"}, 0, "", "keep.txt", true},
      {{"export", "music", "--output", "keep.txt", "--append"}, 0, "", "keep.txt", true},
      {{"export", "music", "--output", "new.txt"}, 0, "", "new.txt", true},
      {{"playlist", "music/list.m3u", "--save-as", "keep.m3u"},
       1,
       "keep.m3u: the file exists; --replace replaces it",
       "keep.m3u",
       false},
      {{"playlist", "music/list.m3u", "--save-as", "keep.m3u", "--replace"}, 0, "", "keep.m3u", true},
      {{"playlist", "music/list.m3u", "--save-as", "keep.pls"},
       1,
       "keep.pls: the file exists",
       "keep.pls",
       false},
      {{"playlist", "music/list.m3u", "--save-as", "Piaf10.M3U"}, 0, "", "Piaf10.M3U", true},
  };
  ASSERT_EQ(Cli({"scan", "music"}).status, 0);  // the caches, which the commands below update
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    for (const char* name : {"keep.txt", "keep.m3u", "keep.pls"}) WriteFile(Path(name), "old\n");
    const std::vector<std::string> before = test_support::FolderEntries(m_dir.Path());
    const clitest::Result result = Cli(c.args);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    if (c.status != 0) {
      EXPECT_TRUE(result.out.empty()) << result.out;
    }
    const std::string text = ReadFile(Path(c.file));
    EXPECT_EQ(text.starts_with("old\n"), !c.replaced || c.args.back() == "--append") << text;
    EXPECT_EQ(text.find(c.args.front() == "export" ? "\"a.mp3\"" : "a.mp3") != std::string::npos, c.replaced)
        << text;
    std::vector<std::string> after = test_support::FolderEntries(m_dir.Path());
    std::erase(after, c.file);
    std::erase(after, "run");
    std::vector<std::string> expected = before;
    std::erase(expected, c.file);
    std::erase(expected, "run");
    EXPECT_EQ(after, expected) << "no other file made";
    std::remove(Path(c.file).c_str());
  }
}

TEST_F(CliCatalogueTest, TagAndRenameShowInTheCachedCatalogue) {
  ASSERT_EQ(Cli({"scan", "music"}).status, 0);
  clitest::Result result = Cli({"tag", "music/sub/c.mp3", "--artist", "Abba"});
  EXPECT_EQ(result.status, 0) << result.err;
  result = Cli({"rename", "music/a.mp3", "--to", "first.mp3"});
  EXPECT_EQ(result.status, 0) << result.err;

  // Read from the cache, not searched again: the changes are there all the same.
  result = Cli({"tree", "music"});
  EXPECT_EQ(result.out, Path("music") +
                            " (3)\n"
                            "  Abba (2)\n"
                            "    Gold (2)\n"
                            "  abba (1)\n"
                            "    Arrival (1)\n");
  result = Cli({"export", "music"});
  EXPECT_EQ(result.out.rfind("\"first.mp3\",\"Abba\",\"One\"", 0), 0u) << result.out;
  EXPECT_EQ(Cli({"scan", "music"}).out,
            Cli({"scan", "music", "--rebuild"}).out + "Checked against the disk: no change\n");
}

// melodrome-cli with `args` (and the test's settings) killed `delayUs` microseconds after it
// started, as a crash or a power cut would stop it; whether it was still running then.
bool KilledWhileRunning(const std::vector<std::string>& args, const std::string& settings,
                        const std::string& home, int delayUs) {
  std::vector<std::string> argStrings{MELODROME_CLI, "--settings", settings};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string runtime = home + "/run";
  ::mkdir(runtime.c_str(), 0700);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      ::dup2(devNull, 0);
      ::dup2(devNull, 1);
      ::dup2(devNull, 2);
    }
    if (::chdir(home.c_str()) != 0) ::_exit(127);
    // The same private folders as clitest::Run gives, so that both share the caches' locks.
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid < 0) return false;
  ::usleep(static_cast<useconds_t>(delayUs));
  const bool running = ::kill(pid, SIGKILL) == 0;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return running && WIFSIGNALED(status);
}

// Whatever a kill interrupts (tags half written, files half renamed, a cache not yet brought up
// to date), the next open shows what the files hold: its check finds what the cache missed.
TEST_F(CliCatalogueTest, AfterAKillTheNextOpenShowsWhatTheFilesHold) {
  for (int i = 0; i < 150; ++i)
    WriteFile(Path("music/many/" + std::to_string(100 + i) + " Song.mp3"), MakeMp3("Song", "Many", "Lots"));
  ASSERT_EQ(Cli({"scan", "music"}).status, 0);
  int killed = 0;
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> args;
    if (round % 4 == 3) {
      // A rename of every file: "Artist - Title" of their tags.
      args = {"rename", "--format", "1"};
      for (const auto& entry : std::filesystem::directory_iterator(Path("music/many")))
        args.push_back(entry.path().string());
    } else {
      args = {"tag", "--title", "Round " + std::to_string(round), "--artist",
              "Artist " + std::to_string(round)};
      for (const auto& entry : std::filesystem::directory_iterator(Path("music/many")))
        args.push_back(entry.path().string());
    }
    killed += KilledWhileRunning(args, m_settings, m_dir.Path(), 2000 + 3000 * (round % 5)) ? 1 : 0;
    const clitest::Result opened = Cli({"export", "music"});
    const clitest::Result fresh = Cli({"export", "music", "--rebuild", "--no-cache-write"});
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.out, fresh.out);
  }
  EXPECT_GT(killed, 0) << "no run was still going when it was killed";
}

// Two writers of one cache: the command line tags two files of an address the desktop program
// has open, then the desktop program tags a third through its change path. The cache on disk
// holds all three tags: the desktop program patches its own cache as any other, under its lock,
// rather than writing what its older view of the other two records says.
TEST_F(CliCatalogueTest, TwoWritersOfOneCacheKeepEachOthersChanges) {
  const CStringTable strings = BuiltInStringTable(Language::English);
  const CAudioOptions options(strings);
  CAppSettings settings;
  settings.UseCachedCatalog = true;
  CDocumentServices services;
  services.m_pAudioOptions = &options;
  services.m_pStrings = &strings;
  services.m_strCacheFallbackFolder = Path(".cache/melodrome");  // the command line's, with its HOME
  services.m_strCacheLockFolder = Path("run/melodrome");
  CMelodromeDoc desktop(services, settings);
  ASSERT_TRUE(desktop.OpenAddress(Path("music")));
  ASSERT_EQ(desktop.GetFileList().size(), 3u);

  struct CEdit {
    const char* who;
    std::string file;
    const char* title;
  };
  const CEdit edits[] = {{"command line", "music/sub/b.mp3", "By the command line"},
                         {"command line", "music/sub/c.mp3", "Also by the command line"},
                         {"desktop", "music/a.mp3", "By the desktop"}};
  for (const CEdit& edit : edits) {
    SCOPED_TRACE(edit.file);
    if (std::string_view(edit.who) == "command line") {
      const clitest::Result result = Cli({"tag", edit.file, "--title", edit.title});
      ASSERT_EQ(result.status, 0) << result.err;
      continue;
    }
    CAudioFile* record = nullptr;
    for (CAudioFile* candidate : desktop.GetFileList())
      if (candidate->GetFilePath() == Path(edit.file)) record = candidate;
    ASSERT_NE(record, nullptr);
    CTagValues values;
    values.SetTitle(edit.title);
    ASSERT_EQ(record->WriteTag(values), 1);
    const CFileChange change = CFileChange::Retagged(*record);
    EXPECT_TRUE(desktop.ApplyFileChanges({&change, 1}, IndexRebuild::Deferred).empty());
  }
  const CAudioFileList cached = ReadCacheOf(Path("music"), options);
  ASSERT_EQ(cached.size(), 3u);
  for (const CEdit& edit : edits) {
    const auto it = std::find_if(cached.begin(), cached.end(), [&](const auto& record) {
      return record->GetFilePath() == Path(edit.file);
    });
    ASSERT_NE(it, cached.end()) << edit.file;
    EXPECT_EQ((*it)->m_strTitle, edit.title) << edit.file;
  }
}

// A file without ID3v1 tag shows the texts of its ID3v2 tag, in the catalogue as with --show,
// unless "ReadID3v2" is 0; caches written under the other value are searched again. Writing the
// tag writes ID3v1 texts, the ID3v2 ones cut to their fields at a character boundary, and the
// edited field into the ID3v2 tag: the texts shown stay whole.
TEST_F(CliCatalogueTest, Id3v2TextsWhereAFileHasNoId3v1Tag) {
  using namespace test_support;
  const std::string title = "Ünïcödé title longer than thirty characters";
  WriteFile(Path("music/v2.mp3"), Id3v2TagBytes(4,
                                                Id3v2Frame("TIT2", Id3v2Text(3, title), 4) +
                                                    Id3v2Frame("TPE1", Id3v2Text(1, Utf16Le("Abba")), 4) +
                                                    Id3v2Frame("TALB", Id3v2Text(0, "Gold"), 4) +
                                                    Id3v2Frame("TCON", Id3v2Text(0, "(9)"), 4),
                                                64) +
                                      MpegFrames(100));
  const std::string withTexts = Path("music") +
                                " (4)\n"
                                "  Abba (2)\n"
                                "    Gold (2)\n"
                                "  abba (1)\n"
                                "    Arrival (1)\n"
                                "  Zed (1)\n"
                                "    Gold (1)\n";
  clitest::Result result = Cli({"tree", "music"});
  EXPECT_EQ(result.out, withTexts) << result.err;
  EXPECT_NE(Cli({"tag", "--show", "music/v2.mp3"}).out.find("  Title: " + title + "\n  Location"),
            std::string::npos);

  WriteFile(m_settings, "[AdvancedOptions]\nUseCachedCatalog=1\nReadID3v2=0\n");
  result = Cli({"tree", "music"});
  EXPECT_NE(result.out.find("  <Undefined> (1)\n"), std::string::npos) << result.out;
  EXPECT_NE(Cli({"tag", "--show", "music/v2.mp3"}).out.find("  Title: \n"), std::string::npos);

  WriteFile(m_settings, "[AdvancedOptions]\nUseCachedCatalog=1\n");
  EXPECT_EQ(Cli({"tree", "music"}).out, withTexts);
  result = Cli({"tag", "music/v2.mp3", "--genre", "Pop"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string tag = TagOf(Path("music/v2.mp3"));
  ASSERT_EQ(tag.substr(0, 3), "TAG");
  EXPECT_EQ(TagField(tag, 3, 30),
            "\xDCn\xEF"
            "c\xF6"
            "d\xE9 title longer than thir");
  EXPECT_EQ(TagField(tag, 33, 30), "Abba");
  EXPECT_EQ(static_cast<unsigned char>(tag[127]), 13);
  result = Cli({"tag", "--show", "music/v2.mp3"});
  EXPECT_NE(result.out.find("  Title: " + title + "\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  Genre: Pop\n"), std::string::npos) << result.out;
}
