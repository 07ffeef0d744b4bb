/*
 * Finds the records whose texts hold every typed word. FilterWords folds and cuts the typed text;
 * CRecordTexts::Read gathers the searched fields of all records in one string, Fold folds that
 * string, and Match searches it, returning places, which are positions in the list given to Read.
 * Match compares bytes, so Fold must have succeeded first for words from FilterWords to match
 * regardless of case. The string and m_ends, the offset just past each record's texts, must change
 * together.
 */
#include "catalogue/RecordFilter.h"

#include <string.h>

#include <algorithm>

#include "audio/AudioFile.h"
#include "platform/Utf8Case.h"

namespace {

// The texts a filter looks in.
constexpr FieldId kSearchedFields[] = {FieldId::FileName, FieldId::Title, FieldId::Artist, FieldId::Album,
                                       FieldId::Genre,    FieldId::Date,  FieldId::Comment};

// How many records are looked at between two questions whether to give up.
constexpr std::size_t kStopInterval = 512;

bool Contains(std::string_view text, const std::string& word) {
  return ::memmem(text.data(), text.size(), word.data(), word.size()) != nullptr;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::vector<std::string> FilterWords(std::string_view typed) {
  const std::string folded = Utf8FoldForSearch(typed);
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    const bool noBreakSpace = folded[i] == '\xC2' && i + 1 < folded.size() && folded[i + 1] == '\xA0';
    if (!IsSpace(folded[i]) && !noBreakSpace) {
      word += folded[i];
      continue;
    }
    // Steps over the second byte of the no-break space, which would otherwise begin the next word.
    if (noBreakSpace) ++i;
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// True when each word of `wider` lies inside some word of `narrower`, so that whatever holds all
// of `narrower` also holds all of `wider`. "be" against "beat" and "les" gives true; an empty
// `wider` always does. Earlier matches of `wider` can then serve as the candidates of Match.
bool FilterNarrows(const std::vector<std::string>& wider, const std::vector<std::string>& narrower) {
  return std::all_of(wider.begin(), wider.end(), [&narrower](const std::string& w) {
    return std::any_of(narrower.begin(), narrower.end(),
                       [&w](const std::string& n) { return n.find(w) != std::string::npos; });
  });
}

CRecordTexts CRecordTexts::Read(const std::vector<CAudioFile*>& records) {
  CRecordTexts texts;
  texts.m_records = records;
  texts.m_ends.reserve(records.size());
  texts.m_strTexts.reserve(records.size() * 128);
  for (const CAudioFile* record : records) {
    for (FieldId field : kSearchedFields) {
      texts.m_strTexts += record->GetFieldText(field);
      // Ends every field, even an empty one, so that a word cannot match across two fields or two
      // records; FilterWords never leaves a line feed in a word.
      texts.m_strTexts += '\n';
    }
    texts.m_ends.push_back(texts.m_strTexts.size());
  }
  return texts;
}

// The folded string and its offsets are built aside and moved in together at the end. A stop
// therefore returns false with the unfolded texts intact, and a later call starts again from the
// first record.
bool CRecordTexts::Fold(const std::function<bool()>& stop) {
  if (m_bFolded) return true;
  std::string folded;
  folded.reserve(m_strTexts.size() + m_strTexts.size() / 8);
  std::vector<std::size_t> ends;
  ends.reserve(m_ends.size());
  for (std::size_t place = 0; place < m_ends.size(); ++place) {
    if (stop && place % kStopInterval == 0 && stop()) return false;
    // Folding keeps every line feed, so the texts stay apart.
    AppendFoldedForSearch(Texts(place), folded);
    ends.push_back(folded.size());
  }
  m_strTexts = std::move(folded);
  m_ends = std::move(ends);
  m_bFolded = true;
  return true;
}

// `place` must be below m_ends.size(). With ends 10 and 25, place 1 covers bytes 10 to 24.
std::string_view CRecordTexts::Texts(std::size_t place) const {
  const std::size_t begin = place == 0 ? 0 : m_ends[place - 1];
  return std::string_view(m_strTexts).substr(begin, m_ends[place] - begin);
}

bool CRecordTexts::HoldsAll(std::size_t place, const std::vector<std::string>& words) const {
  const std::string_view texts = Texts(place);
  return std::all_of(words.begin(), words.end(),
                     [texts](const std::string& w) { return Contains(texts, w); });
}

// An empty optional means the search was stopped; an empty vector means nothing matched. Given
// candidates, only those are tested and their order is kept; otherwise places come out ascending.
std::optional<std::vector<std::uint32_t>> CRecordTexts::Match(const std::vector<std::string>& words,
                                                              const std::vector<std::uint32_t>* candidates,
                                                              const std::function<bool()>& stop) const {
  std::vector<std::uint32_t> matches;
  if (candidates != nullptr) {
    for (std::size_t i = 0; i < candidates->size(); ++i) {
      if (stop && i % kStopInterval == 0 && stop()) return std::nullopt;
      const std::uint32_t place = (*candidates)[i];
      if (place < m_ends.size() && HoldsAll(place, words)) matches.push_back(place);
    }
    return matches;
  }
  // Without words every record matches. This must come before the sweep, which dereferences the
  // longest word.
  if (words.empty()) {
    matches.resize(m_ends.size());
    for (std::size_t place = 0; place < matches.size(); ++place)
      matches[place] = static_cast<std::uint32_t>(place);
    return matches;
  }
  // The longest word is the likeliest to be rare: the texts are searched for it in one sweep,
  // and only the records where it lies are asked for the other words.
  const auto longest =
      std::max_element(words.begin(), words.end(),
                       [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  std::vector<std::string> others(words.begin(), longest);
  others.insert(others.end(), longest + 1, words.end());
  const char* all = m_strTexts.data();
  for (std::size_t first = 0; first < m_ends.size(); first += kStopInterval) {
    if (stop && stop()) return std::nullopt;
    // A stretch of whole records: no word crosses a line feed, so none crosses a stretch's end.
    const std::size_t last = std::min(first + kStopInterval, m_ends.size());
    std::size_t pos = first == 0 ? 0 : m_ends[first - 1];
    const std::size_t end = m_ends[last - 1];
    std::size_t place = first;
    while (pos < end) {
      const void* hit = ::memmem(all + pos, end - pos, longest->data(), longest->size());
      if (hit == nullptr) break;
      const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - all);
      // The first end greater than the hit names its record: with ends 10 and 25, a hit at 10
      // belongs to place 1. Hits only move forward, so the lookup starts at the last place found.
      place =
          static_cast<std::size_t>(std::upper_bound(m_ends.begin() + static_cast<std::ptrdiff_t>(place),
                                                    m_ends.begin() + static_cast<std::ptrdiff_t>(last), at) -
                                   m_ends.begin());
      if (HoldsAll(place, others)) matches.push_back(static_cast<std::uint32_t>(place));
      // One hit settles a record, so the sweep resumes at the next one and no place is listed
      // twice.
      pos = m_ends[place];
    }
  }
  return matches;
}
