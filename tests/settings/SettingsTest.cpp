/*
 * Checks how the application settings are defaulted, validated, loaded and saved, both on a store
 * held in memory and on one backed by an ini file. The loading tests build a store from ini text,
 * pass it through Loaded and compare the fields of the resulting CAppSettings. The saving tests
 * compare the text of the whole file, so the order of keys and sections counts as much as the
 * values, and some then load the store again. Tests that need real folders use the fixture and
 * build their paths under its temporary folder.
 */
#include "settings/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "resources/StringTable.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

namespace {

namespace fs = std::filesystem;

using test_support::CTempFolder;
using test_support::CUnprivilegedRun;
using test_support::ReadFile;
using test_support::RunUnprivileged;

// GoogleTest builds a new fixture object for each test, so m_temp is constructed anew and no path
// in m_dir carries over from one test to the next.
class SettingsFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running. With an empty folder name, paths such
    // as m_dir + "/config" would point at the root of the file system, and one test removes m_dir
    // with all it holds.
    ASSERT_FALSE(m_temp.Path().empty());
    m_dir = m_temp.Path();
  }
  CTempFolder m_temp{"settings-test"};
  std::string m_dir;
};

// Both reading steps fill the same object, setup values first. "/opt/bin" stands for the program's
// folder, from which PluginFolder is made when no InstallPath is stored, and "/home/u/Music" is
// the FilePath used when none is stored. Without a string table the colours keep their built-in
// defaults.
CAppSettings Loaded(const ISettingsStore& store, const CStringTable& strings = CStringTable()) {
  CAppSettings settings;
  ReadSetupSettings(store, "/opt/bin", settings);
  LoadSettings(store, strings, "/home/u/Music", settings);
  return settings;
}

}  // namespace

// Neither the file nor the two folders above it exist, so each value checked here is a default,
// and the last check shows that loading made none of them.
TEST_F(SettingsFileTest, NoFileGivesEveryDefaultAndCreatesNothing) {
  const std::string path = m_dir + "/config/melodrome/melodrome.ini";
  CIniSettingsStore store(path);
  CAppSettings s = Loaded(store, BuiltInStringTable(Language::English));
  EXPECT_EQ(s.FilePath, "/home/u/Music");
  EXPECT_EQ(s.FavoriteAddresses, "/home/u/Music");
  // A usable rectangle comes back even though no size was stored; WindowSizeStored is what tells
  // the two cases apart.
  EXPECT_EQ(s.WindowRect(), (CWindowRect{50, 50, 600, 400}));
  EXPECT_FALSE(s.WindowSizeStored);  // the window takes the size its toolbar needs
  EXPECT_TRUE(s.ShowLabels);
  EXPECT_EQ(s.ViewType, Organisation::ArtistAlbum);
  EXPECT_FALSE(s.ColumnsSettings);
  EXPECT_EQ(s.SortingColumn, 0);
  EXPECT_EQ(s.SecondarySortingColumn, 0);
  EXPECT_EQ(s.PlaylistSortingColumn, 1);
  EXPECT_TRUE(s.UseCachedCatalog);
  EXPECT_TRUE(s.MinimizeToSystray);
  EXPECT_EQ(s.MaxRow, 1000);
  EXPECT_EQ(s.DefaultVbrBitrate, 128);
  EXPECT_EQ(s.CommandPlay, "Play");
  EXPECT_EQ(s.CommandEnqueue, "Enqueue");
  EXPECT_EQ(s.ID3v1Encoding, "windows-1252");
  EXPECT_TRUE(s.ReadID3v2);
  EXPECT_TRUE(s.WriteID3v2);
  EXPECT_EQ(s.ID3v2Version, 4);
  EXPECT_TRUE(s.DeleteToTrash);
  // Compares with a freshly initialised struct, so loading adds nothing of its own. This alone
  // would still pass if a default in the struct changed, which is why the next lines name the
  // values.
  EXPECT_EQ(s.Export, CExportSettings{});
  EXPECT_TRUE(s.Export.ChooseFile && s.Export.ReinitFile);
  EXPECT_EQ(s.Export.DefaultFormat, 1);
  EXPECT_TRUE(s.ScanMP3 && s.ScanM3U && s.ScanPLS);
  EXPECT_FALSE(s.ScanWMA);
  EXPECT_EQ(s.Plugin, "");
  EXPECT_EQ(s.PluginFolder, "/opt/bin/Plugins/");
  EXPECT_EQ(s.HighlightColor, (CRgbColor{0x5A, 0x00, 0xC8}));
  EXPECT_EQ(s.LinkColor, (CRgbColor{0x40, 0x00, 0x80}));
  EXPECT_EQ(s.CreditsColor, (CRgbColor{0x89, 0x73, 0xD9}));
  for (const std::string& address : s.Address) EXPECT_EQ(address, "");
  EXPECT_FALSE(fs::exists(m_dir + "/config"));
}

