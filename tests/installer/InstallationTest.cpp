/*
 * Runs whole installations inside a temporary home folder and checks what they leave on disk, in
 * the settings file and in the host's account. The fixture lays out the home folder and the
 * places, and Install() passes them to RunInstallation with payloads held in memory and a
 * recording host. A test shapes a run through the fixture's members (folder, places, packed bytes,
 * answer), which must be set before Install() since that call reads them and starts a fresh host.
 * The last tests check helpers directly: the typed folder, the command line, the unattended mode
 * and the escaping of desktop entries.
 */
#include "installer/Installation.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>

#include "SetupTestSupport.h"
#include "Spawn.h"
#include "installer/DesktopEntry.h"
#include "installer/SetupCommandLine.h"
#include "installer/SetupStrings.h"
#include "platform/Paths.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "support/Environment.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

namespace fs = std::filesystem;
using namespace setup_test;

namespace {

// What the installation asked and told, and the answers it gets.
class CRecordingHost final : public ISetupHost {
public:
  // Stages are kept in the order they are told, repeats included, so a test can compare the exact
  // sequence.
  void Advance(int stage) override { m_stages.push_back(stage); }
  // With no answer set the reply is false, so a run that meets an obstacle gives up after its
  // first question instead of asking without end.
  bool AskRetry(const std::string& question) override {
    m_questions.push_back(question);
    return m_answer ? m_answer() : false;
  }
  void ShowProblem(const std::string& text) override { m_problems.push_back(text); }
  // Notes and failures are also kept apart from the full log, so a test can demand exactly these
  // lines and no more without listing every file that went in.
  void Log(SetupOutcome outcome, const std::string& line) override {
    m_log.push_back(line);
    if (outcome == SetupOutcome::Note) m_notes.push_back(line);
    if (outcome == SetupOutcome::Failed) m_failures.push_back(line);
  }

  std::vector<int> m_stages;
  std::vector<std::string> m_questions, m_problems, m_log, m_notes, m_failures;
  std::function<bool()> m_answer;
};

// Gives the permission bits alone, without the file type. A path that stat cannot read gives 0, so
// a missing file cannot pass a check that a bit is set. Links are followed.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The program an entry's Exec line starts, read back as a launcher reads it.
std::vector<std::string> ExecWords(const fs::path& entry) {
  // Undoes the layers of an Exec value in the reverse order of their making: key file escapes
  // first, then doubled percent signs, then the quoting of the words. A failure to load or to
  // parse gives an empty list, which matches no expected command.
  GKeyFile* file = g_key_file_new();
  std::vector<std::string> words;
  if (g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr)) {
    // GLib resolves the backslash escapes of the key file here, so four backslashes in the file
    // arrive as two; the shell parser below turns those two into one.
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    std::string line = exec ? exec : "";
    g_free(exec);
    // One sign of each pair goes and the search resumes after the one that stays. So "%%%%"
    // becomes "%%" and not "%": the sign kept from the first pair is not paired again.
    for (std::size_t at = line.find("%%"); at != std::string::npos; at = line.find("%%", at + 1))
      line.erase(at, 1);
    gchar** argv = nullptr;
    // argv is filled only on success, so it is read and freed inside this branch.
    if (g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr)) {
      for (gchar** a = argv; *a; ++a) words.emplace_back(*a);
      g_strfreev(argv);
    }
  }
  g_key_file_free(file);
  return words;
}

