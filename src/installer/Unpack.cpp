/*
 * Expands one SZDD-packed block of memory into a new file in a folder and then renames it onto its
 * final name. The sub-folders in the name are opened one below the other, each from the handle of
 * the one before. libmspack does the expansion through a table of callbacks, which read from the
 * memory block and write to a descriptor set just before extraction. State is shared through one
 * struct that every open file points back to, and a failed write leaves its errno there for the
 * final result.
 */
#include "installer/Unpack.h"

#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "installer/InstallFiles.h"

namespace {

// These two are labels and not paths: Open compares against them to tell the packed bytes from the
// output, and refuses other names.
constexpr const char* kInputName = "payload";
constexpr const char* kOutputName = "target";

// The file access libmspack is given: the packed bytes where they lie in memory, and the new
// file open on a descriptor, so that the expander opens nothing by a path (no "dummy.tmp" that a
// link could stand in for).
struct CMemorySystem {
  mspack_system m_system;  // first: libmspack hands this pointer back
  std::span<const std::uint8_t> m_input;
  int m_nOutput = -1;
  // Kept here because libmspack passes on only its own error code, not the errno behind it.
  int m_nWriteError = 0;
};

struct CMemoryFile {
  CMemorySystem* m_pOwner;
  bool m_bOutput;
  off_t m_nAt = 0;
};

CMemoryFile* FileOf(mspack_file* file) {
  return reinterpret_cast<CMemoryFile*>(file);
}

// The name and the mode must agree: the input opens only for reading, the output only for writing.
// The object made here is freed by Close.
mspack_file* Open(mspack_system* self, const char* filename, int mode) {
  auto* owner = reinterpret_cast<CMemorySystem*>(self);
  const bool output = std::strcmp(filename, kOutputName) == 0;
  if (output ? mode != MSPACK_SYS_OPEN_WRITE
             : (std::strcmp(filename, kInputName) != 0 || mode != MSPACK_SYS_OPEN_READ))
    return nullptr;
  return reinterpret_cast<mspack_file*>(new CMemoryFile{owner, output});
}

void Close(mspack_file* file) {
  delete FileOf(file);
}

// Gives a short count near the end and 0 at it: with 10 bytes of input and the position at 8, a
// request for 4 returns 2, and the next returns 0.
int Read(mspack_file* file, void* buffer, int bytes) {
  CMemoryFile* f = FileOf(file);
  if (f->m_bOutput || bytes < 0) return -1;
  const std::span<const std::uint8_t> input = f->m_pOwner->m_input;
  const auto at = static_cast<std::size_t>(f->m_nAt);
  const std::size_t n = at >= input.size() ? 0 : std::min(input.size() - at, static_cast<std::size_t>(bytes));
  if (n > 0) std::memcpy(buffer, input.data() + at, n);
  f->m_nAt += static_cast<off_t>(n);
  return static_cast<int>(n);
}

int Write(mspack_file* file, void* buffer, int bytes) {
  CMemoryFile* f = FileOf(file);
  if (!f->m_bOutput || bytes < 0) return -1;
  if (!WriteAll(f->m_pOwner->m_nOutput,
                std::string_view(static_cast<const char*>(buffer), static_cast<std::size_t>(bytes)))) {
    f->m_pOwner->m_nWriteError = errno;
    return -1;
  }
  f->m_nAt += bytes;
  return bytes;
}

// The position may stand at the end but not past it: in 100 bytes, offset -10 from the end gives
// 90, while offset 1 from there is refused. An unknown mode makes the base -1 and fails too.
int Seek(mspack_file* file, off_t offset, int mode) {
  CMemoryFile* f = FileOf(file);
  if (f->m_bOutput) return -1;  // the expander only seeks in what it reads
  const auto size = static_cast<off_t>(f->m_pOwner->m_input.size());
  const off_t base = mode == MSPACK_SYS_SEEK_START ? 0
                     : mode == MSPACK_SYS_SEEK_CUR ? f->m_nAt
                     : mode == MSPACK_SYS_SEEK_END ? size
                                                   : -1;
  if (base < 0 || base + offset < 0 || base + offset > size) return -1;
  f->m_nAt = base + offset;
  return 0;
}

off_t Tell(mspack_file* file) {
  return FileOf(file)->m_nAt;
}

void Message(mspack_file*, const char*, ...) {}

void* Alloc(mspack_system*, size_t bytes) {
  return std::malloc(bytes);
}

void Free(void* pointer) {
  std::free(pointer);
}

// The source comes first here, the reverse of memcpy.
void Copy(void* source, void* destination, size_t bytes) {
  std::memcpy(destination, source, bytes);
}

struct CDecompressorDeleter {
  void operator()(msszdd_decompressor* d) const { mspack_destroy_szdd_decompressor(d); }
};

// The header and the decompressor that opened it, closed together.
class CSzddSource {
public:
  explicit CSzddSource(std::span<const std::uint8_t> packed) {
    m_system.m_system =
        mspack_system{Open, Close, Read, Write, Seek, Tell, Message, Alloc, Free, Copy, nullptr};
    m_system.m_input = packed;
    // The decompressor keeps this pointer into the object, so the object must stay where it is;
    // hence no copying.
    m_decompressor.reset(mspack_create_szdd_decompressor(&m_system.m_system));
    if (m_decompressor) m_header = m_decompressor->open(m_decompressor.get(), kInputName);
  }
  // Runs before the members are destroyed, so the header is closed while its decompressor still
  // exists.
  ~CSzddSource() {
    if (m_header) m_decompressor->close(m_decompressor.get(), m_header);
  }
  CSzddSource(const CSzddSource&) = delete;
  CSzddSource& operator=(const CSzddSource&) = delete;

