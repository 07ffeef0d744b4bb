/*
 * Expands one embedded SZDD file onto disk so that the target name never shows a half-written
 * file. The packed bytes go to a temporary file because the expander opens its input by path. That
 * file is expanded into a staging file, which is checked, given its mode and renamed over the
 * target. Each stage runs only if the one before it succeeded, and the first failure decides the
 * result.
 */
#include "installer/Unpack.h"

#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/FileIo.h"
#include "platform/Paths.h"

namespace {

bool WriteWhole(const std::string& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written =
      WriteAll(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // close comes first in the test so that the descriptor is released even after a failed write.
  return ::close(fd) == 0 && written;
}

struct CDecompressorDeleter {
  void operator()(msszdd_decompressor* d) const { mspack_destroy_szdd_decompressor(d); }
};

// The header and the decompressor that opened it, closed together.
class CSzddSource {
public:
  explicit CSzddSource(const std::string& path) : m_decompressor(mspack_create_szdd_decompressor(nullptr)) {
    if (m_decompressor) m_header = m_decompressor->open(m_decompressor.get(), path.c_str());
  }
  ~CSzddSource() {
    // Runs before the members are destroyed, so the decompressor needed to close the header still
    // exists.
    if (m_header) m_decompressor->close(m_decompressor.get(), m_header);
  }
  CSzddSource(const CSzddSource&) = delete;
  CSzddSource& operator=(const CSzddSource&) = delete;

  bool IsOpen() const { return m_header != nullptr; }
  off_t Length() const { return m_header->length; }
  int ExtractTo(const std::string& path) {
    return m_decompressor->extract(m_decompressor.get(), m_header, path.c_str());
  }

private:
  std::unique_ptr<msszdd_decompressor, CDecompressorDeleter> m_decompressor;
  msszddd_header* m_header = nullptr;
};

UnpackFailure Expand(const std::string& temporary, const std::string& target, bool executable,
                     const ReplaceQuestion& ask) {
  CSzddSource source(temporary);
  if (!source.IsOpen()) return UnpackFailure::Damaged;

  // rename cannot cross file systems, so the staging file is made in the target's own folder.
  std::string staging = ParentFolder(target) + "/.melodrome-setup-XXXXXX";
  const int fd = ::mkstemp(staging.data());
  if (fd < 0) return UnpackFailure::CannotWrite;
  ::close(fd);
  const int error = source.ExtractTo(staging);
  struct stat st {};
  UnpackFailure failure = UnpackFailure::None;
  // The source is already open, so an open error here concerns the staging file.
  if (error == MSPACK_ERR_OPEN || error == MSPACK_ERR_WRITE) {
    failure = UnpackFailure::CannotWrite;
  } else if (error != MSPACK_ERR_OK || ::stat(staging.c_str(), &st) != 0 || st.st_size != source.Length()) {
    // LZSS data has no invalid codes: a cut or damaged file shows as an expansion of the wrong
    // length, which the expander itself does not check.
    failure = UnpackFailure::Damaged;
  }
  if (failure == UnpackFailure::None) {
    // umask can only be read by setting it, hence the second call that puts it back. mkstemp made
    // the file 0600; with a umask of 027 an executable ends as 0750, another file as 0640.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::chmod(staging.c_str(), (executable ? 0755 : 0644) & ~mask) != 0)
      failure = UnpackFailure::CannotWrite;
  }
  while (failure == UnpackFailure::None && ::rename(staging.c_str(), target.c_str()) != 0) {
    if (!ask(target)) failure = UnpackFailure::NotReplaced;
  }
  // After a successful rename the staging name is gone, leaving nothing to remove.
  if (failure != UnpackFailure::None) ::unlink(staging.c_str());
  return failure;
}

}  // namespace

UnpackFailure UnpackFile(const std::span<const std::uint8_t>* packed, const std::string& folder,
                         const std::string& name, bool executable, const ReplaceQuestion& ask) {
  const std::string target = folder + "/" + name;
  const std::string temporary = folder + "/dummy.tmp";
  if (packed == nullptr) return UnpackFailure::Missing;
  if (!CreateFolders(ParentFolder(target), 0755) || !WriteWhole(temporary, *packed)) {
    ::unlink(temporary.c_str());
    return UnpackFailure::CannotWrite;
  }
  const UnpackFailure failure = Expand(temporary, target, executable, ask);
  ::unlink(temporary.c_str());
  return failure;
}
