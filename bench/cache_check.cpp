// The check of a catalogue against the disk, at 100,000 files (or as many as --files says), beside
// its floor: the listing of every folder of the corpus and the status (statx) of every MP3 and
// playlist file in it, on as many threads, which no check can leave out. Warm page cache.
//
//   bench_cache_check [--files N] [--threads T] [--dir DIR] [--rounds R]
//
// The corpus is generated in a tmpfs (/dev/shm) where there is one, so that the figures measure
// the program and not the disk. Figures are the best of R rounds (5 unless told), floor and
// walk measured in turns, since the machine may be shared.

#include <cstring>

#include "BenchCatalogue.h"
#include "platform/FolderStatus.h"
#include "platform/WorkerPool.h"

using namespace bench_catalogue;

namespace {

const std::vector<std::string> kPatterns{"*.mp3", "*.m3u", "*.pls"};
const std::vector<std::string> kEndings{".mp3", ".m3u", ".pls"};

bool Measure(int files, unsigned threads, const std::string& dir, int rounds) {
  const std::string root = MakeCorpusRoot("melodrome-bench-check", dir);
  if (root.empty()) return false;
  double t = Seconds();
  if (!GenerateCorpus(root, files, 6000, false, true)) {
    std::printf("cannot write the corpus in %s\n", root.c_str());
    return false;
  }
  std::printf("== %d files in %s (%s, %.2f s to make), %u threads\n", files, root.c_str(),
              InMemoryFileSystem(root) ? "tmpfs" : "disk", Seconds() - t, threads);
  const std::vector<std::string> folders = CorpusFolders(root);
  CWorkerPool workers(threads);

  long long statted = 0;
  StatusFloorOnThreads(folders, kEndings, threads, &statted);
  double floor = 1e9, walked = 1e9;
  std::size_t walkFiles = 0;
  for (int round = 0; round < rounds; ++round) {
    floor = std::min(floor, StatusFloorOnThreads(folders, kEndings, threads));
    CStatusWalk walk;
    t = Seconds();
    WalkFolderStatus(root, kPatterns, walk, &workers);
    walked = std::min(walked, Seconds() - t);
    walkFiles = walk.m_nFiles;
  }
  std::printf("folders: %zu, files whose status is read: %lld (the walk: %zu)\n", folders.size(), statted,
              walkFiles);
  std::printf("warm  floor: every folder listed, every file's status read:  %8.4f s\n", floor);
  std::printf("warm  the status walk (walk order, links once):            %8.4f s  %.2f times the floor\n",
              walked, walked / floor);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return walkFiles == static_cast<std::size_t>(statted);
}

}  // namespace

int main(int argc, char** argv) {
  int files = 100000;
  int rounds = 5;
  unsigned threads = std::max(2u, std::min(8u, UsableProcessors()));
  std::string dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--files")) files = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--threads"))
      threads = static_cast<unsigned>(std::max(1, std::atoi(argv[i + 1])));
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  return Measure(files, threads, dir, rounds) ? 0 : 1;
}
