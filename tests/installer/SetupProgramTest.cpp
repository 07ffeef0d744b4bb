// The real melodrome-setup, run without its dialog, and the files it carries.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <sstream>

#include "SetupTestSupport.h"
#include "Spawn.h"
#include "installer/Installation.h"
#include "installer/SetupStrings.h"
#include "settings/SettingsStore.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using namespace setup_test;

namespace {

// melodrome-setup with `arguments`, its home folder `home` and the language `lang`, and nothing
// else of the test's environment that could reach a real desktop.
CProgramRun RunSetup(const std::vector<std::string>& arguments, const std::string& home,
                     const std::string& lang) {
  // argv[0] is the path of the built program, and the arguments follow it unchanged.
  std::vector<std::string> argv = {MELODROME_SETUP};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // This list is the whole environment of the run. With no XDG variables in it, the settings and
  // the menu entries land in the default folders below the given home.
  const std::vector<std::string> environment = {"HOME=" + home, "LANG=" + lang, "PATH=/usr/bin:/bin"};
  return RunProgram(argv, &environment);
}

// Resource name and source file of every embedded file, as the build listed them.
std::vector<std::pair<std::string, std::string>> PayloadSources() {
  // A list that cannot be opened gives an empty result, which the test of the embedded files
  // rejects before its loop.
  std::ifstream in(MELODROME_SETUP_PAYLOADS "/../payloads.txt");
  std::vector<std::pair<std::string, std::string>> list;
  std::string line;
  while (std::getline(in, line)) {
    // The text before the first tab is the resource name and the rest is the source path. Lines
    // without a tab are passed over.
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) list.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return list;
}

std::string SourceOf(const std::string& resource, Language language) {
  // A resource that differs by language is listed below the number of the language, a shared one
  // under its bare name. If the number were 2, README would match "2/README" or "README". No match
  // gives an empty path.
  const std::string localised = std::to_string(static_cast<int>(language)) + "/" + resource;
  for (const auto& [name, source] : PayloadSources()) {
    if (name == localised || name == resource) return source;
  }
  return {};
}

// `text` with "HOME" and "DIR" replaced by `home` and `folder`.
std::string WithPlaces(std::string_view text, const std::string& home, const std::string& folder) {
  std::string out;
  // One pass over the pattern only, so a path put in is not searched again, even if it contains
  // "DIR" or "HOME" itself. With the folder /t/m, "DIR/Plugins" becomes "/t/m/Plugins".
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, 4) == "HOME") {
      out += home;
      i += 4;
    } else if (text.substr(i, 3) == "DIR") {
      out += folder;
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

TEST(SetupProgramTest, EveryEmbeddedFileExpandsThroughLibmspackToItsSource) {
  const auto sources = PayloadSources();
  ASSERT_FALSE(sources.empty());
  test_support::CTempFolder temp("setup-payloads");
  for (const auto& [name, source] : sources) {
    SCOPED_TRACE(name);
    const Bytes packed = ReadAll(MELODROME_SETUP_PAYLOADS "/" + name);
    // The span only points into `packed`, which has to live until UnpackFile is done.
    const std::span<const std::uint8_t> bytes(packed);
    // Each payload is unpacked under the same name, over the one before, and read back before the
    // next round. A question is answered with false, so an obstacle ends in a failure and not in a
    // loop.
    ASSERT_EQ(UnpackFile(&bytes, temp.Path(), "expanded", false, [](const std::string&) { return false; })
                  .m_failure,
              UnpackFailure::None);
    const Bytes original = ReadAll(source);
    // Were both files read as empty, the comparison below would pass without proving anything.
    EXPECT_FALSE(original.empty());
    EXPECT_TRUE(ReadAll(temp.Path() + "/expanded") == original);
  }
}

TEST(SetupProgramTest, InstallsWithoutTheDialogInTheUsersLanguage) {
  const struct {
    Language language;
    const char* lang;
  } cases[] = {{Language::French, "fr_FR.UTF-8"}, {Language::English, "C.UTF-8"}};
  for (const auto& c : cases) {
    test_support::CTempFolder home("setup-home");
    fs::create_directories(home.Path() + "/Desktop");
    const std::string folder = home.Path() + "/Programs/melodrome";
    const CStringTable strings = SetupStringTable(c.language);

    // The first round installs into a folder that does not exist yet, the second over the files
    // that the first round spoilt at its end.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(c.lang + std::string(round ? ", again" : ""));
      // The folder is passed with a slash at its end, but the message and the recorded path are
      // expected without it.
      const CProgramRun run = RunSetup({"--folder", folder + "/", "--yes"}, home.Path(), c.lang);
      EXPECT_EQ(run.m_nStatus, 0) << run.m_strErr;
      EXPECT_NE(run.m_strErr.find(ReplaceArg1(strings.Get(setup_string::kInstalledIn), folder)),
                std::string::npos)
          << run.m_strErr;
      // The web site's link entry the build made is one a desktop takes.
      const CProgramRun check =
          RunProgram({"desktop-file-validate", folder + "/" + strings.Get(setup_string::kWebSite)});
      EXPECT_EQ(check.m_nStatus, 0) << check.m_strOut << check.m_strErr;
      // Walks the table of payloads, so a file added there is checked here too, under its name in
      // the language of the case.
      for (const CPayload& payload : kPayloads) {
        const std::string installed = folder + "/" + InstalledName(payload, strings);
        EXPECT_TRUE(ReadAll(installed) == ReadAll(SourceOf(payload.m_szResource, c.language))) << installed;
        // Spoil it: the second round must put it right.
        WriteAll(installed, BytesOf("spoilt"));
      }
      EXPECT_EQ(CIniSettingsStore(home.Path() + "/.config/melodrome/melodrome.ini")
                    .ReadString("Setup", "InstallPath", ""),
                folder);
      EXPECT_TRUE(fs::exists(home.Path() + "/Desktop/" + strings.Get(setup_string::kProgramLink)));
      EXPECT_TRUE(fs::exists(home.Path() + "/.local/share/applications/[ melodrome ]/" +
                             strings.Get(setup_string::kReadMeLink)));
    }
  }
}