// The sort keys are field numbers of the file list's columns, the track's (15) among them.
TEST(Settings, SortKeysNameTheColumns) {
  // 15 is the highest key kept, with either sign. 16 and -16 give 0 and are not cut back to 15,
  // and text that is no number gives 0 too.
  const std::pair<const char*, int> cases[] = {{"15", 15}, {"-15", -15}, {"14", 14},
                                               {"16", 0},  {"-16", 0},   {"x", 0}};
  for (const auto& [stored, key] : cases) {
    CMemorySettingsStore store(std::string("[User settings]\nSortingColumn=") + stored +
                               "\nSecondarySortingColumn=" + stored + "\n");
    const CAppSettings s = Loaded(store);
    EXPECT_EQ(s.SortingColumn, key) << stored;
    EXPECT_EQ(s.SecondarySortingColumn, key) << stored;
  }
}

// The pattern of the tags read out of file names is kept once another than the first was used,
// between quotes, so that blanks at its ends come back; an empty one reads as the first.
TEST(Settings, TheLastNamePatternIsKept) {
  CMemorySettingsStore store;
  CAppSettings s = Loaded(store);
  EXPECT_EQ(s.TagsFromNamePattern, "%artist - %title");
  ASSERT_TRUE(SaveExitSettings(store, s, {}));
  // Nothing is written while the first pattern is in use and no other was ever stored.
  EXPECT_EQ(store.FileText().find("TagsFromNamePattern"), std::string::npos);
  s.TagsFromNamePattern = " %track - %title ";
  ASSERT_TRUE(SaveExitSettings(store, s, {}));
  EXPECT_EQ(Loaded(store).TagsFromNamePattern, " %track - %title ");
  // The store still holds the other pattern at this point, so a save that merely skipped the first
  // pattern would bring the old one back at the next load.
  s.TagsFromNamePattern = "%artist - %title";
  ASSERT_TRUE(SaveExitSettings(store, s, {}));
  EXPECT_EQ(Loaded(store).TagsFromNamePattern, "%artist - %title");
  CMemorySettingsStore empty("[User settings]\nTagsFromNamePattern=\n");
  EXPECT_EQ(Loaded(empty).TagsFromNamePattern, "%artist - %title");
}

