#pragma once

#include "audio/AudioFile.h"

// The record of a Windows Media audio file (".wma"). Nothing is read from or written to such a
// file: it exists so that caches and playlists can carry such entries, with the fixed texts
// "Windows Media" and "Stereo" and a free-text genre.
class CWmaFile : public CAudioFile {
public:
  explicit CWmaFile(const CAudioOptions& options);
  CWmaFile(const CAudioOptions& options, CTextsUnset unset) : CAudioFile(options, unset) {
    m_nType = kAudioTypeWma;
  }

  // Changes nothing (not even name and folder) and returns 0.
  int Load(const std::string& folder, const std::string& fileName,
           const std::string& fallbackFolder) override;
  // Changes nothing and returns 0.
  int WriteTag(const CTagValues& values) override;
  std::string GetExtension() const override;
  // m_strGenre, or "<Undefined>" when it is empty.
  std::string GetGenreName() const override;
  // m_strGenre = `name`; the index is ignored.
  void SetGenre(std::uint8_t index, const std::string& name) override;
  // GenreIndexFromName(m_strGenre): 148 for the empty text, 0 for a text not in the table.
  std::uint8_t GetGenreIndex() const override;
  // A new CWmaFile with the common values (its genre text is empty).
  std::unique_ptr<CAudioFile> Clone() const override;
};
