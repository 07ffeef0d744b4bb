// The address search and the reopening from the cache, beside the raw floor of reading the same
// files (open, fstat, last 128 bytes, first 4 KB, close), warm and, where the page cache can be
// dropped for these files, cold.
//
//   bench_catalogue_search [--files N] [--bytes B] [--threads T] [--dir DIR]

#include <cstring>
#include <thread>

#include "BenchCatalogue.h"
#include "audio/AudioOptions.h"
#include "catalogue/CacheFile.h"
#include "catalogue/MelodromeDoc.h"
#include "settings/Settings.h"

using namespace bench_catalogue;

int main(int argc, char** argv) {
  int files = 20000;
  std::size_t bytes = 6000;
  unsigned threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  std::string dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--files")) files = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--bytes")) bytes = static_cast<std::size_t>(std::atol(argv[i + 1]));
    if (!std::strcmp(argv[i], "--threads")) threads = static_cast<unsigned>(std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
  }
  bool removeRoot = dir.empty();
  std::string root = removeRoot ? MakeTempRoot("melodrome-bench-search") : dir + "/melodrome-bench-search";
  if (root.empty()) return 1;
  double t = Seconds();
  if (!GenerateCorpus(root, files, bytes)) {
    std::printf("cannot write the corpus in %s\n", root.c_str());
    return 1;
  }
  std::printf("corpus: %d files of %zu bytes in %s (%.2f s to make)\n", files, bytes, root.c_str(),
              Seconds() - t);
  std::vector<std::string> paths = CorpusFiles(root);

  CStringTable strings = BenchStrings();
  CAudioOptions options(strings);
  CAppSettings settings;
  CDocumentServices services;
  services.m_pAudioOptions = &options;
  services.m_pStrings = &strings;
  CMelodromeDoc doc(services, settings);

  // The machine may be shared: floor and searches are measured in turns, best of three each.
  settings.UseCachedCatalog = false;
  RawFloor(paths);
  double floorWarm = 1e9, search1 = 1e9, searchN = 1e9, searchPlain = 1e9;
  for (int round = 0; round < 3; ++round) {
    floorWarm = std::min(floorWarm, RawFloor(paths));
    doc.SetReadThreads(1);
    t = Seconds();
    if (round == 0)
      doc.OpenAddress(root);
    else
      doc.Rebuild();
    search1 = std::min(search1, Seconds() - t);
    doc.SetBatchedReads(false);
    t = Seconds();
    doc.Rebuild();
    searchPlain = std::min(searchPlain, Seconds() - t);
    doc.SetBatchedReads(true);
    doc.SetReadThreads(threads);
    t = Seconds();
    doc.Rebuild();
    searchN = std::min(searchN, Seconds() - t);
  }
  std::size_t records = doc.GetFileList().size();

  // The cache is for the next time the address is opened, mostly at the next start: a new
  // document reads it. Opening it again in a document that holds the catalogue also clears that
  // catalogue first, which is shown beside.
  settings.UseCachedCatalog = true;
  auto reopenFresh = [&]() {
    CMelodromeDoc fresh(services, settings);
    double start = Seconds();
    fresh.OpenAddress(root);
    double elapsed = Seconds() - start;
    return fresh.GetFileList().size() == records ? elapsed : -1.0;
  };
  double reopen = 1e9, reopenSame = 1e9;
  bool fromCache = true;
  for (int i = 0; i < 7; ++i) {
    double elapsed = reopenFresh();
    fromCache = fromCache && elapsed >= 0;
    reopen = std::min(reopen, elapsed);
    t = Seconds();
    doc.OpenAddress(root);
    reopenSame = std::min(reopenSame, Seconds() - t);
  }
  fromCache = fromCache && doc.GetFileList().size() == records;

  std::printf("records found: %zu\n", records);
  std::printf("warm  raw floor, one thread:         %8.3f s  (%.0f files/s)\n", floorWarm, files / floorWarm);
  std::printf("warm  first search, 1 thread:        %8.3f s  %.2f of the floor (goal >= 0.8)\n", search1,
              floorWarm / search1);
  std::printf("warm  (the same, each file read with calls of its own: %.3f s, %.2f of the floor)\n",
              searchPlain, floorWarm / searchPlain);
  std::printf(
      "warm  first search, %u threads:       %8.3f s  %.2f of the floor (goal > 1 with spare cores)\n",
      threads, searchN, floorWarm / searchN);
  std::printf(
      "warm  reopen from the cache:         %8.3f s  %.1f times faster than the first search (goal >= "
      "10)%s\n",
      reopen, search1 / reopen, fromCache ? "" : "  [cache not used!]");
  std::printf("warm  (the same, in the document that holds the catalogue: %.3f s, %.1f times)\n", reopenSame,
              search1 / reopenSame);

  std::vector<std::string> cache{CacheFilePath(root)};
  if (DropFromPageCache(paths)) {
    double floorCold = RawFloor(paths);
    DropFromPageCache(paths);
    settings.UseCachedCatalog = false;
    doc.SetReadThreads(1);
    t = Seconds();
    doc.OpenAddress(root);
    double cold1 = Seconds() - t;
    DropFromPageCache(paths);
    doc.SetReadThreads(threads);
    t = Seconds();
    doc.Rebuild();
    double coldN = Seconds() - t;
    DropFromPageCache(cache);
    settings.UseCachedCatalog = true;
    double coldReopen = reopenFresh();
    std::printf("cold  raw floor, one thread:         %8.3f s\n", floorCold);
    std::printf("cold  first search, 1 thread:        %8.3f s  %.2f of the floor\n", cold1,
                floorCold / cold1);
    std::printf("cold  first search, %u threads:       %8.3f s  %.2f of the floor\n", threads, coldN,
                floorCold / coldN);
    std::printf("cold  reopen from the cache:         %8.3f s  %.1f times faster than the cold search\n",
                coldReopen, cold1 / coldReopen);
    std::printf("(cold: pages of these files dropped with posix_fadvise; folder entries stay cached)\n");
  } else {
    std::printf("cold: the page cache cannot be dropped for these files here\n");
  }

  // Today's files: every second one carries only an ID3v2 tag with its texts and a 100 KB
  // picture. Its texts are read, the picture is skipped; the floor reads the same bytes as above.
  const std::string mixed = root + "/../" + std::filesystem::path(root).filename().string() + "-id3v2";
  t = Seconds();
  if (!GenerateCorpus(mixed, files, bytes, true)) {
    std::printf("cannot write the corpus in %s\n", mixed.c_str());
    return 1;
  }
  std::printf("corpus: %d files, every second one ID3v2-only with a %zu KB picture (%.2f s to make)\n", files,
              kCorpusPictureBytes / 1000, Seconds() - t);
  const std::vector<std::string> mixedPaths = CorpusFiles(mixed);
  settings.UseCachedCatalog = false;
  CMelodromeDoc today(services, settings);
  today.SetReadThreads(1);
  RawFloor(mixedPaths);
  double floorMixed = 1e9, searchMixed = 1e9, searchV1Only = 1e9;
  std::size_t withTexts = 0;
  for (int round = 0; round < 3; ++round) {
    floorMixed = std::min(floorMixed, RawFloor(mixedPaths));
    options.SetReadId3v2(true);
    t = Seconds();
    if (round == 0)
      today.OpenAddress(mixed);
    else
      today.Rebuild();
    searchMixed = std::min(searchMixed, Seconds() - t);
    withTexts = 0;
    for (const CAudioFile* record : today.GetFileList())
      withTexts += record->m_strArtist.starts_with("Artist ") && !record->m_strTitle.empty();
    options.SetReadId3v2(false);
    t = Seconds();
    today.Rebuild();
    searchV1Only = std::min(searchV1Only, Seconds() - t);
  }
  options.SetReadId3v2(true);
  std::printf("records with their texts: %zu of %zu\n", withTexts, mixedPaths.size());
  std::printf("warm  raw floor, one thread:         %8.3f s  (%.0f files/s)\n", floorMixed,
              files / floorMixed);
  std::printf("warm  first search, 1 thread:        %8.3f s  %.2f of the floor (goal >= 0.8)\n", searchMixed,
              floorMixed / searchMixed);
  std::printf("warm  (the same with ReadID3v2=0: %.3f s, %.2f of the floor)\n", searchV1Only,
              floorMixed / searchV1Only);

  if (removeRoot) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    std::filesystem::remove_all(mixed, ec);
  }
  return 0;
}
