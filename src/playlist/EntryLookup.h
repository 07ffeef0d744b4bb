#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>

class CAudioFile;

// Finds the catalogue's record for a playlist entry by its path key (m_strPathKey), as a search
// of the catalogue in its order would: the first record with an equal key wins. Built once for a
// batch of playlists, it makes resolving an entry a hash lookup instead of a scan of the whole
// catalogue.
//
// It refers to the records and to their keys: they must neither change nor be destroyed while
// the lookup is in use.
class CEntryLookup {
public:
  CEntryLookup() = default;

  // A lookup over `records`, any range of record pointers or unique_ptrs in catalogue order
  // (CAudioFileList, the catalogue's CMp3FileList, std::vector<const CAudioFile*>, ...). Null
  // elements are skipped.
  template <class Range>
  static CEntryLookup FromRecords(const Range& records) {
    CEntryLookup lookup;
    for (const auto& record : records) {
      if (record != nullptr) lookup.Add(*record);
    }
    return lookup;
  }

  void Reserve(std::size_t count) { m_records.reserve(count); }
  // Adds `record` after the records added so far; a record whose key is already present is not
  // found (the earlier one is).
  void Add(const CAudioFile& record);
  // The first record added whose path key equals `pathKey`; null when there is none.
  const CAudioFile* Find(std::string_view pathKey) const;
  std::size_t Size() const { return m_records.size(); }

private:
  std::unordered_map<std::string_view, const CAudioFile*> m_records;
};
