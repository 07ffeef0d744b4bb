#pragma once

// Shared pieces of the catalogue benchmarks: a synthetic corpus, a clock, the resident memory,
// and the raw floor a search is measured against.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/Mp3Bytes.h"
#include "../tests/support/RecordStrings.h"
#include "platform/Directory.h"
#include "resources/StringTable.h"

namespace bench_catalogue {

inline double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Resident memory of this process in bytes.
inline long long ResidentBytes() {
  long long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

inline CStringTable BenchStrings() {
  return test_support::RecordStrings();
}

// A small MP3 of `bytes` bytes: MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz) and an ID3v1 tag,
// of the 1.1 form with its track number when `track` is not 0.
inline std::string Mp3(const std::string& title, const std::string& artist, const std::string& album,
                       unsigned char genre, std::size_t bytes, unsigned char track = 0) {
  const std::size_t audio = bytes > 128 ? bytes - 128 : 0;
  std::string data = test_support::MpegFrames(static_cast<int>(audio / 417), 417, '\x55');
  data.resize(audio, '\0');
  std::string tag = test_support::Id3v1Block(title, artist, album, "1999", "", genre);
  tag[126] = static_cast<char>(track);
  return data + tag;
}

// The picture of an ID3v2-only file of the mixed corpus.
inline constexpr std::size_t kCorpusPictureBytes = 100 * 1000;

// Writes an MP3 without ID3v1 tag, as today's encoders and taggers write them: an ID3v2 tag (2.3
// with UTF-16 texts, or 2.4 with UTF-8 ones, by `variant`) holding the texts and the track
// number of `track` ("3/10"; none for an empty one), a picture of
// `pictureBytes` and 1 KB of padding, then `bytes` of MPEG frames. The picture follows the texts,
// except in one file of four, where it comes first. The picture's bytes are left a hole, so that
// a large corpus takes little room on disk. Returns false when the file cannot be written.
inline bool WriteId3v2Mp3(const std::string& path, int variant, const std::string& title,
                          const std::string& artist, const std::string& album, unsigned char genre,
                          std::size_t bytes, std::size_t pictureBytes = kCorpusPictureBytes,
                          std::string_view track = {}) {
  using namespace test_support;
  const int version = variant % 2 == 0 ? 3 : 4;
  auto text = [&](std::string_view value) {
    return version == 3 ? Id3v2Text(1, Utf16Le(value)) : Id3v2Text(3, value);
  };
  std::string texts = Id3v2Frame("TIT2", text(title), version) + Id3v2Frame("TPE1", text(artist), version) +
                      Id3v2Frame("TALB", text(album), version) +
                      (track.empty() ? std::string() : Id3v2Frame("TRCK", text(track), version)) +
                      Id3v2Frame(version == 3 ? "TYER" : "TDRC", text("2001"), version) +
                      Id3v2Frame("TCON", text("(" + std::to_string(genre) + ")"), version) +
                      Id3v2Frame("COMM", Id3v2Text(0, std::string("eng\0Ripped", 10)), version);
  const std::string pictureHead("\0image/jpeg\0\3\0", 14);
  std::string pictureFrame = Id3v2Frame("APIC", pictureHead + std::string(pictureBytes, '\0'), version);
  const bool pictureFirst = variant % 4 == 1;
  const std::string frames = pictureFirst ? pictureFrame + texts : texts + pictureFrame;
  pictureFrame.clear();
  std::string data = Id3v2TagBytes(version, frames, 1024);
  data += test_support::MpegFrames(static_cast<int>(bytes / 417 + 1), 417, '\x55');
  // The picture's zeros are not written: [holeStart, holeStart + pictureBytes) stays a hole.
  const std::size_t holeStart = 10 + (pictureFirst ? 0 : texts.size()) + 10 + pictureHead.size();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::size_t rest = holeStart + pictureBytes;
  bool ok = pwrite(fd, data.data(), holeStart, 0) == static_cast<ssize_t>(holeStart) &&
            pwrite(fd, data.data() + rest, data.size() - rest, static_cast<off_t>(rest)) ==
                static_cast<ssize_t>(data.size() - rest);
  return close(fd) == 0 && ok;
}

// `files` MP3 files under `root` as artist/album/track, ten tracks an album, ten albums an
// artist, each of `bytes` with an ID3v1.1 tag giving its track number; with `halfId3v2`, every second file is
// instead an ID3v2-only file with a picture (WriteId3v2Mp3). With `playlists`, every tenth artist's folder
// also holds a playlist of the artist's tracks ("Artist N.m3u", relative entries), as a
// collection's own playlists would. Returns false when a file cannot be written.
inline bool GenerateCorpus(const std::string& root, int files, std::size_t bytes, bool halfId3v2 = false,
                           bool playlists = false) {
  std::error_code ec;
  std::string playlist;
  for (int i = 0; i < files; ++i) {
    int artist = i / 100, album = (i / 10) % 10, track = i % 10;
    const std::string artistFolder = root + "/Artist " + std::to_string(artist);
    std::string folder = artistFolder + "/Album " + std::to_string(album);
    if (track == 0) std::filesystem::create_directories(folder, ec);
    const std::string name = std::to_string(track) + " Track.mp3";
    std::string path = folder + "/" + name;
    if (playlists && artist % 10 == 0) {
      playlist += "Album " + std::to_string(album) + "/" + name + "\n";
      if (i % 100 == 99 || i + 1 == files) {
        std::FILE* f = std::fopen((artistFolder + "/Artist " + std::to_string(artist) + ".m3u").c_str(), "w");
        if (!f) return false;
        const bool written = std::fwrite(playlist.data(), 1, playlist.size(), f) == playlist.size();
        if (std::fclose(f) != 0 || !written) return false;
        playlist.clear();
      }
    }
    const std::string title = "Track " + std::to_string(i), artistName = "Artist " + std::to_string(artist),
                      albumName = "Album " + std::to_string(artist) + "." + std::to_string(album);
    const auto genre = static_cast<unsigned char>(i % 148);
    if (halfId3v2 && i % 2 == 1) {
      if (!WriteId3v2Mp3(path, i / 2, title, artistName, albumName, genre, bytes, kCorpusPictureBytes,
                         std::to_string(track + 1) + "/10"))
        return false;
      continue;
    }
    std::string data = Mp3(title, artistName, albumName, genre, bytes, static_cast<unsigned char>(track + 1));
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    close(fd);
    if (!ok) return false;
  }
  return true;
}

inline std::vector<std::string> CorpusFiles(const std::string& root) {
  std::vector<std::vector<CFoundFile>> found;
  WalkFolders(root, {"*.mp3"}, found);
  std::vector<std::string> paths;
  for (const CFoundFile& f : found[0]) paths.push_back(f.m_strFolder + "/" + f.m_strName);
  return paths;
}

// The least a reader of one of these files must do: open, fstat, read the last 128 bytes, read
// the first 4 KB, close. Returns the bytes read.
inline long long ReadAsTheFloorDoes(const std::string& path) {
  char tail[128], head[4096];
  long long read = 0;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size >= 128) {
    read += pread(fd, tail, sizeof tail, st.st_size - 128);
    read += pread(fd, head, sizeof head, 0);
  }
  close(fd);
  return read;
}

// ReadAsTheFloorDoes for each file, one after the other. Returns the seconds it took.
inline double RawFloor(const std::vector<std::string>& paths) {
  long long sum = 0;
  double start = Seconds();
  for (const std::string& path : paths) sum += ReadAsTheFloorDoes(path);
  double elapsed = Seconds() - start;
  if (sum < 0) std::printf("(read errors)\n");
  return elapsed;
}

// The least a lister of one folder must do: open it, read its entries from the kernel until
// there are none left, close it. Returns the bytes of entries read.
inline long long ListAsTheFloorDoes(const std::string& folder) {
  alignas(8) char buffer[32768];
  long long read = 0;
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  for (;;) {
    const ssize_t n = getdents64(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    read += n;
  }
  close(fd);
  return read;
}

// The raw floor on `threads` threads, the files handed out in runs of 32 as a threaded search
// hands them out: each thread opens, reads and closes its files as RawFloor does. With `folders`,
// the listing of each of them as well (ListAsTheFloorDoes), in runs of 16 handed out from the same
// counter before the files, so that both spread over the threads as evenly as they can. Starting
// the threads is counted, as a search counts its own. Returns the seconds it took.
inline double RawFloorOnThreads(const std::vector<std::string>& paths, unsigned threads,
                                const std::vector<std::string>& folders = {}) {
  constexpr std::size_t kFolderRun = 16, kFileRun = 32;
  const std::size_t folderRuns = (folders.size() + kFolderRun - 1) / kFolderRun;
  const std::size_t runs = folderRuns + (paths.size() + kFileRun - 1) / kFileRun;
  std::atomic<std::size_t> next{0};
  std::atomic<long long> sum{0};
  const double start = Seconds();
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      long long mine = 0;
      for (std::size_t run; (run = next.fetch_add(1)) < runs;) {
        if (run < folderRuns) {
          for (std::size_t i = run * kFolderRun; i < std::min(folders.size(), (run + 1) * kFolderRun); ++i)
            mine += ListAsTheFloorDoes(folders[i]);
          continue;
        }
        const std::size_t first = (run - folderRuns) * kFileRun;
        for (std::size_t i = first; i < std::min(paths.size(), first + kFileRun); ++i)
          mine += ReadAsTheFloorDoes(paths[i]);
      }
      sum.fetch_add(mine);
    });
  }
  for (std::thread& thread : pool) thread.join();
  const double elapsed = Seconds() - start;
  if (sum.load() < 0) std::printf("(read errors)\n");
  return elapsed;
}

