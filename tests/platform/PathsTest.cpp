/*
 * Checks how settings, cache, data, music and desktop folders are worked out from environment
 * variables and user-dirs.dirs, and how paths and URLs are taken apart as text. Tests that touch
 * the disk or the environment run on a fixture whose HOME is a temporary folder, so their results
 * don't depend on the account running them. The others pass text in and compare what comes back.
 * Within a fixture test the steps build on each other: a variable or file set earlier stays in
 * force until it is replaced.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/Environment.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each TEST_F, so no test sees another's folders. One suite
// may not mix TEST and TEST_F, so the tests without a fixture go by the suite name Paths.
class PathsTest : public ::testing::Test {
protected:
  // Variables that override a default are cleared here, or a value from the user's session would
  // decide the result. The assertion comes first because an empty m_dir would turn m_dir +
  // "/.config" into a folder at the root of the file system; when it fails, the test body doesn't
  // run.
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    m_dir = m_temp.Path();
    m_env.Set("HOME", m_dir.c_str());
    m_env.Set("XDG_CONFIG_HOME", nullptr);
    m_env.Set("XDG_CACHE_HOME", nullptr);
    m_env.Set("XDG_MUSIC_DIR", nullptr);
    m_env.Set("XDG_DESKTOP_DIR", nullptr);
    m_env.Set("XDG_DATA_HOME", nullptr);
    m_env.Set("MELODROME_INI", nullptr);
  }
  test_support::CTempFolder m_temp{"paths-test"};
  std::string m_dir;
  test_support::CScopedEnvironment m_env;
};

}  // namespace

// MELODROME_INI wins over XDG_CONFIG_HOME, which wins over .config below HOME. A relative
// XDG_CONFIG_HOME is passed over, and a trailing slash doesn't double up in the result.
TEST_F(PathsTest, SettingsFileFollowsTheEnvironment) {
  EXPECT_EQ(SettingsFilePath(), m_dir + "/.config/melodrome/melodrome.ini");
  m_env.Set("XDG_CONFIG_HOME", "relative/ignored");
  EXPECT_EQ(SettingsFilePath(), m_dir + "/.config/melodrome/melodrome.ini");
  m_env.Set("XDG_CONFIG_HOME", "/etc/xdg-home/");
  EXPECT_EQ(SettingsFilePath(), "/etc/xdg-home/melodrome/melodrome.ini");
  m_env.Set("MELODROME_INI", "/tmp/portable.ini");
  EXPECT_EQ(SettingsFilePath(), "/tmp/portable.ini");
  // Empty counts as not set, so the XDG_CONFIG_HOME given above takes effect again.
  m_env.Set("MELODROME_INI", "");
  EXPECT_EQ(SettingsFilePath(), "/etc/xdg-home/melodrome/melodrome.ini");

  EXPECT_EQ(CacheFolder(), m_dir + "/.cache/melodrome");
  m_env.Set("XDG_CACHE_HOME", "/var/cache/me");
  EXPECT_EQ(CacheFolder(), "/var/cache/me/melodrome");

  m_env.Set("HOME", (m_dir + "//").c_str());
  EXPECT_EQ(HomeFolder(), m_dir);
  m_env.Set("HOME", "");
  EXPECT_FALSE(HomeFolder().empty());  // the account's home folder
}

// The last assignment wins, quoted pieces that touch are joined ('/data/it''s' gives /data/its),
// and a longer name such as XDG_MUSIC_DIRX doesn't match. A relative folder is taken below the
// home passed in.
TEST(Paths, ReadsTheMusicFolderAsTheShellWould) {
  struct Case {
    const char* text;
    const char* expected;
  };
  for (const Case& c : {
           Case{"XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/u/Music"},
           Case{"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\r\nXDG_MUSIC_DIR=\"$HOME/Musique\"\r\n",
                "/home/u/Musique"},
           Case{"XDG_MUSIC_DIR=\"/srv/music/\"", "/srv/music"},
           Case{"XDG_MUSIC_DIR=\"${HOME}/My \\\"Songs\\\"\"", "/home/u/My \"Songs\""},
           Case{"XDG_MUSIC_DIR='/data/it''s'", "/data/its"},
           Case{"XDG_MUSIC_DIR=$HOME/Bare # trailing comment", "/home/u/Bare"},
           Case{"XDG_MUSIC_DIR=\"Relative\"", "/home/u/Relative"},
           Case{"XDG_MUSIC_DIR=\"/first\"\nXDG_MUSIC_DIR=\"/second\"", "/second"},
           Case{"  export XDG_MUSIC_DIR=\"/exported\"", "/exported"},
           Case{"XDG_MUSIC_DIR=\"\"", ""},
           Case{"XDG_MUSIC_DIRX=\"/no\"\n#XDG_MUSIC_DIR=\"/no\"", ""},
           Case{"XDG_MUSIC_DIR=\"/unterminated", "/unterminated"},
           Case{"", ""},
       }) {
    EXPECT_EQ(MusicFolderFromUserDirs(c.text, "/home/u"), c.expected) << c.text;
  }
}

TEST_F(PathsTest, DefaultMusicFolderFallsBackToHome) {
  EXPECT_EQ(DefaultMusicFolder(), m_dir);  // no user-dirs.dirs
  fs::create_directories(m_dir + "/.config");
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the next call reads it.
  std::ofstream(m_dir + "/.config/user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Musique\"\n";
  EXPECT_EQ(DefaultMusicFolder(), m_dir);  // named but not there
  fs::create_directories(m_dir + "/Musique");
  EXPECT_EQ(DefaultMusicFolder(), m_dir + "/Musique");

  // Opening the file again truncates it, so its music entry is gone and only the variable can lead
  // to FromEnv.
  std::ofstream(m_dir + "/.config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n";
  fs::create_directories(m_dir + "/FromEnv");
  m_env.Set("XDG_MUSIC_DIR", (m_dir + "/FromEnv").c_str());
  EXPECT_EQ(DefaultMusicFolder(), m_dir + "/FromEnv");
}

// DesktopFolderSetting gives the folder looked for whether or not it exists; DesktopFolder gives
// it only when it is there. A named but missing Bureau doesn't fall back to an existing Desktop.
TEST_F(PathsTest, DesktopFolderIsTheUsersWhenItIsThere) {
  const struct {
    const char* userDirs;  // nullptr: no user-dirs.dirs
    const char* created;   // the folder made below home, or nullptr
    const char* expected;  // below home; nullptr: none
    const char* setting;   // the folder looked for, below home; nullptr: none
  } cases[] = {
      {nullptr, nullptr, nullptr, "Desktop"},
      {nullptr, "Desktop", "Desktop", "Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", "Bureau", "Bureau", "Bureau"},
      {"XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", "Desktop", nullptr, "Bureau"},  // named but not there
      {"XDG_DESKTOP_DIR=\"$HOME/\"\n", "Desktop", nullptr, nullptr},         // turned off
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", "Desktop", "Desktop", "Desktop"},
  };
  for (const auto& c : cases) {
    // Without this, the Bureau made for the third row would still be there for the fourth, which
    // expects none.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir + "/.config");
    if (c.userDirs) std::ofstream(m_dir + "/.config/user-dirs.dirs") << c.userDirs;
    if (c.created) fs::create_directories(m_dir + "/" + c.created);
    EXPECT_EQ(DesktopFolder(), c.expected ? m_dir + "/" + c.expected : "") << (c.userDirs ? c.userDirs : "-");
    EXPECT_EQ(DesktopFolderSetting(), c.setting ? m_dir + "/" + c.setting : "")
        << (c.userDirs ? c.userDirs : "-");
  }
  EXPECT_EQ(DataHome(), m_dir + "/.local/share");
  m_env.Set("XDG_DATA_HOME", "/srv/data/");
  EXPECT_EQ(DataHome(), "/srv/data");
}

TEST_F(PathsTest, CreatesMissingFoldersPrivately) {
  const std::string deep = m_dir + "/a/b/c";
  EXPECT_TRUE(CreateFolders(deep));
  EXPECT_TRUE(CreateFolders(deep));  // already there
  struct stat st {};
  ASSERT_EQ(::stat((m_dir + "/a").c_str(), &st), 0);
  // "a" is only a parent of the folder asked for, so this shows that parents are private too. The
  // mask drops the file type bits from st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::ofstream(m_dir + "/file") << "x";
  // errno says why, for the message of a caller: a file is in the way, not "File exists".
  for (const std::string& blocked : {m_dir + "/file", m_dir + "/file/below"}) {
    // Cleared so that a value left by an earlier call can't pass for this one's.
    errno = 0;
    EXPECT_FALSE(CreateFolders(blocked)) << blocked;
    EXPECT_EQ(errno, ENOTDIR) << blocked;
  }

  struct Case {
    const char* path;
    const char* parent;
  };
  for (const Case& c :
       {Case{"/a/b", "/a"}, Case{"/a", "/"}, Case{"b", "."}, Case{"a/b", "a"}, Case{"/a//b", "/a"}}) {
    EXPECT_EQ(ParentFolder(c.path), c.parent) << c.path;
  }
}

// A match must end at a slash or at the end of the text: "/Musical" starts with "/Music" but goes
// on with "a". Case counts, and an empty folder or base never matches.
TEST(Paths, AFolderIsUnderItsBaseAndTheFoldersAboveIt) {
  const struct {
    const char* folder;
    const char* base;
    bool under;
  } cases[] = {
      {"/Music", "/Music", true},
      {"/Music/", "/Music", true},
      {"/Music/Rock", "/Music/", true},
      {"/Music/Rock", "/", true},
      {"/", "/", true},
      {"/Musical", "/Music", false},
      {"/Musical", "/Music/", false},
      {"/music/Rock", "/Music", false},
      {"/Mus", "/Music", false},
      {"/Music", "", false},
      {"", "/", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsUnderFolder(c.folder, c.base), c.under) << c.folder << " in " << c.base;
}

TEST(Paths, AUrlBeginsWithAnySchemeInAnyCase) {
  const struct {
    const char* text;
    bool url;
    // True for each URL here, and also for a scheme followed by a single slash and nothing more.
    bool urlFolder;
  } cases[] = {
      {"http://server/dir", true, true},
      {"https://radio.example/live", true, true},
      {"HTTP://Server", true, true},
      {"rtsp://srv:554/a", true, true},
      {"svn+ssh.v-2://h", true, true},
      {"mms://", true, true},
      {"http:/", false, true},  // the folder "http://host.mp3" leaves
      {"http:", false, false},
      {"http:foo.mp3", false, false},
      {"http:/dir", false, false},
      {"C://music", false, false},  // a drive letter, not a scheme
      {"C:\\music", false, false},
      {"2http://x", false, false},
      {"ht tp://x", false, false},
      {"://x", false, false},
      {"/music/http://x", false, false},
      {"music", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsUrl(c.text), c.url) << c.text;
    EXPECT_EQ(IsUrlFolder(c.text), c.urlFolder) << c.text;
  }
}

// Letters, digits, "-", "_", ".", "~" and "/" stay; other bytes become "%" and two capital hex
// digits. It works on bytes, not characters: a UTF-8 "é" gives %C3%A9, a lone 0xE9 gives %E9.
TEST(Paths, AFileUrlSpellsEveryByteThatIsNotPlain) {
  const struct {
    const char* path;
    const char* url;
  } cases[] = {
      {"/music/a-b_c.d~e/f.mp3", "file:///music/a-b_c.d~e/f.mp3"},
      {"/m/a b#1%?.mp3", "file:///m/a%20b%231%25%3F.mp3"},
      {"/m/Zoé & Ça;x=y,@z+'\".mp3", "file:///m/Zo%C3%A9%20%26%20%C3%87a%3Bx%3Dy%2C%40z%2B%27%22.mp3"},
      {"/m/\xe9t\xe9\n.mp3", "file:///m/%E9t%E9%0A.mp3"},
      {"/", "file:///"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileUrl(c.path), c.url) << c.path;
}
