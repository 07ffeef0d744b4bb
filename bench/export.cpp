// Exporting 100,000 records through the built-in template and through the HTML sample, to a file
// in the temporary folder; and building 100,000 names with a rename format.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/TempFolder.h"
#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "platform/Profile.h"
#include "rename_export/Export.h"
#include "rename_export/RenameFormat.h"
#include "resources/EmbeddedResources.h"
#include "resources/StringTable.h"

namespace {

// The steady clock never runs backwards, so a change of the system time during a run cannot
// distort the figure.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
  constexpr int kRecords = 100000;
  // The options are built from the string table and the records from the options; declared in this
  // order, both outlive the records, because locals are destroyed in reverse.
  const CStringTable strings = BuiltInStringTable(Language::English);
  const CAudioOptions options(strings);
  std::vector<std::unique_ptr<CMp3File>> owned;
  std::vector<const CAudioFile*> records;
  for (int i = 0; i < kRecords; ++i) {
    auto record = std::make_unique<CMp3File>(options);
    const std::string n = std::to_string(i);
    record->m_strFileName = "Track " + n + ".mp3";
    // Integer division groups the records: 100 to an artist, ten to an album. Record 1234 gets
    // Artist 12 and Album 123.
    record->m_strLocation = "/home/user/Music/Artist " + std::to_string(i / 100) + "/Album";
    record->m_strArtist = "Artist " + std::to_string(i / 100);
    record->m_strTitle = "Title of track " + n;
    record->m_strAlbum = "Album " + std::to_string(i / 10);
    // The remainder stays within 0 to 147, so the cast to eight bits loses nothing.
    record->m_nGenre = static_cast<std::uint8_t>(i % 148);
    record->m_nSize = 3000 + i % 5000;
    record->m_nTime = 120 + i % 400;
    record->m_strBitrate = "128 kbit/s";
    record->m_strFrequency = "44.1 kHz";
    record->m_strMode = "Joint stereo";
    record->m_strLayer = "MPEG 1 Layer III";
    // Taken before the move below, which empties `record`; the object itself stays where it is, so
    // the pointer holds as long as `owned` does.
    records.push_back(record.get());
    owned.push_back(std::move(record));
  }
  // A private folder: a fixed name in the shared temporary folder could be a planted link.
  const test_support::CTempFolder folder("melodrome-bench-export");
  // Without a folder there is nowhere to write, so the run ends before anything is timed.
  if (folder.Path().empty()) return 1;
  const std::string output = folder / "export.txt";

  CExport builtIn;
  auto start = std::chrono::steady_clock::now();
  const bool ok = builtIn.Export(output, records, true);
  std::printf("built-in template, %d records: %.3f s, %ju bytes%s\n", kRecords, Seconds(start),
              static_cast<std::uintmax_t>(std::filesystem::file_size(output)), ok ? "" : " (failed)");

  CExport html;
  // The template is read before the clock starts, so its parsing is not part of the export time.
  html.ReadDefinition(CProfile(std::string(EmbeddedResource("HTML sample.edf"))));
  start = std::chrono::steady_clock::now();
  html.Export(output, records, true);
  std::printf("HTML sample, %d records: %.3f s, %ju bytes\n", kRecords, Seconds(start),
              static_cast<std::uintmax_t>(std::filesystem::file_size(output)));

  CRenameFormat format;
  format.Field1 = 2;
  format.Separator1 = " - ";
  format.Field2 = 3;
  format.ConvertCase = CRenameFormat::kInitialCapitals;
  format.Underscores = true;
  start = std::chrono::steady_clock::now();
  // Adding up the lengths and printing the sum uses every name built, so the timed calls cannot be
  // dropped as work without effect.
  std::size_t total = 0;
  for (const CAudioFile* record : records) total += format.BuildName(*record).size();
  std::printf("BuildName, %d records: %.3f s (%zu bytes)\n", kRecords, Seconds(start), total);
  return ok ? 0 : 1;
}
