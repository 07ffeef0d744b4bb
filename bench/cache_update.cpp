// Bringing a catalogue cache of 100,000 records up to date after the tag of one of its files is
// written (CCatalogue::ApplyFileChanges of a catalogue of no address, the change path of the
// command line's tag command), beside its floors: reading the cache file and replacing it whole, and the tag
// write itself; then the desktop program's change path after such a tag edit (CCatalogue::ApplyFileChanges,
// its own address's cache patched as any other), at the first edit after a reopening from the cache and at
// the next one. The figures with and without the sync of the new file show what the sync costs where the
// cache lies.
//
//   bench_cache_update [--records N] [--dir DIR]
//
// The cache is made in a tmpfs (/dev/shm) where there is one; the sync costs something only on a
// disk: --dir /var/tmp, for example. Only the tagged file exists: a cache is never compared with
// the disk.

#include <algorithm>
#include <cstring>

#include "BenchCatalogue.h"
#include "audio/AudioOptions.h"
#include "audio/Id3v1Tag.h"
#include "audio/Mp3File.h"
#include "catalogue/CacheFile.h"
#include "catalogue/CacheFormat.h"
#include "catalogue/CacheKeeper.h"
#include "catalogue/Catalogue.h"
#include "catalogue/MelodromeDoc.h"
#include "catalogue/Mp3FileList.h"
#include "platform/AtomicFile.h"
#include "platform/FileIo.h"
#include "playlist/Playlist.h"
#include "settings/Settings.h"

using namespace bench_catalogue;

namespace {

// Times of several runs of one step: the best and the worst, the machine being shared.
struct CRange {
  double m_best = 1e9;
  double m_worst = 0;
  void Add(double seconds) {
    m_best = std::min(m_best, seconds);
    m_worst = std::max(m_worst, seconds);
  }
  void Print(const char* what) const {
    std::printf("%-52s %7.2f ms  (worst %.2f ms)\n", what, m_best * 1000, m_worst * 1000);
  }
};

}  // namespace

