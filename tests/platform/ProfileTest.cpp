/*
 * Checks how CProfile reads INI text, edits it in place and saves it. The tests on strings write
 * entries and then compare Text() byte for byte, or parse it with a second profile, which shows
 * that lookups and text stay in step. The tests on files mostly go through functions that take a
 * path on each call, and then look at the bytes, the permissions and the number of entries in a
 * temporary folder. Section and key names match without regard to case throughout.
 */
#include "platform/Profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/Files.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

namespace {

namespace fs = std::filesystem;

using test_support::CTempFolder;
using test_support::CUnprivilegedRun;
using test_support::ReadFile;
using test_support::RunUnprivileged;
using test_support::WriteFile;

// Gives each test an empty folder of its own, so that counting its entries shows whether a save
// left an extra file behind.
class ProfileFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    m_dir = m_temp.Path();
  }
  std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }
  // A default-constructed directory_iterator is the end, so the distance is the number of entries,
  // whatever their kind.
  std::size_t EntriesInDir() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
  }
  CTempFolder m_temp{"profile-test"};
  fs::path m_dir;
};

}  // namespace

TEST(Profile, ReadsByTheRules) {
  // The text mixes line ends, blanks around names and values, unbalanced quotes, comments,
  // duplicates and a last line with no end. Sections and keys are repeated in other case to show
  // that such repeats count as duplicates.
  const std::string text =
      "; comment=not an entry\n"
      "orphan=before any section\n"
      "[MP3]\r\n"
      "FilePath = /music/rock  \r\n"
      "  Indented\t=\tvalue\t\n"
      "dq=\"  spaced  \"\n"
      "sq='single'\n"
      "mixed=\"not closed'\n"
      "bare=\"\n"
      "empty=\n"
      "twoquotes=\"\"\n"
      "inner=a\"b\"c\n"
      "eq=a=b\n"
      "no equals sign here\n"
      "dup=first\n"
      "DUP=second\n"
      "#hash=comment\n"
      "[ mp3 ]\n"
      "dup=other section\n"
      "only=in second\n"
      "[User settings]\n"
      "SortingColumn=-3\n"
      "plus=+12\n"
      "lead=42abc\n"
      "word=abc\n"
      "spaceint=\" 7\"\n"
      "big=99999999999\n"
      "small=-99999999999\n"
      "emptyint=\n"
      "last=no final line end";
  CProfile profile(text);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // Blanks around a value go first, then one pair of matching quotes, so "  spaced  " keeps its
  // inner blanks while a value with mixed quotes or a single quote mark stays whole. The first
  // equals sign ends the key, so eq=a=b gives a=b. An entry before the first section cannot be
  // reached.
  for (const Case& c : {
           Case{"MP3", "FilePath", "/music/rock"},
           Case{"mp3", "filepath", "/music/rock"},
           Case{"MP3", "indented", "value"},
           Case{"MP3", "dq", "  spaced  "},
           Case{"MP3", "sq", "single"},
           Case{"MP3", "mixed", "\"not closed'"},
           Case{"MP3", "bare", "\""},
           Case{"MP3", "empty", ""},
           Case{"MP3", "twoquotes", ""},
           Case{"MP3", "inner", "a\"b\"c"},
           Case{"MP3", "eq", "a=b"},
           Case{"MP3", "dup", "first"},
           Case{"MP3", "only", "<default>"},  // the first of duplicate sections wins
           Case{"MP3", "no equals sign here", "<default>"},
           Case{"MP3", "#hash", "<default>"},
           Case{"MP3", "; comment", "<default>"},
           Case{"", "orphan", "<default>"},
           Case{"User settings", "last", "no final line end"},
           Case{"Missing", "FilePath", "<default>"},
       }) {
    EXPECT_EQ(profile.GetString(c.section, c.key, "<default>"), c.expected) << c.section << "/" << c.key;
  }

  struct IntCase {
    const char* key;
    int expected;
  };
  // Reading stops at the first character that is no digit, so 42abc gives 42 and abc gives 0.
  // Numbers too large for an int stop at its limits and do not wrap. The default is for a missing
  // key or an empty value, not for text that is no number. The lowest int is written as a
  // subtraction because 2147483648 does not fit an int.
  for (const IntCase& c :
       {IntCase{"SortingColumn", -3}, IntCase{"plus", 12}, IntCase{"lead", 42}, IntCase{"word", 0},
        IntCase{"spaceint", 7}, IntCase{"big", 2147483647}, IntCase{"small", -2147483647 - 1},
        IntCase{"emptyint", 99}, IntCase{"missing", 99}}) {
    EXPECT_EQ(profile.GetInt("user SETTINGS", c.key, 99), c.expected) << c.key;
  }

  EXPECT_TRUE(profile.HasSection("user settings"));
  EXPECT_FALSE(profile.HasSection("Column1"));
  EXPECT_TRUE(profile.HasKey("MP3", "DUP"));
  // Keys come in file order with the spelling of the file. DUP repeats dup and is left out, and so
  // are the entries of the second MP3 section, just as GetString does not find them.
  EXPECT_EQ(profile.Keys("mp3"),
            (std::vector<std::string>{"FilePath", "Indented", "dq", "sq", "mixed", "bare", "empty",
                                      "twoquotes", "inner", "eq", "dup"}));
}

