#include "catalogue/CacheFormat.h"

#include <algorithm>

namespace {

// A relative folder read from a cache must stay below the base: no "." or ".." part, no
// leading "/" (an empty part in the middle is harmless but never written, so refused too).
bool IsSafeRelativeFolder(std::string_view folder) {
  if (folder.empty()) return true;
  std::size_t start = 0;
  while (start <= folder.size()) {
    std::size_t end = folder.find('/', start);
    if (end == std::string_view::npos) end = folder.size();
    std::string_view part = folder.substr(start, end - start);
    bool last = end == folder.size();
    // One trailing "/" is allowed: it is removed when the folder is joined.
    if ((part.empty() && !(last && start > 0)) || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string RelativeFolder(std::string_view folder, std::string_view base) {
  return folder.size() > base.size() ? std::string(folder.substr(base.size())) : std::string();
}

bool JoinRelativeFolder(std::string_view base, std::string relative, std::string& folder) {
  std::replace(relative.begin(), relative.end(), '\\', '/');
  if (!IsSafeRelativeFolder(relative)) return false;
  // Sized once: a folder grown by appending would keep up to twice the room it needs, in every
  // record of the catalogue.
  folder.clear();
  folder.reserve(base.size() + relative.size());
  folder.append(base);
  folder += relative;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return true;
}

std::string CacheBase(std::string_view address) {
  std::string base(address);
  if (base.empty() || base.back() != '/') base += '/';
  return base;
}
