#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/StringTable.h"
#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"

// Records for the rename and export tests, built in memory: no file behind them.
class CRecordFixture {
public:
  CRecordFixture() : m_strings(BuiltInStringTable(Language::English)), m_options(m_strings) {}
  CRecordFixture(const CRecordFixture&) = delete;
  CRecordFixture& operator=(const CRecordFixture&) = delete;

  const CStringTable& Strings() const { return m_strings; }
  const CAudioOptions& Options() const { return m_options; }

  std::unique_ptr<CMp3File> Mp3(const std::string& fileName, const std::string& artist,
                                const std::string& title, const std::string& album = "Album",
                                const std::string& date = "1999") const {
    auto record = std::make_unique<CMp3File>(m_options);
    record->m_strFileName = fileName;
    record->m_strLocation = "/music/folder";
    record->m_strArtist = artist;
    record->m_strTitle = title;
    record->m_strAlbum = album;
    record->m_strDate = date;
    record->m_strComment = "Comment";
    record->m_nGenre = 17;  // Rock
    record->m_nSize = 3512;
    record->m_nTime = 65;
    record->m_strBitrate = "128 kbit/s";
    record->m_strFrequency = "44.1 kHz";
    record->m_strMode = "Joint stereo";
    record->m_strLayer = "MPEG 1 Layer III";
    record->BuildPathKey();
    return record;
  }

  // The record the previews use.
  std::unique_ptr<CMp3File> Sample() const {
    return Mp3("sample.mp3", "Daziz Vazaz", "Rapp payback", "Soul syndrome", "1980");
  }

private:
  CStringTable m_strings;
  CAudioOptions m_options;
};

// A fresh folder for one test, removed with everything in it at the end.
class CTempFolder {
public:
  CTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "melodrome-export-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~CTempFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;

  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}