// googletest builds a new fixture for each test, so the temporary folder, the payloads and the
// settings file are not shared between tests. Cases looped over inside one test do share them and
// must clean up after each other.
class InstallationTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    m_home = m_temp.Path();
    // The places below are given outright, but "~" in a typed folder is expanded from HOME, so it
    // has to name the temporary folder too.
    m_env.Set("HOME", m_home);
    // Only the desktop folder is made beforehand. The menu folder and the folder of the settings
    // file are left for the installation to create.
    fs::create_directories(m_home + "/Desktop");
    m_places = CSetupPlaces{m_home + "/Desktop",
                            m_home + "/.local/share/applications",
                            m_home + "/.config/melodrome/melodrome.ini",
                            {}};
  }

  // Runs one installation with the current members and returns whether it was complete. Calling it
  // again installs over what is there, which several tests rely on.
  bool Install(Language language = Language::English, bool shortcuts = true) {
    m_strings = SetupStringTable(language);
    CInstallOptions options{m_folder, shortcuts, language};
    // A fresh host makes the recorded stages, questions and failures those of the latest run
    // alone. It also drops the old answer, which is why the next line copies m_answer in again.
    m_host = CRecordingHost{};
    if (m_answer) m_host.m_answer = m_answer;
    return RunInstallation(options, m_payloads, m_places, m_strings, m_host);
  }
  std::string Menu() const { return m_places.m_strApplications + "/[ melodrome ]"; }
  std::string InstallPath() const {
    CIniSettingsStore store(m_places.m_strSettingsFile);
    return store.ReadString("Setup", "InstallPath", "<none>");
  }
  std::vector<std::string> FilesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // A directory is iterated in no set order, so the names are sorted for comparison. The order
    // is by byte: "[" comes after the capitals, which puts "[ melodrome ].desktop" behind "Web
    // site.desktop" in the expected lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  test_support::CTempFolder m_temp{"setup-test"};
  test_support::CScopedEnvironment m_env;
  std::string m_home;
  // Built from m_temp, which must therefore stay declared above it: members are initialised in the
  // order of their declaration.
  std::string m_folder = m_temp.Path() + "/opt/melodrome";
  CSetupPlaces m_places;
  CMemoryPayloads m_payloads;
  CStringTable m_strings;
  CRecordingHost m_host;
  // Kept in the fixture and not in the host, because Install() replaces the host on each run.
  std::function<bool()> m_answer;
};

}  // namespace

TEST_F(InstallationTest, EveryFileIsUnpackedWholeUnderTheNamesOfTheLanguage) {
  const struct {
    Language language;
    std::vector<std::pair<std::string, std::string>> files;  // installed name, resource
  } cases[] = {
      {Language::English,
       {{"melodrome", "PROG"},
        {"readme.htm", "README"},
        {"CSV sample.edf", "EDF1"},
        {"HTML sample.edf", "EDF2"},
        {"website.desktop", "WEBSITE"},
        {"melodrome-cli", "CLI"},
        {"melodrome.png", "ICON"},
        {"Plugins/English.rcc", "PLUGIN"}}},
      {Language::French,
       {{"melodrome", "PROG"},
        {"Lisezmoi.htm", "README"},
        {"Exemple CSV.edf", "EDF1"},
        {"Exemple HTML.edf", "EDF2"},
        {"website.desktop", "WEBSITE"},
        {"melodrome-cli", "CLI"},
        {"melodrome.png", "ICON"},
        {"Plugins/English.rcc", "PLUGIN"}}},
  };
  for (const auto& c : cases) {
    // Files of the previous language have other names and would otherwise turn up in the listing
    // as extra ones.
    fs::remove_all(m_folder);
    ASSERT_TRUE(Install(c.language));
    // The plug-in lies one level down, so the listing of the top folder shows its folder "Plugins"
    // and not the file. Names with a slash are left out of the list below for the same reason.
    std::vector<std::string> expected = {"Plugins"};
    for (const auto& [name, resource] : c.files) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(ReadAll(m_folder + "/" + name) == OriginalOf(resource, c.language));
      const bool program = resource == "PROG" || resource == "CLI";
      // The two programs must be executable for owner, group and others; every other file must
      // have none of the three bits.
      EXPECT_EQ(ModeOf(m_folder + "/" + name) & 0111, program ? 0111u : 0u);
      if (name.find('/') == std::string::npos) expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    // Nothing else: neither dummy.tmp nor a half-made file.
    EXPECT_EQ(FilesIn(m_folder), expected);
    // The whole sequence is compared, so a stage that is skipped, repeated or told out of order
    // fails as well.
    EXPECT_EQ(m_host.m_stages, (std::vector<int>{10, 20, 30, 40, 50, 60, 90, 100}));
    EXPECT_EQ(InstallPath(), m_folder);
    EXPECT_TRUE(m_host.m_questions.empty() && m_host.m_problems.empty());
  }
}

