/*
 * Runs the installation inside the test process against a temporary home folder, then checks what
 * is left on disk, in the settings file and in the host's records. The fixture's SetUp points HOME
 * and the places into that folder. Its Install() hands in-memory compressed payloads and a new
 * recording host to RunInstallation, so the records speak of the latest run alone, while m_folder,
 * m_places, m_payloads and m_answer carry over from one run to the next within a test. The later
 * tests call the folder text, command line, unattended run and desktop entry functions directly.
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
#include "settings/SettingsStore.h"
#include "support/Environment.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using namespace setup_test;

namespace {

// What the installation asked and told, and the answers it gets.
class CRecordingHost final : public ISetupHost {
public:
  void Advance(int stage) override { m_stages.push_back(stage); }
  // With no m_answer set the reply is no, so a test that expects no question cannot hang in a
  // retry loop.
  bool AskRetry(const std::string& question) override {
    m_questions.push_back(question);
    return m_answer ? m_answer() : false;
  }
  void ShowProblem(const std::string& text) override { m_problems.push_back(text); }
  void Log(const std::string& line) override { m_log.push_back(line); }

  std::vector<int> m_stages;
  std::vector<std::string> m_questions, m_problems, m_log;
  std::function<bool()> m_answer;
};

// A missing file gives 0, the same as a file without permissions, so a check that execute bits are
// absent needs a check of the content beside it.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The program an entry's Exec line starts, read back as a launcher reads it.
std::vector<std::string> ExecWords(const fs::path& entry) {
  // Undoes the layers of an Exec line in the order a launcher does: the key file's escapes, then
  // the doubled percent signs, then the shell quoting. An unreadable file, a missing key or a line
  // that does not parse gives no words, which cannot equal an expected command.
  GKeyFile* file = g_key_file_new();
  std::vector<std::string> words;
  if (g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr)) {
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    std::string line = exec ? exec : "";
    g_free(exec);
    // The search goes on behind the percent sign that stays, so that it is not paired with the
    // next one: "%%%%" becomes "%%", not "%".
    for (std::size_t at = line.find("%%"); at != std::string::npos; at = line.find("%%", at + 1))
      line.erase(at, 1);
    gchar** argv = nullptr;
    // GLib sets argv only when parsing succeeds, so it is freed in this branch alone. An empty
    // line counts as a failure.
    if (g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr)) {
      for (gchar** a = argv; *a; ++a) words.emplace_back(*a);
      g_strfreev(argv);
    }
  }
  g_key_file_free(file);
  return words;
}

class InstallationTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running. With an empty path the folders below
    // would start at the root, "/Desktop" for one.
    ASSERT_FALSE(m_temp.Path().empty());
    m_home = m_temp.Path();
    m_env.Set("HOME", m_home);
    // Only the desktop folder is made beforehand. The menu folder and the settings folder are left
    // for the installation to make.
    fs::create_directories(m_home + "/Desktop");
    m_places = CSetupPlaces{m_home + "/Desktop", m_home + "/.local/share/applications",
                            m_home + "/.config/melodrome/melodrome.ini"};
  }

  // Returns what RunInstallation returns: false as soon as one file could not be installed, even
  // when the rest of the work was done.
  bool Install(Language language = Language::English, bool shortcuts = true) {
    m_strings = SetupStringTable(language);
    CInstallOptions options{m_folder, shortcuts, language};
    // A new host drops the stages, questions and problems of the run before. It drops the answer
    // too, which is why the next line sets it again from the fixture.
    m_host = CRecordingHost{};
    if (m_answer) m_host.m_answer = m_answer;
    return RunInstallation(options, m_payloads, m_places, m_strings, m_host);
  }
  std::string Menu() const { return m_places.m_strApplications + "/[ melodrome ]"; }
  std::string InstallPath() const {
    CIniSettingsStore store(m_places.m_strSettingsFile);
    return store.ReadString("Setup", "InstallPath", "<none>");
  }
  // Names of the top level only, folders included. They are sorted because a directory iterator
  // promises no order. The sort goes by byte value, so '[' comes after the capitals and before the
  // small letters: "Web site.desktop" stands before "[ melodrome ].desktop" in the expected lists.
  std::vector<std::string> FilesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay declared before m_folder, whose initializer already asks it for its path. Members
  // are initialized in the order of their declaration.
  test_support::CTempFolder m_temp{"setup-test"};
  test_support::CScopedEnvironment m_env;
  std::string m_home;
  std::string m_folder = m_temp.Path() + "/opt/melodrome";
  CSetupPlaces m_places;
  CMemoryPayloads m_payloads;
  CStringTable m_strings;
  CRecordingHost m_host;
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
    // Without this the English "readme.htm" would still lie in the folder when the French names
    // are compared, and the exact list below would not match.
    fs::remove_all(m_folder);
    ASSERT_TRUE(Install(c.language));
    // FilesIn does not go into folders, so the plugin is expected as its folder here, and names
    // with a slash are left out of the list further down.
    std::vector<std::string> expected = {"Plugins"};
    for (const auto& [name, resource] : c.files) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(ReadAll(m_folder + "/" + name) == OriginalOf(resource, c.language));
      const bool program = resource == "PROG" || resource == "CLI";
      // A program needs the execute bit for owner, group and others, and the other files must have
      // none: 0755 gives 0111 and 0644 gives 0, while 0744 would give 0100 and fail.
      EXPECT_EQ(ModeOf(m_folder + "/" + name) & 0111, program ? 0111u : 0u);
      if (name.find('/') == std::string::npos) expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    // Nothing else: neither dummy.tmp nor a half-made file.
    EXPECT_EQ(FilesIn(m_folder), expected);
    // Comparing the whole list also catches a stage that is repeated, left out or told in the
    // wrong order.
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
  for (const auto& e : entries) {
    // An outside tool judges the entries, so it has to be installed where the tests run. It must
    // also stay silent, so a mere warning fails the test.
    const CProgramRun run = RunProgram({"desktop-file-validate", e.path});
    EXPECT_EQ(run.m_nStatus, 0) << e.path << "\n" << run.m_strOut << run.m_strErr;
    EXPECT_EQ(run.m_strOut + run.m_strErr, "") << e.path;
    EXPECT_EQ(ExecWords(e.path), e.command) << e.path;
  }
  // Desktops launch only executable entries from the desktop folder.
  EXPECT_EQ(ModeOf(desktopEntry) & 0100, 0100u);
  // Icon is a plain string key. Its percent sign is not doubled and it has no shell quoting, so
  // the key file's own unescaping must already give the exact path, unlike with Exec.
  GKeyFile* file = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(file, desktopEntry.c_str(), G_KEY_FILE_NONE, nullptr));
  gchar* icon = g_key_file_get_string(file, "Desktop Entry", "Icon", nullptr);
  gchar* name = g_key_file_get_string(file, "Desktop Entry", "Name", nullptr);
  EXPECT_EQ(std::string(icon), m_folder + "/melodrome.png");
  EXPECT_EQ(std::string(name), "[ melodrome ]");
  g_free(icon);
  g_free(name);
  g_key_file_free(file);
  EXPECT_EQ(InstallPath(), m_folder);
}

// The loose entry "Old name.desktop" must go from the menu folder, since a run clears the entries
// lying directly in it, while the sub folder "Extras" keeps its content.
TEST_F(InstallationTest, ASecondRunReplacesTheFilesAndTheShortcutsAndKeepsASubFolder) {
  ASSERT_TRUE(Install());
  WriteAll(m_folder + "/melodrome", BytesOf("an older program"));
  WriteAll(m_folder + "/readme.htm", BytesOf("an older guide"));
  fs::create_directories(Menu() + "/Extras");
  WriteAll(Menu() + "/Extras/keep.desktop", BytesOf("[Desktop Entry]\n"));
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

// Turning shortcuts off still clears those of an earlier run. The menu folder itself goes once it
// is empty and stays when a sub folder is left in it.
TEST_F(InstallationTest, WithoutShortcutsTheOldOnesStillGo) {
  const struct {
    bool subFolder;
    bool menuKept;
  } cases[] = {{false, false}, {true, true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Install());
    if (c.subFolder) fs::create_directories(Menu() + "/Extras");
    ASSERT_TRUE(Install(Language::English, false));
    EXPECT_FALSE(fs::exists(m_home + "/Desktop/[ melodrome ].desktop"));
    EXPECT_EQ(fs::exists(Menu()), c.menuKept);
    if (c.menuKept) {
      EXPECT_EQ(FilesIn(Menu()), std::vector<std::string>{"Extras"});
    }
    EXPECT_EQ(InstallPath(), m_folder);
    // Clears "Extras" away so that it cannot decide the outcome of a case that follows.
    fs::remove_all(Menu());
  }
}

TEST_F(InstallationTest, WithoutADesktopFolderOnlyTheMenuGetsShortcuts) {
  // An empty path means that there is no desktop folder. The real one still exists under HOME, so
  // the check at the end shows that nothing falls back to it.
  m_places.m_strDesktop.clear();
  ASSERT_TRUE(Install());
  EXPECT_EQ(FilesIn(Menu()),
            (std::vector<std::string>{"Read me.desktop", "Web site.desktop", "[ melodrome ].desktop"}));
  EXPECT_TRUE(fs::is_empty(m_home + "/Desktop"));
}

TEST_F(InstallationTest, ACutOrDamagedFileFailsAloneAndTheOldOneStays) {
  const struct {
    const char* name;
    // Works on the packed bytes. An SZDD header holds the unpacked length in little-endian order
    // at bytes 10 to 13, so 0x10 in byte 13 claims at least 268435456 bytes, far more than the
    // data yields.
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
  // A copy, not a reference: Packed() gives access to the stored bytes, which the cases change.
  const Bytes good = m_payloads.Packed("EDF1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the whole payload again, so that the damage of one case does not add to the
    // next.
    m_payloads.Packed("EDF1") = good;
    c.damage(m_payloads.Packed("EDF1"));
    // Makes the program stale, so that finding it whole afterwards proves that this run wrote it.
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

// One damaged file does not keep the shortcuts and the setting from being written, but when no
// file at all gets in, both must go on pointing to the folder that works.
TEST_F(InstallationTest, AFolderThatTakesNoFileLeavesTheWorkingInstallationAlone) {
  ASSERT_TRUE(Install());
  const std::string installed = m_folder;
  const Bytes entry = ReadAll(m_home + "/Desktop/[ melodrome ].desktop");
  // A plain file where the folder should be: nothing can go in.
  m_folder = m_temp.Path() + "/not-a-folder";
  WriteAll(m_folder, BytesOf("x"));
  EXPECT_FALSE(Install());
  EXPECT_EQ(m_host.m_stages.back(), 100);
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
  // The inner folder keeps the target from being empty, so a plain remove cannot clear it out of
  // the way.
  fs::create_directories(target + "/inside");
  EXPECT_FALSE(Install());
  // Fatal, because the next line reads the first question.
  ASSERT_EQ(m_host.m_questions.size(), 1u);
  EXPECT_NE(m_host.m_questions[0].find("Cannot update file " + target + "."), std::string::npos);
  EXPECT_TRUE(fs::is_directory(target));

  int asked = 0;
  // Says yes both times but clears the way only the second time: the first try fails and asked
  // becomes 1, the next fails and asked becomes 2 with the folder gone, and the third succeeds.
  // The lambda refers to locals of this test, so no run may use it after the body ends.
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
  // One slash at the end is dropped, unless it is the root itself, so "/a//" keeps one. A tilde
  // means HOME only when alone or before a slash; "~user" is an ordinary relative name under the
  // working folder.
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
    EXPECT_EQ(parsed.m_strError.substr(0, c.error.size()), c.error) << what;
    // An empty expected start matches whatever message there is, so this second check is what
    // catches an error where none is due.
    EXPECT_EQ(parsed.m_strError.empty(), c.error.empty()) << what;
    if (!c.error.empty()) continue;
    EXPECT_EQ(parsed.m_bUnattended, c.unattended) << what;
    EXPECT_EQ(parsed.m_bShortcuts, c.shortcuts) << what;
    EXPECT_EQ(parsed.m_bHelp, c.help) << what;
    // The folder comes back as typed, "/x/" with its slash. Tidying it is the work of
    // InstallFolderFromText.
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

  // Twenty bytes cannot hold the packed program, so this one file fails while the others still go
  // in.
  m_payloads.Packed("PROG").resize(20);
  // Empties the stream, so that the checks below see the second run alone.
  log.str("");
  EXPECT_EQ(RunUnattended({m_folder, false, Language::English}, m_payloads, m_places, strings, log), 1);
  EXPECT_NE(log.str().find("Cannot install " + m_folder + "/melodrome: the embedded file is damaged\n"),
            std::string::npos)
      << log.str();
  EXPECT_NE(log.str().find("Some problem have occurred during the installation."), std::string::npos);
}

TEST(DesktopEntryTest, TextsAreEscapedForTheirKeys) {
  // The `string` column has the key file's escapes only. The `exec` column is first quoted for the
  // shell, its percent signs are doubled, and the key file's escapes come on top: a\b is quoted as
  // a\\b and written as a\\\\b. A leading blank needs \s only in the plain string, as the opening
  // quote stands before it in Exec.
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
  EXPECT_EQ(LinkEntryUrl("[Desktop Entry]\nType=Link\nURL = https://a.example/x\\sy\n"),
            "https://a.example/x y");
  // Neither a URL in another group nor a translated URL[fr] counts, and the result is then empty.
  EXPECT_EQ(LinkEntryUrl("[Other]\nURL=https://no\n[Desktop Entry]\nURL[fr]=https://no\n"), "");
  EXPECT_EQ(EntryNameOf("Read me.desktop"), "Read me");
}
