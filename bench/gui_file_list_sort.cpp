// The main file list's sorts over 100,000 rows ("MaxRow" raised to hold a whole catalogue):
// a refill sorted by two text keys (title, ties by artist reversed), then a click on a text
// column (artist), a click on a number column (time) and a click on the file name column. The
// texts mix capitals, accents and a few alphabets, as a collection's tags do.
//
//   bench_gui_file_list_sort [--rows N] [--rounds R]
//
// Prints the median and the best of R rounds of each step, in milliseconds.

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "catalogue/Columns.h"
#include "platform/Profile.h"
#include "resources/StringTable.h"
#include "ui/panes/FileListModel.h"

namespace {

constexpr const char* kWords[] = {
    "amour",    "Amour", "été",       "Été",  "eddy", "Élodie", "zoë",    "Zoë",       "rose",  "Rose",
    "vie",      "ça",    "Ça",        "noël", "Noël", "œuvre",  "straße", "Motörhead", "sigur", "rós",
    "ÅNGSTRÖM", "la",    "Le",        "des",  "nuit", "Nuit",   "αθήνα",  "Москва",    "日本",  "blue",
    "Blues",    "moon",  "Moonlight", "jazz", "Jazz", "île",    "Île",    "garçon",    "piano", "Piano"};

std::string Phrase(std::mt19937& random, int words) {
  std::string text;
  for (int i = 0; i < words; ++i) {
    if (i > 0) text += ' ';
    text += kWords[random() % std::size(kWords)];
  }
  return text;
}

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

struct CStep {
  const char* name;
  std::vector<double> ms;
};

}  // namespace

int main(int argc, char** argv) {
  int rows = 100000;
  int rounds = 7;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  QCoreApplication app(argc, argv);
  const CStringTable strings = BuiltInStringTable(Language::English);
  const CAudioOptions options(strings);
  std::mt19937 random(7);
  std::vector<std::unique_ptr<CMp3File>> owned;
  std::vector<CAudioFile*> records;
  for (int i = 0; i < rows; ++i) {
    auto record = std::make_unique<CMp3File>(options);
    record->m_strFileName = Phrase(random, 2) + " " + std::to_string(random() % 100) + ".mp3";
    record->m_strTitle = Phrase(random, 1 + static_cast<int>(random() % 4));
    record->m_strArtist = Phrase(random, 2);
    record->m_strAlbum = Phrase(random, 2);
    record->m_nSize = static_cast<int>(random() % 10000);
    record->m_nTime = static_cast<int>(random() % 600);
    records.push_back(record.get());
    owned.push_back(std::move(record));
  }

  const ColumnArray columns = LoadColumns(CProfile(), false, strings);
  CFileListModel model;
  model.SetColumns(BuildShownColumns(columns, false));
  CStep refill{"refill sorted by title, ties by artist reversed", {}};
  CStep artist{"click on Artist", {}};
  CStep time{"click on Time", {}};
  CStep file{"click on File", {}};
  for (int round = 0; round < rounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    model.SetRecords(records, rows, CSortKeys{3, -2});
    refill.ms.push_back(Ms(start));
    start = std::chrono::steady_clock::now();
    model.SortByKey(2);
    artist.ms.push_back(Ms(start));
    start = std::chrono::steady_clock::now();
    model.SortByKey(10);
    time.ms.push_back(Ms(start));
    start = std::chrono::steady_clock::now();
    model.SortByKey(1);
    file.ms.push_back(Ms(start));
  }
  std::printf("%d rows, %d rounds\n", rows, rounds);
  for (CStep* step : {&refill, &artist, &time, &file}) {
    std::sort(step->ms.begin(), step->ms.end());
    std::printf("%-50s median %8.1f ms  best %8.1f ms\n", step->name, step->ms[step->ms.size() / 2],
                step->ms.front());
  }
  return 0;
}
