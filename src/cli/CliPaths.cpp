#include "cli/CliPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The working folder as the shell shows it ($PWD, when it names the same folder), else the
// physical one; so that paths read as the user typed them, the way the desktop program's
// address box takes them.
std::string WorkingFolder() {
  struct stat here, shell;
  const char* pwd = std::getenv("PWD");
  if (pwd && pwd[0] == '/' && ::stat(".", &here) == 0 && ::stat(pwd, &shell) == 0 &&
      here.st_dev == shell.st_dev && here.st_ino == shell.st_ino)
    return pwd;
  std::string cwd(PATH_MAX, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  return cwd;
}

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
  for (std::size_t i = parts.size(); i-- > 0;) {
    if (parts[i] != "..") continue;
    std::string prefix;
    for (std::size_t j = 0; j <= i; ++j) prefix += "/" + std::string(parts[j]);
    if (char* resolved = ::realpath(prefix.c_str(), nullptr)) {
      result = resolved;
      std::free(resolved);
      if (result == "/") result.clear();
      first = i + 1;
    }
    break;
  }
  // Without a resolvable prefix (a folder that does not exist), ".." is taken lexically.
  std::vector<std::string_view> kept;
  for (std::size_t i = first; i < parts.size(); ++i) {
    if (parts[i] == "..") {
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

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
    return;
  }
  folder = slash == 0 ? "/" : path.substr(0, slash);
  name = path.substr(slash + 1);
}

std::vector<std::string> FolderAndParents(const std::string& folder) {
  std::vector<std::string> folders;
  std::string current = folder;
  while (true) {
    folders.push_back(current);
    if (current == "/" || current.empty() || current.front() != '/') break;
    const std::size_t slash = current.rfind('/');
    current = slash == 0 ? "/" : current.substr(0, slash);
  }
  return folders;
}

std::string UpperExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return extension;
}

std::string OpenFailureReason(const std::string& path, int error) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return "not a regular file";
  return error != 0 ? std::strerror(error) : "not a regular file";
}
