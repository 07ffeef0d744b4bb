// BuildIndex of 100,000 records with 5,000 artists beside the time it takes to read those records
// from the cache, and the resident memory per record once they are loaded.
//
// Two floors are printed beside the build, each on as many threads as the build uses: reading the
// three keys of every record and nothing else, and making nodes of the index's shape (the same
// names, lists of the same records) without finding out what they are. Any build does both.
//
//   bench_catalogue_index [--records N] [--artists A]

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "BenchCatalogue.h"
#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "catalogue/CacheFile.h"
#include "catalogue/CacheFormat.h"
#include "catalogue/CategoryIndex.h"
#include "catalogue/Mp3FileList.h"
#include "platform/FileIo.h"
#include "platform/WorkerPool.h"
#include "playlist/Playlist.h"

using namespace bench_catalogue;

namespace {

// Runs body(thread, threads) on `threads` threads released together, and returns the time from
// their release until the last is done: starting threads is not counted.
template <typename Body>
double TimeOnThreads(unsigned threads, Body body) {
  std::atomic<unsigned> ready{0};
  std::atomic<bool> go{false};
  std::vector<double> ends(threads);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      ready.fetch_add(1);
      while (!go.load(std::memory_order_acquire)) {
      }
      body(t, threads);
      ends[t] = Seconds();
    });
  }
  while (ready.load() < threads) {
  }
  double start = Seconds();
  go.store(true, std::memory_order_release);
  for (std::thread& thread : pool) thread.join();
  return *std::max_element(ends.begin(), ends.end()) - start;
}

// Reads the artist, album and genre of each record, asking for records ahead as the build does.
double ReadKeysOnly(const CMp3FileList& records, unsigned threads) {
  std::vector<unsigned long> sums(threads * 8);
  return TimeOnThreads(threads, [&](unsigned t, unsigned n) {
    const std::size_t begin = records.size() * t / n, end = records.size() * (t + 1) / n;
    unsigned long sum = 0;
    for (std::size_t i = begin; i < end; ++i) {
      if (i + 16 < end) {
        const CAudioFile& ahead = *records[i + 16];
        __builtin_prefetch(&ahead);
        __builtin_prefetch(&ahead.m_strArtist);
        __builtin_prefetch(&ahead.m_strAlbum);
        __builtin_prefetch(&ahead.m_nGenre);
      }
      if (i + 8 < end) {
        const CAudioFile& soon = *records[i + 8];
        __builtin_prefetch(soon.m_strArtist.data());
        __builtin_prefetch(soon.m_strAlbum.data());
      }
      const CAudioFile& record = *records[i];
      for (char c : record.m_strArtist) sum += static_cast<unsigned char>(c);
      for (char c : record.m_strAlbum) sum += static_cast<unsigned char>(c);
      sum += record.m_nGenre;
    }
    sums[t * 8] = sum;
  });
}

// Every node of the three organisations, top nodes and children.
std::vector<const CCategoryNode*> AllNodes(const CCategoryIndex& index) {
  std::vector<const CCategoryNode*> nodes;
  for (std::span<const CCategoryTop> tops : {index.Artists(), index.Genres(), index.Albums()}) {
    for (const CCategoryTop& top : tops) {
      nodes.push_back(&top);
      for (const CCategoryNode& child : top.Children()) nodes.push_back(&child);
    }
  }
  return nodes;
}

// The nodes one thread makes: as the index keeps them, in one block, with their records in
// another.
struct CMadeNodes {
  std::unique_ptr<CCategoryNode[]> m_nodes;
  std::unique_ptr<CAudioFile*[]> m_files;
};

