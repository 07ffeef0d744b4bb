// The address search and the reopening from the cache at 20,000 and 100,000 files, each beside
// the raw floor of reading the same files (open, fstat, last 128 bytes, first 4 KB, close) on as
// many threads; the threaded search also beside a second floor, those reads and the listing of
// every folder of the corpus (open, getdents, close), which no search can leave out; warm and, where the page
// cache can be dropped for these files, cold; and the resident memory a record takes once the address is
// reopened from its cache.
//
//   bench_catalogue_search [--files N[,N...]] [--bytes B] [--threads T] [--dir DIR]
//
// The corpus is generated in a tmpfs (/dev/shm) where there is one, so that the warm figures
// measure the program and not the disk; cold figures need a disk: --dir /var/tmp, for example.
// Every tenth artist's folder holds a playlist of its tracks. A search is timed in a document of
// its own, as at a start of the program, up to the catalogue complete (hint 2); the cache write
// that follows it is left out, and so is the end of the document.

#include <malloc.h>

#include <cstring>
#include <thread>

#include "BenchCatalogue.h"
#include "audio/AudioOptions.h"
#include "catalogue/CacheFile.h"
#include "catalogue/MelodromeDoc.h"
#include "platform/Memory.h"
#include "settings/Settings.h"

using namespace bench_catalogue;

namespace {

struct CBench {
  CStringTable strings = BenchStrings();
  CAudioOptions options{strings};
  CAppSettings settings;
  CDocumentServices services;

  CBench() {
    services.m_pAudioOptions = &options;
    services.m_pStrings = &strings;
  }

  // A first search in a document of its own (no cache read, none written); -1 when it found
  // another number of records than `records`.
  double Search(const std::string& root, unsigned threads, bool batched, std::size_t records) {
    CMelodromeDoc doc(services, settings);
    doc.Search().SetReadThreads(threads);
    doc.Search().SetBatchedReads(batched);
    COpenOptions open;
    open.m_bRebuild = true;
    open.m_bWriteCaches = false;
    const double start = Seconds();
    doc.OpenAddress(root, open);
    const double elapsed = Seconds() - start;
    return records == 0 || doc.GetFileList().size() == records ? elapsed : -1.0;
  }

  // The address reopened from its cache in a new document, as at the next start; -1 when it did
  // not give `records` records.
  double Reopen(const std::string& root, std::size_t records) {
    settings.UseCachedCatalog = true;
    CMelodromeDoc doc(services, settings);
    const double start = Seconds();
    doc.OpenAddress(root);
    const double elapsed = Seconds() - start;
    return doc.GetFileList().size() == records ? elapsed : -1.0;
  }
};

// The child's part of ResidentPerRecord: the address opened from its cache in this fresh process,
// and how long that took.
int PrintResidentAfterReopen(const std::string& root) {
  CBench bench;
  bench.settings.UseCachedCatalog = true;
  malloc_trim(0);
  const long long before = ResidentBytes();
  CMelodromeDoc doc(bench.services, bench.settings);
  const double start = Seconds();
  doc.OpenAddress(root);
  const double elapsed = Seconds() - start;
  const long long after = ResidentBytes();
  // As the desktop program does once its window shows the catalogue.
  ReturnFreedMemory();
  const long long returned = ResidentBytes();
  std::printf("%lld %lld %zu %.6f\n", after - before, returned - before, doc.GetFileList().size(), elapsed);
  return 0;
}

// The resident memory the document holds per record once it has reopened `root` from its cache
// (records, index, playlists), measured in a process of its own so that no memory freed earlier
// is reused, and the time that first reopening took there (`firstReopen`, page faults and all, as
// a user starting the program meets it); -1 when that cannot be measured.
double ResidentPerRecord(const std::string& root, long long& returned, double& firstReopen) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = '\0';
  const std::string command = "'" + std::string(self) + "' --memory-after-reopen '" + root + "'";
  std::FILE* child = popen(command.c_str(), "r");
  if (!child) return -1;
  long long bytes = 0;
  std::size_t records = 0;
  const bool read = std::fscanf(child, "%lld %lld %zu %lf", &bytes, &returned, &records, &firstReopen) == 4;
  pclose(child);
  if (!read || records == 0) return -1;
  returned /= static_cast<long long>(records);
  return static_cast<double>(bytes) / static_cast<double>(records);
}

const char* Verdict(bool met) {
  return met ? "met" : "NOT met";
}