TEST(Settings, ReadsStoredValuesByTheRules) {
  // Longer than the 4095 characters a stored command keeps, so that the cut shows.
  const std::string longValue(5000, 'z');
  // DefaultFormat stands in both [User settings] and [Export] with different values, -1 and 0, and
  // each must reach its own field.
  CMemorySettingsStore store(
      "[Setup]\nInstallPath=/opt/melodrome/\nPlugin=French.rcc\nWebSite=https://example.org/m\n"
      "[MP3]\nFilePath=*\n"
      "[User settings]\nSortingColumn=-3\nSecondarySortingColumn=16\nViewType=7\nShowLabels=0\n"
      "DisplayAll=2\nFavoriteAddresses=\nAddress3=/music\nAddress14=\"  spaced  \"\ncx=-20\ncy=300\n"
      "x=-1200\ny=junk\nPlaylistSortingColumn=-4\nDefaultFormat=-1\n"
      "[AdvancedOptions]\nMaxRow=-5\nCommandPlay=" +
      longValue +
      "\nMinimizeToSystray=0\nID3v1Encoding=ISO-8859-15\nReadID3v2=0\n"
      "WriteID3v2=0\nID3v2Version=2\nDeleteToTrash=0\n"
      "[Export]\nDefaultFormat=0\nChooseFile=0\n"
      "[Playlist]\nScanWMA=1\nScanPLS=abc\n"
      "[Format1]\nSeparator1=\" - \"\n");
  CAppSettings s = Loaded(store);
  EXPECT_EQ(s.PluginFolder, "/opt/melodrome/Plugins/");
  EXPECT_EQ(s.Plugin, "French.rcc");
  EXPECT_EQ(s.WebSite, "https://example.org/m");
  EXPECT_EQ(s.FilePath, "*");
  EXPECT_EQ(s.FavoriteAddresses, "*");  // empty takes FilePath
  EXPECT_EQ(s.SortingColumn, -3);
  EXPECT_EQ(s.SecondarySortingColumn, 0);  // no such column
  // 7 is no known view, so the default comes back.
  EXPECT_EQ(s.ViewType, Organisation::ArtistAlbum);
  EXPECT_FALSE(s.ShowLabels);
  EXPECT_TRUE(s.DisplayAll);  // any non-zero value
  EXPECT_EQ(s.Address[3], "/music");
  EXPECT_EQ(s.Address[14], "  spaced  ");
  EXPECT_EQ(s.PlaylistSortingColumn, -4);
  EXPECT_EQ(s.DefaultFormat, -1);
  // The size is taken or dropped as a pair: cx=-20 makes the stored cy=300 give way to 400 as
  // well. The position is judged separately: the negative x stays, and y=junk reads as 0, not as
  // the default 50, because the key is present.
  EXPECT_EQ(s.WindowRect(), (CWindowRect{-1200, 0, 600, 400}));  // a width below 1 gives the default size
  EXPECT_FALSE(s.WindowSizeStored);
  // A negative limit becomes 0; the default of 1000 is for a missing key.
  EXPECT_EQ(s.MaxRow, 0);
  EXPECT_EQ(s.CommandPlay, longValue.substr(0, 4095));
  EXPECT_TRUE(s.MinimizeToSystray);
  EXPECT_EQ(s.ID3v1Encoding, "ISO-8859-15");
  EXPECT_FALSE(s.ReadID3v2);
  EXPECT_FALSE(s.WriteID3v2);
  EXPECT_EQ(s.ID3v2Version, 4);  // 3 or 4 only
  EXPECT_FALSE(s.DeleteToTrash);
  EXPECT_EQ(s.Export.DefaultFormat, 0);
  EXPECT_FALSE(s.Export.ChooseFile);
  EXPECT_TRUE(s.ScanWMA);
  EXPECT_FALSE(s.ScanPLS);  // not a number reads as 0
  EXPECT_EQ(store.ReadString("Format1", "Separator1", ""), " - ");

  // An empty FilePath counts as missing and gives the default folder, which FavoriteAddresses then
  // takes in turn. The playlist key 2 is refused and gives 1, although -4 was kept above.
  CMemorySettingsStore emptyPath("[MP3]\nFilePath=\n[User settings]\nPlaylistSortingColumn=2\n");
  CAppSettings e = Loaded(emptyPath);
  EXPECT_EQ(e.FilePath, "/home/u/Music");
  EXPECT_EQ(e.FavoriteAddresses, "/home/u/Music");
  EXPECT_EQ(e.PlaylistSortingColumn, 1);
}

