#include "installer/Installation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "installer/DesktopEntry.h"
#include "installer/InstallFiles.h"
#include "installer/SetupStrings.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "settings/SettingsStore.h"

namespace {

// Both the removal and the making of shortcuts use this name, so a changed name would leave the
// old folder behind.
constexpr const char* kMenuFolder = "[ melodrome ]";

// An unreadable file gives an empty text, which LinkEntryUrl turns into an empty URL.
std::string ReadText(const std::string& path) {
  std::string text;
  return ReadWholeFile(path, text) ? text : std::string();
}

std::string ErrorText(int error) {
  return std::strerror(error);
}

// Every file of the menu folder goes, its sub-folders stay; then the folder itself, which stays
// too while a sub-folder is in it. A link in the menu folder's place goes, not what it points to.
void RemoveOldShortcuts(const CSetupPlaces& places, const CStringTable& strings, ISetupHost& host) {
  const std::string programLink = strings.Get(setup_string::kProgramLink);
  if (!places.m_strDesktop.empty()) ::unlink((places.m_strDesktop + "/" + programLink).c_str());
  const CFileHandle applications = OpenFolder(places.m_strApplications);
  struct stat st {};
  if (!applications || ::fstatat(applications.Get(), kMenuFolder, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISLNK(st.st_mode)) {
    if (::unlinkat(applications.Get(), kMenuFolder, 0) == 0) {
      host.Log(SetupOutcome::Note, ReplaceArg1(strings.Get(setup_string::kMenuLinkRemoved),
                                               places.m_strApplications + "/" + kMenuFolder));
    }
    return;
  }
  const CFileHandle menu = OpenSubFolder(applications.Get(), kMenuFolder, false, 0);
  if (!menu) return;
  // The listing reads its own descriptor, which closedir closes.
  if (DIR* dir = ::fdopendir(::fcntl(menu.Get(), F_DUPFD_CLOEXEC, 0))) {
    while (const dirent* entry = ::readdir(dir)) {
      if (::fstatat(menu.Get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        ::unlinkat(menu.Get(), entry->d_name, 0);
    }
    ::closedir(dir);
  }
  ::unlinkat(applications.Get(), kMenuFolder, AT_REMOVEDIR);
}

// One entry to write: m_nLinkString is the string number of its file name, and m_bOnDesktop
// chooses the desktop rather than the menu folder.
struct CShortcut {
  int m_nLinkString;
  bool m_bOnDesktop;
  CApplicationEntry m_entry;
};

// The folder a shortcut goes into, open; not open, with errno set, when it cannot be.
CFileHandle ShortcutFolder(bool onDesktop, const CSetupPlaces& places) {
  if (onDesktop) return OpenFolder(places.m_strDesktop);
  if (!CreateFolders(places.m_strApplications)) return CFileHandle();
  const CFileHandle applications = OpenFolder(places.m_strApplications);
  return applications ? OpenSubFolder(applications.Get(), kMenuFolder, true, 0700) : CFileHandle();
}

void MakeShortcuts(const CInstallOptions& options, const CSetupPlaces& places, const CStringTable& strings,
                   ISetupHost& host) {
  const std::string& folder = options.m_strFolder;
  const std::string program = folder + "/" + strings.Get(setup_string::kProgram);
  const std::string icon = folder + "/melodrome.png";
  const CApplicationEntry programEntry{
      EntryNameOf(strings.Get(setup_string::kProgramLink)), {program}, folder, icon};
  std::vector<CShortcut> shortcuts = {
      {setup_string::kProgramLink, true, programEntry},
      {setup_string::kProgramLink, false, programEntry},
      {setup_string::kReadMeLink,
       false,
       {EntryNameOf(strings.Get(setup_string::kReadMeLink)),
        {"xdg-open", folder + "/" + strings.Get(setup_string::kReadMe)},
        "",
        "text-html"}},
  };
  // The web site shortcut opens what the installed link entry names: the target is that file.
  const std::string url = LinkEntryUrl(ReadText(folder + "/" + strings.Get(setup_string::kWebSite)));
  if (!url.empty()) {
    shortcuts.push_back(
        {setup_string::kWebSiteLink,
         false,
         {EntryNameOf(strings.Get(setup_string::kWebSiteLink)), {"xdg-open", url}, "", "web-browser"}});
  }
  for (const CShortcut& shortcut : shortcuts) {
    if (shortcut.m_bOnDesktop && places.m_strDesktop.empty()) {
      // As an unreadable shell folder: the shortcut is skipped, but the user is told where it was
      // looked for.
      host.Log(SetupOutcome::Note,
               places.m_strMissingDesktop.empty()
                   ? strings.Get(setup_string::kDesktopTurnedOff)
                   : ReplaceArg1(strings.Get(setup_string::kNoDesktopFolder), places.m_strMissingDesktop));
      continue;
    }
    const std::string where =
        shortcut.m_bOnDesktop ? places.m_strDesktop : places.m_strApplications + "/" + kMenuFolder;
    const std::string name = strings.Get(shortcut.m_nLinkString);
    const std::string path = where + "/" + name;
    const CFileHandle at = ShortcutFolder(shortcut.m_bOnDesktop, places);
    // Desktops launch an entry of the desktop folder only when it is executable and trusted.
    bool made = at && WriteNewFile(at.Get(), name, ApplicationEntryText(shortcut.m_entry),
                                   shortcut.m_bOnDesktop ? 0755 : 0644);
    if (made && shortcut.m_bOnDesktop) made = MarkTrusted(path);
    const int error = errno;
    if (made) {
      host.Log(SetupOutcome::Done, ReplaceArg1(strings.Get(setup_string::kShortcutMade), path));
    } else {
      const std::string reason =
          error == ELOOP ? ReplaceArg1(strings.Get(setup_string::kLinkedFolder), where) : ErrorText(error);
      host.ShowProblem(ReplaceArg1(strings.Get(setup_string::kCannotMakeShortcut), path) + ": " + reason);
    }
  }
}

std::string FailureText(const CUnpackResult& result, const CStringTable& strings) {
  switch (result.m_failure) {
    case UnpackFailure::Missing:
      return strings.Get(setup_string::kPayloadMissing);
    case UnpackFailure::Damaged:
      return strings.Get(setup_string::kPayloadDamaged);
    case UnpackFailure::CannotWrite:
      return strings.Get(setup_string::kCannotWrite) + " (" + ErrorText(result.m_nError) + ")";
    case UnpackFailure::NotReplaced:
      return strings.Get(setup_string::kNotReplaced) + " (" + ErrorText(result.m_nError) + ")";
    case UnpackFailure::LinkedFolder:
      return ReplaceArg1(strings.Get(setup_string::kLinkedFolder), result.m_strLink);
    case UnpackFailure::None:
      break;
  }
  return {};
}

// A settings file that no one may write, or this user may not, was made so on purpose: it is
// not replaced, though the folder it is in would allow that.
bool IsReadOnlyFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return (st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

// "InstallPath" in the settings file; the reason it could not be written, or an empty text.
std::string RecordFolder(const std::string& folder, const std::string& settingsFile,
                         const CStringTable& strings) {
  if (IsReadOnlyFile(settingsFile)) return strings.Get(setup_string::kReadOnly);
  CIniSettingsStore store(settingsFile);
  errno = 0;
  if (store.WriteString("Setup", "InstallPath", folder)) return {};
  return errno != 0 ? ErrorText(errno) : strings.Get(setup_string::kCannotWrite);
}

}  // namespace

CSetupPlaces SetupPlacesFromEnvironment() {
  CSetupPlaces places{DesktopFolder(), DataHome() + "/applications", SettingsFilePath(), {}};
  if (places.m_strDesktop.empty()) places.m_strMissingDesktop = DesktopFolderSetting();
  return places;
}

std::string DefaultInstallFolder() {
  // Root installs for the whole system, anyone else below the home folder. A home of "/" is
  // treated as empty, giving "/.local/opt/melodrome" without a doubled slash.
  if (::geteuid() == 0) return "/opt/melodrome";
  const std::string home = HomeFolder();
  return (home == "/" ? std::string() : home) + "/.local/opt/melodrome";
}

std::string InstallFolderFromText(std::string_view text) {
  std::string folder(text);
  // The slash goes before the "~" test, so "~/" is first cut to "~" and then becomes the home
  // folder.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // "~/music" with the home "/home/ann" gives "/home/ann/music". "~bob" is not expanded and counts
  // as a relative name below. A lone "~" with the home "/" would come out empty, hence the
  // correction to "/".
  if (folder == "~" || folder.starts_with("~/")) {
    const std::string home = HomeFolder();
    folder = (home == "/" ? std::string() : home) + folder.substr(1);
    if (folder.empty()) folder = "/";
  }
  // An empty text stays empty, and a relative one stays relative when getcwd fails, for instance
  // because the path does not fit the buffer.
  if (!folder.empty() && folder.front() != '/') {
    std::vector<char> buffer(4096);
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      std::string current = buffer.data();
      folder = (current == "/" ? std::string() : current) + "/" + folder;
    }
  }
  return folder;
}

// Exactly one of the two sources is set in each kPayloads entry: a fixed name is null wherever a
// string number is given, so the number has to be tested first.
std::string InstalledName(const CPayload& payload, const CStringTable& strings) {
  return payload.m_nNameString != 0 ? strings.Get(payload.m_nNameString) : payload.m_szFixedName;
}

bool RunInstallation(const CInstallOptions& options, const IPayloadSource& payloads,
                     const CSetupPlaces& places, const CStringTable& strings, ISetupHost& host) {
  const std::string& folder = options.m_strFolder;
  // The default folder's parents (~/.local/opt) are often missing: one level would not do.
  CreateFolders(folder, 0755);
  host.Advance(10);

  bool success = true;
  bool anyInstalled = false;
  int stage = 10;
  for (std::size_t i = 0; i < std::size(kPayloads); ++i) {
    const CPayload& payload = kPayloads[i];
    const std::string name = InstalledName(payload, strings);
    const std::optional<std::span<const std::uint8_t>> packed =
        payloads.Find(payload.m_szResource, options.m_language);
    const CUnpackResult result = UnpackFile(
        packed ? &*packed : nullptr, folder, name, payload.m_bExecutable, [&](const std::string& target) {
          return host.AskRetry(ReplaceArg1(strings.Get(setup_string::kCannotUpdate), target));
        });
    const std::string target = folder + "/" + name;
    if (result.m_failure == UnpackFailure::None) {
      anyInstalled = true;
      host.Log(SetupOutcome::Done, ReplaceArg1(strings.Get(setup_string::kInstalled), target));
    } else {
      success = false;
      host.Log(SetupOutcome::Failed, ReplaceArg1(strings.Get(setup_string::kCannotInstall), target) + ": " +
                                         FailureText(result, strings));
    }
    if (static_cast<int>(i) < kStagedPayloads) host.Advance(stage += 10);
  }

  // A folder that took no file at all (mistyped, or not ours to write) must not take the
  // shortcuts and the recorded folder away from an installation that works.
  if (anyInstalled) {
    RemoveOldShortcuts(places, strings, host);
    if (options.m_bShortcuts) MakeShortcuts(options, places, strings, host);
  }
  host.Advance(90);
  if (anyInstalled) {
    // Without it the program would go on taking its plug-ins from the folder recorded before.
    const std::string reason = RecordFolder(folder, places.m_strSettingsFile, strings);
    if (reason.empty()) {
      host.Log(SetupOutcome::Done,
               ReplaceArg1(strings.Get(setup_string::kFolderRecorded), places.m_strSettingsFile));
    } else {
      success = false;
      host.Log(
          SetupOutcome::Failed,
          ReplaceArg1(strings.Get(setup_string::kCannotRecord), places.m_strSettingsFile) + ": " + reason);
    }
  }
  host.Advance(100);
  return success;
}