TEST_F(InstallationTest, ShortcutsAreValidEntriesThatStartTheInstalledFiles) {
  // Blanks, quotes, a dollar and a percent sign must all reach the launcher as they are.
  m_folder = m_temp.Path() + "/My \"Apps\" $HOME 100% \\ `x`";
  ASSERT_TRUE(Install(Language::French));
  const std::string desktopEntry = m_home + "/Desktop/[ melodrome ].desktop";
  EXPECT_EQ(FilesIn(Menu()),
            (std::vector<std::string>{"Lisez moi.desktop", "Site web.desktop", "[ melodrome ].desktop"}));
  const struct {
    std::string path;
    std::vector<std::string> command;
  } entries[] = {
      {desktopEntry, {m_folder + "/melodrome"}},
      {Menu() + "/[ melodrome ].desktop", {m_folder + "/melodrome"}},
      {Menu() + "/Lisez moi.desktop", {"xdg-open", m_folder + "/Lisezmoi.htm"}},
      {Menu() + "/Site web.desktop", {"xdg-open", kWebSiteUrl}},
  };
  // Each entry is checked twice: a validator judges its form, and reading the command back shows
  // that the odd characters of the folder survived the escaping.
  for (const auto& e : entries) {
    const CProgramRun run = RunProgram({"desktop-file-validate", e.path});
    EXPECT_EQ(run.m_nStatus, 0) << e.path << "\n" << run.m_strOut << run.m_strErr;
    // The validator can print warnings or hints and still exit with 0, so its output has to be
    // empty too.
    EXPECT_EQ(run.m_strOut + run.m_strErr, "") << e.path;
    EXPECT_EQ(ExecWords(e.path), e.command) << e.path;
  }
  // Desktops launch only executable entries from the desktop folder.
  EXPECT_EQ(ModeOf(desktopEntry) & 0100, 0100u);
  GKeyFile* file = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(file, desktopEntry.c_str(), G_KEY_FILE_NONE, nullptr));
  // Icon holds a plain path without the quoting of Exec, so undoing the key file escapes is enough
  // to get the folder's quotes, backslash and percent sign back.
  gchar* icon = g_key_file_get_string(file, "Desktop Entry", "Icon", nullptr);
  gchar* name = g_key_file_get_string(file, "Desktop Entry", "Name", nullptr);
  EXPECT_EQ(std::string(icon), m_folder + "/melodrome.png");
  EXPECT_EQ(std::string(name), "[ melodrome ]");
  g_free(icon);
  g_free(name);
  g_key_file_free(file);
  EXPECT_EQ(InstallPath(), m_folder);
}

TEST_F(InstallationTest, ASecondRunReplacesTheFilesAndTheShortcutsAndKeepsASubFolder) {
  ASSERT_TRUE(Install());
  // Contents that differ from the originals make the second run prove itself: files merely left in
  // place would fail the comparison below.
  WriteAll(m_folder + "/melodrome", BytesOf("an older program"));
  WriteAll(m_folder + "/readme.htm", BytesOf("an older guide"));
  fs::create_directories(Menu() + "/Extras");
  WriteAll(Menu() + "/Extras/keep.desktop", BytesOf("[Desktop Entry]\n"));
  // A loose entry in the menu folder counts as an old shortcut and must go, while the sub folder
  // made above and its contents must stay.
  WriteAll(Menu() + "/Old name.desktop", BytesOf("[Desktop Entry]\n"));
  CIniSettingsStore(m_places.m_strSettingsFile).WriteString("Setup", "Plugin", "English.rcc");

  ASSERT_TRUE(Install());
  EXPECT_TRUE(ReadAll(m_folder + "/melodrome") == OriginalOf("PROG", Language::English));
  EXPECT_TRUE(ReadAll(m_folder + "/readme.htm") == OriginalOf("README", Language::English));
  EXPECT_EQ(FilesIn(Menu()), (std::vector<std::string>{"Extras", "Read me.desktop", "Web site.desktop",
                                                       "[ melodrome ].desktop"}));
  EXPECT_TRUE(fs::exists(Menu() + "/Extras/keep.desktop"));
  // The setting goes in beside what the user chose.
  EXPECT_EQ(CIniSettingsStore(m_places.m_strSettingsFile).ReadString("Setup", "Plugin", ""), "English.rcc");
}

