#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WorkerPool.h"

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

  // A lookup over `records` (a range with size() and [], as above) for the path keys of `wanted`
  // (the entries of the playlists about to be resolved): Find gives for each of them what the
  // lookup over all of `records` gives, and for any other key either that or null. Only the
  // records of the folders those keys name are hashed and held, so that a few playlists cost
  // little beside a large catalogue. With `workers`, the records are gone over in runs on their
  // threads, and added in catalogue order all the same.
  template <class Range>
  static CEntryLookup FromRecords(const Range& records, const std::vector<std::string>& wanted,
                                  CWorkerPool* workers = nullptr) {
    CEntryLookup lookup;
    lookup.WantOnly(wanted);
    const std::size_t count = records.size();
    constexpr std::size_t kRun = 8192;
    std::vector<std::vector<CSlot>> found((count + kRun - 1) / kRun);
    const auto goOver = [&](std::size_t run, unsigned) {
      CFolderRun folder;
      for (std::size_t i = run * kRun, end = std::min(count, i + kRun); i < end; ++i) {
        const auto& record = records[i];
        std::uint64_t hash;
        if (record != nullptr && lookup.WantedHash(*record, folder, hash))
          found[run].push_back(CSlot{hash, &*record});
      }
    };
    if (workers && found.size() > 1)
      workers->Run(found.size(), goOver);
    else
      for (std::size_t run = 0; run < found.size(); ++run) goOver(run, 0);
    for (const std::vector<CSlot>& slots : found) {
      for (const CSlot& slot : slots) lookup.AddHashed(slot.m_nHash, *slot.m_pRecord);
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
  // The last folder hashed, by where its bytes are: the records of one folder share them.
  struct CFolderRun {
    const char* m_pFolder = nullptr;
    std::size_t m_nSize = 0;
    std::uint64_t m_nHash = 0;
    unsigned m_nKinds = 0;  // WantedKinds
  };
  // What a folder is to the keys wanted: the folder part of one of them (kKeyFolder), that or a
  // folder above one (kNamed), by the hash of the folder.
  static constexpr unsigned kNamed = 1, kKeyFolder = 2;
  struct CWantedFolder {
    std::uint64_t m_nHash = 0;
    unsigned m_nKinds = 0;  // 0: an empty slot
  };
  void Grow();
  void Insert(std::uint64_t hash, const CAudioFile& record);
  void AddHashed(std::uint64_t hash, const CAudioFile& record);
  // Keeps only the records whose key's folder part is that of a key of `wanted`.
  void WantOnly(const std::vector<std::string>& wanted);
  // kNamed and kKeyFolder for a folder of the hash `folderHash`; both when every record is kept.
  unsigned WantedKinds(std::uint64_t folderHash) const;
  // The hash of `record`'s key into `hash`; false when the lookup does not keep the record.
  // `folder`: the folder of the record hashed before it.
  bool WantedHash(const CAudioFile& record, CFolderRun& folder, std::uint64_t& hash) const;

  std::vector<CSlot> m_slots;  // open addressing; a power of two long, never more than half full
  std::size_t m_nSize = 0;
  CFolderRun m_lastFolder;  // of Add
  // With WantOnly: the folders of the keys wanted and those above them, by their hashes (open
  // addressing, a power of two long, never more than half full).
  bool m_bFiltered = false;
  std::vector<CWantedFolder> m_wantedFolders;
};
