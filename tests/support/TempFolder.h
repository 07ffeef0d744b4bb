#pragma once

// Header-only, so that the benchmarks can use it as well as the tests.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A fresh folder under the system's temporary folder, named `prefix` and six random characters,
// removed with everything in it at the end. Path() is empty when the folder could not be made.
class CTempFolder {
public:
  explicit CTempFolder(std::string_view prefix = "melodrome-test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~CTempFolder() {
    if (m_path.empty()) return;
    std::error_code ec;
    // Folders a test made unreadable or unwritable must be opened again to be emptied.
    ::chmod(m_path.c_str(), 0700);
    for (auto it = std::filesystem::recursive_directory_iterator(
             m_path, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(m_path, ec);
  }
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;

  const std::string& Path() const { return m_path; }
  std::string operator/(std::string_view rel) const { return m_path + "/" + std::string(rel); }

  // Writes `content` to the relative path `rel`, making the folders on the way. Returns the
  // file's path, empty when it could not be written whole.
  std::string Write(std::string_view rel, std::string_view content = "") const {
    const std::string path = *this / rel;
    return WriteBytes(path, content.data(), content.size()) ? path : std::string();
  }
  std::string Write(std::string_view rel, const std::vector<std::uint8_t>& content) const {
    const std::string path = *this / rel;
    return WriteBytes(path, content.data(), content.size()) ? path : std::string();
  }
  // Makes the relative folder `rel` and those on the way; returns its path.
  std::string MakeFolder(std::string_view rel) const {
    std::error_code ec;
    std::filesystem::create_directories(*this / rel, ec);
    return *this / rel;
  }

private:
  static bool WriteBytes(const std::string& path, const void* data, std::size_t size) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool whole = size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size);
    return ::close(fd) == 0 && whole;
  }

  std::string m_path;
};

}  // namespace test_support