TEST_F(InstallationTest, WithoutShortcutsTheOldOnesStillGo) {
  const struct {
    bool subFolder;
    // The menu folder goes with its entries when nothing else is in it, and stays when a sub
    // folder remains.
    bool menuKept;
  } cases[] = {{false, false}, {true, true}};
  for (const auto& c : cases) {
    // The first run makes the shortcuts that the second, told to make none, has to take away.
    ASSERT_TRUE(Install());
    if (c.subFolder) fs::create_directories(Menu() + "/Extras");
    ASSERT_TRUE(Install(Language::English, false));
    EXPECT_FALSE(fs::exists(m_home + "/Desktop/[ melodrome ].desktop"));
    EXPECT_EQ(fs::exists(Menu()), c.menuKept);
    if (c.menuKept) {
      EXPECT_EQ(FilesIn(Menu()), std::vector<std::string>{"Extras"});
    }
    EXPECT_EQ(InstallPath(), m_folder);
    fs::remove_all(Menu());
  }
}

TEST_F(InstallationTest, WithoutADesktopFolderOnlyTheMenuGetsShortcutsAndANoteSaysSo) {
  const struct {
    std::string lookedFor;  // empty: the desktop is turned off
    bool shortcuts;
    std::vector<std::string> notes;
  } cases[] = {
      {m_home + "/Bureau",
       true,
       {"No shortcut on the desktop: there is no desktop folder " + m_home + "/Bureau"}},
      {"",
       true,
       {"No shortcut on the desktop: the desktop folder is turned off (XDG_DESKTOP_DIR is the home folder)"}},
      {m_home + "/Bureau", false, {}},  // no shortcut was wanted: nothing to tell
  };
  // An empty desktop place means that there is no folder to put an entry in. The other member, set
  // for each case, then decides which of the two notes is given.
  m_places.m_strDesktop.clear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lookedFor + (c.shortcuts ? "" : ", no shortcuts"));
    m_places.m_strMissingDesktop = c.lookedFor;
    ASSERT_TRUE(Install(Language::English, c.shortcuts));
    EXPECT_EQ(m_host.m_notes, c.notes);
    EXPECT_TRUE(m_host.m_failures.empty() && m_host.m_problems.empty());
    // The case without shortcuts comes last, so the menu folder made by the earlier cases is there
    // and its removal is checked as well.
    EXPECT_EQ(fs::exists(Menu()), c.shortcuts);
    if (c.shortcuts) {
      EXPECT_EQ(FilesIn(Menu()),
                (std::vector<std::string>{"Read me.desktop", "Web site.desktop", "[ melodrome ].desktop"}));
    }
    // The home folder does have a Desktop here, yet nothing may appear in it: the installation
    // goes by the places it was given.
    EXPECT_TRUE(fs::is_empty(m_home + "/Desktop"));
  }
}

TEST_F(InstallationTest, AFolderThatCannotBeRecordedFailsTheInstallationAndSaysWhy) {
  const std::string config = m_temp.Path() + "/config";
  const std::string before = "[Setup]\nInstallPath=/old/melodrome\n";
  const struct {
    const char* name;
    std::string settingsFile;
    std::function<void()> prepare;
    std::string reason;
    bool keptAsItWas;  // the file is there and still reads as before
  } cases[] = {
      {"a read-only file", config + "/a/melodrome.ini",
       [&] { ::chmod((config + "/a/melodrome.ini").c_str(), 0444); }, "the file is read-only", true},
      {"its folder not writable", config + "/b/melodrome.ini",
       [&] { ::chmod((config + "/b").c_str(), 0555); }, "Permission denied", true},
      {"a file where its folder should be", config + "/c/file/melodrome.ini",
       [&] {
         // The loop below has already made this folder with a settings file in it, so both are
         // removed before a plain file takes the folder's name.
         fs::remove_all(config + "/c/file");
         WriteAll(config + "/c/file", BytesOf("x"));
       },
       "Not a directory", false},
      {"a folder in its place", config + "/d/melodrome.ini",
       [&] {
         fs::remove(config + "/d/melodrome.ini");
         fs::create_directories(config + "/d/melodrome.ini");
       },
       "Is a directory", false},
  };
  for (const auto& c : cases) {
    // Each case starts from a readable settings file with an old value; only then does its own
    // step spoil the file or the folder around it.
    fs::create_directories(ParentFolder(c.settingsFile));
    WriteAll(c.settingsFile, BytesOf(before));
    c.prepare();
  }
  // Permissions do not bind root: the installations run as a user they bind.
  std::string why;
  const std::vector<std::string> seen = test_support::RunCasesUnprivileged(
      m_temp.Path(), std::size(cases),
      [&](std::size_t i) {
        // Each case changes only the settings file. The installation folder is the same
        // throughout, so the failure can come only from recording it.
        m_places.m_strSettingsFile = cases[i].settingsFile;
        const bool success = Install();
        // The outcome and the failure lines are packed into one string for each case. For the
        // read-only file that is "failed", a line break, then "Cannot record the installation
        // folder in ...: the file is read-only".
        std::string account = success ? "installed" : "failed";
        for (const std::string& line : m_host.m_failures) account += "\n" + line;
        return account;
      },
      why);
  // No results means that the cases could not be run, and `why` then holds the reason. Skipping
  // avoids reading seen[i] from an empty list.
  if (seen.empty()) GTEST_SKIP() << why;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Comparing the full account also shows that there was one failure line and no other.
    EXPECT_EQ(seen[i], "failed\nCannot record the installation folder in " + cases[i].settingsFile + ": " +
                           cases[i].reason);
    if (cases[i].keptAsItWas) {
      EXPECT_EQ(ReadAll(cases[i].settingsFile), BytesOf(before));
    }
  }
  // Everything else was installed.
  EXPECT_TRUE(ReadAll(m_folder + "/melodrome") == OriginalOf("PROG", Language::English));
  EXPECT_TRUE(fs::exists(Menu() + "/[ melodrome ].desktop"));
}

