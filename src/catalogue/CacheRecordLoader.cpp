/*
 * Fills records from the stored fields of a cache. MakeCachedRecord allocates the type for a kind
 * with its texts unset, and CRecordLoader::Load then sets each field by the role it has in the
 * field table, chosen at compile time. The loader keeps a pointer to the last record it filled and
 * offers that record's texts for sharing, so the record must still be alive at the next Load. A
 * bad kind, name or folder fails the archive and gives false.
 */
#include "catalogue/CacheRecordLoader.h"

#include "audio/Mp3File.h"
#include "audio/MpegStream.h"
#include "audio/ReadingRules.h"
#include "audio/WmaFile.h"
#include "catalogue/CacheFormat.h"

std::unique_ptr<CAudioFile> MakeCachedRecord(std::int32_t kind, const CAudioOptions& options,
                                             CRecordBlocks* blocks) {
  const CAudioFile::CTextsUnset unset;
  if (kind == kAudioTypeMp3)
    return std::unique_ptr<CAudioFile>(blocks ? new (*blocks) CMp3File(options, unset)
                                              : new CMp3File(options, unset));
  if (kind == kAudioTypeWma)
    return std::unique_ptr<CAudioFile>(blocks ? new (*blocks) CWmaFile(options, unset)
                                              : new CWmaFile(options, unset));
  return nullptr;
}

bool CheckStored(CArchive& ar, std::int32_t kind, const CStoredFields& f) {
  if (f.Kind() != kind || !IsPlainFileName(f.Name())) {
    ar.Fail();
    return false;
  }
  return true;
}

bool CFolderJoiner::Join(CArchive& ar, std::string_view relative) {
  if (!JoinRelativeFolder(m_base, std::string(relative), m_folder)) {
    ar.Fail();
    return false;
  }
  m_bAny = true;
  m_lastRelative = relative;
  return true;
}

bool CRecordLoader::Load(CArchive& ar, CAudioFile& record, std::int32_t kind) {
  using namespace cache_fields;
  CStoredFields f;
  // With a negative kind the record's own kind is compared with itself, so only the file name can
  // fail the check.
  if (!ReadStoredFields(ar, f) || !CheckStored(ar, kind < 0 ? f.Kind() : kind, f)) return false;
  const CAudioFile* last = m_pLast;
  bool ok = true;
  ForEachField([&](auto field, auto index) {
    using F = decltype(field);
    constexpr auto member = F::kMember;
    const std::string_view text = F::kStored == Stored::Text ? f.Text(index) : std::string_view();
    if constexpr (F::kRole == Role::Folder) {
      if (last && m_folders.Same(text)) {
        m_place.Set(record.*member, (last->*member).View(), &(last->*member));
      } else {
        // A failed join does not stop the loop: the other fields are still set, and the false
        // after it keeps this record from becoming the one the next shares with.
        ok = m_folders.Join(ar, text);
        if (ok) m_place.Set(record.*member, m_folders.Folder());
      }
    } else if constexpr (F::kRole == Role::Name || F::kRole == Role::Plain) {
      m_place.Set(record.*member, text);
    } else if constexpr (F::kRole == Role::Shared) {
      m_place.Set(record.*member, text, last ? &(last->*member) : nullptr);
    } else if constexpr (F::kRole == Role::Stream) {
      if (last && SameText((last->*member).View(), text)) {
        m_place.Set(record.*member, text, &(last->*member));
      } else if (const std::string_view table = MpegTableText(text); !table.empty()) {
        record.*member = CRecordText::Static(table);
      } else {
        m_place.Set(record.*member, text);
      }
    } else {
      record.*member = static_cast<std::remove_reference_t<decltype(record.*member)>>(f.Number(index));
    }
  });
  if (!ok) return false;
  // Sticky: one record read under other rules marks the whole load.
  m_bOtherRules = m_bOtherRules || !ReadUnderRules(f.Reserved(), m_nRules);
  record.m_nBitrate = 0;
  m_pLast = &record;
  return true;
}
