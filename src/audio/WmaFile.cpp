/*
 * Stands in for a file that is neither read nor written: the genre text is the one source from
 * which both genre name and genre index are worked out on request.
 */
#include "audio/WmaFile.h"

#include "audio/GenreTable.h"
#include "resources/StringTable.h"

CWmaFile::CWmaFile(const CAudioOptions& options) : CAudioFile(options) {
  m_nType = kAudioTypeWma;
  m_strLayer = CRecordText::Static("Windows Media");
  m_strMode = CRecordText::Static("Stereo");
}

int CWmaFile::Load(const std::string&, const std::string&, const std::string&) {
  return 0;
}

int CWmaFile::WriteTag(const CTagValues&) {
  return 0;
}

std::string CWmaFile::GetExtension() const {
  return ".wma";
}

std::string CWmaFile::GetGenreName() const {
  // The placeholder is never stored, so GetGenreIndex still sees the empty text.
  if (m_strGenre.empty()) return Options().Strings().Get(kStringUndefined);
  return m_strGenre;
}

void CWmaFile::SetGenre(std::uint8_t, const std::string& name) {
  // With the index dropped, a name outside the table reads back as index 0, whatever was passed.
  m_strGenre = name;
}

std::uint8_t CWmaFile::GetGenreIndex() const {
  return GenreIndexFromName(m_strGenre);
}

std::unique_ptr<CAudioFile> CWmaFile::Clone() const {
  auto clone = std::make_unique<CWmaFile>(Options());
  clone->Copy(*this);
  return clone;
}