TEST_F(InstallationTest, NothingIsWrittenThroughALinkPlantedWhereSetupWrites) {
  const std::string elsewhere = m_temp.Path() + "/elsewhere";
  const std::string theirs = elsewhere + "/theirs.txt";
  const struct {
    const char* name;
    std::string link;  // made to point at `elsewhere`, or at `theirs` when it is a file's
    bool toFolder;
    bool success;
    std::string failure, note;  // the line the account holds, if any
    std::string madeFile;       // a regular file the installation put where the link was
  } cases[] = {
      {"the plug-in folder", m_folder + "/Plugins", true, false,
       "Cannot install " + m_folder + "/Plugins/English.rcc: " + m_folder +
           "/Plugins is a symbolic link, which setup does not write through",
       "", ""},
      {"the program", m_folder + "/melodrome", false, true, "", "", m_folder + "/melodrome"},
      {"the plug-in", m_folder + "/Plugins/English.rcc", false, true, "", "",
       m_folder + "/Plugins/English.rcc"},
      {"the old temporary file", m_folder + "/dummy.tmp", false, true, "", "", ""},
      {"the menu folder", Menu(), true, true, "",
       "The menu folder " + Menu() +
           " was a symbolic link: the link was removed, what it pointed to is left as it was",
       Menu() + "/[ melodrome ].desktop"},
      {"the desktop entry", m_home + "/Desktop/[ melodrome ].desktop", false, true, "", "",
       m_home + "/Desktop/[ melodrome ].desktop"},
      {"a menu entry", Menu() + "/Read me.desktop", false, true, "", "", Menu() + "/Read me.desktop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Links and files of the case before are cleared first. remove_all does not follow a link, so
    // a planted one goes without its target.
    fs::remove_all(m_folder);
    fs::remove_all(Menu());
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    WriteAll(theirs, BytesOf("theirs"));
    fs::create_directories(ParentFolder(c.link));
    // The desktop folder is not cleared between the cases, so an entry from an earlier run may
    // stand here and would make create_symlink fail.
    fs::remove(c.link);
    fs::create_symlink(c.toFolder ? elsewhere : theirs, c.link);

    EXPECT_EQ(Install(), c.success);
    // Two ways to write through a link are covered: a new file made in the folder it points to
    // shows up here, and a changed target shows up in the next check.
    EXPECT_EQ(FilesIn(elsewhere), std::vector<std::string>{"theirs.txt"});
    EXPECT_TRUE(ReadAll(theirs) == BytesOf("theirs"));
    EXPECT_EQ(m_host.m_failures, c.failure.empty() ? std::vector<std::string>() : std::vector{c.failure});
    EXPECT_EQ(m_host.m_notes, c.note.empty() ? std::vector<std::string>() : std::vector{c.note});
    if (!c.madeFile.empty()) {
      // symlink_status looks at the name itself, so a link to a regular file does not pass. The
      // next check does the same for the folder above, which matters for the menu folder case.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.madeFile))) << c.madeFile;
      EXPECT_FALSE(fs::is_symlink(ParentFolder(c.madeFile))) << c.madeFile;
    }
    // Holds for the failed case as well: one file that cannot go in does not keep the folder from
    // being recorded.
    EXPECT_EQ(InstallPath(), m_folder);
  }
}

TEST_F(InstallationTest, ARecordedFolderThatIsGoneNoLongerHidesTheProgramsOwnPlugins) {
  const struct {
    const char* program;  // below the temporary folder
    const char* plugins;  // the folder of the program's own plug-in, below the temporary folder
  } cases[] = {
      {"usr/bin", "usr/share/melodrome/Plugins/"},                  // the package
      {"home/.local/bin", "home/.local/share/melodrome/Plugins/"},  // cmake --install --prefix ~/.local
      {"build/src/ui", "build/src/ui/Plugins/"},                    // a build
  };
  ASSERT_TRUE(Install());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string program = m_temp.Path() + "/" + c.program;
    fs::create_directories(program);
    // The program's own plug-in folder exists in both rounds, so the first round shows that the
    // recorded installation is preferred while it is there.
    fs::create_directories(m_temp.Path() + "/" + c.plugins);
    for (const bool removed : {false, true}) {
      // Renamed and not deleted, so that the same installation can be put back for the next case.
      if (removed) fs::rename(m_folder, m_folder + ".gone");
      CIniSettingsStore store(m_places.m_strSettingsFile);
      CAppSettings settings;
      ReadSetupSettings(store, program, settings);
      EXPECT_EQ(settings.InstallPath, m_folder);
      // With program "usr/bin" the first round expects Plugins below the recorded folder, the
      // second "usr/share/melodrome/Plugins/". InstallPath keeps the recorded value in both, even
      // when that folder is gone.
      EXPECT_EQ(settings.PluginFolder, removed ? m_temp.Path() + "/" + c.plugins : m_folder + "/Plugins/");
    }
    fs::rename(m_folder + ".gone", m_folder);
  }
}

