#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "audio/AudioFile.h"
#include "catalogue/Archive.h"
#include "catalogue/CacheFields.h"

// How the records of a cache are made from their stored fields (CacheFields.h), for the parse and
// the patch of a cache.

// A new record of `kind`, or null for a kind no cache holds, in `blocks` when given (else in a
// heap block of its own). Its texts are all set as it is read.
std::unique_ptr<CAudioFile> MakeCachedRecord(std::int32_t kind, const CAudioOptions& options,
                                             CRecordBlocks* blocks = nullptr);

// The checks every stored record passes whether it is made or only skimmed: its own kind field
// repeats the kind stored before it (one that said otherwise would be written back as the kind of
// the next cache, which would then never be read), and its name is a plain file name. False, with
// the archive failed, otherwise.
bool CheckStored(CArchive& ar, std::int32_t kind, const CStoredFields& f);

// The folders of the records read one after the other: a record's relative folder is joined to
// the base only when it is not the one of the record before.
class CFolderJoiner {
public:
  explicit CFolderJoiner(std::string_view base) : m_base(base) {}

  // Whether `relative` is the folder of the record before.
  bool Same(std::string_view relative) const { return m_bAny && SameText(relative, m_lastRelative); }
  // Joins a new `relative` (Same false) into Folder(); false, with the archive failed, when it
  // could lead outside the base.
  bool Join(CArchive& ar, std::string_view relative);
  const std::string& Folder() const { return m_folder; }

private:
  std::string_view m_base;
  bool m_bAny = false;
  std::string_view m_lastRelative;  // in the archive's bytes
  std::string m_folder;
};

// Reads stored records, their texts into a pool when there is one (else each into a block of its
// own), each record sharing the texts it has in common with the one read just before: records of
// one folder share their folder, most their artist, album and date, and all of them the stream
// texts, which come from the MPEG tables as they do for a record read from its file.
class CRecordLoader {
public:
  // `rules`: the reading rules in force (CAudioOptions::ReadingRules), which OtherRules compares
  // each record's with.
  CRecordLoader(std::string_view base, CTextPool* pool, std::uint32_t rules = 0)
      : m_folders(base), m_place{pool}, m_nRules(rules) {}

  // Whether a record read states other reading rules than those in force, or none.
  bool OtherRules() const { return m_bOtherRules; }

  // Reads one record (what follows its kind) into `record`; false, with the archive failed, when
  // it is cut or could lead outside the base. `kind`: the kind read before it, which its kind
  // field must repeat (negative: not checked).
  bool Load(CArchive& ar, CAudioFile& record, std::int32_t kind = -1);

private:
  CFolderJoiner m_folders;
  CTextPlace m_place;
  std::uint32_t m_nRules;
  bool m_bOtherRules = false;
  const CAudioFile* m_pLast = nullptr;
};