// The about box's link: "WebSite" when set, else the user guide installed with the program, in
// the user's language when it is there; nothing when no page is installed.
TEST_F(SettingsFileTest, ProductAddressIsTheSiteOrTheInstalledGuide) {
  struct Case {
    const char* name;
    std::vector<std::string> pages;  // files made under the temporary folder
    std::string installPath;         // "" : the program's folder stands in
    std::string programFolder;
    std::string webSite;
    Language language;
    std::string expected;  // "@" stands for the temporary folder
  };
  // A site wins over an installed page, and the page in the user's language wins over the other
  // one. The share/doc folder is tried only when the program's folder is really named "bin":
  // /usr/bin leads to /usr/share/doc/melodrome, while /usr/robin, which merely ends in the same
  // letters, gives nothing.
  const Case cases[] = {
      {"the site wins",
       {"opt/readme.htm"},
       "@/opt",
       "@/x",
       "https://example.org/",
       Language::English,
       "https://example.org/"},
      {"English guide in the install folder",
       {"opt/readme.htm", "opt/Lisezmoi.htm"},
       "@/opt",
       "@/x",
       "",
       Language::English,
       "file://@/opt/readme.htm"},
      {"French guide",
       {"opt/readme.htm", "opt/Lisezmoi.htm"},
       "@/opt",
       "@/x",
       "",
       Language::French,
       "file://@/opt/Lisezmoi.htm"},
      {"the other language's page",
       {"opt/readme.htm"},
       "@/opt",
       "@/x",
       "",
       Language::French,
       "file://@/opt/readme.htm"},
      {"the program's folder without InstallPath",
       {"prog/Lisezmoi.htm"},
       "",
       "@/prog",
       "",
       Language::French,
       "file://@/prog/Lisezmoi.htm"},
      {"an install with bin/ and share/doc/",
       {"usr/share/doc/melodrome/readme.htm"},
       "",
       "@/usr/bin",
       "",
       Language::English,
       "file://@/usr/share/doc/melodrome/readme.htm"},
      {"a folder named like one",
       {"usr/share/doc/melodrome/readme.htm"},
       "",
       "@/usr/robin",
       "",
       Language::English,
       ""},
      {"blanks and accents are encoded",
       {"Mes programmes/\xC3\xA9t\xC3\xA9 #1/readme.htm"},
       "@/Mes programmes/\xC3\xA9t\xC3\xA9 #1",
       "@/x",
       "",
       Language::English,
       "file://@/Mes%20programmes/%C3%A9t%C3%A9%20%231/readme.htm"},
      {"a folder of that name is no page",
       {"opt/readme.htm/inner"},
       "@/opt",
       "@/x",
       "",
       Language::English,
       ""},
      {"nothing installed", {}, "@/opt", "@/x", "", Language::English, ""},
      // A folder recorded by an earlier setup and removed since: the program's own guide shows.
      {"a vanished install folder gives way to the program's",
       {"prog/readme.htm"},
       "@/gone",
       "@/prog",
       "",
       Language::English,
       "file://@/prog/readme.htm"},
      {"a vanished install folder gives way to the package's",
       {"usr/share/doc/melodrome/readme.htm"},
       "@/gone",
       "@/usr/bin",
       "",
       Language::English,
       "file://@/usr/share/doc/melodrome/readme.htm"},
  };
  const auto at = [this](std::string text) {
    for (std::size_t i = text.find('@'); i != std::string::npos; i = text.find('@', i + m_dir.size()))
      text.replace(i, 1, m_dir);
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from an empty folder. A page left by an earlier row could be found by a row
    // that expects none, and opt/readme.htm left as a file would block the row that needs a folder
    // of that name.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    for (const std::string& page : c.pages) ASSERT_FALSE(m_temp.Write(page).empty());
    CAppSettings settings;
    settings.InstallPath = c.installPath.empty() ? std::string() : at(c.installPath);
    settings.WebSite = c.webSite;
    // (The temporary folder's own name is plain: letters, digits, "-", "_" and "/".)
    EXPECT_EQ(ProductAddress(settings, at(c.programFolder), c.language), at(c.expected));
  }
}

TEST(Settings, ColoursFollowTheSixHexDigitRule) {
  const CRgbColor fallback{1, 2, 3};
  struct Case {
    const char* text;
    CRgbColor expected;
  };
  // Only the length decides between the text and the fallback: three, seven or no characters give
  // the fallback. Within six characters, one that is no hex digit counts as 0, so "zz0G1x" splits
  // into zz, 0G and 1x and gives 0x00, 0x00 and 0x10.
  for (const Case& c : {Case{"5A00C8", {0x5A, 0x00, 0xC8}}, Case{"00ff00", {0x00, 0xFF, 0x00}},
                        Case{"zz0G1x", {0x00, 0x00, 0x10}}, Case{"ABC", fallback}, Case{"", fallback},
                        Case{"1234567", fallback}}) {
    EXPECT_EQ(ColorFromString(c.text, fallback), c.expected) << c.text;
  }
  // Text 192 gives the highlight colour, 191 the link's and 193 the credits'. Only 191 has a wrong
  // length, so the link alone falls back to its default while the other two are taken.
  CStringTable plugin;
  plugin.Set(192, "00ff00");
  plugin.Set(191, "ABC");
  plugin.Set(193, "102030");
  CMemorySettingsStore store;
  CAppSettings s = Loaded(store, plugin);
  EXPECT_EQ(s.HighlightColor, (CRgbColor{0, 255, 0}));
  EXPECT_EQ(s.LinkColor, CAppSettings::kDefaultLinkColor);
  EXPECT_EQ(s.CreditsColor, (CRgbColor{0x10, 0x20, 0x30}));
}