TEST_F(InstallationTest, ACutOrDamagedFileFailsAloneAndTheOldOneStays) {
  // Each case edits the packed bytes of one resource. An SZDD header has 14 bytes, the last four
  // being the unpacked length with the lowest byte first; 0x10 in byte 13 thus claims at least
  // 268435456 bytes. Cutting in the middle leaves the header whole: of 114 bytes, 14 + 100 / 2 =
  // 64 remain.
  const struct {
    const char* name;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"cut in the middle", [](Bytes& b) { b.resize(kSzddHeaderSize + (b.size() - kSzddHeaderSize) / 2); }},
      {"cut inside the header", [](Bytes& b) { b.resize(9); }},
      {"empty", [](Bytes& b) { b.clear(); }},
      {"not SZDD", [](Bytes& b) { b[1] = 'X'; }},
      {"a length that is too large", [](Bytes& b) { b[13] = 0x10; }},
      {"bytes after the end", [](Bytes& b) { b.insert(b.end(), 40, 0x00); }},
  };
  ASSERT_TRUE(Install());
  const std::string target = m_folder + "/CSV sample.edf";
  const Bytes installed = ReadAll(target);
  // A copy, taken before any damage. Packed() gives access to the stored bytes themselves, so each
  // case restores them from here and then spoils them again.
  const Bytes good = m_payloads.Packed("EDF1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_payloads.Packed("EDF1") = good;
    c.damage(m_payloads.Packed("EDF1"));
    // Spoilt on purpose: finding the original program afterwards proves that this run unpacked it,
    // and not the first one.
    WriteAll(m_folder + "/melodrome", BytesOf("older"));
    EXPECT_FALSE(Install());
    EXPECT_TRUE(ReadAll(target) == installed);
    // The files after it, the shortcuts and the setting are still done.
    EXPECT_TRUE(ReadAll(m_folder + "/melodrome") == OriginalOf("PROG", Language::English));
    EXPECT_TRUE(ReadAll(m_folder + "/Plugins/English.rcc") == OriginalOf("PLUGIN", Language::English));
    EXPECT_TRUE(fs::exists(Menu() + "/Web site.desktop"));
    EXPECT_EQ(m_host.m_stages.back(), 100);
    EXPECT_FALSE(fs::exists(m_folder + "/dummy.tmp"));
    for (const std::string& name : FilesIn(m_folder))  // no half-made file beside the others
      EXPECT_FALSE(name.starts_with(".")) << name;
  }
  m_payloads.Remove("EDF2");
  EXPECT_FALSE(Install());
  EXPECT_EQ(InstallPath(), m_folder);
}

