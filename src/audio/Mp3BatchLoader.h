#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "audio/AudioFile.h"

class CAudioOptions;
class CIoRing;
struct CFoundFile;

// Loads MPEG records a batch at a time through the kernel's submission ring: the opens, the tag
// and first-block reads and the closes of a whole batch each take one system call, where loading
// one file after the other takes five per file (a search of 100,000 files on one thread takes
// 2 to 3 % less, bench_catalogue_search). Each record is what CMp3File::Load gives for its file,
// byte for byte; whatever the ring cannot do for a file is done with the usual calls.
class CMp3BatchLoader {
public:
  // Files a batch holds at most.
  static constexpr std::size_t kBatch = 64;

  // Null where the kernel offers no ring: the caller then loads each file itself.
  static std::unique_ptr<CMp3BatchLoader> Create();
  ~CMp3BatchLoader();
  CMp3BatchLoader(const CMp3BatchLoader&) = delete;
  CMp3BatchLoader& operator=(const CMp3BatchLoader&) = delete;

  // Loads each of `files` (at most kBatch) as Load(folder, name, "") of a new CMp3File would:
  // records[i] is that record, or null where Load gives 0. The texts go into `pool` when given
  // (CMp3File::LoadInFolder), each record sharing those of the one before in the same folder.
  void Load(const CAudioOptions& options, std::span<const CFoundFile> files,
            std::vector<std::unique_ptr<CAudioFile>>& records, CTextPool* pool = nullptr);

private:
  struct CSlot;
  explicit CMp3BatchLoader(std::unique_ptr<CIoRing> ring);
  // Loads the slots left unfinished with the usual calls (the ring refused a batch, or an open
  // failed for want of descriptors).
  void LoadRest(std::span<const CFoundFile> files);

  // The slots hold the buffers the kernel reads into: they go after the ring.
  std::vector<CSlot> m_slots;
  std::vector<int> m_closing;
  bool m_bFewDescriptors = false;  // an open ran out of descriptors: files are read one at a time
  std::unique_ptr<CIoRing> m_pRing;
};
