/*
 * Works out where the program's files and the user's folders are, and does the path and URL text
 * handling that goes with it. The folder lookups combine environment variables, the account
 * database and the text of user-dirs.dirs, falling back step by step, and nothing is cached
 * between calls. Most results pass through one trimming helper, so that folders can be compared
 * and extended with "/name" directly. A second group creates or opens folders, and the last
 * functions work on text alone without touching the disk.
 */
#include "platform/Paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/TextLines.h"

namespace {

// An unset variable and an empty one look the same to the callers.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// Stops at one character, so "/" and "//" both give "/" and an empty text stays empty.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An XDG base folder: the variable when it names an absolute path (the rules say to ignore a
// relative one), else the fallback below the home folder.
std::string BaseFolder(const char* variable, const char* fallbackBelowHome) {
  std::string value = Env(variable);
  if (!value.empty() && value.front() == '/') return WithoutTrailingSlashes(value);
  std::string home = HomeFolder();
  // The fallback begins with "/", so a home of "/" is replaced by an empty text: "/.config", not
  // "//.config".
  return (home == "/" ? std::string() : home) + fallbackBelowHome;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One shell word starting at `i` (quotes and backslashes as the shell reads them); `i` ends after it.
std::string ShellWord(std::string_view line, std::size_t& i) {
  std::string word;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == ';' || c == '#') break;
    if (c == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        // Within double quotes a backslash escapes only these four characters; before any other it
        // is kept as an ordinary character.
        if (line[i] == '\\' && i + 1 < line.size() &&
            std::string_view("\"\\$`").find(line[i + 1]) != std::string_view::npos) {
          ++i;
        }
        word += line[i];
      }
      // Steps over the closing quote. When the quote is missing, `i` ends one past the line, and
      // the loop condition still stops there.
      ++i;
    } else if (c == '\'') {
      for (++i; i < line.size() && line[i] != '\''; ++i) word += line[i];
      ++i;
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[i + 1];
      i += 2;
    } else {
      word += c;
      ++i;
    }
  }
  return word;
}

}  // namespace

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (home.empty()) {
    std::vector<char> buffer(16384);
    // `entry` holds pointers into `buffer`, so the folder is copied out while the buffer still
    // exists. A user without an account entry gives return value 0 with a null `result`, hence
    // both tests.
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr) {
      home = result->pw_dir;
    }
  }
  if (home.empty()) return "/";
  return WithoutTrailingSlashes(home);
}

std::string ConfigHome() {
  return BaseFolder("XDG_CONFIG_HOME", "/.config");
}

std::string SettingsFilePath() {
  std::string overridden = Env("MELODROME_INI");
  // The override is taken as it stands, without trimming or a check that it is absolute.
  if (!overridden.empty()) return overridden;
  return ConfigHome() + "/melodrome/melodrome.ini";
}

std::string UserDirFromUserDirs(std::string_view text, std::string_view variable, std::string_view home) {
  // The "=" is part of the name compared, so a longer variable name with the same beginning does
  // not match.
  const std::string kName = std::string(variable) + "=";
  std::string found;
  ForEachLine(text, [&](std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (line.substr(i, 7) == "export ") i += 7;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (line.substr(i, kName.size()) != kName) return;
    i += kName.size();
    // Overwriting on each match makes the last assignment win, even when it is empty.
    found = ShellWord(line, i);
  });
  if (found.empty()) return {};
  std::string_view rest = found;
  std::string result;
  // Only a leading home reference is expanded; ShellWord has already removed the quotes. With home
  // "/home/me", both "$HOME/Music" and a plain "Music" give "/home/me/Music".
  if (rest.substr(0, 5) == "$HOME") {
    result = home;
    rest.remove_prefix(5);
  } else if (rest.substr(0, 7) == "${HOME}") {
    result = home;
    rest.remove_prefix(7);
  } else if (rest.front() != '/') {
    result = home;
    result += '/';
  }
  result += rest;
  return WithoutTrailingSlashes(result);
}

std::string MusicFolderFromUserDirs(std::string_view text, std::string_view home) {
  return UserDirFromUserDirs(text, "XDG_MUSIC_DIR", home);
}

namespace {

// A folder of `xdg-user-dir`: user-dirs.dirs first, then the environment variable of that name.
std::string UserDir(const char* variable, const std::string& home) {
  std::ifstream file(ConfigHome() + "/user-dirs.dirs", std::ios::binary);
  std::string folder;
  if (file) {
    std::stringstream text;
    text << file.rdbuf();
    folder = UserDirFromUserDirs(text.str(), variable, home);
  }
  // Reached when the file is missing, does not set the variable or sets it empty.
  if (folder.empty()) folder = WithoutTrailingSlashes(Env(variable));
  return folder;
}

}  // namespace

