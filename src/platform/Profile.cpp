/*
 * Keeps an INI text as one string and answers lookups through an index of byte offsets into it, so
 * comments, blank lines and unknown lines need no model of their own. Making a profile from a text
 * runs the indexer, which fills the section list and the lower-cased name maps that the getters
 * search. A write splices the new bytes into the string and adjusts stored offsets by the change
 * in length instead of indexing again, so string and index must be changed together. Nothing
 * reaches the disk until the profile is saved; the free functions at the end load a new profile
 * from the file on each call.
 */
#include "platform/Profile.h"

#include "platform/AtomicFile.h"
#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// CR and LF do not count as blanks: line ends are found separately, and trimming must not swallow
// them.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Changes only A to Z and leaves other bytes alone, so UTF-8 names survive intact and the result
// does not depend on the locale. Names go through here both when they are indexed and when they
// are looked up, which is what makes matching ignore case.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Returns a view into `text`, so the result lives no longer than the caller's buffer. A text of
// blanks alone gives an empty view.
std::string_view Trim(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// Cuts `text` to at most `maxChars` bytes without splitting a UTF-8 sequence that the cut would
// otherwise leave half-written.
std::string_view CutAt(std::string_view text, std::size_t maxChars) {
  if (text.size() <= maxChars) return text;
  std::size_t cut = maxChars;
  auto isContinuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  // Only a continuation byte just after the cut can mean that a character is being split. For "aé"
  // (61 C3 A9) with a limit of 2, the byte at 2 is A9, the lead C3 sits at 1 and needs 2 bytes but
  // has 1 before the cut, so the cut moves back to 1 and "a" is returned.
  if (isContinuation(cut)) {
    std::size_t lead = cut;
    int back = 0;
    while (lead > 0 && back < 3 && isContinuation(lead - 1)) {
      --lead;
      ++back;
    }
    if (lead > 0) {
      // The cast matters where char is signed: a lead byte would be negative there and fail each
      // of the comparisons below.
      unsigned char l = static_cast<unsigned char>(text[lead - 1]);
      std::size_t length = l >= 0xF0 ? 4 : l >= 0xE0 ? 3 : l >= 0xC0 ? 2 : 1;
      // The cut moves only when the sequence really is incomplete. Stray continuation bytes after
      // a complete character leave it where it was.
      if (length > 1 && length > cut - (lead - 1)) cut = lead - 1;
    }
  }
  return text.substr(0, cut);
}

}  // namespace

CProfile::CProfile(std::string text) : m_text(std::move(text)) {
  Index();
}

// Walks the text line by line and records positions, not pointers, so the index stays usable when
// the string's buffer moves.
void CProfile::Index() {
  m_sections.clear();
  m_sectionIndex.clear();
  const char* data = m_text.data();
  const std::size_t n = m_text.size();
  if (const void* nl = std::memchr(data, '\n', n)) {
    std::size_t at = static_cast<const char*>(nl) - data;
    m_eol = (at > 0 && data[at - 1] == '\r') ? "\r\n" : "\n";
  }
  // Editors that save as UTF-8 may put a byte order mark first; it would hide the first section.
  std::size_t pos = m_text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (pos < n) {
    const void* nl = std::memchr(data + pos, '\n', n - pos);
    std::size_t contentEnd =
        nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - data) : n;
    std::size_t lineEnd = nl != nullptr ? contentEnd + 1 : n;
    // Drops a single CR, also on a last line that has no LF. LineEndAt later finds that CR again
    // when a line has to be added there.
    if (contentEnd > pos && data[contentEnd - 1] == '\r') --contentEnd;
    std::size_t s = pos;
    while (s < contentEnd && IsBlank(data[s])) ++s;
    if (s < contentEnd) {
      char c = data[s];
      // The first "]" closes the name and the rest of the line is ignored. A "[" line without "]"
      // falls through to the entry case, so "[a=b" inside a section is an entry with the key "[a".
      const void* close = c == '[' ? std::memchr(data + s + 1, ']', contentEnd - s - 1) : nullptr;
      if (close != nullptr) {
        std::size_t nameEnd = static_cast<const char*>(close) - data;
        Section section;
        section.contentEnd = contentEnd;
        // emplace does nothing when the name is already there, so the first of two equal sections
        // keeps the lookup. The later one is still stored in the list, because its lines also have
        // offsets. The list size is the new section's position only because this runs before the
        // push_back.
        m_sectionIndex.emplace(Lower(Trim(std::string_view(data + s + 1, nameEnd - s - 1))),
                               m_sections.size());
        m_sections.push_back(std::move(section));
      } else if (c != ';' && c != '#' && !m_sections.empty()) {
        if (const void* eq = std::memchr(data + s, '=', contentEnd - s)) {
          std::size_t eqAt = static_cast<const char*>(eq) - data;
          std::size_t keyEnd = eqAt;
          while (keyEnd > s && IsBlank(data[keyEnd - 1])) --keyEnd;
          Section& section = m_sections.back();
          // As with sections, a repeated key keeps its first position in the map, while every
          // occurrence goes into `entries`.
          section.keyIndex.emplace(Lower(std::string_view(data + s, keyEnd - s)), section.entries.size());
          section.entries.push_back(Entry{s, keyEnd, eqAt + 1, contentEnd});
        }
      }
    }
    pos = lineEnd;
  }
}

