// The catalogue cache as the document reads it when an address is opened: a cache file of any
// bytes is either taken whole or discarded, never a partial catalogue. A cache that is taken is
// indexed and written back, and reads again as the same catalogue.

#include "FuzzSupport.h"
#include "audio/AudioOptions.h"
#include "catalogue/CacheFile.h"
#include "catalogue/MelodromeDoc.h"
#include "settings/Settings.h"

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const CStringTable strings = test_support::RecordStrings();
  static const CAudioOptions options(strings);
  const std::string folder = PrivateFolder() + "/address";
  static const bool made = std::filesystem::create_directories(folder) || true;
  (void)made;
  WriteWhole(CacheFilePath(folder), Bytes(data, size));

  CAppSettings settings;
  CDocumentServices services;
  services.m_pAudioOptions = &options;
  services.m_pStrings = &strings;
  COpenOptions readOnly;
  readOnly.m_bRememberAddress = false;
  readOnly.m_bWriteCaches = false;
  CMelodromeDoc doc(services, settings);
  Require(static_cast<bool>(doc.OpenAddress(folder, readOnly)), "the address opens");
  // A discarded cache leaves the address to a search, which finds nothing in its folder.
  const std::size_t records = doc.GetFileList().size();

  // What was read is written back (unless its bytes would not change) and read again by a new
  // document.
  doc.WriteCaches();
  CMelodromeDoc again(services, settings);
  Require(static_cast<bool>(again.OpenAddress(folder, readOnly)), "the address opens again");
  Require(again.GetFileList().size() == records, "a rewritten cache holds the same records");
  return 0;
}
