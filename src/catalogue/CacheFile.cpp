#include "catalogue/CacheFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "audio/AudioOptions.h"
#include "platform/AtomicFile.h"
#include "platform/Directory.h"
#include "platform/Paths.h"

namespace {

bool ChangeTime(const std::string& path, timespec& ctime) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  ctime = st.st_ctim;
  return true;
}

// FNV-1a of the address: a fixed-length name whatever the address holds.
std::uint64_t AddressHash(std::string_view address) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : address) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string HashedName(std::string_view address, const char* suffix) {
  char name[48];
  std::snprintf(name, sizeof name, "mp3cache-%016llx.%s",
                static_cast<unsigned long long>(AddressHash(address)), suffix);
  return name;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Earlier versions wrote the cache through "mp3cache.tdx.XXXXXX" beside it. A file of that name
// is taken for one of those only when it holds nothing or the start of a cache.
void RemoveOldStyleTemporaries(const std::string& cachePath) {
  const std::string folder = ParentFolder(cachePath);
  const std::string stem = cachePath.substr(cachePath.rfind('/') + 1) + ".";
  std::vector<CDirEntry> entries;
  if (!ListDirectory(folder, entries)) return;
  std::string head;
  for (const CDirEntry& entry : entries) {
    const std::string& name = entry.m_strName;
    if (!entry.m_bRegular || name.size() != stem.size() + 6 || !name.starts_with(stem) ||
        name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                               stem.size()) != std::string::npos)
      continue;
    const std::string path = ChildPath(folder, name);
    CFileInfo info;
    CFileHandle file = OpenRegularFileToRead(path, &info);
    if (!file) continue;
    head.assign(10, '\0');
    const std::ptrdiff_t got = ReadAt(file.Get(), 0, head.data(), head.size());
    if (got < 0) continue;
    head.resize(static_cast<std::size_t>(got));
    const std::string version =
        std::string(1, static_cast<char>(kCacheVersion.size())) + std::string(kCacheVersion);
    struct stat st {};
    if (version.starts_with(head) && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      ::unlink(path.c_str());
  }
}

void RemoveTemporariesOf(const std::string& cachePath) {
  RemoveStaleTemporaries(cachePath);
  RemoveOldStyleTemporaries(cachePath);
}

// Removes the cache at `path`; false when one is still there afterwards. Only a regular file is
// a cache: a folder or anything else under the name is not ours to remove.
bool RemoveCache(const std::string& path) {
  if (path.empty()) return true;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

std::string CacheFilePath(std::string_view address) {
  return ChildPath(address.empty() ? "/" : address, kCacheFileName);
}

std::string FallbackCacheFilePath(std::string_view address, std::string_view fallbackFolder) {
  if (fallbackFolder.empty()) return {};
  return ChildPath(fallbackFolder, HashedName(address, "tdx"));
}

std::int64_t VerificationStartNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec - std::int64_t{2} * 1000000000;
}

std::string FindCacheFile(std::string_view address, std::string_view fallbackFolder) {
  std::string inFolder = CacheFilePath(address);
  std::string fallback = FallbackCacheFilePath(address, fallbackFolder);
  timespec a{}, b{};
  bool hasA = ChangeTime(inFolder, a);
  bool hasB = !fallback.empty() && ChangeTime(fallback, b);
  if (hasA && hasB) {
    bool fallbackNewer = b.tv_sec > a.tv_sec || (b.tv_sec == a.tv_sec && b.tv_nsec > a.tv_nsec);
    return fallbackNewer ? fallback : inFolder;
  }
  if (hasA) return inFolder;
  if (hasB) return fallback;
  return {};
}

CCacheLock::CCacheLock(std::string_view address, const std::string& lockFolder, int waitMs) {
  if (lockFolder.empty()) {
    m_bHeld = true;
    return;
  }
  CFileHandle folder = OpenPrivateFolder(lockFolder);
  if (!folder) {
    m_nError = errno != 0 ? errno : EACCES;
    return;
  }
  // Named after the folder the system finds, so that every way of writing the address (a
  // symbolic link on the way, a relative path) takes the same lock.
  std::string key(address);
  if (char* real = ::realpath(key.c_str(), nullptr)) {
    key = real;
    std::free(real);
  }
  const std::string name = HashedName(key, "lock");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    CFileHandle file(
        ::openat(folder.Get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!file) {
      m_nError = errno;
      return;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (LockExclusive(file.Get(), static_cast<int>(std::max<long long>(left.count(), 0)))) {
      // The file locked must still be the one the name gives: had it been replaced meanwhile,
      // another process could lock the new one at the same time.
      struct stat locked {
      }, named{};
      if (::fstat(file.Get(), &locked) == 0 &&
          ::fstatat(folder.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          SameFile(locked, named) && S_ISREG(locked.st_mode)) {
        m_file = std::move(file);
        m_bHeld = true;
        return;
      }
    } else {
      m_nError = errno;
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      m_nError = EWOULDBLOCK;
      return;
    }
  }
}

CCacheStore StoreCacheFile(std::string_view address, std::string_view bytes, std::string_view fallbackFolder,
                           std::int64_t verifiedNs) {
  return StoreCacheFile(address, std::span<const std::string_view>(&bytes, 1), fallbackFolder, verifiedNs);
}

CCacheStore StoreCacheFile(std::string_view address, std::span<const std::string_view> bytes,
                           std::string_view fallbackFolder, std::int64_t verifiedNs) {
  const timespec verified{static_cast<time_t>(verifiedNs / 1000000000),
                          static_cast<long>(verifiedNs % 1000000000)};
  const timespec* modified = verifiedNs > 0 ? &verified : nullptr;
  const std::string inFolder = CacheFilePath(address);
  const std::string fallback = FallbackCacheFilePath(address, fallbackFolder);
  RemoveTemporariesOf(inFolder);
  if (!fallback.empty()) RemoveTemporariesOf(fallback);

  CCacheStore store;
  // A cache is derived: its reader discards a damaged one, and the next search writes it again.
  if (ReplaceFileAtomically(inFolder, bytes, FileSync::NotSynced, modified)) {
    RemoveCache(fallback);
    store.m_strPath = inFolder;
    return store;
  }
  store.m_nError = errno;
  if (!fallback.empty() && CreateFolders(std::string(fallbackFolder)) &&
      ReplaceFileAtomically(fallback, bytes, FileSync::NotSynced, modified)) {
    // Removed where it can be, the older copy in the folder leaves nothing to a comparison of
    // times; on a read-only medium it stays, and the newer fallback is read.
    RemoveCache(inFolder);
    store.m_strPath = fallback;
    return store;
  }
  // No place takes the new cache: an old one would show a catalogue that is no longer true.
  const bool inFolderGone = RemoveCache(inFolder);
  const bool fallbackGone = RemoveCache(fallback);
  store.m_bStaleLeft = !inFolderGone || !fallbackGone;
  return store;
}
