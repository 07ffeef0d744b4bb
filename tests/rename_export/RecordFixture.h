/*
 * Builds MP3 records with fixed field values, so tests can compare whole output lines. The fixture
 * owns the string table and the options that the records are made with; callers own the records
 * they get.
 */
#pragma once

#include <memory>
#include <string>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "resources/StringTable.h"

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
    // Shown as "  3.5 MB"; the 65 below is in seconds and shown as 1:05. Expected texts in the
    // tests depend on both.
    record->m_nSize = 3512;
    record->m_nTime = 65;
    record->m_strBitrate = "128 kbit/s";
    record->m_strFrequency = "44.1 kHz";
    record->m_strMode = "Joint stereo";
    record->m_strLayer = "MPEG 1 Layer III";
    return record;
  }

  // The record the previews use.
  std::unique_ptr<CMp3File> Sample() const {
    return Mp3("sample.mp3", "Daziz Vazaz", "Rapp payback", "Soul syndrome", "1980");
  }

private:
  // Must stay declared before m_options: members are initialised in declaration order, and the
  // options are constructed from this table.
  CStringTable m_strings;
  CAudioOptions m_options;
};