CProfile CProfile::Load(const std::string& path) {
  CProfile profile;
  TryLoad(path, profile);
  return profile;
}

bool CProfile::TryLoad(const std::string& path, CProfile& profile) {
  std::string text;
  const bool ok = ReadWholeFile(path, text, kNoSizeLimit);
  // errno must be examined straight after the read, before building the profile can overwrite it.
  // ENOTDIR, where part of the path is not a folder, counts as missing just like ENOENT.
  const bool missing = !ok && (errno == ENOENT || errno == ENOTDIR);
  profile = CProfile(ok ? std::move(text) : std::string());
  return ok || missing;
}

// The refused characters are those the indexer would read differently: "]" ends a section name
// early, "=" ends a key early, and a leading "[", ";" or "#" changes the kind of line. The key is
// trimmed first because the indexer skips leading blanks too. An empty key passes, since "=value"
// is read as an entry with an empty name.
bool CProfile::IsWritableName(std::string_view section, std::string_view key) {
  if (section.find_first_of("]\r\n") != std::string_view::npos) return false;
  if (key.find_first_of("=\r\n") != std::string_view::npos) return false;
  std::string_view k = Trim(key);
  return k.empty() || (k.front() != '[' && k.front() != ';' && k.front() != '#');
}

// Looks only in the first section of that name: a key that appears just in a later duplicate
// section is not found. The pointer refers into the section's vector, so it must not be kept
// across a write.
const CProfile::Entry* CProfile::FindEntry(std::string_view section, std::string_view key) const {
  auto s = m_sectionIndex.find(Lower(Trim(section)));
  if (s == m_sectionIndex.end()) return nullptr;
  const Section& sec = m_sections[s->second];
  auto k = sec.keyIndex.find(Lower(Trim(key)));
  if (k == sec.keyIndex.end()) return nullptr;
  return &sec.entries[k->second];
}

std::string CProfile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                std::size_t maxChars) const {
  const Entry* entry = FindEntry(section, key);
  if (entry == nullptr) return std::string(CutAt(defaultValue, maxChars));
  std::string_view value =
      Trim(std::string_view(m_text.data() + entry->valueStart, entry->contentEnd - entry->valueStart));
  // The size test keeps a lone quote from being taken as its own partner. Blanks were trimmed
  // before this step, so those inside the quotes survive, and the length limit applies to what is
  // left after unquoting.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(CutAt(value, maxChars));
}

