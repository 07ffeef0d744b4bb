// Find as you type over 100,000 records: the time each keystroke's filter takes on one thread,
// beside the time to merely visit the records' texts; what reading and folding the texts once
// costs; and a keystroke through the filter's own thread, from the request to the delivery.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "catalogue/CatalogueFilter.h"
#include "catalogue/RecordFilter.h"
#include "resources/StringTable.h"

namespace {

constexpr int kRecords = 100000;

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Words as tags hold them, a few with accents, so that folding has work to do.
const char* const kWords[] = {"love",   "night",  "Rose",    "blue",  "Été",     "Noël",  "heart", "dream",
                              "Fire",   "river",  "Café",    "dance", "Señor",   "moon",  "soul",  "Zürich",
                              "street", "summer", "Mädchen", "rain",  "highway", "alone", "Ça",    "gold"};

std::string Phrase(std::mt19937& random, int words) {
  std::string phrase;
  for (int i = 0; i < words; ++i) {
    if (i > 0) phrase += ' ';
    phrase += kWords[random() % std::size(kWords)];
  }
  return phrase;
}

}  // namespace

int main() {
  const CStringTable strings = BuiltInStringTable(Language::English);
  const CAudioOptions options(strings);
  std::mt19937 random(23);
  std::vector<std::unique_ptr<CMp3File>> owned;
  std::vector<CAudioFile*> records;
  for (int i = 0; i < kRecords; ++i) {
    auto record = std::make_unique<CMp3File>(options);
    record->m_strTitle = Phrase(random, 1 + static_cast<int>(random() % 4));
    record->m_strArtist = "Artist " + std::to_string(i / 100) + " " + Phrase(random, 1);
    record->m_strAlbum = Phrase(random, 2) + " " + std::to_string(i / 10);
    record->m_strFileName = std::to_string(i % 10 + 1) + " - " + record->m_strTitle + ".mp3";
    record->m_strLocation = "/music/" + record->m_strArtist;
    record->m_strDate = std::to_string(1950 + i % 70);
    record->m_strComment = i % 5 == 0 ? Phrase(random, 3) : std::string();
    record->m_nGenre = static_cast<std::uint8_t>(i % 148);
    records.push_back(record.get());
    owned.push_back(std::move(record));
  }
  // The last record holds the name typed below, so that the search ends on one match.
  records.back()->m_strArtist =
      "\xC3\x89"
      "dith Piaf";

  auto start = std::chrono::steady_clock::now();
  std::size_t bytes = 0;
  for (const CAudioFile* record : records) {
    for (FieldId field : {FieldId::FileName, FieldId::Title, FieldId::Artist, FieldId::Album, FieldId::Genre,
                          FieldId::Date, FieldId::Comment})
      bytes += record->GetFieldText(field).size();
  }
  const double visit = Ms(start);
  std::printf("%d records, %zu bytes of searched texts\n", kRecords, bytes);
  std::printf("visit the records' texts:          %7.2f ms\n", visit);

  start = std::chrono::steady_clock::now();
  CRecordTexts texts = CRecordTexts::Read(records);
  std::printf("read them once (records' thread):  %7.2f ms\n", Ms(start));
  start = std::chrono::steady_clock::now();
  texts.Fold();
  std::printf("fold them once (filter's thread):  %7.2f ms\n", Ms(start));

  // Each keystroke of a name, matched afresh over every record, and narrowed from the keystroke
  // before, as the filter's thread does while the words only grow.
  const std::string typed = "edith piaf";
  double worstFresh = 0, worstNarrowed = 0;
  std::vector<std::uint32_t> previous;
  std::vector<std::string> previousWords;
  std::printf("keystroke       fresh ms  narrowed ms  matches\n");
  for (std::size_t length = 1; length <= typed.size(); ++length) {
    const std::string text = typed.substr(0, length);
    const std::vector<std::string> words = FilterWords(text);
    start = std::chrono::steady_clock::now();
    const std::vector<std::uint32_t> fresh = *texts.Match(words);
    const double freshMs = Ms(start);
    const bool narrows = !previousWords.empty() && FilterNarrows(previousWords, words);
    start = std::chrono::steady_clock::now();
    const std::vector<std::uint32_t> narrowed = narrows ? *texts.Match(words, &previous) : fresh;
    const double narrowedMs = narrows ? Ms(start) : freshMs;
    worstFresh = std::max(worstFresh, freshMs);
    worstNarrowed = std::max(worstNarrowed, narrowedMs);
    std::printf("%-14s %8.2f  %11.2f  %7zu%s\n", ("\"" + text + "\"").c_str(), freshMs, narrowedMs,
                fresh.size(), narrowed == fresh ? "" : "  (narrowed differs!)");
    previous = fresh;
    previousWords = words;
  }
  for (const char* word : {"zzq", "e", "summer rain", "noel cafe"}) {
    start = std::chrono::steady_clock::now();
    const std::size_t found = texts.Match(FilterWords(word))->size();
    std::printf("%-14s %8.2f  %11s  %7zu\n", ("\"" + std::string(word) + "\"").c_str(), Ms(start), "", found);
  }
  std::vector<std::uint32_t> node(10000);
  for (std::size_t i = 0; i < node.size(); ++i) node[i] = static_cast<std::uint32_t>(i * 7);
  start = std::chrono::steady_clock::now();
  const std::size_t inNode = texts.Match(FilterWords("love"), &node)->size();
  std::printf("\"love\" within a node of 10,000 records: %.2f ms, %zu matches\n", Ms(start), inNode);
  std::printf("worst keystroke: %.2f ms fresh, %.2f ms narrowed (goal: under 30 ms); visiting: %.2f ms\n",
              worstFresh, worstNarrowed, visit);

  // Through the filter's thread: from each request to its delivery, the texts already folded.
  std::mutex mutex;
  std::condition_variable delivered;
  std::uint64_t last = 0;
  CCatalogueFilter filter([&](CCatalogueFilter::CResult result) {
    std::lock_guard lock(mutex);
    last = result.m_nRequest;
    delivered.notify_all();
  });
  filter.SetRecords(records);
  filter.WaitUntilIdle();
  double worstThread = 0;
  for (std::size_t length = 1; length <= typed.size(); ++length) {
    start = std::chrono::steady_clock::now();
    const std::uint64_t number = filter.Request(typed.substr(0, length));
    std::unique_lock lock(mutex);
    delivered.wait(lock, [&] { return last == number; });
    worstThread = std::max(worstThread, Ms(start));
  }
  std::printf("worst keystroke through the filter's thread, request to delivery: %.2f ms\n", worstThread);
  return 0;
}