TEST(SetupProgramTest, SaysWhatItCouldNotDoAndExitsOneWhenTheInstallationIsIncomplete) {
  const struct {
    const char* name;
    std::function<void(const std::string& home, const std::string& folder)> prepare;
    int status;
    std::string line;  // with HOME and DIR for the home and installation folders
  } cases[] = {
      {"read-only settings file",
       [](const std::string& home, const std::string&) {
         fs::create_directories(home + "/.config/melodrome");
         WriteAll(home + "/.config/melodrome/melodrome.ini", BytesOf("[Setup]\nInstallPath=/old\n"));
         ::chmod((home + "/.config/melodrome/melodrome.ini").c_str(), 0444);
       },
       1,
       "Cannot record the installation folder in HOME/.config/melodrome/melodrome.ini: the file is "
       "read-only"},
      {"a planted plug-in folder link",
       [](const std::string& home, const std::string& folder) {
         fs::create_directories(folder);
         fs::create_symlink(home, folder + "/Plugins");
       },
       1,
       "Cannot install DIR/Plugins/English.rcc: DIR/Plugins is a symbolic link, which setup does not write "
       "through"},
      {"no desktop folder", [](const std::string&, const std::string&) {}, 0,
       "No shortcut on the desktop: there is no desktop folder HOME/Desktop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::CTempFolder home("setup-home");
    const std::string folder = home.Path() + "/melodrome";
    // The obstacle has to be in place before the program starts, since each case runs it only
    // once.
    c.prepare(home.Path(), folder);
    const CProgramRun run = RunSetup({"--folder", folder, "--yes"}, home.Path(), "C.UTF-8");
    EXPECT_EQ(run.m_nStatus, c.status) << run.m_strErr;
    const std::string line = WithPlaces(c.line, home.Path(), folder);
    // The line break is part of the search, so the message must end there with nothing added to
    // the reason.
    EXPECT_NE(run.m_strErr.find(line + "\n"), std::string::npos) << line << "\nin:\n" << run.m_strErr;
    // The exit status and the closing message must agree: 0 goes with the line that names the
    // folder, 1 with the sentence about problems, and neither run may print the other's. A missing
    // desktop folder still counts as complete.
    const bool complete = c.status == 0;
    EXPECT_EQ(run.m_strErr.find("Some problem have occurred during the installation.") == std::string::npos,
              complete);
    EXPECT_EQ(run.m_strErr.find("[ melodrome ] is installed in") != std::string::npos, complete);
    // Holds in the failing cases too: one obstacle does not stop the program itself from being
    // installed.
    EXPECT_TRUE(fs::is_regular_file(folder + "/melodrome"));
  }
}

TEST(SetupProgramTest, TellsItsOptionsAndRefusesOthers) {
  test_support::CTempFolder home("setup-home");
  const CProgramRun help = RunSetup({"--help"}, home.Path(), "C.UTF-8");
  EXPECT_EQ(help.m_nStatus, 0);
  for (const char* option : {"--folder DIR", "--no-shortcuts", "--yes", "--help"})
    EXPECT_NE(help.m_strOut.find(option), std::string::npos) << option;
  // "--folder" lacks its value both as the last argument and with nothing after the equals sign.
  // "--yes" is given in both cases, so it must not start an installation despite the error.
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } refused[] = {{{"--quiet"}, "--quiet is not an option"},
                 {{"--yes", "--folder"}, "--folder needs a folder"},
                 {{"--folder=", "--yes"}, "--folder needs a folder"}};
  for (const auto& r : refused) {
    const CProgramRun run = RunSetup(r.arguments, home.Path(), "C.UTF-8");
    // Status 2 is for a command line that was refused, apart from the 1 of an installation that
    // ran but is incomplete.
    EXPECT_EQ(run.m_nStatus, 2) << r.message;
    EXPECT_NE(run.m_strErr.find(r.message), std::string::npos) << run.m_strErr;
  }
  // Nothing was installed by a refused command line.
  EXPECT_TRUE(fs::is_empty(home.Path()));
}