// The least a check of a catalogue against the disk must do for one folder: open it, read its
// entries from the kernel until there are none left, read the status (statx, relative to the
// open folder) of each entry whose name ends in one of `endings` (lower case, compared without
// regard to case), close it. Returns the entries whose status was read.
inline long long ListAndStatAsTheFloorDoes(const std::string& folder,
                                           const std::vector<std::string>& endings) {
  alignas(8) char buffer[32768];
  long long statted = 0;
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  for (;;) {
    const ssize_t n = getdents64(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      const bool wanted = std::any_of(endings.begin(), endings.end(), [&](const std::string& ending) {
        if (name.size() < ending.size()) return false;
        for (std::size_t i = 0; i < ending.size(); ++i)
          if (std::tolower(static_cast<unsigned char>(name[name.size() - ending.size() + i])) != ending[i])
            return false;
        return true;
      });
      if (!wanted) continue;
      struct statx st;
      statted += statx(fd, entry->d_name, AT_NO_AUTOMOUNT,
                       STATX_TYPE | STATX_SIZE | STATX_CTIME | STATX_MTIME, &st) == 0;
    }
  }
  close(fd);
  return statted;
}

// ListAndStatAsTheFloorDoes for every folder of `folders` on `threads` threads, handed out in runs
// of 8 from one counter. Starting the threads is counted, as a check counts its own. Returns the
// seconds it took; `statted` (optional) receives the statuses read.
inline double StatusFloorOnThreads(const std::vector<std::string>& folders,
                                   const std::vector<std::string>& endings, unsigned threads,
                                   long long* statted = nullptr) {
  constexpr std::size_t kRun = 8;
  const std::size_t runs = (folders.size() + kRun - 1) / kRun;
  std::atomic<std::size_t> next{0};
  std::atomic<long long> sum{0};
  const double start = Seconds();
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      long long mine = 0;
      for (std::size_t run; (run = next.fetch_add(1)) < runs;)
        for (std::size_t i = run * kRun; i < std::min(folders.size(), (run + 1) * kRun); ++i)
          mine += ListAndStatAsTheFloorDoes(folders[i], endings);
      sum.fetch_add(mine);
    });
  }
  for (std::thread& thread : pool) thread.join();
  const double elapsed = Seconds() - start;
  if (statted) *statted = sum.load();
  return elapsed;
}

