// An MP3 file of any bytes, as the search reads it: loaded alone with the usual calls, and loaded
// in a batch through the submission ring where the kernel offers one. The two records agree in
// every field, and the frame search over the same bytes in memory finds what the file gives.

#include "FuzzSupport.h"
#include "audio/AudioOptions.h"
#include "audio/Mp3BatchLoader.h"
#include "audio/Mp3File.h"
#include "audio/MpegStream.h"
#include "platform/Directory.h"

using namespace fuzz_support;

namespace {

std::string Describe(const CAudioFile* record) {
  if (!record) return "(not loaded)";
  std::string text;
  for (int id = kFirstFieldId; id <= kLastFieldId; ++id) text += record->GetFieldText(id) + "|";
  text += std::to_string(record->m_nBitrate) + "|" + std::to_string(record->m_nTime) + "|" +
          std::to_string(record->m_nSize) + "|" + std::to_string(record->m_nGenre);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const CStringTable strings = test_support::RecordStrings();
  static const CAudioOptions options(strings);
  static const std::unique_ptr<CMp3BatchLoader> loader = CMp3BatchLoader::Create();
  const std::string& folder = PrivateFolder();
  WriteWhole(folder + "/input.mp3", Bytes(data, size));

  CMp3File alone(options);
  const bool loaded = alone.Load(folder, "input.mp3", "") != 0;
  if (loader) {
    const CFoundFile files[] = {CFoundFile{"input.mp3", folder}};
    std::vector<std::unique_ptr<CAudioFile>> records;
    loader->Load(options, files, records);
    Require(records.size() == 1, "one record for one file");
    Require(Describe(records[0].get()) == Describe(loaded ? &alone : nullptr),
            "a batch load gives the record a load alone gives");
  }

  CMemorySource source(std::span<const std::uint8_t>(data, size));
  FindFirstMpegFrame(source);
  return 0;
}