int main(int argc, char** argv) {
  int count = 100000;
  std::string dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--records")) count = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
  }
  const std::string root = MakeCorpusRoot("melodrome-bench-cache-update", dir);
  if (root.empty()) return 1;
  CStringTable strings = BenchStrings();
  CAudioOptions options(strings);

  // The catalogue of a collection laid out as the search benchmark's: ten tracks an album, ten
  // albums an artist. The tagged file is one in the middle.
  CAudioFileList owned;
  CMp3FileList records;
  for (int i = 0; i < count; ++i) {
    const int artist = i / 100, album = (i / 10) % 10, track = i % 10;
    auto record = std::make_unique<CMp3File>(options);
    record->m_strLocation = root + "/Artist " + std::to_string(artist) + "/Album " + std::to_string(album);
    record->m_strFileName = std::to_string(track) + " Track.mp3";
    record->m_strTitle = "Track " + std::to_string(i);
    record->m_strArtist = "Artist " + std::to_string(artist);
    record->m_strAlbum = "Album " + std::to_string(artist) + "." + std::to_string(album);
    record->m_strDate = "1999";
    record->m_strLayer = "MPEG-1 Layer III";
    record->m_strBitrate = "128 kbit/s";
    record->m_strFrequency = "44.1 kHz";
    record->m_strMode = "Joint stereo";
    record->m_nGenre = static_cast<std::uint8_t>(i % 148);
    record->m_nSize = 5;
    record->m_nTime = 1;
    record->m_nReserved = static_cast<std::int32_t>(options.ReadingRules());  // as read by a search
    records.Add(record.get());
    owned.push_back(std::move(record));
  }
  const std::string taggedFolder = records[static_cast<std::size_t>(count / 2)]->m_strLocation;
  const std::string taggedName = records[static_cast<std::size_t>(count / 2)]->m_strFileName;
  const std::string taggedPath = JoinPath(taggedFolder, taggedName);
  std::error_code ec;
  std::filesystem::create_directories(taggedFolder, ec);
  {
    const std::string mp3 = Mp3("Track", "Artist", "Album", 17, 6000);
    if (!ReplaceFileAtomically(taggedPath, mp3)) {
      std::printf("cannot write %s\n", taggedPath.c_str());
      return 1;
    }
  }
  const std::string bytes = ComposeCache(records, CPlaylistList(), CacheBase(root), false);
  if (!StoreCacheFile(root, bytes, "")) {
    std::printf("cannot write the cache in %s\n", root.c_str());
    return 1;
  }
  records.RemoveAll();
  owned.clear();
  const std::string lockFolder = root + "/locks";
  std::filesystem::create_directories(lockFolder, ec);
  // The command line's catalogue, which holds no record: the change reaches the caches alone.
  CCatalogue commandLine(CCatalogue::CServices{&options, &strings, nullptr, CCachePlaces{"", lockFolder}});
  std::printf("== a cache of %d records (%.1f MB) in %s (%s)\n", count, bytes.size() / 1e6, root.c_str(),
              InMemoryFileSystem(root) ? "tmpfs" : "disk");

  CRange tag, update, floorSynced, floorUnsynced, parse, skimming, patching;
  bool updated = true;
  for (int run = 0; run < 11; ++run) {
    CMp3File record(options);
    if (record.Load(taggedFolder, taggedName, "") == 0) {
      std::printf("cannot read %s\n", taggedPath.c_str());
      return 1;
    }
    CTagValues values;
    values.m_strArtist = "Artist " + std::to_string(run);
    double t = Seconds();
    if (record.WriteTag(values) == 0) {
      std::printf("cannot write the tag of %s\n", taggedPath.c_str());
      return 1;
    }
    tag.Add(Seconds() - t);

    t = Seconds();
    const CFileChange change = CFileChange::Retagged(record);
    updated = commandLine.ApplyFileChanges({&change, 1}).empty() && updated;
    update.Add(Seconds() - t);

    // The floors: the file read whole and replaced whole, under the lock, nothing looked at.
    for (FileSync sync : {FileSync::NotSynced, FileSync::Synced}) {
      t = Seconds();
      {
        const CCacheLock lock(root, lockFolder);
        std::string data;
        if (!ReadWholeFile(CacheFilePath(root), data, kMaxCacheBytes) ||
            !ReplaceFileAtomically(CacheFilePath(root), data, sync)) {
          std::printf("cannot read or replace the cache\n");
          return 1;
        }
      }
      (sync == FileSync::Synced ? floorSynced : floorUnsynced).Add(Seconds() - t);
    }

    // What an update did before it skimmed: every record made.
    std::string data;
    ReadWholeFile(CacheFilePath(root), data, kMaxCacheBytes);
    t = Seconds();
    CParsedCache parsed;
    ParseCache(data, CacheBase(root), options, parsed);
    parse.Add(Seconds() - t);

    // The update's own steps, in memory.
    t = Seconds();
    CSkimmedCache skimmed;
    SkimCache(data, CacheBase(root), skimmed);
    skimming.Add(Seconds() - t);
    t = Seconds();
    const CCachePatch patched = PatchCache(data, CacheBase(root), skimmed, {{taggedPath, &record}}, options);
    patching.Add(Seconds() - t);
  }
  // The desktop program: the address opened from its cache, one tag written, the change taken to
  // the catalogue and the caches as after the properties sheet (the index left for later).
  CRange patchedAfterReopen, patchedOwn;
  for (int run = 0; run < 5 && updated; ++run) {
    CAppSettings settings;
    settings.UseCachedCatalog = true;
    CDocumentServices services;
    services.m_pAudioOptions = &options;
    services.m_pStrings = &strings;
    services.m_strCacheLockFolder = lockFolder;
    CMelodromeDoc doc(services, settings);
    if (!doc.OpenAddress(root) || doc.GetFileList().size() != static_cast<std::size_t>(count)) {
      std::printf("cannot open %s from its cache\n", root.c_str());
      return 1;
    }
    CAudioFile* record = const_cast<CAudioFile*>(doc.GetFileList()[static_cast<std::size_t>(count / 2)]);
    for (CRange* range : {&patchedAfterReopen, &patchedOwn}) {
      CTagValues values;
      values.m_strArtist = "Artist " + std::to_string(10 + run) + (range == &patchedOwn ? " again" : "");
      if (record->WriteTag(values) == 0) {
        std::printf("cannot write the tag of %s\n", taggedPath.c_str());
        return 1;
      }
      const double t = Seconds();
      const CFileChange change = CFileChange::Retagged(*record);
      updated = doc.ApplyFileChanges({&change, 1}, IndexRebuild::Deferred).empty() && updated;
      range->Add(Seconds() - t);
      std::string written;
      updated = ReadWholeFile(CacheFilePath(root), written, kMaxCacheBytes) &&
                written == doc.ComposeCache(root) && updated;
    }
  }

  std::string after;
  ReadWholeFile(CacheFilePath(root), after, kMaxCacheBytes);
  CSkimmedCache skim;
  const bool valid = SkimCache(after, CacheBase(root), skim) == CacheParse::Parsed &&
                     skim.m_records.size() == static_cast<std::size_t>(count) &&
                     after.find("Artist 14 again") != std::string::npos;

  tag.Print("the tag write itself:");
  update.Print("the cache brought up to date:");
  skimming.Print("  of which the cache skimmed:");
  patching.Print("  and the patched bytes made:");
  floorUnsynced.Print("floor: the cache read and replaced whole:");
  floorSynced.Print("(the same with the new file synced:");
  parse.Print("(a full parse of the cache, for comparison:");
  patchedAfterReopen.Print("the desktop's change path after a reopening:");
  patchedOwn.Print("the desktop's change path after its own write:");
  std::printf("the cache brought up to date within 20 ms: %s; %.2f times the floor%s\n",
              update.m_best <= 0.020 ? "met" : "NOT met", update.m_best / floorUnsynced.m_best,
              updated && valid ? "" : "  [the update failed or the cache is wrong!]");
  const double own = std::max(patchedAfterReopen.m_best, patchedOwn.m_best);
  std::printf("the desktop's own cache patched within 20 ms: %s; %.2f times the floor\n",
              own <= 0.020 ? "met" : "NOT met", own / floorUnsynced.m_best);
  std::filesystem::remove_all(root, ec);
  return updated && valid ? 0 : 1;
}
