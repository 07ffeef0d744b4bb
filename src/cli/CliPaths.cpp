/*
 * Path helpers that work on the text alone, except OpenFailureReason, which also asks the file
 * system.
 */
#include "cli/CliPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  // "/a/b.mp3" gives "/a" and "b.mp3", "/b.mp3" gives "/" and "b.mp3", and a bare "b.mp3" gives
  // "." and "b.mp3".
  const std::size_t slash = path.rfind('/');
  // Made apart and moved in: `path` may be one of the outputs.
  std::string before = slash == std::string::npos ? std::string(1, '.')
                       : slash == 0               ? std::string(1, '/')
                                                  : path.substr(0, slash);
  std::string after = slash == std::string::npos ? path : path.substr(slash + 1);
  folder = std::move(before);
  name = std::move(after);
}

std::vector<std::string> FolderAndParents(const std::string& folder) {
  std::vector<std::string> folders;
  std::string current = folder;
  while (true) {
    folders.push_back(current);
    // Ends at the root. A relative or empty folder is returned alone, as it has no chain up to
    // "/".
    if (current == "/" || current.empty() || current.front() != '/') break;
    const std::size_t slash = current.rfind('/');
    // "/a/b" becomes "/a"; "/a" has its slash at 0 and becomes "/", where cutting would leave an
    // empty text.
    current = slash == 0 ? "/" : current.substr(0, slash);
  }
  return folders;
}

std::string UpperExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(name.substr(dot + 1));
  // The cast matters: toupper is undefined for the negative values a plain char can hold in UTF-8
  // names.
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return extension;
}

std::string OpenFailureReason(const std::string& path, int error) {
  struct stat st {};
  // The caller's errno arrives as a value, so this stat cannot disturb it. A folder is left to the
  // system's text.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return "not a regular file";
  return error != 0 ? std::strerror(error) : "not a regular file";
}