TEST_F(InstallationTest, AFolderThatTakesNoFileLeavesTheWorkingInstallationAlone) {
  ASSERT_TRUE(Install());
  // m_folder is about to change, and the recorded path must still be this one afterwards.
  const std::string installed = m_folder;
  const Bytes entry = ReadAll(m_home + "/Desktop/[ melodrome ].desktop");
  // A plain file where the folder should be: nothing can go in.
  m_folder = m_temp.Path() + "/not-a-folder";
  WriteAll(m_folder, BytesOf("x"));
  EXPECT_FALSE(Install());
  // The run goes through to its last stage although no file could be installed.
  EXPECT_EQ(m_host.m_stages.back(), 100);
  // Unlike the case of a single damaged file, nothing was installed here, so the setting and the
  // shortcuts must go on naming the installation that works.
  EXPECT_EQ(InstallPath(), installed);
  EXPECT_TRUE(ReadAll(m_home + "/Desktop/[ melodrome ].desktop") == entry);
  EXPECT_EQ(FilesIn(Menu()),
            (std::vector<std::string>{"Read me.desktop", "Web site.desktop", "[ melodrome ].desktop"}));
}

TEST_F(InstallationTest, AFileInTheWayIsAskedAboutUntilItGoesOrTheUserGivesUp) {
  ASSERT_TRUE(Install());
  // A folder where the file should be cannot be replaced by it.
  const std::string target = m_folder + "/HTML sample.edf";
  fs::remove(target);
  fs::create_directories(target + "/inside");
  // No answer is set yet, so the single question is answered with false and the run counts as
  // failed.
  EXPECT_FALSE(Install());
  ASSERT_EQ(m_host.m_questions.size(), 1u);
  EXPECT_NE(m_host.m_questions[0].find("Cannot update file " + target + "."), std::string::npos);
  EXPECT_TRUE(fs::is_directory(target));

  int asked = 0;
  // The first OK changes nothing and must bring the question back. The second clears the folder
  // before it returns, so the next attempt succeeds and the count stops at 2. The counter is
  // captured by reference because the host gets a copy of this function.
  m_answer = [&] {
    if (++asked == 2) fs::remove_all(target);  // the user moved it away, then said OK
    return true;
  };
  EXPECT_TRUE(Install());
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(ReadAll(target) == OriginalOf("EDF2", Language::English));
}

TEST_F(InstallationTest, TheTypedFolderIsMadeReady) {
  const std::string cwd = fs::current_path().string();
  // One slash at the end is dropped and no more, so "/a//" gives "/a/", while "/" stays whole. "~"
  // stands for the home folder only alone or before a slash: "~user" is an ordinary name below the
  // current folder.
  const struct {
    std::string typed, expected;
  } cases[] = {
      {"/opt/melodrome/", "/opt/melodrome"},
      {"/opt/melodrome", "/opt/melodrome"},
      {"/a//", "/a/"},
      {"/", "/"},
      {"~/apps/", m_home + "/apps"},
      {"~", m_home},
      {"apps/m", cwd + "/apps/m"},
      {"~user", cwd + "/~user"},
  };
  for (const auto& c : cases) EXPECT_EQ(InstallFolderFromText(c.typed), c.expected) << c.typed;
}