TEST(Settings, ExitWritesInOrderWithTheAddressRule) {
  CMemorySettingsStore store;
  CAppSettings s;
  s.ShowLabels = false;
  s.ViewType = Organisation::AlbumArtist;
  s.SortingColumn = -3;
  s.cx = 800;
  std::vector<std::string> entries;
  for (int i = 0; i < 20; ++i) entries.push_back("/a" + std::to_string(i));
  ASSERT_TRUE(SaveExitSettings(store, s, entries, [](CProfile& p) { p.SetInt("Column1", "Width", 120); }));
  // The settings and the column width set by the callback go out together in one write.
  EXPECT_EQ(store.WriteCount(), 1);
  std::string expected =
      "[User settings]\nShowLabels=0\nViewType=2\nDisplayAll=0\nSortingColumn=-3\nSecondarySortingColumn=0\n"
      "PlaylistSortingColumn=1\nShowMiniMelodrome=0\n";
  // Twenty entries meet fifteen slots, and the result is as if entry i went to slot i % 15 with
  // later ones overwriting: entries 15 to 19 land in Address0 to Address4, while Address5 to
  // Address14 keep entries 5 to 14.
  for (int i = 0; i < 15; ++i)
    expected += "Address" + std::to_string(i) + "=/a" + std::to_string(i < 5 ? i + 15 : i) + "\n";
  expected += "cx=800\ncy=400\nx=50\ny=50\n\n[Column1]\nWidth=120\n";
  EXPECT_EQ(store.FileText(), expected);

  CAppSettings again = Loaded(store);
  EXPECT_EQ(again.Address[0], "/a15");
  EXPECT_EQ(again.Address[4], "/a19");
  EXPECT_EQ(again.Address[5], "/a5");
  EXPECT_EQ(again.SortingColumn, -3);
  EXPECT_EQ(again.WindowRect(), (CWindowRect{50, 50, 800, 400}));
  // The exit save writes cx and cy, so from the next load on the size counts as stored.
  EXPECT_TRUE(again.WindowSizeStored);
}

