#include "catalogue/FileChange.h"

#include "audio/AudioFile.h"

CFileChange CFileChange::Retagged(const CAudioFile& record) {
  return {Kind::Retagged, record.GetFilePath(), &record};
}
