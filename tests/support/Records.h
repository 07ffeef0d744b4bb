#pragma once

// Header-only, so that the benchmarks can use it as well as the tests.

#include <memory>
#include <string>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"

namespace test_support {

// A record of the file `name` in `folder`; no file behind it, nothing read.
inline std::unique_ptr<CMp3File> RecordAt(const CAudioOptions& options, std::string folder,
                                          std::string name) {
  auto record = std::make_unique<CMp3File>(options);
  record->m_strLocation = std::move(folder);
  record->m_strFileName = std::move(name);
  return record;
}

}  // namespace test_support