// One size of corpus: every figure and goal of it.
bool MeasureSize(CBench& bench, int files, std::size_t bytes, unsigned threads, const std::string& dir) {
  const std::string root = MakeCorpusRoot("melodrome-bench-search", dir);
  if (root.empty()) return false;
  double t = Seconds();
  if (!GenerateCorpus(root, files, bytes, false, true)) {
    std::printf("cannot write the corpus in %s\n", root.c_str());
    return false;
  }
  const bool inMemory = InMemoryFileSystem(root);
  std::printf("\n== %d files of %zu bytes in %s (%s, %.2f s to make)\n", files, bytes, root.c_str(),
              inMemory ? "tmpfs" : "disk", Seconds() - t);
  const std::vector<std::string> paths = CorpusFiles(root);
  const std::vector<std::string> folders = CorpusFolders(root);
  const std::size_t records = paths.size();

  // The machine may be shared: floors and searches are measured in turns, best of three each.
  RawFloor(paths);
  double floor1 = 1e9, floorN = 1e9, floorListedN = 1e9, search1 = 1e9, searchN = 1e9, searchPlain = 1e9;
  bool complete = true;
  auto best = [&](double& figure, double elapsed) {
    complete = complete && elapsed >= 0;
    if (elapsed >= 0) figure = std::min(figure, elapsed);
  };
  for (int round = 0; round < 3; ++round) {
    floor1 = std::min(floor1, RawFloor(paths));
    floorN = std::min(floorN, RawFloorOnThreads(paths, threads));
    floorListedN = std::min(floorListedN, RawFloorOnThreads(paths, threads, folders));
    best(search1, bench.Search(root, 1, true, records));
    best(searchPlain, bench.Search(root, 1, false, records));
    best(searchN, bench.Search(root, threads, true, records));
  }

  // The cache, written once by a search, is read by every reopening.
  {
    CMelodromeDoc doc(bench.services, bench.settings);
    COpenOptions open;
    open.m_bRebuild = true;
    doc.OpenAddress(root, open);
  }
  double reopen = 1e9;
  for (int i = 0; i < 7; ++i) best(reopen, bench.Reopen(root, records));
  long long perRecordReturned = -1;
  double firstReopen = -1;
  const double perRecord = ResidentPerRecord(root, perRecordReturned, firstReopen);
  const bool big = files >= 100000;

  std::printf("records found: %zu%s\n", records, complete ? "" : "  [some search found another number!]");
  std::printf("warm  raw floor, 1 thread:          %9.5f s  (%.0f files/s)\n", floor1, files / floor1);
  std::printf("warm  raw floor, %u threads:         %9.5f s  (%.0f files/s)\n", threads, floorN,
              files / floorN);
  std::printf("warm  first search, 1 thread:       %9.5f s  %.2f of the 1-thread floor (goal >= 0.9: %s)\n",
              search1, floor1 / search1, Verdict(floor1 / search1 >= 0.9));
  std::printf("warm  (the same, each file read with calls of its own: %.5f s, %.2f of the floor)\n",
              searchPlain, floor1 / searchPlain);
  std::printf(
      "warm  first search, %u threads:      %9.5f s  %.2f times the %u-thread floor (goal <= 1.3: %s)\n",
      threads, searchN, searchN / floorN, threads, Verdict(searchN / floorN <= 1.3));
  std::printf(
      "warm  (the %u-thread floor with the %zu folders listed too: %.5f s; the search takes %.2f times it)\n",
      threads, folders.size(), floorListedN, searchN / floorListedN);
  std::printf("warm  reopen from the cache:        %9.5f s  %.1f times faster than the %u-thread search%s\n",
              reopen, searchN / reopen, threads,
              big ? (searchN / reopen >= 10 ? " (goal >= 10: met)" : " (goal >= 10: NOT met)") : "");
  if (firstReopen >= 0)
    std::printf("warm  (the first reopening in a fresh process: %.5f s, %.1f times faster)\n", firstReopen,
                searchN / firstReopen);
  if (perRecord >= 0)
    std::printf(
        "resident memory per record, reopened from the cache: %.0f bytes; %lld once the memory freed is "
        "returned%s\n",
        perRecord, perRecordReturned,
        big ? (perRecordReturned <= 400 ? " (goal <= 400: met)" : " (goal <= 400: NOT met)") : "");

  std::vector<std::string> cache{CacheFilePath(root)};
  if (!inMemory && DropFromPageCache(paths)) {
    const double floorCold1 = RawFloor(paths);
    DropFromPageCache(paths);
    const double floorColdN = RawFloorOnThreads(paths, threads);
    DropFromPageCache(paths);
    const double cold1 = bench.Search(root, 1, true, records);
    DropFromPageCache(paths);
    const double coldN = bench.Search(root, threads, true, records);
    DropFromPageCache(cache);
    const double coldReopen = bench.Reopen(root, records);
    std::printf("cold  raw floor, 1 thread:          %9.5f s\n", floorCold1);
    std::printf("cold  raw floor, %u threads:         %9.5f s\n", threads, floorColdN);
    std::printf("cold  first search, 1 thread:       %9.5f s  %.2f of the 1-thread floor\n", cold1,
                floorCold1 / cold1);
    std::printf(
        "cold  first search, %u threads:      %9.5f s  %.2f times the %u-thread floor (goal <= 1: %s)\n",
        threads, coldN, coldN / floorColdN, threads, Verdict(coldN <= floorColdN));
    std::printf(
        "cold  reopen from the cache:        %9.5f s  %.1f times faster than the cold %u-thread search\n",
        coldReopen, coldN / coldReopen, threads);
    std::printf("(cold: pages of these files dropped with posix_fadvise; folder entries stay cached)\n");
  } else {
    std::printf("cold: %s\n", inMemory ? "not measured on a tmpfs (give --dir on a disk)"
                                       : "the page cache cannot be dropped for these files here");
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return complete;
}

// Today's files: every second one carries only an ID3v2 tag with its texts and a 100 KB picture.
// Its texts are read, the picture is skipped; the floor reads the same bytes as for the others.
bool MeasureId3v2(CBench& bench, int files, std::size_t bytes, const std::string& dir) {
  const std::string mixed = MakeCorpusRoot("melodrome-bench-search-id3v2", dir);
  double t = Seconds();
  if (mixed.empty() || !GenerateCorpus(mixed, files, bytes, true)) {
    std::printf("cannot write the corpus in %s\n", mixed.c_str());
    return false;
  }
  std::printf("\n== %d files, every second one ID3v2-only with a %zu KB picture (%.2f s to make)\n", files,
              kCorpusPictureBytes / 1000, Seconds() - t);
  const std::vector<std::string> mixedPaths = CorpusFiles(mixed);
  bench.settings.UseCachedCatalog = false;
  CMelodromeDoc today(bench.services, bench.settings);
  today.Search().SetReadThreads(1);
  RawFloor(mixedPaths);
  double floorMixed = 1e9, searchMixed = 1e9, searchV1Only = 1e9;
  std::size_t withTexts = 0;
  COpenOptions open;
  open.m_bRebuild = true;
  open.m_bWriteCaches = false;
  for (int round = 0; round < 3; ++round) {
    floorMixed = std::min(floorMixed, RawFloor(mixedPaths));
    bench.options.SetReadId3v2(true);
    t = Seconds();
    today.OpenAddress(mixed, open);
    searchMixed = std::min(searchMixed, Seconds() - t);
    withTexts = 0;
    for (const CAudioFile* record : today.GetFileList())
      withTexts += record->m_strArtist.starts_with("Artist ") && !record->m_strTitle.empty();
    bench.options.SetReadId3v2(false);
    t = Seconds();
    today.OpenAddress(mixed, open);
    searchV1Only = std::min(searchV1Only, Seconds() - t);
  }
  bench.options.SetReadId3v2(true);
  std::printf("records with their texts: %zu of %zu\n", withTexts, mixedPaths.size());
  std::printf("warm  raw floor, 1 thread:          %9.5f s  (%.0f files/s)\n", floorMixed,
              files / floorMixed);
  std::printf("warm  first search, 1 thread:       %9.5f s  %.2f of the floor (goal >= 0.8: %s)\n",
              searchMixed, floorMixed / searchMixed, Verdict(floorMixed / searchMixed >= 0.8));
  std::printf("warm  (the same with ReadID3v2=0: %.5f s, %.2f of the floor)\n", searchV1Only,
              floorMixed / searchV1Only);
  std::error_code ec;
  std::filesystem::remove_all(mixed, ec);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && !std::strcmp(argv[1], "--memory-after-reopen")) return PrintResidentAfterReopen(argv[2]);
  std::vector<int> sizes{20000, 100000};
  std::size_t bytes = 6000;
  unsigned threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  std::string dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--files")) {
      sizes.clear();
      for (const char* p = argv[i + 1]; *p;) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p) break;
        if (n > 0) sizes.push_back(static_cast<int>(n));
        p = *end == ',' ? end + 1 : end;
      }
    }
    if (!std::strcmp(argv[i], "--bytes")) bytes = static_cast<std::size_t>(std::atol(argv[i + 1]));
    if (!std::strcmp(argv[i], "--threads"))
      threads = static_cast<unsigned>(std::max(1, std::atoi(argv[i + 1])));
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
  }
  CBench bench;
  bool ok = true;
  for (int files : sizes) ok = MeasureSize(bench, files, bytes, threads, dir) && ok;
  if (!sizes.empty()) ok = MeasureId3v2(bench, sizes.front(), bytes, dir) && ok;
  return ok ? 0 : 1;
}
