#include "catalogue/CacheFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/Directory.h"
#include "platform/Paths.h"

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ModificationTime(const std::string& path, timespec& mtime) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  mtime = st.st_mtim;
  return true;
}

}  // namespace

std::string CacheFilePath(std::string_view address) {
  return ChildPath(address.empty() ? "/" : address, kCacheFileName);
}

std::string FallbackCacheFilePath(std::string_view address, std::string_view fallbackFolder) {
  if (fallbackFolder.empty()) return {};
  // FNV-1a of the address: a fixed-length name whatever the address holds.
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : address) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[40];
  std::snprintf(name, sizeof name, "mp3cache-%016llx.tdx", static_cast<unsigned long long>(hash));
  return ChildPath(fallbackFolder, name);
}

std::string FindCacheFile(std::string_view address, std::string_view fallbackFolder) {
  std::string inFolder = CacheFilePath(address);
  std::string fallback = FallbackCacheFilePath(address, fallbackFolder);
  timespec a{}, b{};
  bool hasA = ModificationTime(inFolder, a);
  bool hasB = !fallback.empty() && ModificationTime(fallback, b);
  if (hasA && hasB) {
    bool fallbackNewer = b.tv_sec > a.tv_sec || (b.tv_sec == a.tv_sec && b.tv_nsec > a.tv_nsec);
    return fallbackNewer ? fallback : inFolder;
  }
  if (hasA) return inFolder;
  if (hasB) return fallback;
  return {};
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
  std::string temp = path + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0644) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}

bool StoreCacheFile(std::string_view address, std::string_view bytes, std::string_view fallbackFolder) {
  std::string fallback = FallbackCacheFilePath(address, fallbackFolder);
  if (WriteFileAtomically(CacheFilePath(address), bytes)) {
    if (!fallback.empty()) unlink(fallback.c_str());
    return true;
  }
  if (fallback.empty() || !CreateFolders(std::string(fallbackFolder))) return false;
  return WriteFileAtomically(fallback, bytes);
}

bool ReadCacheBytes(const std::string& path, std::string& bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  bytes.clear();
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (true) {
    if (got == bytes.size()) bytes.resize(bytes.size() + 65536);  // the file may have grown
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  return true;
}