// `root` and every folder below it.
inline std::vector<std::string> CorpusFolders(const std::string& root) {
  std::vector<std::string> folders{root};
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path().string());
  }
  return folders;
}

// Asks the kernel to drop the cached pages of these files (works without privileges on most
// file systems; tmpfs keeps them). Returns false when a file refused.
inline bool DropFromPageCache(const std::vector<std::string>& paths) {
  bool ok = true;
  for (const std::string& path : paths) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    fdatasync(fd);
    ok = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 && ok;
    close(fd);
  }
  return ok;
}

inline std::string MakeTempRoot(const char* name) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

// Whether `path` lies on a file system held in memory (tmpfs), whose pages cannot be dropped.
inline bool InMemoryFileSystem(const std::string& path) {
  struct statfs fs;
  return statfs(path.c_str(), &fs) == 0 && fs.f_type == 0x01021994;  // TMPFS_MAGIC
}

// A new folder for a generated corpus under `parent`, or, when `parent` is empty, in /dev/shm
// where that is a tmpfs that takes it (the figures then measure the program, not the disk), else
// in the temporary folder.
inline std::string MakeCorpusRoot(const char* name, const std::string& parent = {}) {
  std::string folder = parent;
  if (folder.empty() && InMemoryFileSystem("/dev/shm") && access("/dev/shm", W_OK) == 0) folder = "/dev/shm";
  if (folder.empty()) return MakeTempRoot(name);
  std::string pattern = folder + "/" + name + "-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace bench_catalogue
