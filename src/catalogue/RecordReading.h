#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CAudioFile;
class CAudioOptions;
class CTextPool;

// A record of `type` (kAudioTypeMp3 or kAudioTypeWma) for the file `fileName` of `folder`, or
// null when its Load fails or the type is another. `folderFd` (negative: none) is a handle on the
// file's folder (CFolderCursor), so the folder's path is not walked again for each of its files.
// An MPEG record's texts go into `pool` when given, sharing those of `neighbour`, the record read
// just before from the same folder into the same pool (CMp3File::LoadInFolder).
std::unique_ptr<CAudioFile> ReadRecord(const CAudioOptions& options, int folderFd, const std::string& folder,
                                       const std::string& fileName, std::int32_t type,
                                       CTextPool* pool = nullptr, const CAudioFile* neighbour = nullptr);
