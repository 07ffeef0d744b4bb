/*
 * Carries out an installation without any user interface of its own. RunInstallation creates the
 * folder, unpacks each entry of kPayloads, then replaces the shortcuts and records the folder in
 * the settings, and tells an ISetupHost about progress, questions and problems. The files come
 * first because the web site shortcut is read from one of them, and because the later steps depend
 * on at least one file having been installed. The other public functions work out the folders and
 * names that this run needs.
 */
#include "installer/Installation.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "installer/DesktopEntry.h"
#include "installer/SetupStrings.h"
#include "platform/AtomicFile.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "settings/SettingsStore.h"

namespace {

// Both the removal and the making of shortcuts use this name, so a changed name would leave the
// old folder behind.
constexpr const char* kMenuFolder = "[ melodrome ]";

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An unreadable file gives an empty text, which LinkEntryUrl turns into an empty URL.
std::string ReadText(const std::string& path) {
  std::string text;
  return ReadWholeFile(path, text) ? text : std::string();
}

// Every file of the menu folder goes, its sub-folders stay; then the folder itself, which stays
// too while a sub-folder is in it.
void RemoveOldShortcuts(const CSetupPlaces& places, const CStringTable& strings) {
  const std::string programLink = strings.Get(setup_string::kProgramLink);
  // The check matters: with an empty desktop folder the path would begin at the root of the file
  // system.
  if (!places.m_strDesktop.empty()) ::unlink((places.m_strDesktop + "/" + programLink).c_str());
  const std::string menu = places.m_strApplications + "/" + kMenuFolder;
  if (!IsFolder(menu)) return;
  if (DIR* dir = ::opendir(menu.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string path = menu + "/" + entry->d_name;
      struct stat st {};
      // lstat looks at a link itself, so a link to a folder is removed as a link and its target is
      // left alone. The entries "." and ".." are folders and are passed over by the same test.
      if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(dir);
  }
  ::rmdir(menu.c_str());
}

// One entry to write: m_nLinkString is the string number of its file name, and m_bOnDesktop
// chooses the desktop rather than the menu folder.
struct CShortcut {
  int m_nLinkString;
  bool m_bOnDesktop;
  CApplicationEntry m_entry;
};

void MakeShortcuts(const CInstallOptions& options, const CSetupPlaces& places, const CStringTable& strings,
                   ISetupHost& host) {
  const std::string& folder = options.m_strFolder;
  const std::string program = folder + "/" + strings.Get(setup_string::kProgram);
  const std::string icon = folder + "/melodrome.png";
  const CApplicationEntry programEntry{
      EntryNameOf(strings.Get(setup_string::kProgramLink)), {program}, folder, icon};
  // The program appears twice, once on the desktop and once in the menu; the read-me goes to the
  // menu only. Both places share one file name because they use the same string.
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
  // No URL means no web site shortcut, and this is not reported as a problem.
  if (!url.empty()) {
    shortcuts.push_back(
        {setup_string::kWebSiteLink,
         false,
         {EntryNameOf(strings.Get(setup_string::kWebSiteLink)), {"xdg-open", url}, "", "web-browser"}});
  }
  for (const CShortcut& shortcut : shortcuts) {
    std::string where = shortcut.m_bOnDesktop ? places.m_strDesktop : places.m_strApplications;
    if (where.empty()) continue;  // no desktop folder: as an unreadable shell folder, skipped
    if (!shortcut.m_bOnDesktop) {
      where += std::string("/") + kMenuFolder;
      // RemoveOldShortcuts may just have deleted this folder, so it is made again before the
      // write.
      CreateFolders(where);
    }
    const std::string path = where + "/" + strings.Get(shortcut.m_nLinkString);
    // `made` covers both steps for a desktop entry: if the file is written but MarkTrusted fails,
    // the user is still told of a problem.
    bool made = ReplaceFileAtomically(path, ApplicationEntryText(shortcut.m_entry));
    // Desktops launch an entry of the desktop folder only when it is executable and trusted.
    if (made && shortcut.m_bOnDesktop) made = MarkTrusted(path);
    if (made) {
      host.Log(ReplaceArg1(strings.Get(setup_string::kShortcutMade), path));
    } else {
      host.ShowProblem(ReplaceArg1(strings.Get(setup_string::kCannotMakeShortcut), path));
    }
  }
}

std::string FailureText(UnpackFailure failure, const CStringTable& strings) {
  // There is no default case, so a compiler that checks enum switches can point out a new failure
  // kind without a text. None gives an empty text.
  switch (failure) {
    case UnpackFailure::Missing:
      return strings.Get(setup_string::kPayloadMissing);
    case UnpackFailure::Damaged:
      return strings.Get(setup_string::kPayloadDamaged);
    case UnpackFailure::CannotWrite:
      return strings.Get(setup_string::kCannotWrite);
    case UnpackFailure::NotReplaced:
      return strings.Get(setup_string::kNotReplaced);
    case UnpackFailure::None:
      break;
  }
  return {};
}

}  // namespace

CSetupPlaces SetupPlacesFromEnvironment() {
  return CSetupPlaces{DesktopFolder(), DataHome() + "/applications", SettingsFilePath()};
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
    // A null pointer stands for a resource that the source does not have. The callback passes the
    // retry question on to the host with the path filled in.
    const UnpackFailure failure = UnpackFile(
        packed ? &*packed : nullptr, folder, name, payload.m_bExecutable, [&](const std::string& target) {
          return host.AskRetry(ReplaceArg1(strings.Get(setup_string::kCannotUpdate), target));
        });
    const std::string target = folder + "/" + name;
    if (failure == UnpackFailure::None) {
      anyInstalled = true;
      host.Log(ReplaceArg1(strings.Get(setup_string::kInstalled), target));
    } else {
      success = false;
      host.Log(ReplaceArg1(strings.Get(setup_string::kCannotInstall), target) + ": " +
               FailureText(failure, strings));
    }
    // Only the first five files move the bar, from 20 to 60; the remaining three are unpacked
    // while it stands at 60, and the next stage is 90.
    if (static_cast<int>(i) < kStagedPayloads) host.Advance(stage += 10);
  }

  // A folder that took no file at all (mistyped, or not ours to write) must not take the
  // shortcuts and the recorded folder away from an installation that works.
  if (anyInstalled) {
    // Runs even when no shortcuts are wanted, so installing again with the box unchecked removes
    // the earlier ones.
    RemoveOldShortcuts(places, strings);
    if (options.m_bShortcuts) MakeShortcuts(options, places, strings, host);
  }
  host.Advance(90);
  CIniSettingsStore store(places.m_strSettingsFile);
  // anyInstalled is tested first, so WriteString is not reached when nothing was installed. The
  // log line appears only after a successful write.
  if (anyInstalled && store.WriteString("Setup", "InstallPath", folder))
    host.Log(ReplaceArg1(strings.Get(setup_string::kFolderRecorded), places.m_strSettingsFile));
  // Reached after failures as well: 100 means that the run is over, and the return value tells
  // whether every file went in.
  host.Advance(100);
  return success;
}
