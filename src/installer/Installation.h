#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "installer/Unpack.h"
#include "resources/StringTable.h"

// One file the setup program carries: its resource name, and the string of its installed name
// (0 for our own additions, which keep `m_szFixedName` in every language).
struct CPayload {
  const char* m_szResource;
  int m_nNameString;
  const char* m_szFixedName;
  bool m_bExecutable;
};

// In the order they are unpacked: the five of the first design (each advancing the progress to
// 20, 30, 40, 50 and 60), then the command-line companion, the icon the shortcuts show, and the
// English plug-in in the folder the options page lists.
inline constexpr CPayload kPayloads[] = {
    {"PROG", 1, nullptr, true},          {"README", 2, nullptr, false},
    {"EDF1", 4, nullptr, false},         {"EDF2", 5, nullptr, false},
    {"WEBSITE", 10, nullptr, false},     {"CLI", 0, "melodrome-cli", true},
    {"ICON", 0, "melodrome.png", false}, {"PLUGIN", 0, "Plugins/English.rcc", false},
};
inline constexpr int kStagedPayloads = 5;

// The embedded files, each an SZDD file; the user guide differs by language.
class IPayloadSource {
public:
  virtual ~IPayloadSource() = default;
  virtual std::optional<std::span<const std::uint8_t>> Find(std::string_view resource,
                                                            Language language) const = 0;
};

// What a line of the installation's account tells: a step done, something the user should know
// that does not change the outcome (no desktop folder), or a step that failed.
enum class SetupOutcome { Done, Note, Failed };

// What the installation needs from whoever runs it: the dialog, or the unattended mode.
class ISetupHost {
public:
  virtual ~ISetupHost() = default;
  // The progress reaches `stage` (10 to 100).
  virtual void Advance(int stage) = 0;
  // The question of a file that cannot be replaced, string 15 with its path: true to try again.
  virtual bool AskRetry(const std::string& question) = 0;
  // A shortcut could not be made; the installation goes on.
  virtual void ShowProblem(const std::string& text) = 0;
  // One line of the account of what was done: the unattended mode prints every one, the dialog
  // shows the notes and the failures in its last message.
  virtual void Log(SetupOutcome outcome, const std::string& line) = 0;
};

// Where the shortcuts and the setting go.
struct CSetupPlaces {
  std::string m_strDesktop;       // the user's desktop folder; empty: none
  std::string m_strApplications;  // the folder of the user's desktop entries
  std::string m_strSettingsFile;
  std::string m_strMissingDesktop;  // with no desktop folder, the one looked for (empty: turned off)
};
// From the environment: DesktopFolder(), DataHome() + "/applications", SettingsFilePath(), and
// DesktopFolderSetting() when there is no desktop folder.
CSetupPlaces SetupPlacesFromEnvironment();

// ~/.local/opt/melodrome, or /opt/melodrome for root.
std::string DefaultInstallFolder();

// The folder as typed, made ready: one trailing "/" removed (the root stays "/"), a leading "~"
// standing for the home folder, and a relative folder taken from the current folder.
std::string InstallFolderFromText(std::string_view text);

struct CInstallOptions {
  std::string m_strFolder;  // as InstallFolderFromText gives it
  bool m_bShortcuts = true;
  Language m_language = Language::English;
};

// The installation: the folder (with every missing folder above it), the files, the old
// shortcuts removed and new ones made, "InstallPath" in section "Setup" of the settings file.
// True when every file was installed and the folder recorded; a file that could not be does not
// stop the others, the shortcuts or the setting. When no file at all could be installed, the
// shortcuts and the setting are left as they were. A settings file that is read-only (no write
// permission for anyone, or none for this user) is not replaced: the folder is then not recorded.
// Shortcuts that cannot be made are shown and do not change the outcome; with no desktop folder,
// a note says so. Nothing is written through a symbolic link below the folders the user names
// (InstallFiles.h): a link for "Plugins" is refused, and a link for the menu folder removed (what
// it points to is left alone) and a folder made in its place.
bool RunInstallation(const CInstallOptions& options, const IPayloadSource& payloads,
                     const CSetupPlaces& places, const CStringTable& strings, ISetupHost& host);

// The installed name of `payload` in the language of `strings`.
std::string InstalledName(const CPayload& payload, const CStringTable& strings);
