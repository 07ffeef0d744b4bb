/*
 * Makes the change entry for a rewritten tag and compares two records field by field.
 */
#include "catalogue/FileChange.h"

#include "audio/AudioFile.h"

// Keeps the address of `record`, not a copy: the record must outlive the change.
CFileChange CFileChange::Retagged(const CAudioFile& record) {
  return {Kind::Retagged, record.GetFilePath(), &record};
}

bool SameStoredValues(const CAudioFile& a, const CAudioFile& b) {
  // A newly stored field must be compared here too, or records differing only in it count as
  // equal.
  return a.m_strFileName == b.m_strFileName && a.m_strLocation == b.m_strLocation &&
         a.m_strTitle == b.m_strTitle && a.m_strArtist == b.m_strArtist && a.m_strAlbum == b.m_strAlbum &&
         a.m_strComment == b.m_strComment && a.m_nGenre == b.m_nGenre && a.m_nSize == b.m_nSize &&
         a.m_nTime == b.m_nTime && a.m_strBitrate == b.m_strBitrate && a.m_strFrequency == b.m_strFrequency &&
         a.m_strLayer == b.m_strLayer && a.m_strMode == b.m_strMode && a.m_strDate == b.m_strDate &&
         a.m_nType == b.m_nType && a.m_strGenre == b.m_strGenre && a.m_nReserved == b.m_nReserved;
}
