// Resolving a playlist of 10,000 entries against a catalogue of 100,000 records: the time to
// build the lookup and to read the playlist, and a check that every entry got the record a
// search of the catalogue in its order finds first.
//
// Usage: bench_playlist_resolve [CATALOGUE_RECORDS [PLAYLIST_ENTRIES]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/support/Records.h"
#include "../tests/support/TempFolder.h"
#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "playlist/Playlist.h"
#include "resources/StringTable.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t records = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  std::size_t entries = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10000;
  if (records == 0) records = 1;

  const test_support::CTempFolder folder("melodrome-bench-playlist");
  if (folder.Path().empty()) return 1;
  const std::string root = folder.Path();

  CStringTable strings;
  strings.Set(111, "<Undefined>");
  strings.Set(176, "< Not saved >");
  strings.Set(181, "Non available");
  CAudioOptions options(strings);

  // The catalogue: records in 1,000 folders; every tenth key occurs a second time later on, so
  // the first match matters.
  CAudioFileList catalogue;
  catalogue.reserve(records + records / 10);
  for (std::size_t i = 0; i < records + records / 10; ++i) {
    std::size_t n = i < records ? i : (i - records) * 10;
    auto record =
        test_support::RecordAt(options, root + "/music/artist" + std::to_string(n % 1000) + "/album",
                               "track" + std::to_string(n) + ".mp3");
    record->m_strTitle = std::to_string(i);
    catalogue.push_back(std::move(record));
  }

  std::filesystem::create_directories(root + "/music");
  // The playlist names catalogue files, relative and absolute, spread over the catalogue.
  {
    std::ofstream m3u(root + "/music/list.m3u", std::ios::binary);
    for (std::size_t e = 0; e < entries; ++e) {
      std::size_t n = (e * 7919) % records;
      if (e % 2 == 0) {
        m3u << "artist" << n % 1000 << "\\album\\track" << n << ".mp3\r\n";
      } else {
        m3u << root << "/music/artist" << n % 1000 << "/album/track" << n << ".mp3\n";
      }
    }
  }

  auto start = std::chrono::steady_clock::now();
  CEntryLookup lookup = CEntryLookup::FromRecords(catalogue);
  double buildTime = Seconds(start);

  CPlaylist playlist(options, "list.m3u", root + "/music", PlaylistType::M3u);
  start = std::chrono::steady_clock::now();
  playlist.ReadEntries(lookup);
  double readTime = Seconds(start);

  // The search in catalogue order, for a sample of the entries.
  std::size_t checked = 0, mismatches = 0;
  start = std::chrono::steady_clock::now();
  for (std::size_t e = 0; e < playlist.GetCount(); e += 50) {
    const CAudioFile* entry = playlist.GetAt(e);
    const CAudioFile* first = nullptr;
    for (const auto& record : catalogue) {
      if (record->PathKey() == entry->PathKey()) {
        first = record.get();
        break;
      }
    }
    ++checked;
    if (first == nullptr || first->m_strTitle != entry->m_strTitle) ++mismatches;
  }
  double linearTime = Seconds(start);

  std::printf("catalogue records:          %zu\n", catalogue.size());
  std::printf("playlist entries:           %zu (read %zu)\n", entries, playlist.GetCount());
  std::printf("build lookup:               %.3f ms\n", buildTime * 1e3);
  std::printf("read and resolve playlist:  %.3f ms (%.2f us per entry)\n", readTime * 1e3,
              entries ? readTime * 1e6 / static_cast<double>(entries) : 0.0);
  std::printf("linear search, %zu entries: %.3f ms (%.2f us per entry)\n", checked, linearTime * 1e3,
              checked ? linearTime * 1e6 / static_cast<double>(checked) : 0.0);
  std::printf("first-match mismatches:     %zu\n", mismatches);

  return mismatches == 0 && playlist.GetCount() == entries ? 0 : 1;
}
