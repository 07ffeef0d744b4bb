// Loads every MP3 below a folder as the catalogue search does (CMp3File::Load) and prints files
// per second beside a floor measured in the same run over the same files: open, fstat, read the
// last 128 bytes, read the first 4 KB, close. Run it on a warm page cache, one thread.
//
//   bench_load_mp3 DIR                 measure the MP3 files below DIR
//   bench_load_mp3 --generate DIR N    first write N synthetic MP3 files into DIR, then measure
//   bench_load_mp3 --generate-id3v2 DIR N
//                                      the same, every second file ID3v2-only with its texts and
//                                      a 100 KB picture, as today's taggers write them
//
// The synthetic files are sparse (a few MB long, a few KB on disk): CBR and Xing VBR frames,
// some behind an ID3v2 tag with UTF-16 text and a picture-sized body, most with an ID3v1 tag.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/Mp3Bytes.h"
#include "BenchCatalogue.h"
#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "resources/StringTable.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
  std::string folder;
  std::string name;
  std::string path;
};

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 24);
  b[at + 1] = static_cast<std::uint8_t>(v >> 16);
  b[at + 2] = static_cast<std::uint8_t>(v >> 8);
  b[at + 3] = static_cast<std::uint8_t>(v);
}

bool WriteSynthetic(const std::string& path, unsigned i) {
  std::vector<std::uint8_t> head;
  if (i % 3 == 0) {  // an ID3v2.3 tag of 2 to 40 KB
    const std::uint32_t body = 2048 + (i * 7919) % 38000;
    head = {'I',
            'D',
            '3',
            3,
            0,
            0,
            static_cast<std::uint8_t>((body >> 21) & 0x7F),
            static_cast<std::uint8_t>((body >> 14) & 0x7F),
            static_cast<std::uint8_t>((body >> 7) & 0x7F),
            static_cast<std::uint8_t>(body & 0x7F)};
    std::vector<std::uint8_t> tag(body, 0);
    const std::uint8_t text[] = {'T', 'I', 'T', '2', 0, 0, 0, 9, 0, 0, 1, 0xFF, 0xFE, 'S', 0, 0xFF, 0xFB};
    std::memcpy(tag.data(), text, sizeof text);
    for (std::size_t k = 64; k < tag.size(); ++k) tag[k] = static_cast<std::uint8_t>((k * 2654435761u) >> 13);
    head.insert(head.end(), tag.begin(), tag.end());
  }
  const std::size_t frameAt = head.size();
  head.resize(frameAt + 3 * 418, 0);
  for (int f = 0; f < 3; ++f) Put32(head, frameAt + 418 * static_cast<std::size_t>(f), 0xFFFB9040);
  if (i % 5 == 1) {  // Xing VBR with a frame count
    std::memcpy(head.data() + frameAt + 36, "Xing", 4);
    Put32(head, frameAt + 40, 0x0F);
    Put32(head, frameAt + 44, 9000 + i % 1000);
  }
  const off_t length = 2000000 + static_cast<off_t>((i * 104729u) % 4000000);

  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
  ok = ok && ::ftruncate(fd, length) == 0;
  if (ok && i % 4 != 3) {
    const std::string tag = test_support::Id3v1Block(
        "Title " + std::to_string(i), "Artist " + std::to_string(i % 97), "Album " + std::to_string(i % 311),
        "1999", "", static_cast<std::uint8_t>(i % 148));
    ok = ::pwrite(fd, tag.data(), tag.size(), length - 128) == 128;
  }
  return ::close(fd) == 0 && ok;
}

std::vector<Entry> ListMp3(const std::string& root) {
  std::vector<Entry> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(
           root, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != ".mp3") continue;
    files.push_back({it->path().parent_path().string(), it->path().filename().string(), it->path().string()});
  }
  std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return files;
}

// The least a loader can do per file.
std::size_t FloorPass(const std::vector<Entry>& files) {
  std::size_t bytes = 0;
  std::vector<std::uint8_t> head(4096);
  std::uint8_t tail[128];
  for (const Entry& e : files) {
    int fd = ::open(e.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size >= 128) {
      ssize_t t = ::pread(fd, tail, sizeof tail, st.st_size - 128);
      ssize_t h = ::pread(fd, head.data(), head.size(), 0);
      bytes += static_cast<std::size_t>(std::max<ssize_t>(t, 0) + std::max<ssize_t>(h, 0));
    }
    ::close(fd);
  }
  return bytes;
}

std::size_t LoadPass(const std::vector<Entry>& files, const CAudioOptions& options) {
  std::size_t loaded = 0;
  for (const Entry& e : files) {
    CMp3File record(options);
    loaded += record.Load(e.folder, e.name, "") != 0;
  }
  return loaded;
}

template <class F>
double BestSeconds(int rounds, F&& pass) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    pass();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  const bool today = argc == 4 && std::strcmp(argv[1], "--generate-id3v2") == 0;
  if (argc == 4 && (std::strcmp(argv[1], "--generate") == 0 || today)) {
    root = argv[2];
    const long n = std::strtol(argv[3], nullptr, 10);
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    for (long i = 0; i < n; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/%03ld/track%06ld.mp3", i / 500, i);
      std::filesystem::create_directories(root + std::string(name, 4), ec);
      const bool written = today && i % 2 == 1
                               ? bench_catalogue::WriteId3v2Mp3(
                                     root + name, static_cast<int>(i / 2), "Title " + std::to_string(i),
                                     "Artist " + std::to_string(i % 97), "Album " + std::to_string(i % 311),
                                     static_cast<unsigned char>(i % 148), 6000)
                               : WriteSynthetic(root + name, static_cast<unsigned>(i));
      if (!written) {
        std::fprintf(stderr, "cannot write %s%s\n", root.c_str(), name);
        return 1;
      }
    }
  } else if (argc == 2) {
    root = argv[1];
  } else {
    std::fprintf(stderr, "usage: %s DIR | --generate DIR N\n", argv[0]);
    return 2;
  }

  const std::vector<Entry> files = ListMp3(root);
  if (files.empty()) {
    std::fprintf(stderr, "no .mp3 file below %s\n", root.c_str());
    return 1;
  }
  CStringTable strings = BuiltInStringTable(Language::English);
  CAudioOptions options(strings);

  FloorPass(files);  // warm the page cache
  std::size_t loaded = LoadPass(files, options);
  const int rounds = files.size() < 2000 ? 9 : 5;
  // Interleaved best-of rounds, so a change of machine load touches both alike.
  double floor = 1e300, load = 1e300, loadV1Only = 1e300;
  CAudioOptions v1Only(strings);
  v1Only.SetReadId3v2(false);
  for (int r = 0; r < rounds; ++r) {
    floor = std::min(floor, BestSeconds(1, [&] { FloorPass(files); }));
    load = std::min(load, BestSeconds(1, [&] { LoadPass(files, options); }));
    loadV1Only = std::min(loadV1Only, BestSeconds(1, [&] { LoadPass(files, v1Only); }));
  }
  const double n = static_cast<double>(files.size());
  std::printf("files           %zu (%zu loaded)\n", files.size(), loaded);
  std::printf("floor           %.0f files/s (%.2f us/file)\n", n / floor, floor / n * 1e6);
  std::printf("CMp3File::Load  %.0f files/s (%.2f us/file)\n", n / load, load / n * 1e6);
  std::printf("ratio           %.2f of the floor (goal 0.80)\n", floor / load);
  std::printf("(ReadID3v2=0    %.2f us/file, %.2f of the floor)\n", loadV1Only / n * 1e6, floor / loadV1Only);
  return 0;
}