TEST(Profile, CutsLongValuesAtTheBufferSize) {
  const std::string value(5000, 'x');
  CProfile profile("[s]\nk=" + value + "\n");
  // Without a size, at most 4095 bytes come back, so 905 of the 5000 are cut. The text itself
  // keeps the whole value.
  EXPECT_EQ(profile.GetString("s", "k", ""), value.substr(0, 4095));
  EXPECT_EQ(profile.GetString("s", "k", "", 10), "xxxxxxxxxx");
  EXPECT_EQ(profile.GetString("s", "k", "", 0), "");
  // The limit holds for the default too, not just for values found in the text.
  EXPECT_EQ(profile.GetString("s", "missing", "default", 3), "def");
  // A cut never leaves half of a UTF-8 character ("é" is two bytes).
  CProfile accents("[s]\nk=a\xC3\xA9\xC3\xA9\n");
  // The text is a, C3, A9, C3, A9. A limit of 2 falls inside the first accented letter, so the cut
  // moves back to 1 byte; a limit of 3 falls between letters and stands.
  EXPECT_EQ(accents.GetString("s", "k", "", 2), "a");
  EXPECT_EQ(accents.GetString("s", "k", "", 3), "a\xC3\xA9");
}

TEST(Profile, SurvivesBinaryGarbage) {
  std::string garbage;
  unsigned seed = 7;
  for (int i = 0; i < 20000; ++i) {
    // A fixed seed makes the same bytes on each run, so a failure can be repeated. Unsigned
    // arithmetic wraps by definition, where a signed overflow would be undefined.
    seed = seed * 1103515245u + 12345u;
    garbage += static_cast<char>((seed >> 16) & 0xFF);
  }
  // The line break ends whatever line the garbage left open, so that the header starts a line of
  // its own.
  garbage += "\n[s]\nk=v";
  CProfile profile(garbage);
  EXPECT_EQ(profile.GetString("s", "k", ""), "v");
  profile.SetString("s", "new", "1");
  profile.SetString("other", "x", "2");
  // Writes may add text behind the garbage but must leave its 20000 bytes as they were.
  EXPECT_EQ(profile.Text().substr(0, 20000), garbage.substr(0, 20000));
  EXPECT_EQ(CProfile(profile.Text()).GetString("s", "new", ""), "1");
  EXPECT_EQ(CProfile(profile.Text()).GetString("other", "x", ""), "2");
}