TEST(Settings, OptionsWriteOnlyWhatChangedOfScanAndPlugin) {
  // ScanMP3=5 reads as true, and writing it again would show in the text. Finding the 5 and the
  // empty Plugin untouched afterwards proves that unchanged keys of these kinds are left alone.
  const std::string before = "[Playlist]\nScanMP3=5\n[Setup]\nPlugin=\nInstallPath=/opt/m\n";
  CMemorySettingsStore store(before);
  CAppSettings s = Loaded(store);
  CAppSettings chosen = s;
  chosen.Plugin = "< None >";  // the none entry while no plug-in is set
  chosen.MaxRow = 200;
  chosen.FavoriteAddresses = "";
  std::vector<std::string> calls;
  COptionsHooks hooks{[&](CProfile& p) {
                        calls.push_back("columns");
                        p.SetInt("Column1", "Displayed", 1);
                        p.SetInt("User settings", "ColumnsSettings", 1);
                      },
                      [&](CProfile& p) {
                        calls.push_back("formats");
                        p.SetInt("User settings", "FormatCount", 0);
                      }};
  COptionsResult result = SaveConfirmedOptions(store, s, chosen, hooks, "< None >");
  EXPECT_TRUE(result.bSaved);
  EXPECT_FALSE(result.bSearchAgain);
  EXPECT_FALSE(result.bPluginChanged);
  EXPECT_EQ(s.MaxRow, 200);
  // The flag turns true because a columns hook was given, although chosen holds false. In the next
  // save, which has no hook, s keeps its own false although chosen holds true.
  EXPECT_TRUE(s.ColumnsSettings);
  // The file gets the empty value, as the text below shows, while in memory it becomes FilePath at
  // once, which is also what a later load makes of an empty key.
  EXPECT_EQ(s.FavoriteAddresses, s.FilePath);
  // ColumnsSettings and FormatCount stand between DoubleClickAction and DefaultFormat, which shows
  // at what point of the save the hooks run. Moving the calls would change this text.
  EXPECT_EQ(
      store.FileText(),
      before +
          "\n[User settings]\nFullRowSelection=0\nDoubleClickAction=0\nColumnsSettings=1\nFormatCount=0\n"
          "DefaultFormat=0\nFavoriteAddresses=\n\n[Column1]\nDisplayed=1\n\n[AdvancedOptions]\n"
          "CommandPlay=Play\nCommandEnqueue=Enqueue\nMaxRow=200\nUseCachedCatalog=1\nMinimizeToSystray=1\n"
          "DefaultVbrBitrate=128\n\n[Export]\nDefinitionName=\nDefinitionFile=\nFilename=\nChooseFile=1\n"
          "DefaultFormat=1\nReinitFile=1\n");
  EXPECT_EQ(calls.front(), "columns");

  // Changes of the kinds of files and of the plug-in are written and reported.
  chosen = s;
  chosen.ScanPLS = false;
  chosen.Plugin = "french.RCC";
  // Set in memory only: the plug-in change is judged between s and chosen, while the store still
  // has an empty Plugin.
  s.Plugin = "French.rcc";
  s.ColumnsSettings = false;
  result = SaveConfirmedOptions(store, s, chosen, {}, "< None >");
  EXPECT_FALSE(s.ColumnsSettings);      // no column sections were written
  EXPECT_FALSE(result.bPluginChanged);  // same file, other case
  EXPECT_TRUE(result.bSearchAgain);
  EXPECT_FALSE(s.ScanPLS);
  // This entry was no change in the first save, when no plug-in was set; now s names one, so it
  // is. Its text is then kept as the value and read back by the load at the end.
  chosen.Plugin = "< None >";
  result = SaveConfirmedOptions(store, s, chosen, {}, "< None >");
  EXPECT_TRUE(result.bPluginChanged);
  // ScanPLS is still off in chosen, but s took that over in the save before, so it no longer
  // counts as a change.
  EXPECT_FALSE(result.bSearchAgain);
  EXPECT_EQ(s.Plugin, "< None >");
  // So is a change of what the texts are read from: the records of the address would differ.
  chosen = s;
  chosen.ReadID3v2 = false;
  result = SaveConfirmedOptions(store, s, chosen, {}, "< None >");
  EXPECT_TRUE(result.bSearchAgain);
  EXPECT_FALSE(s.ReadID3v2);
  EXPECT_EQ(store.ReadString("AdvancedOptions", "ReadID3v2", ""), "0");
  EXPECT_EQ(store.ReadString("AdvancedOptions", "WriteID3v2", "absent"), "absent")
      << "written only when changed";
  // A change of what edits write does not change what the records hold.
  chosen = s;
  chosen.WriteID3v2 = false;
  result = SaveConfirmedOptions(store, s, chosen, {}, "< None >");
  EXPECT_FALSE(result.bSearchAgain);
  EXPECT_EQ(store.ReadString("AdvancedOptions", "WriteID3v2", ""), "0");
  EXPECT_EQ(store.ReadString("AdvancedOptions", "DeleteToTrash", "absent"), "absent");
  // Permanent deletions, kept as the choice of the user.
  chosen = s;
  chosen.DeleteToTrash = false;
  result = SaveConfirmedOptions(store, s, chosen, {}, "< None >");
  EXPECT_FALSE(result.bSearchAgain);
  EXPECT_EQ(store.ReadString("AdvancedOptions", "DeleteToTrash", ""), "0");
  // A fresh load from the same store shows that the choices reached it and were not merely copied
  // into s.
  CAppSettings reread = Loaded(store);
  EXPECT_FALSE(reread.DeleteToTrash);
  EXPECT_FALSE(reread.ReadID3v2);
  EXPECT_FALSE(reread.WriteID3v2);
  EXPECT_FALSE(reread.ScanPLS);
  EXPECT_TRUE(reread.ScanMP3);
  EXPECT_EQ(reread.Plugin, "< None >");
  EXPECT_EQ(reread.InstallPath, "/opt/m");
}