  bool IsOpen() const { return m_header != nullptr; }
  // Only valid once IsOpen() is true, as is ExtractTo.
  off_t Length() const { return m_header->length; }
  // Expands into the file open on `fd`; MSPACK_ERR_WRITE with WriteError() when it cannot write.
  int ExtractTo(int fd) {
    m_system.m_nOutput = fd;
    return m_decompressor->extract(m_decompressor.get(), m_header, kOutputName);
  }
  int WriteError() const { return m_system.m_nWriteError; }

private:
  CMemorySystem m_system{};
  std::unique_ptr<msszdd_decompressor, CDecompressorDeleter> m_decompressor;
  msszddd_header* m_header = nullptr;
};

CUnpackResult Failed(UnpackFailure failure, int error = 0, std::string link = {}) {
  return CUnpackResult{failure, error, std::move(link)};
}

}  // namespace

CUnpackResult UnpackFile(const std::span<const std::uint8_t>* packed, const std::string& folder,
                         const std::string& name, bool executable, const ReplaceQuestion& ask) {
  if (packed == nullptr) return Failed(UnpackFailure::Missing);
  CFileHandle at = OpenFolder(folder);
  if (!at) return Failed(UnpackFailure::CannotWrite, errno);
  std::string_view rest = name;
  std::string reached = folder;
  // For "a/b/c.txt" this opens "a", then "b" inside it, and leaves "c.txt" in `rest` for the
  // rename.
  for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1)) {
    const std::string_view part = rest.substr(0, slash);
    reached += "/";
    reached += part;
    CFileHandle below = OpenSubFolder(at.Get(), part, true, 0755);
    if (!below) {
      return errno == ELOOP ? Failed(UnpackFailure::LinkedFolder, ELOOP, reached)
                            : Failed(UnpackFailure::CannotWrite, errno);
    }
    at = std::move(below);
  }

  CSzddSource source(*packed);
  // Checked before the new file is made, so data without a readable header creates none, though
  // sub-folders may already have been added.
  if (!source.IsOpen()) return Failed(UnpackFailure::Damaged);
  CNewFile file(at.Get(), executable ? 0755 : 0644);
  if (!file) return Failed(UnpackFailure::CannotWrite, errno);
  const int error = source.ExtractTo(file.Get());
  struct stat st {};
  // Tested ahead of the length: a full disk also leaves a short file, which would otherwise be
  // reported as Damaged.
  if (error == MSPACK_ERR_WRITE) return Failed(UnpackFailure::CannotWrite, source.WriteError());
  // LZSS data has no invalid codes: a cut or damaged file shows as an expansion of the wrong
  // length, which the expander itself does not check.
  if (error != MSPACK_ERR_OK || ::fstat(file.Get(), &st) != 0 || st.st_size != source.Length())
    return Failed(UnpackFailure::Damaged);
  if (!file.Close()) return Failed(UnpackFailure::CannotWrite, errno);
  const std::string target = folder + "/" + name;
  while (!file.RenameTo(rest)) {
    // Saved before `ask` runs, since whatever it does may change errno.
    const int renameError = errno;
    if (!ask(target)) return Failed(UnpackFailure::NotReplaced, renameError);
  }
  return {};
}