// Files saved as UTF-8 by some editors start with a byte order mark: the first section of a
// PLS playlist, an export definition or the settings file is read and written all the same.
TEST(Profile, ByteOrderMarkBeforeTheFirstSection) {
  struct Case {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* value;
  };
  // The cases cover both line ends, and the last one also has blanks between the mark and the
  // bracket.
  for (const Case& c : {
           Case{"playlist", "\xEF\xBB\xBF[playlist]\r\nNumberOfEntries=1\r\nFile1=a.mp3\r\n", "playlist",
                "File1", "a.mp3"},
           Case{"definition", "\xEF\xBB\xBF[Export parameter]\nRecord=\"@TITLE\"\n", "Export parameter",
                "Record", "@TITLE"},
           Case{"settings", "\xEF\xBB\xBF  [Format1]\nName=\" - \"\n[User settings]\nFormatCount=1\n",
                "Format1", "Name", " - "},
       }) {
    SCOPED_TRACE(c.name);
    CProfile profile(c.text);
    EXPECT_TRUE(profile.HasSection(c.section));
    EXPECT_EQ(profile.GetString(c.section, c.key, "missing"), c.value);
    // A write goes into that section, and the mark stays where it was.
    profile.SetString(c.section, "Added", "1");
    const std::string header = std::string("[") + c.section + "]";
    // The first and last places of the header are the same only if it occurs once. If the mark hid
    // the section from the write, a second header would be added at the end.
    EXPECT_EQ(profile.Text().find(header), profile.Text().rfind(header)) << "no second section";
    EXPECT_EQ(profile.Text().substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(profile.GetInt(c.section, "Added", 0), 1);
  }
  // Only at the very start: elsewhere the bytes belong to the line.
  EXPECT_FALSE(CProfile("\n\xEF\xBB\xBF[A]\nk=v\n").HasSection("A"));
}

// Compares the whole text after one SetString. Only the value or the added lines may differ;
// comments, blank lines and later duplicates stay where they are.
TEST(Profile, WritesInPlaceAndKeepsEverythingElse) {
  struct Case {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  };
  // A replacement starts right after the equals sign, so "y = old  " becomes "y =new": the blank
  // before the sign stays and those around the value go. A new entry goes behind the last entry of
  // its section, before the blank lines, or right below the header if there is none. Added lines
  // take CR LF where their surroundings use it, and a last line without an end is finished first.
  // Each CR or LF in a value becomes one space, so CR LF leaves two.
  for (const Case& c : {
           Case{"replace keeps neighbours", "; top\n[A]\nx=1\n\n; note\ny = old  \n[B]\nz=3\n", "a", "Y",
                "new", "; top\n[A]\nx=1\n\n; note\ny =new\n[B]\nz=3\n"},
           Case{"replace first of duplicates", "[A]\nk=1\nk=2\n", "A", "k", "9", "[A]\nk=9\nk=2\n"},
           Case{"add after the last entry", "[A]\nx=1\n\n[B]\nz=3\n", "A", "w", "5",
                "[A]\nx=1\nw=5\n\n[B]\nz=3\n"},
           Case{"add to an empty section", "[A]\n; c\n[B]\n", "A", "w", "5", "[A]\nw=5\n; c\n[B]\n"},
           Case{"add keeps CR LF", "[A]\r\nx=1\r\n\r\n[B]\r\n", "A", "w", "5",
                "[A]\r\nx=1\r\nw=5\r\n\r\n[B]\r\n"},
           Case{"add after unterminated last line", "[A]\nx=1", "A", "w", "5", "[A]\nx=1\nw=5"},
           Case{"add after unterminated header", "[A]", "A", "w", "5", "[A]\nw=5"},
           Case{"new section at the end", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
           Case{"new section after unterminated line", "[A]\r\nx=1", "B", "k", "v",
                "[A]\r\nx=1\r\n\r\n[B]\r\nk=v\r\n"},
           Case{"new section in an empty text", "", "B", "k", "v", "[B]\nk=v\n"},
           Case{"first duplicate section gets the key", "[A]\nx=1\n[A]\ny=2\n", "A", "y", "3",
                "[A]\nx=1\ny=3\n[A]\ny=2\n"},
           Case{"value is written unquoted", "[A]\n", "A", "k", "  spaced  ", "[A]\nk=  spaced  \n"},
           Case{"line breaks cannot split an entry", "[A]\n", "A", "k", "a\nb\r\n[X]", "[A]\nk=a b  [X]\n"},
           Case{"an unreadable key changes nothing", "[A]\n", "A", "k=1", "v", "[A]\n"},
           Case{"an unreadable section changes nothing", "[A]\n", "A]\n[B", "k", "v", "[A]\n"},
       }) {
    CProfile profile(c.before);
    // Values are written without quotes. Blanks at the ends of a value would be trimmed when the
    // text is read again, so a caller who needs them must pass the quotes as part of the value.
    profile.SetString(c.section, c.key, c.value);
    EXPECT_EQ(profile.Text(), c.after) << c.name;
  }
}

TEST(Profile, ManyWritesKeepTheIndexRight) {
  CProfile profile("; keep me\n[First]\na=1\n\n[Second]\r\nb=2\r\n; tail comment\n");
  // Each round changes three sections, and the growing values move the text behind them. If
  // recorded positions were not moved along, a later write would land in the wrong place.
  for (int i = 0; i < 50; ++i) {
    profile.SetInt("First", "k" + std::to_string(i), i);
    // i % 7 gives only seven keys, so after the first seven rounds this replaces a value with a
    // longer one, while the k keys are added anew each time.
    profile.SetString("second", "s" + std::to_string(i % 7), std::string(static_cast<std::size_t>(i), 'v'));
    profile.SetInt("Third", "t", i);
  }
  profile.SetString("first", "A", "a much longer value than before");
  CProfile reread(profile.Text());
  // The profile that did the writes and one parsed afresh from its text must give the same
  // answers.
  for (const CProfile* p : {&profile, &reread}) {
    for (int i = 0; i < 50; ++i) EXPECT_EQ(p->GetInt("First", "k" + std::to_string(i), -1), i);
    // The last seven rounds hold the final values of the seven keys: s1 was last written at 43 and
    // s0 at 49.
    for (int i = 43; i < 50; ++i) {
      EXPECT_EQ(p->GetString("Second", "s" + std::to_string(i % 7), ""),
                std::string(static_cast<std::size_t>(i), 'v'));
    }
    EXPECT_EQ(p->GetString("First", "a", ""), "a much longer value than before");
    EXPECT_EQ(p->GetInt("Second", "b", 0), 2);
    EXPECT_EQ(p->GetInt("Third", "t", 0), 49);
  }
  // rfind with position 0 looks only at the start of the text, so a result of 0 means that the
  // text begins with this string. The entry k0 must still follow the much longer value.
  EXPECT_EQ(profile.Text().rfind("; keep me\n[First]\na=a much longer value than before\nk0=0\n", 0), 0u);
  EXPECT_NE(profile.Text().find("; tail comment\n\n[Third]\nt=49\n"), std::string::npos);
}

// Every prefix of a file (a file cut short at any byte) reads without harm, and writes on it keep
// the index in step with the text: a fresh read of the written text agrees with the profile.
TEST(Profile, EveryTruncationReadsAndWritesConsistently) {
  const std::string text =
      "; c\r\n[Setup]\r\nInstallPath = \"/opt/m\"\r\n\r\n[MP3]\nFilePath=/a\nx\n[User settings]\nA=1\n"
      "B='2'\n[MP3]\nFilePath=/second\n";
  // Both ends are included, from no text at all to the whole of it. Between them the cut falls
  // inside headers, keys and quotes, and between a CR and its LF.
  for (std::size_t length = 0; length <= text.size(); ++length) {
    CProfile profile(text.substr(0, length));
    // Depending on the cut, the same call replaces a value, adds a key to a section or makes the
    // section, so these four writes pass through different paths as the length grows.
    profile.SetString("MP3", "FilePath", "/written");
    profile.SetString("Setup", "Plugin", "p.rcc");
    profile.SetInt("User settings", "B", -7);
    profile.SetString("New", "k", "v");
    const CProfile reread(profile.Text());
    for (const char* section : {"Setup", "MP3", "User settings", "New"}) {
      EXPECT_EQ(reread.Keys(section), profile.Keys(section)) << length;
      for (const std::string& key : profile.Keys(section)) {
        // The two defaults differ on purpose: a key that either profile fails to find gives "?" or
        // "!" and cannot pass as equal.
        EXPECT_EQ(reread.GetString(section, key, "?"), profile.GetString(section, key, "!")) << length << key;
      }
    }
    EXPECT_EQ(reread.GetString("MP3", "FilePath", ""), "/written") << length;
    EXPECT_EQ(reread.GetString("Setup", "Plugin", ""), "p.rcc") << length;
    EXPECT_EQ(reread.GetInt("User settings", "B", 0), -7) << length;
    EXPECT_EQ(reread.GetString("New", "k", ""), "v") << length;
  }
}

TEST(Profile, IntegersAreWrittenAsPlainDecimals) {
  CProfile profile;
  profile.SetInt("s", "neg", -3);
  profile.SetInt("s", "zero", 0);
  profile.SetInt("s", "min", -2147483647 - 1);
  EXPECT_EQ(profile.Text(), "[s]\nneg=-3\nzero=0\nmin=-2147483648\n");
}

TEST_F(ProfileFileTest, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
  const std::string path = PathOf("melodrome.ini");
  // A missing file is no error for a reader: the caller's default comes back.
  EXPECT_EQ(GetProfileString(path, "MP3", "FilePath", "/home"), "/home");
  EXPECT_EQ(GetProfileInt(path, "User settings", "cx", 600), 600);
  ASSERT_TRUE(WriteProfileInt(path, "User settings", "cx", 640));
  ASSERT_TRUE(WriteProfileString(path, "MP3", "FilePath", "/music"));
  // The second write has to load what the first one saved, or the first section would be lost.
  // Sections stand in the order in which they were added.
  EXPECT_EQ(ReadFile(path), "[User settings]\ncx=640\n\n[MP3]\nFilePath=/music\n");
  EXPECT_EQ(GetProfileInt(path, "user settings", "CX", 0), 640);
  EXPECT_EQ(EntriesInDir(), 1u);  // no temporary file left behind
}

TEST_F(ProfileFileTest, RoundTripKeepsUnrelatedBytes) {
  const std::string path = PathOf("keep.ini");
  // The text holds a byte order mark, mixed line ends, a line that is no entry and blank lines at
  // the end, all of which a save that rebuilt the file from its entries would change.
  const std::string original =
      "\xEF\xBB\xBF; written by hand\r\n[Setup]\r\nInstallPath=/opt/melodrome\r\n\r\n[Unknown]\nodd line\n"
      "weird = \"quoted\" \n[MP3]\nFilePath=/old\n\n\n";
  WriteFile(path, original);
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(WriteProfileString(path, "MP3", "FilePath", "/new"));
  std::string expected = original;
  // The expected text is the original with just the four bytes of the old value exchanged, so any
  // other change fails the comparison.
  expected.replace(expected.find("/old"), 4, "/new");
  EXPECT_EQ(ReadFile(path), expected);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The save must carry over the permissions as well: here the group may read the file and others
  // may not.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ProfileFileTest, SaveThroughASymbolicLinkReplacesItsTarget) {
  const std::string real = PathOf("real.ini");
  const std::string link = PathOf("link.ini");
  WriteFile(real, "[A]\nx=1\n");
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  // Writing through the link must reach the file behind it. Replacing the link itself would leave
  // the real file with the old value.
  ASSERT_TRUE(WriteProfileInt(link, "A", "x", 2));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "[A]\nx=2\n");
}

TEST_F(ProfileFileTest, FailedWritesLoseNothing) {
  const std::string path = PathOf("melodrome.ini");
  WriteFile(path, "[A]\nx=1\n");
  // Missing parent folders are not created by a write. A key that holds an equals sign is refused,
  // because it would be read back as a shorter key.
  EXPECT_FALSE(WriteProfileInt(PathOf("no/such/folder/x.ini"), "A", "x", 1));
  EXPECT_FALSE(WriteProfileString(path, "A", "bad=key", "v"));
  EXPECT_FALSE(CProfile("[A]\n").Save(m_dir.string()));  // a folder is not replaced
  EXPECT_TRUE(fs::is_directory(m_dir));
  EXPECT_EQ(ReadFile(path), "[A]\nx=1\n");
  EXPECT_EQ(EntriesInDir(), 1u);

  // Permissions do not bind root: these writes are tried by a user they bind.
  // A file that exists but cannot be read is never replaced by a one-key file.
  ::chmod(path.c_str(), 0200);
  // The result crosses over as text: to_string turns the bool into "0" or "1", which arrives in
  // strOutput. Mode 0200 lets the user write the file but not read it.
  const CUnprivilegedRun unreadable =
      RunUnprivileged(m_dir.string(), [&] { return std::to_string(WriteProfileInt(path, "A", "y", 2)); });
  ::chmod(path.c_str(), 0600);
  // The permissions are put back before this line because a skip leaves the test at once, and
  // because the file has to be readable for the checks below.
  if (!unreadable.bRan) GTEST_SKIP() << unreadable.strWhy;
  EXPECT_EQ(unreadable.strOutput, "0");
  EXPECT_EQ(ReadFile(path), "[A]\nx=1\n");

  // A folder that cannot be written: the old file stays, no temporary file appears.
  ::chmod(m_dir.c_str(), 0500);
  // Mode 0500 lets the folder be listed and entered, but no entry can be made, renamed or removed
  // in it.
  const CUnprivilegedRun lockedFolder =
      RunUnprivileged(m_dir.string(), [&] { return std::to_string(WriteProfileInt(path, "A", "x", 3)); });
  ::chmod(m_dir.c_str(), 0700);
  // The first run has shown that such a user can be had here, so a second run that does not start
  // is a failure and no reason to skip.
  ASSERT_TRUE(lockedFolder.bRan) << lockedFolder.strWhy;
  EXPECT_EQ(lockedFolder.strOutput, "0");
  EXPECT_EQ(ReadFile(path), "[A]\nx=1\n");
  EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(ProfileFileTest, TryLoadTellsMissingFromUnreadable) {
  // The profile starts with an entry, so the check after the load shows that old content is
  // dropped.
  CProfile profile("[A]\nx=1\n");
  // A missing file counts as loaded and empty, so a caller may go on and save. False means that
  // something is there but could not be read, and that saving over it could lose it.
  EXPECT_TRUE(CProfile::TryLoad(PathOf("missing.ini"), profile));
  EXPECT_EQ(profile.Text(), "");
  EXPECT_FALSE(CProfile::TryLoad(m_dir.string(), profile));  // a folder
  EXPECT_EQ(profile.Text(), "");

  // A FIFO is neither waited on nor replaced.
  const std::string fifo = PathOf("fifo.ini");
  // Opening a FIFO for reading normally blocks until a writer appears. None ever does here, so a
  // load that waited would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(CProfile::TryLoad(fifo, profile));
  EXPECT_EQ(GetProfileInt(fifo, "A", "x", 5), 5);
  EXPECT_FALSE(WriteProfileInt(fifo, "A", "x", 1));
  EXPECT_FALSE(CProfile("[A]\n").Save(fifo));
  EXPECT_TRUE(fs::is_fifo(fifo));
}
