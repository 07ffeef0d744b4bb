#pragma once

// Shared pieces of the fuzz targets: the texts the records use, and a private folder for targets
// that must go through the file system.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "../tests/support/RecordStrings.h"

namespace fuzz_support {

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Splits `input` at its first NUL: the part before, and the rest after it (empty without one).
inline std::string_view TakePart(std::string_view& input) {
  const std::size_t nul = input.find('\0');
  std::string_view part = input.substr(0, nul);
  input = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  return part;
}

// A folder of this process's own under /dev/shm (else the temporary folder), made once and
// removed at exit.
inline const std::string& PrivateFolder() {
  static const std::string folder = [] {
    const char* base =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    std::string pattern = std::string(base) + "/melodrome-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    static std::string removed = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removed, ec);
    });
    return pattern;
  }();
  return folder;
}

// Writes `bytes` to `path`, replacing it; aborts when it cannot, since the target would then
// test nothing.
inline void WriteWhole(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

// A check of a property the code promises; a failure is reported the way a crash is.
inline void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

}  // namespace fuzz_support
