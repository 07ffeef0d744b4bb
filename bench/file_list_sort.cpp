// The file list's work when a tree node of 5,000 records is selected: the first "MaxRow" (1000)
// records, then the two-level stable sort; and the same sort over all 5,000 for comparison.
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "catalogue/Columns.h"
#include "resources/StringTable.h"

int main() {
  const CStringTable strings = BuiltInStringTable(Language::English);
  const CAudioOptions options(strings);
  // The fixed seed gives the same sequence at every run, so figures from different runs compare
  // the same data.
  std::mt19937 random(7);
  std::vector<std::unique_ptr<CMp3File>> owned;
  std::vector<CAudioFile*> node;
  for (int i = 0; i < 5000; ++i) {
    auto record = std::make_unique<CMp3File>(options);
    record->m_strFileName = "track" + std::to_string(random() % 100000) + ".mp3";
    // With 5,000 records and at most 3,000 titles some titles must repeat, so the second sort key
    // has ties to settle.
    record->m_strTitle = "Title " + std::to_string(random() % 3000);
    record->m_strArtist = "Artist " + std::to_string(random() % 50);
    record->m_strAlbum = "Album " + std::to_string(random() % 200);
    record->m_nSize = static_cast<int>(random() % 10000);
    record->m_nTime = static_cast<int>(random() % 600);
    node.push_back(record.get());
    owned.push_back(std::move(record));
  }
  const auto compare = [](const CAudioFile* a, const CAudioFile* b, int key) {
    return CAudioFile::CompareByField(*a, *b, key);
  };
  // Of two records titled "Title 12", the one by Artist 40 comes before the one by Artist 3.
  const CSortKeys keys{3, -2};  // title, ties by artist reversed
  // The explicit type matches node.size(), as the braced list needs a single element type.
  for (std::size_t rows : {std::size_t(1000), node.size()}) {
    constexpr int kRuns = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int run = 0; run < kRuns; ++run) {
      // Each run copies the pointers afresh, inside the timed part; sorting one list again would
      // measure input already in order from the second run on.
      std::vector<CAudioFile*> list(node.begin(), node.begin() + static_cast<std::ptrdiff_t>(rows));
      SortTwoLevel(list, keys, compare);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The time covers all 20 runs, so 50 ms in total prints as 2.50.
    std::printf("refill and two-level sort of %zu rows: %.2f ms\n", rows, ms / kRuns);
  }
  return 0;
}