std::string DefaultMusicFolder() {
  std::string home = HomeFolder();
  std::string music = UserDir("XDG_MUSIC_DIR", home);
  // A configured folder that is not there would make the first start open nothing.
  if (!music.empty() && IsFolder(music)) return music;
  return home;
}

std::string DesktopFolderSetting() {
  const std::string home = HomeFolder();
  std::string desktop = UserDir("XDG_DESKTOP_DIR", home);
  if (desktop.empty()) desktop = (home == "/" ? std::string() : home) + "/Desktop";
  // xdg-user-dirs turns a folder off by setting it to the home folder itself.
  return desktop == home ? std::string() : desktop;
}

std::string DesktopFolder() {
  std::string desktop = DesktopFolderSetting();
  return !desktop.empty() && IsFolder(desktop) ? desktop : std::string();
}

std::string DataHome() {
  return BaseFolder("XDG_DATA_HOME", "/.local/share");
}

std::string CacheFolder() {
  return BaseFolder("XDG_CACHE_HOME", "/.cache") + "/melodrome";
}

std::string RunningProgramFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // readlink neither ends the text with a zero nor reports a cut, so a result that fills the
    // buffer may be incomplete. The buffer then doubles from 4096 bytes, and the search gives up
    // at 1 MiB.
    if (static_cast<std::size_t>(n) < buffer.size())
      return ParentFolder(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    if (buffer.size() >= (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string ParentFolder(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  // Trims again because the cut may leave a separator: "/a//b" is cut to "/a/" and gives "/a".
  return WithoutTrailingSlashes(std::string(path.substr(0, slash)));
}

std::string InstallPrefixOf(std::string_view programFolder) {
  const std::string folder = WithoutTrailingSlashes(std::string(programFolder));
  if (folder == "/bin") return "/";
  // Dropping three characters keeps the slash: "/usr/bin" gives "/usr/".
  if (folder.size() > 4 && folder.ends_with("/bin")) return folder.substr(0, folder.size() - 3);
  return {};
}

bool CreateFolders(const std::string& folder, mode_t mode) {
  if (folder.empty()) return false;
  if (IsFolder(folder)) return true;
  std::string parent = ParentFolder(folder);
  // Missing parents are created first, from the top down. The recursion ends at a folder that
  // exists, at "/" or at ".".
  if (parent != folder && parent != "." && !IsFolder(parent) && !CreateFolders(parent, mode)) return false;
  // EEXIST is no failure yet: another process may have just made the folder. The check that
  // follows tells a folder from a file.
  if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return false;
  if (IsFolder(folder)) return true;
  errno = ENOTDIR;  // a file of that name is in the way, which EEXIST would not say
  return false;
}

std::string DefaultPrivateFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime != nullptr && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string folder = WithoutTrailingSlashes(runtime);
    return folder == "/" ? "/melodrome" : folder + "/melodrome";
  }
  const char* tmp = std::getenv("TMPDIR");
  // A relative TMPDIR is ignored, as a relative XDG_RUNTIME_DIR is above. For user 1000 the
  // default result is "/tmp/melodrome-1000".
  std::string base = WithoutTrailingSlashes((tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp");
  if (base != "/") base += '/';
  return base + "melodrome-" + std::to_string(::geteuid());
}

CFileHandle OpenPrivateFolder(const std::string& folder) {
  // With a trailing "/" the last name would come out empty and be refused.
  const std::string trimmed = WithoutTrailingSlashes(folder);
  const std::string parent = ParentFolder(trimmed);
  const std::size_t slash = trimmed.rfind('/');
  const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  // Creating and opening both go through this handle, so they act in the same parent folder even
  // if its path is renamed in between.
  CFileHandle parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parentFd) return {};
  if (::mkdirat(parentFd.Get(), name.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // O_NOFOLLOW makes the open fail when the last name is a symbolic link.
  CFileHandle fd(::openat(parentFd.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return {};
  struct stat st {};
  // The checks use the opened handle, not the path, so they concern the very folder that is
  // returned. Ownership is tested before the mode is changed; any group or other permission bit
  // triggers the narrowing.
  if (::fstat(fd.Get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      ((st.st_mode & 077) != 0 && ::fchmod(fd.Get(), 0700) != 0))
    return {};
  return fd;
}

namespace {

// The working folder as the shell shows it ($PWD, when it names the same folder), else the
// physical one; so that paths read as the user typed them, the way the desktop program's
// address box takes them.
std::string WorkingFolder() {
  struct stat here {
  }, shell{};
  const char* pwd = std::getenv("PWD");
  // PWD is only a text the parent process left behind and may be stale, so device and inode must
  // both match those of ".".
  if (pwd && pwd[0] == '/' && ::stat(".", &here) == 0 && ::stat(pwd, &shell) == 0 &&
      here.st_dev == shell.st_dev && here.st_ino == shell.st_ino)
    return pwd;
  std::string cwd(PATH_MAX, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    cwd.resize(cwd.size() * 2);
  }
  // Cuts the buffer at the terminating zero; otherwise the unused zero bytes would stay in the
  // path.
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  return cwd;
}

// The parts are views into `path`, whose text must outlive them; AbsolutePath keeps `full` for
// that. ".." is passed on: "/a//b/./../c" gives "a", "b", "..", "c".
std::vector<std::string_view> Parts(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (!part.empty() && part != ".") parts.push_back(part);
  }
  return parts;
}

}  // namespace

std::string AbsolutePath(std::string_view path) {
  std::string full = path.empty() || path.front() != '/' ? WorkingFolder() + "/" : std::string();
  full += path;
  std::vector<std::string_view> parts = Parts(full);

  // ".." after a symbolic link leads where the link's target has its parent, so everything up to
  // the last ".." is left to the kernel to resolve; the rest stays as typed.
  std::string result;
  std::size_t first = 0;
  // Searches backwards for the last "..". If "/a/link" points to "/x/y", then "/a/link/../s.mp3"
  // has it at index 2; the prefix "/a/link/.." resolves to "/x", `first` becomes 3 and the result
  // is "/x/s.mp3". Dropping parts as text would give "/a/s.mp3".
  for (std::size_t i = parts.size(); i-- > 0;) {
    if (parts[i] != "..") continue;
    std::string prefix;
    for (std::size_t j = 0; j <= i; ++j) prefix += "/" + std::string(parts[j]);
    if (char* resolved = ::realpath(prefix.c_str(), nullptr)) {
      result = resolved;
      std::free(resolved);
      // Each kept part brings its own "/", so a resolved root must become empty or the path would
      // start with "//".
      if (result == "/") result.clear();
      first = i + 1;
    }
    break;
  }
  // Without a resolvable prefix (a folder that does not exist), ".." is taken lexically.
  std::vector<std::string_view> kept;
  for (std::size_t i = first; i < parts.size(); ++i) {
    if (parts[i] == "..") {
      // A ".." with nothing left to remove stays at the root.
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(parts[i]);
  }
  for (const std::string_view part : kept) {
    result += '/';
    result += part;
  }
  return result.empty() ? "/" : result;
}

bool IsUnderFolder(std::string_view folder, std::string_view base) {
  if (base.empty() || folder.empty()) return false;
  // Compared in place: the cache write asks this of every record of the catalogue.
  if (base.back() == '/') base.remove_suffix(1);
  if (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  // The index is in range: a folder that starts with `base` and differs in size is longer.
  return folder.starts_with(base) && (folder.size() == base.size() || folder[base.size()] == '/');
}

namespace {

// The length of "scheme:" at the start of `text`, 0 when it does not begin with one.
std::size_t UrlSchemeLength(std::string_view text) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !letter(text.front())) return 0;
  std::size_t i = 1;
  while (i < text.size() && (letter(text[i]) || (text[i] >= '0' && text[i] <= '9') || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.'))
    ++i;
  return i >= 2 && i < text.size() && text[i] == ':' ? i + 1 : 0;
}

}  // namespace

bool IsUrl(std::string_view text) {
  const std::size_t scheme = UrlSchemeLength(text);
  return scheme != 0 && text.substr(scheme, 2) == "//";
}

bool IsUrlFolder(std::string_view folder) {
  const std::size_t scheme = UrlSchemeLength(folder);
  return scheme != 0 && (folder.substr(scheme) == "/" || folder.substr(scheme, 2) == "//");
}

std::string FileUrl(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string address = "file://";
  address.reserve(address.size() + path.size());
  for (const char c : path) {
    // Plain char may be signed; without the cast, a byte above 127 could give a negative index
    // into `kHex`. The byte C3 is written "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      address += c;
    } else {
      address += '%';
      address += kHex[byte >> 4];
      address += kHex[byte & 15];
    }
  }
  return address;
}

std::string WithExtension(std::string_view name, std::string_view extension) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Taking the smaller size keeps the subtraction from wrapping when the name is shorter than the
  // extension. "a" with ".m3u" compares sizes 1 and 4 and gets the extension; "Mix.M3U" stays as
  // it is.
  const std::string_view end = name.substr(name.size() - std::min(name.size(), extension.size()));
  const bool has =
      end.size() == extension.size() && std::equal(end.begin(), end.end(), extension.begin(),
                                                   [&](char a, char b) { return lower(a) == lower(b); });
  return has ? std::string(name) : std::string(name) + std::string(extension);
}
