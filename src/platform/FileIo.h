#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

// The few POSIX file services the core needs. Paths are the bytes the file system gives; they are
// never re-encoded. Failures are results; errno holds the reason after a failed call.

// An owned file descriptor, closed on destruction.
class CFileHandle {
public:
  CFileHandle() = default;
  explicit CFileHandle(int fd) : m_fd(fd) {}
  CFileHandle(CFileHandle&& other) noexcept : m_fd(other.Release()) {}
  CFileHandle& operator=(CFileHandle&& other) noexcept;
  CFileHandle(const CFileHandle&) = delete;
  CFileHandle& operator=(const CFileHandle&) = delete;
  ~CFileHandle() { Close(); }

  bool IsOpen() const { return m_fd >= 0; }
  explicit operator bool() const { return IsOpen(); }
  int Get() const { return m_fd; }
  int Release();
  // Closes the descriptor; false when close() reports an error (a delayed write failure).
  bool Close();

private:
  int m_fd = -1;
};

// What every open of a file to read adds to O_RDONLY (OpenRegularFileToRead): a FIFO or a device
// does not block the open, and the descriptor is not inherited.
inline constexpr int kNonBlockingOpenFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

struct CFileInfo {
  std::uint64_t nSize = 0;
  mode_t nMode = 0;
  dev_t nDevice = 0;
  ino_t nInode = 0;
  timespec atime{};
  timespec mtime{};
  timespec ctime{};  // set by the system at every change of the file, never by a program
};

// `folder` and `name` joined with "/"; a folder that already ends with "/" (the root) gets none,
// an empty folder gives `name` alone.
std::string JoinPath(std::string_view folder, std::string_view name);

// Opens `path` only when it is a regular file, with `flags` (O_RDONLY or O_RDWR; O_CLOEXEC is
// added). A FIFO, a device or a folder is refused without blocking and without being read.
// `info` (optional) receives the file's fstat data.
CFileHandle OpenRegularFile(const std::string& path, int flags, CFileInfo* info = nullptr);
// As OpenRegularFile with O_RDONLY, but the descriptor keeps O_NONBLOCK: a regular file ignores it
// for reads, and clearing it costs a system call per file, which a search of thousands of files
// feels. For descriptors that are only read with ReadAt (or pread) and closed.
CFileHandle OpenRegularFileToRead(const std::string& path, CFileInfo* info = nullptr);

// As OpenRegularFileToRead for the file `name` of the folder open on `folderFd` (OpenFolderHandle):
// the name is looked up in that folder alone, so reading many files of one folder does not walk
// the folder's path again for each.
CFileHandle OpenRegularFileToReadAt(int folderFd, const char* name, CFileInfo* info = nullptr);
// `folder` opened as a place to open files in (O_PATH: nothing is read, and no read permission on
// the folder is needed, only the search permission a full path would need as well). Not open when
// `folder` is no folder or cannot be reached.
CFileHandle OpenFolderHandle(const std::string& folder);

// The folder of the files read one after the other, held open while the next file lies in the
// same folder, as the files of a search do: a walk gives each folder's files in a row.
class CFolderCursor {
public:
  // A handle on `folder` for OpenRegularFileToReadAt, or -1 when it cannot be opened (the caller
  // then opens full paths). Valid until the next call or the cursor's end.
  int Enter(const std::string& folder);

private:
  CFileHandle m_folder;
  std::string m_strFolder;
  bool m_bEntered = false;
};

// fstat of an open file.
bool GetFileInfo(int fd, CFileInfo& info);
// stat of a path (following symbolic links).
bool GetFileInfo(const std::string& path, CFileInfo& info);

// Reads up to `count` bytes at `offset`, retrying short reads and EINTR; the number of bytes read
// (fewer only at the end of the file), or -1 on a read error.
std::ptrdiff_t ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t count);
// Writes all `count` bytes at `offset`; false when fewer could be written.
bool WriteAt(int fd, std::uint64_t offset, const void* buffer, std::size_t count);

// The whole content of the regular file at `path` (a FIFO or device is refused without blocking),
// at most `maxBytes` of it (kNoSizeLimit: any size); false when it cannot be opened or read
// (errno: ENOENT or ENOTDIR when there is no such file), or is larger than `maxBytes` (EFBIG).
inline constexpr std::size_t kNoSizeLimit = SIZE_MAX;
bool ReadWholeFile(const std::string& path, std::string& content, std::size_t maxBytes = 64u << 20);

class CWorkerPool;

// A file's bytes in a buffer that is not zero-filled before they are read into it: for a large
// file read whole and only looked at (a catalogue cache), where filling a string first would
// cost as much again as the read.
class CFileBytes {
public:
  std::string_view View() const { return std::string_view(m_data.get(), m_nSize); }
  std::size_t Size() const { return m_nSize; }
  // The file read, as it stood when it was opened.
  const CFileInfo& Info() const { return m_info; }

private:
  friend bool ReadWholeFile(const std::string& path, CFileBytes& content, std::size_t maxBytes,
                            CWorkerPool* workers);
  struct CFree {
    void operator()(char* bytes) const;
  };
  std::unique_ptr<char[], CFree> m_data;
  std::size_t m_nSize = 0;
  CFileInfo m_info;
};
// ReadWholeFile into a CFileBytes. With `workers`, a large file's parts are read at once on their
// threads (its pages are then mapped and filled by several processors), with the same result.
bool ReadWholeFile(const std::string& path, CFileBytes& content, std::size_t maxBytes,
                   CWorkerPool* workers = nullptr);
// Writes all of `data` to `fd` at its current offset, retrying short writes and EINTR; false when
// a write fails.
bool WriteAll(int fd, std::string_view data);

// Sets the access and modification times of an open file (nanosecond precision).
bool SetFileTimes(int fd, const timespec& atime, const timespec& mtime);

// Renames `from` to `to` without ever replacing an existing `to` (renameat2 RENAME_NOREPLACE;
// where the file system refuses that flag, link() then unlink()). Fails when `to` exists, except
// when `to` is `from` itself under another letter case on a case-insensitive file system.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Takes an exclusive advisory lock (flock) on the open file `fd`, trying for up to `waitMs`
// milliseconds; false (errno EWOULDBLOCK when others held it all that time) when it could not.
bool LockExclusive(int fd, int waitMs);

// Removes the file at `path` (not a folder) for good.
bool DeleteFile(const std::string& path);
