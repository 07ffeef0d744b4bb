#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CAudioFile;

// Find as you type: the records that hold every word the user typed, compared without regard to
// case or accents (Utf8FoldForSearch). A word matches when it lies within one of a record's file
// name, title, artist, album, genre text, date or comment.

// The words of `typed`, folded, cut at white space (ASCII white space and the no-break space);
// empty when it holds nothing else.
std::vector<std::string> FilterWords(std::string_view typed);

// Whether every record holding all of `narrower` holds all of `wider` too: each word of `wider`
// lies within a word of `narrower`. "abc" narrows "ab", and "ab c" narrows "ab".
bool FilterNarrows(const std::vector<std::string>& wider, const std::vector<std::string>& narrower);

// The searched texts of a list of records, read once on the thread that owns the records and then
// folded and matched on any thread: the matching never touches a record again. Each record keeps
// its place (its position in the list given to Read) and its pointer, which is only handed back.
class CRecordTexts {
public:
  CRecordTexts() = default;
  static CRecordTexts Read(const std::vector<CAudioFile*>& records);

  // Folds every text; a filter needs it done first. False, leaving the texts unfolded, when
  // `stop` (asked every few hundred records) says to give up.
  bool Fold(const std::function<bool()>& stop = {});
  bool IsFolded() const { return m_bFolded; }

  std::size_t size() const { return m_records.size(); }
  bool empty() const { return m_records.empty(); }
  CAudioFile* Record(std::size_t place) const { return m_records[place]; }
  // The place's texts, each followed by a line feed (which no word holds).
  std::string_view Texts(std::size_t place) const;

  // The places of the records that hold every word of `words` (at least one), in order: among
  // `candidates` when given (places, kept in their order), else among all records. Nullopt as
  // soon as `stop` (asked every few hundred records) says to give up.
  std::optional<std::vector<std::uint32_t>> Match(const std::vector<std::string>& words,
                                                  const std::vector<std::uint32_t>* candidates = nullptr,
                                                  const std::function<bool()>& stop = {}) const;

private:
  bool HoldsAll(std::size_t place, const std::vector<std::string>& words) const;

  std::vector<CAudioFile*> m_records;
  std::string m_strTexts;           // every record's texts, one record after the other
  std::vector<std::size_t> m_ends;  // where each record's texts end in m_strTexts
  bool m_bFolded = false;
};
