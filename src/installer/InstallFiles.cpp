/*
 * Makes folders and files relative to an open folder descriptor, so the steps on one file all work
 * in the same folder. WriteNewFile joins the parts: CNewFile creates a file under a temporary
 * name, WriteAll fills it, and RenameTo puts it in place only after a good write and close. Until
 * that rename succeeds, the destructor removes the temporary file. Failures are told through
 * errno, so cleanup must keep its value.
 */
#include "installer/InstallFiles.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string NewFileName(unsigned attempt) {
  unsigned char raw[6] = {};
  if (::getrandom(raw, sizeof raw, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof raw)) {
    // No entropy yet: the process and the attempt still make names that O_EXCL keeps apart.
    unsigned long long mix = static_cast<unsigned long long>(::getpid()) * 2654435761u + attempt;
    for (unsigned char& c : raw) {
      c = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  std::string name = ".melodrome-setup-";
  // The remainder picks one of 62 characters: byte 65 gives 65 % 62 = 3, the letter D.
  for (unsigned char c : raw) name += kLetters[c % kLetters.size()];
  return name;
}

}  // namespace

CFileHandle OpenFolder(const std::string& path) {
  return CFileHandle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

CFileHandle OpenSubFolder(int parent, std::string_view name, bool create, mode_t mode) {
  const std::string entry(name);
  // EEXIST is let through because the entry may be the wanted folder; the openat below refuses a
  // file or a link.
  if (create && ::mkdirat(parent, entry.c_str(), mode) != 0 && errno != EEXIST) return CFileHandle();
  CFileHandle folder(::openat(parent, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) {
    // The kernel may answer ENOTDIR for a link to a folder: say what is there.
    const int error = errno;
    struct stat st {};
    errno = ::fstatat(parent, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) ? ELOOP
                                                                                                   : error;
  }
  return folder;
}

CNewFile::CNewFile(int folder, mode_t mode) : m_nFolder(folder) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string name = NewFileName(attempt);
    m_file = CFileHandle(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (m_file) {
      m_strName = std::move(name);
      return;
    }
    // Only a taken name is worth another try. m_strName stays empty on failure, so the destructor
    // cannot remove an entry this object did not create.
    if (errno != EEXIST) return;
  }
}

CNewFile::~CNewFile() {
  if (m_strName.empty()) return;
  const int error = errno;
  ::unlinkat(m_nFolder, m_strName.c_str(), 0);
  errno = error;
}

bool CNewFile::Close() {
  return m_file.Close();
}

bool CNewFile::RenameTo(std::string_view name) {
  if (m_strName.empty()) {
    errno = ENOENT;
    return false;
  }
  if (::renameat(m_nFolder, m_strName.c_str(), m_nFolder, std::string(name).c_str()) != 0) return false;
  // The empty name disarms the destructor; after a failed rename it is still set, so the caller
  // can retry.
  m_strName.clear();
  return true;
}

bool WriteNewFile(int folder, std::string_view name, std::string_view bytes, mode_t mode) {
  CNewFile file(folder, mode);
  if (!file) return false;
  const bool written = WriteAll(file.Get(), bytes);
  // Close runs even after a failed write and may change errno; the write's error came first and is
  // the one reported.
  const int error = errno;
  if (!file.Close() || !written) {
    if (!written) errno = error;
    return false;
  }
  return file.RenameTo(name);
}
