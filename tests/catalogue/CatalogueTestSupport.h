#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/DocumentObserver.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"
#include "support/Mp3Bytes.h"

namespace catalogue_test {

// The bytes of a small MP3 file: one MPEG-1 Layer III frame (128 kbit/s, 44.1 kHz, stereo) of
// `frameBytes` bytes and an ID3v1 tag with the given texts (cut to 30 bytes), year 2001 and genre.
inline std::string Mp3Bytes(std::string_view title, std::string_view artist, std::string_view album,
                            unsigned char genre = 255, std::size_t frameBytes = 417) {
  return test_support::MpegFrames(1, frameBytes) +
         test_support::Id3v1Block(title, artist, album, "2001", "", genre);
}

class CRecordingObserver final : public IDocumentObserver {
public:
  void OnDocumentUpdate(DocumentHint hint) override { m_hints.push_back(static_cast<int>(hint)); }
  std::vector<int> m_hints;
};

}  // namespace catalogue_test