int CProfile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
  if (FindEntry(section, key) == nullptr) return defaultValue;
  std::string value = GetString(section, key, "");
  if (value.empty()) return defaultValue;
  // Blanks can still lead the value here when they stood inside quotes.
  std::size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  long long number = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    number = number * 10 + (value[i] - '0');
    // Capping at each digit keeps the sum far from overflowing however many digits follow. The cap
    // is one above INT_MAX so that -2147483648 stays reachable; a positive number at the cap is
    // lowered to 2147483647 further down.
    if (number > static_cast<long long>(INT_MAX) + 1) number = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) number = -number;
  if (number > INT_MAX) number = INT_MAX;
  return static_cast<int>(number);
}

bool CProfile::HasKey(std::string_view section, std::string_view key) const {
  return FindEntry(section, key) != nullptr;
}

bool CProfile::HasSection(std::string_view section) const {
  return m_sectionIndex.count(Lower(Trim(section))) != 0;
}

std::vector<std::string> CProfile::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  auto s = m_sectionIndex.find(Lower(Trim(section)));
  if (s == m_sectionIndex.end()) return keys;
  const Section& sec = m_sections[s->second];
  for (std::size_t i = 0; i < sec.entries.size(); ++i) {
    std::string key = m_text.substr(sec.entries[i].keyStart, sec.entries[i].keyEnd - sec.entries[i].keyStart);
    auto first = sec.keyIndex.find(Lower(key));
    // An entry is listed only when the map points at its own position, which drops repeats without
    // a second set. Keys "A", "b", "a" give "A" and "b", spelled as in the file.
    if (first != sec.keyIndex.end() && first->second == i) keys.push_back(std::move(key));
  }
  return keys;
}

// `delta` is signed because a shorter value pulls later text back: replacing "abc" by "x" gives
// -2.
void CProfile::Shift(std::size_t section, std::size_t firstEntry, std::ptrdiff_t delta) {
  if (delta == 0) return;
  auto move = [delta](std::size_t& offset) {
    offset = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(offset) + delta);
  };
  for (std::size_t s = section; s < m_sections.size(); ++s) {
    Section& sec = m_sections[s];
    if (s != section) move(sec.contentEnd);
    for (std::size_t e = (s == section ? firstEntry : 0); e < sec.entries.size(); ++e) {
      Entry& entry = sec.entries[e];
      move(entry.keyStart);
      move(entry.keyEnd);
      move(entry.valueStart);
      move(entry.contentEnd);
    }
  }
}

// Returns literals and not views of the text, so the result stays valid while the text is being
// edited. A lone CR counts only as the very last byte.
std::string_view CProfile::LineEndAt(std::size_t contentEnd) const {
  std::string_view rest = std::string_view(m_text).substr(contentEnd);
  if (rest.substr(0, 2) == "\r\n") return "\r\n";
  if (rest.substr(0, 1) == "\n") return "\n";
  if (rest == "\r") return "\r";
  return {};
}

