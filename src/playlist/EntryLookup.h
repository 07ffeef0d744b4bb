#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

class CAudioFile;

// Finds the catalogue's record for a playlist entry by its path key (CAudioFile::PathKey), as a
// search of the catalogue in its order would: the first record with an equal key wins. Built once
// for a batch of playlists, it makes resolving an entry a hash lookup instead of a scan of the
// whole catalogue. The keys are not made: each record's folder and name are hashed where they
// are, the folder once for the records of one folder.
//
// It refers to the records: they must neither change nor be destroyed while the lookup is in use.
class CEntryLookup {
public:
  CEntryLookup() = default;

  // A lookup over `records`, any range of record pointers or unique_ptrs in catalogue order
  // (CAudioFileList, the catalogue's CMp3FileList, std::vector<const CAudioFile*>, ...). Null
  // elements are skipped.
  template <class Range>
  static CEntryLookup FromRecords(const Range& records) {
    CEntryLookup lookup;
    lookup.Reserve(static_cast<std::size_t>(std::distance(std::begin(records), std::end(records))));
    for (const auto& record : records) {
      if (record != nullptr) lookup.Add(*record);
    }
    return lookup;
  }

  void Reserve(std::size_t count);
  // Adds `record` after the records added so far; a record whose key is already present is not
  // found (the earlier one is).
  void Add(const CAudioFile& record);
  // The first record added whose path key equals `pathKey`; null when there is none.
  const CAudioFile* Find(std::string_view pathKey) const;
  std::size_t Size() const { return m_nSize; }

private:
  struct CSlot {
    std::uint64_t m_nHash = 0;
    const CAudioFile* m_pRecord = nullptr;
  };
  void Grow();
  void Insert(std::uint64_t hash, const CAudioFile& record);

  std::vector<CSlot> m_slots;  // open addressing; a power of two long, never more than half full
  std::size_t m_nSize = 0;
  // The last folder hashed, by where its bytes are: the records of one folder share them.
  const char* m_pLastFolder = nullptr;
  std::size_t m_nLastFolderSize = 0;
  std::uint64_t m_nLastFolderHash = 0;
};
