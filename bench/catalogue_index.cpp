// BuildIndex of 100,000 records with 5,000 artists beside the time it takes to read those records
// from the cache, and the resident memory per record once they are loaded.
//
//   bench_catalogue_index [--records N] [--artists A]

#include <malloc.h>

#include <cstring>

#include "BenchCatalogue.h"
#include "app/Settings.h"
#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "catalogue/Archive.h"
#include "catalogue/CacheFile.h"
#include "catalogue/MelodromeDoc.h"
#include "catalogue/RecordArchive.h"

using namespace bench_catalogue;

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
      r->BuildPathKey();
      list.Add(r.get());
      owned.push_back(std::move(r));
    }
    CArchive ar = CArchive::ForStoring();
    ar.WriteString(kCacheVersion);
    StoreRecords(ar, list, CacheBase(root));
    ar.WriteInt32(0);
    cache = ar.TakeData();
  }
  if (!WriteFileAtomically(CacheFilePath(root), cache)) return 1;

  CAppSettings settings;
  CDocumentServices services;
  services.m_pAudioOptions = &options;
  services.m_pStrings = &strings;
  CMelodromeDoc doc(services, settings);

  // The records that made the cache are gone; give their memory back so that the figure below
  // counts what the loaded records take.
  malloc_trim(0);
  long long before = ResidentBytes();
  double readBest = 1e9;
  for (int round = 0; round < 3; ++round) {
    doc.ClearCatalogue();
    double t = Seconds();
    doc.ReadCache(root);
    readBest = std::min(readBest, Seconds() - t);
  }
  doc.ClearCatalogue();
  malloc_trim(0);
  before = ResidentBytes();
  doc.ReadCache(root);
  malloc_trim(0);  // the file's bytes, read whole, are freed again
  long long after = ResidentBytes();
  std::size_t loaded = doc.GetFileList().size();

  double indexBest = 1e9;
  CCategoryIndex index;
  for (int round = 0; round < 5; ++round) {
    index.Clear();
    double t = Seconds();
    index.Build(doc.GetFileList());
    indexBest = std::min(indexBest, Seconds() - t);
  }
  malloc_trim(0);
  long long withIndex = ResidentBytes();

  std::printf("records: %zu, artists: %zu, albums: %zu, genres: %zu; cache %zu bytes\n", loaded,
              index.m_artists.size(), index.m_albums.size(), index.m_genres.size(), cache.size());
  std::printf("read from the cache:  %8.2f ms\n", readBest * 1e3);
  std::printf("BuildIndex:           %8.2f ms  %.1f%% of the read (goal < 5%%)\n", indexBest * 1e3,
              100 * indexBest / readBest);
  std::printf("resident memory per record: %.0f bytes loaded, %.0f bytes with the index\n",
              static_cast<double>(after - before) / std::max<std::size_t>(1, loaded),
              static_cast<double>(withIndex - before) / std::max<std::size_t>(1, loaded));

  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