void CProfile::SetString(std::string_view section, std::string_view key, std::string_view rawValue) {
  if (!IsWritableName(section, key)) return;
  std::string value(rawValue);
  for (char& c : value) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  std::string trimmedKey(Trim(key));
  std::string lowerKey = Lower(trimmedKey);
  std::string line = trimmedKey + '=' + value;

  auto s = m_sectionIndex.find(Lower(Trim(section)));
  if (s == m_sectionIndex.end()) {
    std::string insert;
    if (!m_text.empty()) {
      if (m_text.back() == '\r') {
        insert += '\n';  // completes a CR LF cut short
      } else if (m_text.back() != '\n') {
        // An unterminated last line has to be ended first, or the header would be glued to it. The
        // line end added after this leaves a blank line before the new section.
        insert += m_eol;
      }
      insert += m_eol;
    }
    insert += '[';
    insert += section;
    insert += ']';
    Section sec;
    // Offsets are the old text size plus what `insert` holds so far, so each must be taken at
    // exactly this point of the assembly. Adding [b] with y=2 to the 8 bytes "[a]\nx=1\n" puts the
    // header's end at 12 and the key at 13.
    sec.contentEnd = m_text.size() + insert.size();
    insert += m_eol;
    const std::size_t keyStart = m_text.size() + insert.size();
    insert += line;
    sec.entries.push_back(Entry{keyStart, keyStart + trimmedKey.size(), keyStart + trimmedKey.size() + 1,
                                keyStart + line.size()});
    insert += m_eol;
    sec.keyIndex.emplace(lowerKey, 0);
    m_text += insert;
    m_sectionIndex.emplace(Lower(Trim(section)), m_sections.size());
    m_sections.push_back(std::move(sec));
    return;
  }

  const std::size_t secIndex = s->second;
  Section& sec = m_sections[secIndex];
  auto k = sec.keyIndex.find(lowerKey);
  if (k != sec.keyIndex.end()) {
    Entry& entry = sec.entries[k->second];
    // The span runs from just after "=" to the line's end, so old blanks and quotes go with the
    // old value: "k = 1" set to 2 becomes "k =2".
    std::size_t oldLength = entry.contentEnd - entry.valueStart;
    m_text.replace(entry.valueStart, oldLength, value);
    // Going from "volume=80" to "volume=100" gives a delta of 1, applied from the entry after this
    // one since this entry's own end is set directly.
    std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(value.size()) - static_cast<std::ptrdiff_t>(oldLength);
    entry.contentEnd = entry.valueStart + value.size();
    Shift(secIndex, k->second + 1, delta);
    return;
  }

  // The new line goes after the last entry of the section, or after its header, with the line
  // end that line has; after an unterminated last line it becomes the unterminated last line.
  const std::size_t anchor = sec.entries.empty() ? sec.contentEnd : sec.entries.back().contentEnd;
  const std::string_view eol = LineEndAt(anchor);
  const bool terminated = eol == "\n" || eol == "\r\n";
  const std::size_t at = anchor + eol.size();
  // After a terminated line: "key=value" and the same line end. After the last line: a line end
  // first ("\n" when that completes a cut-short CR LF), and none after.
  const std::string prefix = terminated ? std::string() : eol == "\r" ? std::string("\n") : m_eol;
  const std::string insert = prefix + line + (terminated ? std::string(eol) : std::string());
  // In "[a]\nx=1" the anchor is 7 and the prefix is one LF, so the new key starts at 8. With a
  // final LF the insertion point is already 8 and the prefix is empty, giving the same start.
  const std::size_t keyStart = at + prefix.size();
  m_text.insert(at, insert);
  sec.keyIndex.emplace(lowerKey, sec.entries.size());
  sec.entries.push_back(Entry{keyStart, keyStart + trimmedKey.size(), keyStart + trimmedKey.size() + 1,
                              keyStart + line.size()});
  Shift(secIndex + 1, 0, static_cast<std::ptrdiff_t>(insert.size()));
}

void CProfile::SetInt(std::string_view section, std::string_view key, int value) {
  SetString(section, key, std::to_string(value));
}

bool CProfile::Save(const std::string& path) const {
  return ReplaceFileAtomically(path, m_text);
}

// Loads and indexes the whole file for a single value; a caller needing several does less work
// with one CProfile.
std::string GetProfileString(const std::string& path, std::string_view section, std::string_view key,
                             std::string_view defaultValue, std::size_t maxChars) {
  return CProfile::Load(path).GetString(section, key, defaultValue, maxChars);
}

int GetProfileInt(const std::string& path, std::string_view section, std::string_view key, int defaultValue) {
  return CProfile::Load(path).GetInt(section, key, defaultValue);
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
  // Tested here because SetString returns nothing and silently ignores such a name. Doing it first
  // also means that a refused name costs no file access.
  if (!CProfile::IsWritableName(section, key)) return false;
  CProfile profile;
  // Stopping here keeps the empty profile left by a failed read from being saved over the existing
  // file.
  if (!CProfile::TryLoad(path, profile)) return false;
  profile.SetString(section, key, value);
  return profile.Save(path);
}

bool WriteProfileInt(const std::string& path, std::string_view section, std::string_view key, int value) {
  return WriteProfileString(path, section, key, std::to_string(value));
}
