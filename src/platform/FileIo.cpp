#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "platform/WorkerPool.h"

CFileHandle& CFileHandle::operator=(CFileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = other.Release();
  }
  return *this;
}

int CFileHandle::Release() {
  int fd = m_fd;
  m_fd = -1;
  return fd;
}

bool CFileHandle::Close() {
  if (m_fd < 0) return true;
  int fd = Release();
  // After EINTR the descriptor is gone on Linux; retrying could close someone else's.
  return ::close(fd) == 0 || errno == EINTR;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder);
  if (!folder.empty() && folder.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

static void FillInfo(const struct stat& st, CFileInfo& info) {
  info.nSize = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.nMode = st.st_mode;
  info.nDevice = st.st_dev;
  info.nInode = st.st_ino;
  info.atime = st.st_atim;
  info.mtime = st.st_mtim;
  info.ctime = st.st_ctim;
}

bool GetFileInfo(int fd, CFileInfo& info) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  FillInfo(st, info);
  return true;
}

bool GetFileInfo(const std::string& path, CFileInfo& info) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  FillInfo(st, info);
  return true;
}

namespace {

// Opens `path` (relative to `folderFd`) without blocking on a FIFO or a device (O_NONBLOCK keeps
// open() from waiting for a writer on a FIFO, or for carrier on a serial line), and keeps the
// descriptor only when fstat shows a regular file. The descriptor's status flags are `flags` |
// O_NONBLOCK.
CFileHandle OpenNonBlocking(int folderFd, const char* path, int flags, CFileInfo* info) {
  CFileHandle file(::openat(folderFd, path, flags | kNonBlockingOpenFlags));
  if (!file) return {};
  struct stat st {};
  if (::fstat(file.Get(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) {
    file.Close();
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return {};
  }
  if (info) FillInfo(st, *info);
  return file;
}

}  // namespace

CFileHandle OpenRegularFile(const std::string& path, int flags, CFileInfo* info) {
  CFileHandle file = OpenNonBlocking(AT_FDCWD, path.c_str(), flags, info);
  // The status flags are the ones just given, so one F_SETFL (without F_GETFL) clears the flag.
  if (file && ::fcntl(file.Get(), F_SETFL, flags & (O_APPEND | O_DIRECT | O_NOATIME)) != 0) return {};
  return file;
}

CFileHandle OpenRegularFileToRead(const std::string& path, CFileInfo* info) {
  return OpenNonBlocking(AT_FDCWD, path.c_str(), O_RDONLY, info);
}

CFileHandle OpenRegularFileToReadAt(int folderFd, const char* name, CFileInfo* info) {
  return OpenNonBlocking(folderFd, name, O_RDONLY, info);
}

CFileHandle OpenFolderHandle(const std::string& folder) {
  return CFileHandle(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

int CFolderCursor::Enter(const std::string& folder) {
  if (!m_bEntered || folder != m_strFolder) {
    m_folder = OpenFolderHandle(folder);
    m_strFolder = folder;
    m_bEntered = true;
  }
  return m_folder.Get();
}

static bool ClearNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

std::ptrdiff_t ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // A descriptor of OpenRegularFileToRead keeps O_NONBLOCK; no local file system heeds it for
      // reads, but should one answer "try again", the read waits like any other.
      if (errno == EAGAIN && ClearNonBlocking(fd)) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::ptrdiff_t>(done);
}

bool WriteAt(int fd, std::uint64_t offset, const void* buffer, std::size_t count) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd, in + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// The parts of a file read at once by ReadWholeInto's `workers`: most of the read of a large file
// is the mapping of its buffer's pages, which several processors do side by side (a program just
// started reopens 100,000 records from their cache in 23 ms rather than 47, bench_catalogue_search).
constexpr std::size_t kPartBytes = 1 << 20;

// The reading of ReadWholeFile, into a buffer that Grow(size, used) makes `size` bytes long
// keeping its first `used` bytes, and returns.

template <typename Grow>
bool ReadWholeInto(const std::string& path, std::size_t maxBytes, Grow grow, std::size_t& used,
                   CWorkerPool* workers = nullptr, CFileInfo* opened = nullptr) {
  CFileInfo info;
  CFileHandle file = OpenRegularFileToRead(path, &info);
  if (opened) *opened = info;
  if (!file) return false;
  if (info.nSize > maxBytes) {
    errno = EFBIG;
    return false;
  }
  // The size is a hint only: the file may grow or shrink while it is read. One byte more than
  // the size is asked for, so a file that grew is noticed.
  used = 0;
  std::size_t want = static_cast<std::size_t>(info.nSize) + 1;
  char* data = nullptr;
  std::size_t room = 0;
  if (workers && workers->Threads() > 1 && info.nSize >= 4 * kPartBytes) {
    // The size as the file has it now; a part read short (the file shrank meanwhile) or a read
    // that fails has the whole file read again below, one part after the other.
    const auto size = static_cast<std::size_t>(info.nSize);
    data = grow(want, 0);
    room = want;
    std::atomic<bool> whole{true};
    workers->Run((size + kPartBytes - 1) / kPartBytes, [&](std::size_t part, unsigned) {
      const std::size_t at = part * kPartBytes, count = std::min(kPartBytes, size - at);
      if (ReadAt(file.Get(), at, data + at, count) != static_cast<std::ptrdiff_t>(count)) whole.store(false);
    });
    if (whole.load()) used = size;
  }
  for (;;) {
    if (want > room) {
      data = grow(want, used);
      room = want;
    }
    std::ptrdiff_t n = ReadAt(file.Get(), used, data + used, want - used);
    if (n < 0) return false;
    used += static_cast<std::size_t>(n);
    if (used < want) break;
    if (used > maxBytes) {
      errno = EFBIG;
      return false;
    }
    want = used + (used < 65536 ? 65536 : used);
    if (maxBytes != kNoSizeLimit && want > maxBytes + 1) want = maxBytes + 1;
  }
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& content, std::size_t maxBytes) {
  std::string data;
  std::size_t used = 0;
  const auto grow = [&](std::size_t size, std::size_t) {
    data.resize(size);
    return data.data();
  };
  if (!ReadWholeInto(path, maxBytes, grow, used)) return false;
  data.resize(used);
  content = std::move(data);
  return true;
}

void CFileBytes::CFree::operator()(char* bytes) const {
  std::free(bytes);
}

namespace {

// Room for `size` bytes, not zero-filled.
char* RoomToRead(std::size_t size) {
  auto* room = static_cast<char*>(std::malloc(size));
  if (!room) throw std::bad_alloc();
  return room;
}

}  // namespace

bool ReadWholeFile(const std::string& path, CFileBytes& content, std::size_t maxBytes, CWorkerPool* workers) {
  std::unique_ptr<char[], CFileBytes::CFree> data;
  std::size_t used = 0;
  const auto grow = [&](std::size_t size, std::size_t keep) {
    std::unique_ptr<char[], CFileBytes::CFree> bigger(RoomToRead(size));
    if (keep > 0) std::memcpy(bigger.get(), data.get(), keep);
    data = std::move(bigger);
    return data.get();
  };
  CFileInfo info;
  if (!ReadWholeInto(path, maxBytes, grow, used, workers, &info)) return false;
  content.m_data = std::move(data);
  content.m_nSize = used;
  content.m_info = info;
  return true;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool SetFileTimes(int fd, const timespec& atime, const timespec& mtime) {
  const timespec times[2] = {atime, mtime};
  return ::futimens(fd, times) == 0;
}

static bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  int err = errno;
  if (err == EEXIST) {
    // A case-insensitive file system (vfat, exfat) sees "a.mp3" when asked for "A.mp3": the
    // target is the source itself, and a plain rename only changes its letters.
    if (from != to && SameFile(from, to) && ::rename(from.c_str(), to.c_str()) == 0) return true;
    errno = EEXIST;
    return false;
  }
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) {
    errno = err;
    return false;
  }
  // The file system does not know the flag: link() fails on an existing target, so no file
  // is ever replaced; the old name goes only once the new one exists.
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) return false;
    // Neither the flag nor hard links (vfat through some FUSE layers): test, then rename. The
    // window between the two is the only place a replacement could still happen.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0 || errno != ENOENT) {
      errno = EEXIST;
      return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
  }
  if (::unlink(from.c_str()) != 0) {
    int unlinkErr = errno;
    ::unlink(to.c_str());
    errno = unlinkErr;
    return false;
  }
  return true;
}

bool LockExclusive(int fd, int waitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      errno = EWOULDBLOCK;
      return false;
    }
    // Polled rather than blocking with a timer signal: the core sets up no signal handlers.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool DeleteFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}