TEST(Settings, UnwritableSettingsKeepTheInMemoryValues) {
  CMemorySettingsStore store("[MP3]\nFilePath=/old\n");
  store.SetWritable(false);
  CAppSettings s = Loaded(store);
  EXPECT_FALSE(SaveFilePath(store, s, "/new"));
  EXPECT_EQ(s.FilePath, "/new");
  // The store answers with the new value although the save failed, while its file text, checked at
  // the end, stays as it was. The session thus goes on with the user's choice.
  EXPECT_EQ(store.ReadString("MP3", "FilePath", ""), "/new");
  EXPECT_FALSE(SaveExitSettings(store, s, {"/x"}));
  EXPECT_EQ(store.FileText(), "[MP3]\nFilePath=/old\n");
}

TEST_F(SettingsFileTest, FileStoreWritesAtOnceAndKeepsOthersWrites) {
  const std::string path = m_dir + "/new/folder/melodrome.ini";
  CIniSettingsStore store(path);
  CAppSettings s = Loaded(store);
  ASSERT_TRUE(SaveFilePath(store, s, "/music"));
  struct stat st {};
  ASSERT_EQ(::stat((m_dir + "/new").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions. The upper of the two created
  // folders is checked: it too must be open to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(ReadFile(path), "[MP3]\nFilePath=/music\n");

  // The installer writes meanwhile; the next write keeps its key.
  EXPECT_TRUE(WriteProfileString(path, "Setup", "InstallPath", "/opt/melodrome"));
  // The store has to start from what the file holds now. Writing out the profile it knew from its
  // first save would drop the [Setup] section.
  ASSERT_TRUE(store.WriteInt("User settings", "ViewType", 1));
  EXPECT_EQ(ReadFile(path),
            "[MP3]\nFilePath=/music\n\n[Setup]\nInstallPath=/opt/melodrome\n\n[User settings]\nViewType=1\n");
  // A second store reads this from the disk, and the other spelling shows that section and key
  // names match whatever their case.
  EXPECT_EQ(CIniSettingsStore(path).ReadInt("user settings", "viewtype", 0), 1);
  // An "=" inside a key would end the name too early when the line is read back, so the write is
  // refused.
  EXPECT_FALSE(store.WriteString("A", "bad=key", "v"));
}

TEST_F(SettingsFileTest, FileStoreThatCannotWriteGoesOnInMemory) {
  // A plain file where a folder is needed makes the write fail for root as well, with no need of
  // permissions.
  std::ofstream(m_dir + "/blocker") << "a file where the folder should be";
  CIniSettingsStore blocked(m_dir + "/blocker/melodrome.ini");
  EXPECT_FALSE(blocked.WriteString("MP3", "FilePath", "/music"));
  EXPECT_EQ(blocked.ReadString("MP3", "FilePath", ""), "/music");

  // Permissions do not bind root: the store in a folder it cannot write is used by a user they bind.
  const std::string path = m_dir + "/ro/melodrome.ini";
  fs::create_directories(m_dir + "/ro");
  std::ofstream(path) << "; mine\n[MP3]\nFilePath=/old\n";
  ::chmod((m_dir + "/ro").c_str(), 0500);
  // What the run sees is packed into the text it returns, and the checks on it are made outside,
  // after the permissions are restored.
  const CUnprivilegedRun run = RunUnprivileged(m_dir, [&] {
    CIniSettingsStore store(path);
    CAppSettings s = Loaded(store);
    std::string seen = SaveExitSettings(store, s, {"/a"}) ? "saved" : "kept";
    seen += SaveFilePath(store, s, "/new") ? " saved" : " kept";
    return seen + " " + s.FilePath + " " + store.ReadString("User settings", "Address0", "");
  });
  ::chmod((m_dir + "/ro").c_str(), 0700);
  // The skip leaves the test at once, so the permissions are put back before it; otherwise the
  // folder could not be emptied by a user they bind.
  if (!run.bRan) GTEST_SKIP() << run.strWhy;
  // Both saves fail, yet /new and /a are both there: the second failed write did not lose what the
  // first had left in memory.
  EXPECT_EQ(run.strOutput, "kept kept /new /a");
  EXPECT_EQ(ReadFile(path), "; mine\n[MP3]\nFilePath=/old\n");
  // One entry means the ini file alone, so the failed saves left no additional file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir + "/ro"), fs::directory_iterator()), 1);
}
