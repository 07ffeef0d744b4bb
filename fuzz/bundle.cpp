// A resource plug-in bundle of any bytes, as the program opens one: checked first, and only when
// the check passes handed to Qt, registered, and every entry read the way the program reads its
// resources. The bundle lies at the very end of its memory, against a page that cannot be read,
// so that Qt reading past it (which the sanitizers cannot see in Qt's own code) stops the run.

#include <sys/mman.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QResource>
#include <QString>
#include <cstring>

#include "FuzzSupport.h"
#include "resources/ResourceBundle.h"

using namespace fuzz_support;

namespace {

// `bytes` copied to the end of fresh pages that a page without access follows.
class CGuardedCopy {
public:
  explicit CGuardedCopy(std::string_view bytes) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    m_nLength = (bytes.size() + page - 1) / page * page + page;
    void* base = mmap(nullptr, m_nLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) std::abort();
    m_pBase = static_cast<unsigned char*>(base);
    if (mprotect(m_pBase + m_nLength - page, page, PROT_NONE) != 0) std::abort();
    m_pData = m_pBase + m_nLength - page - bytes.size();
    std::memcpy(m_pData, bytes.data(), bytes.size());
  }
  ~CGuardedCopy() { munmap(m_pBase, m_nLength); }
  CGuardedCopy(const CGuardedCopy&) = delete;
  CGuardedCopy& operator=(const CGuardedCopy&) = delete;

  const unsigned char* Data() const { return m_pData; }

private:
  unsigned char* m_pBase = nullptr;
  unsigned char* m_pData = nullptr;
  std::size_t m_nLength = 0;
};

// Reads every entry below `folder` as the program reads one of its resources. Names the resource
// compiler never writes (".", "..", empty) are skipped: the program only ever asks for its own
// paths, and following them would walk the same folder for ever.
void ReadEntries(const QString& folder, int depth) {
  if (depth > 32) return;
  const QDir dir(folder);
  for (const QString& name :
       dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) continue;
    const QString path = folder + QLatin1Char('/') + name;
    const QResource resource(path);
    if (!resource.isValid()) continue;
    if (QFileInfo(path).isDir()) {
      ReadEntries(path, depth + 1);
      continue;
    }
    const QByteArray uncompressed = resource.uncompressedData();
    Require(uncompressed.size() <= static_cast<qsizetype>(kMaxBundleEntryBytes),
            "no entry grows beyond the limit the check enforces");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = Bytes(data, size);
  if (!CheckResourceBundle(bytes).m_bOk) return 0;
  const CGuardedCopy copy(bytes);
  const QString root = QStringLiteral("/melodrome-fuzz");
  if (!QResource::registerResource(copy.Data(), root)) return 0;
  ReadEntries(QLatin1Char(':') + root, 0);
  // And the paths the program itself asks for.
  for (const char* path : {"strings/1033.txt", "strings/1036.txt", "menus/128.txt", "dialogs/103.txt"})
    QResource(QLatin1Char(':') + root + QLatin1Char('/') + QLatin1String(path)).uncompressedData();
  QResource::unregisterResource(copy.Data(), root);
  return 0;
}