TEST_F(InstallationTest, TheCommandLineTakesTheUnattendedOptions) {
  const CStringTable strings = SetupStringTable(Language::English);
  const struct {
    std::vector<std::string> args;
    bool unattended, shortcuts, help;
    std::string folder;
    std::string error;  // the start of the message
  } cases[] = {
      {{}, false, true, false, "", ""},
      {{"--folder", "/x/", "--yes"}, true, true, false, "/x/", ""},
      {{"--folder=/y", "--no-shortcuts", "--yes"}, true, false, false, "/y", ""},
      {{"--help"}, false, true, true, "", ""},
      {{"--folder"}, false, true, false, "", "melodrome-setup: --folder needs a folder"},
      {{"--folder="}, false, true, false, "", "melodrome-setup: --folder needs a folder"},
      {{"--fast"}, false, true, false, "", "melodrome-setup: --fast is not an option"},
  };
  for (const auto& c : cases) {
    const CSetupArguments parsed = ParseSetupArguments(c.args, strings);
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    // Only the start of a message is compared. For a case without an error this compares two empty
    // strings, so the next check is the one that catches an unexpected message.
    EXPECT_EQ(parsed.m_strError.substr(0, c.error.size()), c.error) << what;
    EXPECT_EQ(parsed.m_strError.empty(), c.error.empty()) << what;
    if (!c.error.empty()) continue;
    EXPECT_EQ(parsed.m_bUnattended, c.unattended) << what;
    EXPECT_EQ(parsed.m_bShortcuts, c.shortcuts) << what;
    EXPECT_EQ(parsed.m_bHelp, c.help) << what;
    EXPECT_EQ(parsed.m_strFolder, c.folder) << what;
  }
}

TEST_F(InstallationTest, TheUnattendedModeTellsEachOutcome) {
  const CStringTable strings = SetupStringTable(Language::English);
  std::ostringstream log;
  EXPECT_EQ(RunUnattended({m_folder, true, Language::English}, m_payloads, m_places, strings, log), 0);
  const std::string text = log.str();
  for (const std::string& line :
       {"Installed " + m_folder + "/melodrome\n", "Installed " + m_folder + "/Plugins/English.rcc\n",
        "Shortcut made: " + m_home + "/Desktop/[ melodrome ].desktop\n",
        "Shortcut made: " + Menu() + "/Web site.desktop\n",
        "Installation folder recorded in " + m_places.m_strSettingsFile + "\n",
        "[ melodrome ] is installed in " + m_folder + "\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in:\n" << text;
  }

  // Leaves the header and a few bytes of the packed program, so it is found but cannot be expanded
  // to its full length.
  m_payloads.Packed("PROG").resize(20);
  // Empties the log, so that the lines found below belong to the second run.
  log.str("");
  EXPECT_EQ(RunUnattended({m_folder, false, Language::English}, m_payloads, m_places, strings, log), 1);
  EXPECT_NE(log.str().find("Cannot install " + m_folder + "/melodrome: the embedded file is damaged\n"),
            std::string::npos)
      << log.str();
  EXPECT_NE(log.str().find("Some problem have occurred during the installation."), std::string::npos);
}

TEST(DesktopEntryTest, TextsAreEscapedForTheirKeys) {
  // The Exec form is quoted first and then escaped like any other value. So a\b becomes a\\b
  // inside the quotes and ends with four backslashes, while $ ends with two before it. A leading
  // blank needs no \s there, since the quote comes first.
  const struct {
    const char* text;
    const char* string;
    const char* exec;
  } cases[] = {
      {"/opt/melodrome", "/opt/melodrome", "\"/opt/melodrome\""},
      {" lead", "\\slead", "\" lead\""},
      {"a\\b", "a\\\\b", "\"a\\\\\\\\b\""},
      {"say \"hi\"", "say \"hi\"", "\"say \\\\\"hi\\\\\"\""},
      {"$HOME `x`", "$HOME `x`", "\"\\\\$HOME \\\\`x\\\\`\""},
      {"100%", "100%", "\"100%%\""},
      {"two\nlines\ttab", "two\\nlines\\ttab", "\"two\\nlines\\ttab\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DesktopEntryString(c.text), c.string) << c.text;
    EXPECT_EQ(ExecArgument(c.text), c.exec) << c.text;
  }
  // Blanks around the equals sign are not part of the value, and \s is read back as a blank.
  EXPECT_EQ(LinkEntryUrl("[Desktop Entry]\nType=Link\nURL = https://a.example/x\\sy\n"),
            "https://a.example/x y");
  // Neither line may match: the first URL stands in another group, and the second is a translated
  // key, not URL itself.
  EXPECT_EQ(LinkEntryUrl("[Other]\nURL=https://no\n[Desktop Entry]\nURL[fr]=https://no\n"), "");
  EXPECT_EQ(EntryNameOf("Read me.desktop"), "Read me");
}
