/*
 * Chooses the record class by `type` and hands the record over only when its loader returns
 * non-zero; otherwise the record is freed here and the caller gets null.
 */
#include "catalogue/RecordReading.h"

#include "audio/Mp3File.h"
#include "audio/WmaFile.h"

std::unique_ptr<CAudioFile> ReadRecord(const CAudioOptions& options, int folderFd, const std::string& folder,
                                       const std::string& fileName, std::int32_t type, CTextPool* pool,
                                       const CAudioFile* neighbour) {
  if (type == kAudioTypeMp3) {
    auto record = std::make_unique<CMp3File>(options);
    if (record->LoadInFolder(folderFd, folder, fileName, std::string(), pool, neighbour) == 0) return nullptr;
    return record;
  }
  if (type == kAudioTypeWma) {
    auto record = std::make_unique<CWmaFile>(options);
    // Only the path is used for this type; `folderFd`, `pool` and `neighbour` have no effect.
    if (record->Load(folder, fileName, std::string()) == 0) return nullptr;
    return record;
  }
  return nullptr;
}
