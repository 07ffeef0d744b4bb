#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/Reporter.h"
#include "app/StringTable.h"
#include "catalogue/DocumentObserver.h"

namespace catalogue_test {

// The bytes of a small MP3 file: one MPEG-1 Layer III frame (128 kbit/s, 44.1 kHz, stereo) and
// an ID3v1 tag with the given texts (cut to 30 bytes) and genre.
inline std::string Mp3Bytes(std::string_view title, std::string_view artist, std::string_view album,
                            unsigned char genre = 255, std::size_t frameBytes = 417) {
  std::string bytes("\xFF\xFB\x90\x00", 4);
  bytes.resize(frameBytes, '\0');
  auto field = [&](std::string_view text, std::size_t size) {
    std::string f(text.substr(0, size));
    f.resize(size, '\0');
    bytes += f;
  };
  bytes += "TAG";
  field(title, 30);
  field(artist, 30);
  field(album, 30);
  field("2001", 4);
  field("", 30);
  bytes += static_cast<char>(genre);
  return bytes;
}

// The English texts the catalogue and the records use.
inline CStringTable CatalogueStrings() {
  CStringTable strings;
  strings.Set(111, "<Undefined>");
  strings.Set(131, "%5.1f MB");
  strings.Set(150, "My favourite addresses");
  strings.Set(175, "< Working playlist >");
  strings.Set(176, "< Not saved >");
  strings.Set(181, "Non available");
  strings.Set(183, "Cache file version is too old ! Press OK to rebuild it.");
  return strings;
}

class CRecordingReporter final : public IReporter {
public:
  void ShowMessage(const std::string& text, Icon icon) override {
    m_messages.push_back(text);
    m_icons.push_back(icon);
  }
  bool AskYesNo(const std::string&) override { return false; }
  std::vector<std::string> m_messages;
  std::vector<Icon> m_icons;
};

class CRecordingObserver final : public IDocumentObserver {
public:
  void OnDocumentUpdate(DocumentHint hint) override { m_hints.push_back(static_cast<int>(hint)); }
  std::vector<int> m_hints;
};

}  // namespace catalogue_test
