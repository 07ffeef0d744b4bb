#pragma once

// Header-only: the setup program's GoogleTest and Qt Test cases share it.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "SzddCompress.h"
#include "installer/Installation.h"
#include "platform/FileIo.h"

namespace setup_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// In one read: the programs compared are tens of megabytes in a sanitizer build.
inline Bytes ReadAll(const std::filesystem::path& path) {
  std::string content;
  if (!ReadWholeFile(path.string(), content, kNoSizeLimit)) return {};
  return Bytes(content.begin(), content.end());
}

inline void WriteAll(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline const char* kWebSiteUrl = "https://melodrome.example/start?from=setup";

// The contents the tests' setup program carries, by resource name ("1036/README" for a guide of
// one language): small, each different, some repetitive and some not, as the real ones are.
inline std::map<std::string, Bytes> Originals() {
  std::mt19937 random(9);
  Bytes program(30000);
  for (auto& b : program) b = static_cast<std::uint8_t>(random() % 7 == 0 ? random() : 0);
  Bytes cli(12000);
  for (auto& b : cli) b = static_cast<std::uint8_t>(random());
  return {
      {"PROG", program},
      {"1033/README", BytesOf("<html><body><p>The guide.</p></body></html>\n")},
      {"1036/README", BytesOf("<html><body><p>Le guide.</p></body></html>\n")},
      {"EDF1", BytesOf("[Export parameter]\nName=\"CSV\"\nRecord=\"@ARTIST\"\n")},
      {"EDF2", BytesOf("[Export parameter]\nName=\"HTML\"\nHeader=<table>\n")},
      {"WEBSITE", BytesOf(std::string("[Desktop Entry]\nType=Link\nName=Site\nURL=") + kWebSiteUrl + "\n")},
      {"CLI", cli},
      {"ICON", BytesOf(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, 'i'))},
      {"PLUGIN", BytesOf(std::string("qres") + std::string(500, '\0'))},
  };
}

// The embedded files, compressed as the build compresses them; `Set` and `Remove` damage them.
class CMemoryPayloads final : public IPayloadSource {
public:
  CMemoryPayloads() {
    for (const auto& [name, bytes] : Originals()) m_packed[name] = SzddCompress(bytes);
  }
  std::optional<std::span<const std::uint8_t>> Find(std::string_view resource,
                                                    Language language) const override {
    for (const std::string& key :
         {std::to_string(static_cast<int>(language)) + "/" + std::string(resource), std::string(resource)}) {
      auto it = m_packed.find(key);
      if (it != m_packed.end()) return std::span<const std::uint8_t>(it->second);
    }
    return std::nullopt;
  }
  Bytes& Packed(const std::string& name) { return m_packed.at(name); }
  void Remove(const std::string& name) { m_packed.erase(name); }

private:
  std::map<std::string, Bytes> m_packed;
};

// The original of a payload in `language`.
inline Bytes OriginalOf(const std::string& resource, Language language) {
  const auto originals = Originals();
  auto it = originals.find(std::to_string(static_cast<int>(language)) + "/" + resource);
  return it != originals.end() ? it->second : originals.at(resource);
}

}  // namespace setup_test