// Makes a node for each of `shape`, with its name and a copy of its records; the nodes of the
// previous call are deleted first, untimed, as a build follows the clearing of the index.
double MakeNodesOnly(const std::vector<const CCategoryNode*>& shape, unsigned threads,
                     std::vector<CMadeNodes>& made) {
  made.clear();
  made.resize(threads);
  return TimeOnThreads(threads, [&](unsigned t, unsigned n) {
    const std::size_t begin = shape.size() * t / n, end = shape.size() * (t + 1) / n;
    std::size_t files = 0;
    for (std::size_t i = begin; i < end; ++i) files += shape[i]->Files().size();
    CMadeNodes& mine = made[t];
    mine.m_nodes = std::make_unique_for_overwrite<CCategoryNode[]>(end - begin);
    mine.m_files = std::make_unique_for_overwrite<CAudioFile*[]>(std::max<std::size_t>(1, files));
    CAudioFile** at = mine.m_files.get();
    for (std::size_t i = begin; i < end; ++i) {
      CCategoryNode& node = mine.m_nodes[i - begin];
      const std::span<CAudioFile* const> records = shape[i]->Files();
      node.m_pName = shape[i]->m_pName;
      node.m_nNameSize = shape[i]->m_nNameSize;
      node.m_pFiles = at;
      node.m_nFiles = static_cast<std::uint32_t>(records.size());
      at = std::copy(records.begin(), records.end(), at);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  int count = 100000;
  int artists = 5000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--records")) count = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--artists")) artists = std::max(1, std::atoi(argv[i + 1]));
  }
  std::string root = MakeTempRoot("melodrome-bench-index");
  if (root.empty()) return 1;
  CStringTable strings = BenchStrings();
  CAudioOptions options(strings);

  // The cache of a catalogue in artist/album folders, as a search would have written it.
  std::string cache;
  {
    CAudioFileList owned;
    CMp3FileList list;
    int perArtist = std::max(1, count / artists);
    for (int i = 0; i < count; ++i) {
      auto r = std::make_unique<CMp3File>(options);
      int artist = i / perArtist, album = (i / 10) % std::max(1, perArtist / 10);
      r->m_strArtist = "Artist number " + std::to_string(artist);
      r->m_strAlbum = "Album " + std::to_string(artist) + "." + std::to_string(album);
      r->m_strTitle = "Title of the track " + std::to_string(i);
      r->m_strFileName = std::to_string(i % 10) + " Title of the track.mp3";
      r->m_strLocation = root + "/" + r->m_strArtist + "/" + r->m_strAlbum;
      r->m_strBitrate = "128 kbit/s";
      r->m_strFrequency = "44.1 kHz";
      r->m_strLayer = "MPEG-1 Layer III";
      r->m_strMode = "Joint stereo";
      r->m_strDate = "1999";
      r->m_nGenre = static_cast<std::uint8_t>((artist + album) % 148);  // a genre per album
      r->m_nSize = 4000;
      r->m_nTime = 250;
      r->m_nReserved = static_cast<std::int32_t>(options.ReadingRules());  // as read by a search
      list.Add(r.get());
      owned.push_back(std::move(r));
    }
    cache = ComposeCache(list, CPlaylistList(), CacheBase(root));
  }
  if (!StoreCacheFile(root, cache, "")) return 1;

  // The records as the document reads them when it opens the address from its cache, with the
  // pools of their texts.
  std::vector<std::unique_ptr<CTextPool>> pools;
  CAudioFileList owned;
  CMp3FileList records;
  auto readCache = [&] {
    records.RemoveAll();
    owned.clear();
    pools.clear();
    std::string bytes;
    CParsedCache parsed;
    if (!ReadWholeFile(CacheFilePath(root), bytes, kMaxCacheBytes) ||
        ParseCache(bytes, CacheBase(root), options, parsed) != CacheParse::Parsed)
      return;
    owned.reserve(parsed.m_records.size());
    records.Reserve(parsed.m_records.size());
    for (CCachedRecord& cached : parsed.m_records) {
      records.Add(cached.m_record.get());
      owned.push_back(std::move(cached.m_record));
    }
    for (auto& pool : parsed.m_pools) pools.push_back(std::move(pool));
  };

  // The records that made the cache are gone; give their memory back so that the figure below
  // counts what the loaded records take.
  malloc_trim(0);
  long long before = ResidentBytes();
  double readBest = 1e9;
  for (int round = 0; round < 3; ++round) {
    records.RemoveAll();
    owned.clear();
    pools.clear();
    double t = Seconds();
    readCache();
    readBest = std::min(readBest, Seconds() - t);
  }
  records.RemoveAll();
  owned.clear();
  pools.clear();
  malloc_trim(0);
  before = ResidentBytes();
  readCache();
  malloc_trim(0);  // the file's bytes, read whole, are freed again
  long long after = ResidentBytes();
  std::size_t loaded = records.size();

  double indexBest = 1e9;
  CCategoryIndex index;
  // As the catalogue builds it, on the program's threads.
  CWorkerPool indexWorkers(std::clamp(UsableProcessors(), 1u, 8u));
  for (int round = 0; round < 5; ++round) {
    index.Clear();
    double t = Seconds();
    index.Build(records, &indexWorkers);
    indexBest = std::min(indexBest, Seconds() - t);
  }
  malloc_trim(0);
  long long withIndex = ResidentBytes();

  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  double keysBest = 1e9, nodesBest = 1e9;
  {
    const std::vector<const CCategoryNode*> shape = AllNodes(index);
    std::vector<CMadeNodes> made;
    for (int round = 0; round < 5; ++round) {
      keysBest = std::min(keysBest, ReadKeysOnly(records, threads));
      nodesBest = std::min(nodesBest, MakeNodesOnly(shape, threads, made));
    }
  }

  std::printf("records: %zu, artists: %zu, albums: %zu, genres: %zu; cache %zu bytes\n", loaded,
              index.Artists().size(), index.Albums().size(), index.Genres().size(), cache.size());
  std::printf("read from the cache:  %8.2f ms\n", readBest * 1e3);
  std::printf("BuildIndex:           %8.2f ms  %.1f%% of the read (goal < 5%%)\n", indexBest * 1e3,
              100 * indexBest / readBest);
  std::printf(
      "floors on %u threads:  reading the keys %.2f ms, making the nodes %.2f ms;\n"
      "                       together %.2f ms, %.1f%% of the read\n",
      threads, keysBest * 1e3, nodesBest * 1e3, (keysBest + nodesBest) * 1e3,
      100 * (keysBest + nodesBest) / readBest);
  std::printf("resident memory per record: %.0f bytes loaded, %.0f bytes with the index\n",
              static_cast<double>(after - before) / std::max<std::size_t>(1, loaded),
              static_cast<double>(withIndex - before) / std::max<std::size_t>(1, loaded));

  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
