/*
 * Reads tag values out of file and folder names by a pattern such as "%artist/%album/%track
 * %title". Parse cuts the pattern at "/" into segments, each a list of literal texts and fields,
 * and refuses patterns that could not be read back clearly. Match lines the segments up with the
 * file name and its innermost folders and has MatchSegment fill one shared set of values.
 * TagValuesOf and ValueText then turn these values into a tag or into the text of a single field.
 */
#include "rename_export/NamePattern.h"

#include <algorithm>
#include <array>

#include "audio/GenreTable.h"
#include "audio/Id3v1Tag.h"
#include "audio/ReadingRules.h"
#include "platform/TextCodec.h"

namespace {

// %* fills no field; it is kept as the one field id no pattern can fill.
constexpr FieldId kSkip = FieldId::FileName;

// One spelling accepted after "%". Names are stored in lower case because Parse lowers what the
// user typed before it compares.
struct CFieldName {
  std::string_view name;
  FieldId field;
};
// Several spellings lead to one field, and Parse checks for repeats by field, not by spelling:
// "%date - %year" is refused as the same field named twice.
constexpr std::array<CFieldName, 15> kFieldNames{{
    {"artist", FieldId::Artist},
    {"title", FieldId::Title},
    {"album", FieldId::Album},
    {"genre", FieldId::Genre},
    {"date", FieldId::Date},
    {"year", FieldId::Date},
    {"track", FieldId::Track},
    {"comment", FieldId::Comment},
    {"artiste", FieldId::Artist},
    {"titre", FieldId::Title},
    {"annee", FieldId::Date},
    {"ann\xC3\xA9"
     "e",
     FieldId::Date},
    {"piste", FieldId::Track},
    {"commentaire", FieldId::Comment},
    {"*", kSkip},
}};

// The one spelling used in error messages, whichever was typed: a second "%titre" is reported as
// "%title".
std::string_view FieldName(FieldId field) {
  switch (field) {
    case FieldId::Artist:
      return "%artist";
    case FieldId::Title:
      return "%title";
    case FieldId::Album:
      return "%album";
    case FieldId::Genre:
      return "%genre";
    case FieldId::Date:
      return "%date";
    case FieldId::Track:
      return "%track";
    case FieldId::Comment:
      return "%comment";
    default:
      return "%*";
  }
}

// Bytes from 0x80 up count as letters so that an accented name in UTF-8 is read whole. Digits,
// blanks and punctuation end a name: "%track2" is the track field followed by the text "2".
bool IsNameByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || u >= 0x80;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The track of the digits `text`, or -1 beyond what a track holds.
int TrackOfDigits(std::string_view text) {
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  // With the leading zeros gone, more than five digits are refused before the sum is built, so it
  // stays within 99999 and cannot overflow an int. "00007" gives 7.
  if (text.size() > 5) return -1;
  int track = 0;
  for (char c : text) track = track * 10 + (c - '0');
  return track <= kMaxTrack ? track : -1;
}

}  // namespace

std::string CNamePatternError::Message() const {
  switch (eKind) {
    case Kind::EmptyFolderPart:
      return "a folder part of the pattern is empty";
    case Kind::LonePercent:
      return "a % names no field (write %% for the character itself)";
    case Kind::UnknownField:
      return strSubject + " is no field (the fields: " + std::string(kNamePatternFields) + ")";
    case Kind::FieldTwice:
      return strSubject + " is named twice";
    case Kind::FieldsTouch:
      return strSubject + ": two fields need text between them";
    case Kind::NoField:
      return "the pattern names no field";
  }
  return {};
}

// `error` is written only on failure; after a success it keeps whatever the caller had in it.
std::optional<CNamePattern> CNamePattern::Parse(std::string_view text, std::string& error) {
  CNamePatternError why;
  std::optional<CNamePattern> pattern = Parse(text, why);
  if (!pattern) error = why.Message();
  return pattern;
}

std::optional<CNamePattern> CNamePattern::Parse(std::string_view text, CNamePatternError& error) {
  using Kind = CNamePatternError::Kind;
  // Fills the caller's error and gives the empty result, so each refusal below is a single return
  // statement.
  const auto fail = [&](Kind kind, std::string subject = {}) {
    error.eKind = kind;
    error.strSubject = std::move(subject);
    return std::nullopt;
  };
  CNamePattern pattern;
  pattern.m_strText = std::string(text);
  std::vector<FieldId> seen;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    const std::string_view piece =
        text.substr(start, slash == std::string_view::npos ? text.size() - start : slash - start);
    // Catches an empty pattern as well as a "/" at the start, at the end or doubled.
    if (piece.empty()) return fail(Kind::EmptyFolderPart);
    CSegment segment;
    for (std::size_t i = 0; i < piece.size();) {
      if (piece[i] != '%') {
        // Characters gather in one text part until a field comes, and "%%" joins the same part:
        // "a%%b" becomes the single text "a%b".
        if (segment.empty() || segment.back().bField) segment.push_back(CPart{});
        segment.back().strText.push_back(piece[i++]);
        continue;
      }
      if (i + 1 < piece.size() && piece[i + 1] == '%') {
        if (segment.empty() || segment.back().bField) segment.push_back(CPart{});
        segment.back().strText.push_back('%');
        i += 2;
        continue;
      }
      // A name takes every letter that follows, so "%titlemix" is looked up as "titlemix" and
      // refused, not read as the title and "mix". A star stands alone: "%*mix" is a skipped
      // stretch followed by the text "mix".
      std::size_t end = i + 1;
      if (end < piece.size() && piece[end] == '*')
        ++end;
      else
        while (end < piece.size() && IsNameByte(piece[end])) ++end;
      const std::string name = Lower(piece.substr(i + 1, end - i - 1));
      if (name.empty()) return fail(Kind::LonePercent);
      const auto known = std::find_if(kFieldNames.begin(), kFieldNames.end(),
                                      [&](const CFieldName& f) { return f.name == name; });
      if (known == kFieldNames.end())
        return fail(Kind::UnknownField, "%" + std::string(piece.substr(i + 1, end - i - 1)));
      const FieldId field = known->field;
      // `seen` covers all segments, so a field may not be repeated in another folder level either.
      // "%*" stores nothing and may occur several times.
      if (field != kSkip && std::find(seen.begin(), seen.end(), field) != seen.end())
        return fail(Kind::FieldTwice, std::string(FieldName(field)));
      // Nothing would tell where the first of two adjoining fields ends, so "%title%track" is
      // refused. The track may be followed directly by a field because it ends with its digits:
      // "%track%title" is accepted.
      if (!segment.empty() && segment.back().bField && segment.back().eField != FieldId::Track)
        return fail(Kind::FieldsTouch,
                    std::string(FieldName(segment.back().eField)) + std::string(FieldName(field)));
      if (field != kSkip) seen.push_back(field);
      CPart part;
      part.bField = true;
      part.eField = field;
      segment.push_back(part);
      i = end;
    }
    pattern.m_segments.push_back(std::move(segment));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // A pattern made of plain text and "%*" alone could match but would yield no value.
  if (seen.empty()) return fail(Kind::NoField);
  pattern.m_fields = std::move(seen);
  return pattern;
}

// Folder "/music/Abba/Gold" and name "01 Waterloo.mp3" under a pattern of three segments give the
// texts "Abba", "Gold" and "01 Waterloo". Folders further out are ignored, and the extension is
// dropped, so a pattern must not include it.
std::optional<CNamePattern::CValues> CNamePattern::Match(std::string_view folder,
                                                         std::string_view name) const {
  // The names of the folders the pattern reaches, innermost last.
  std::vector<std::string_view> texts{NameWithoutExtension(name)};
  while (texts.size() < m_segments.size()) {
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    // The pattern has more levels than the path has folders, so there is no match.
    if (folder.empty()) return std::nullopt;
    const std::size_t slash = folder.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
    folder = slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash);
    texts.insert(texts.begin(), last);
  }
  CValues values;
  for (std::size_t i = 0; i < m_segments.size(); ++i)
    if (!MatchSegment(m_segments[i], texts[i], values)) return std::nullopt;
  return values;
}

// The segment must cover `text` from end to end. `values` is written after that is certain, but
// earlier segments may already have filled theirs; Match discards the whole set when a later one
// fails.
bool CNamePattern::MatchSegment(const CSegment& segment, std::string_view text, CValues& values) const {
  // Where each field's value ends, found part by part with backtracking; the values are taken
  // once the whole text matches.
  std::vector<std::pair<std::size_t, std::size_t>> spans(segment.size());
  // A value must hold more than blanks, and this goes for "%*" too. AllDigits has to come before
  // TrackOfDigits, which takes each character for a digit without checking.
  const auto valid = [](FieldId field, std::string_view value) {
    value = Trimmed(value);
    if (value.empty()) return false;
    return field != FieldId::Track || (AllDigits(value) && TrackOfDigits(value) >= 0);
  };
  // Whether the parts from `part` on failed to match the text from `pos` on: the same question is
  // asked again and again when fields backtrack ("%* a%* a%* b" against a name of "a"s), and its
  // answer does not depend on how the parts before got there.
  std::vector<char> failed((segment.size() + 1) * (text.size() + 1), 0);
  // The lambda is handed itself as `self`, since it cannot call itself by name. It tells whether
  // the parts from `part` on match the text from `pos` to its end.
  const auto match = [&](const auto& self, std::size_t part, std::size_t pos) -> bool {
    if (part == segment.size()) return pos == text.size();
    // Each part has a row of text.size() + 1 cells, because `pos` may stand just past the last
    // byte. Successes need no mark: the first one ends the search.
    char& known = failed[part * (text.size() + 1) + pos];
    if (known) return false;
    const bool matched = [&]() -> bool {
      const CPart& p = segment[part];
      if (!p.bField) {
        if (text.substr(pos).starts_with(p.strText)) return self(self, part + 1, pos + p.strText.size());
        return false;
      }
      // Each new attempt overwrites the span, so after a success the spans are those of the
      // winning split.
      spans[part].first = pos;
      // A field that ends the segment takes all the remaining text; there is no shorter value to
      // try.
      if (part + 1 == segment.size()) {
        spans[part].second = text.size();
        return valid(p.eField, text.substr(pos));
      }
      // Blanks before the digits belong to the span, those after do not. With "%track %title" on
      // "01 Waterloo" the track ends after "01", leaving the space for the text part.
      if (p.eField == FieldId::Track) {
        // Every digit there is: "%track%title" reads "07Intro" as 7, and never "123" as 12 and 3.
        std::size_t end = pos;
        while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        spans[part].second = end;
        return valid(p.eField, text.substr(pos, end - pos)) && self(self, part + 1, end);
      }
      // The shortest value that lets the rest match: the first place the text after it stands.
      const std::string_view next = segment[part + 1].bField ? std::string_view() : segment[part + 1].strText;
      // Starting at pos + 1 keeps the value from being empty. "%artist - %title" on "A - B - C"
      // gives "A" and "B - C". When the rest fails, the search goes on one byte after the last
      // place found: "%title (live)" on "Song (live) (live)" first tries "Song", then succeeds
      // with "Song (live)".
      for (std::size_t stop = pos + 1; stop <= text.size(); ++stop) {
        if (!next.empty()) {
          stop = text.find(next, stop);
          if (stop == std::string_view::npos) return false;
        }
        spans[part].second = stop;
        if (valid(p.eField, text.substr(pos, stop - pos)) && self(self, part + 1, stop)) return true;
      }
      return false;
    }();
    if (!matched) known = 1;
    return matched;
  };
  if (!match(match, 0, 0)) return false;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    const CPart& p = segment[i];
    if (!p.bField || p.eField == kSkip) continue;
    const std::string value =
        ValidUtf8(Trimmed(text.substr(spans[i].first, spans[i].second - spans[i].first)));
    switch (p.eField) {
      case FieldId::Title:
        values.strTitle = value;
        break;
      case FieldId::Artist:
        values.strArtist = value;
        break;
      case FieldId::Album:
        values.strAlbum = value;
        break;
      case FieldId::Date:
        values.strDate = value;
        break;
      case FieldId::Comment:
        values.strComment = value;
        break;
      case FieldId::Genre:
        values.strGenre = value;
        break;
      case FieldId::Track:
        values.nTrack = TrackOfDigits(value);
        break;
      default:
        break;
    }
  }
  return true;
}

// A genre the table knows is stored with its index and the table's spelling; any other keeps its
// own text under kNoGenre, and an empty one is not set.
CTagValues TagValuesOf(const CNamePattern::CValues& values) {
  CTagValues tag;
  tag.SetTitle(values.strTitle);
  tag.SetArtist(values.strArtist);
  tag.SetAlbum(values.strAlbum);
  tag.SetDate(values.strDate);
  tag.SetComment(values.strComment);
  if (!values.strGenre.empty()) {
    const std::uint8_t index = GenreIndexFromNameAnyCase(values.strGenre);
    if (index < kNoGenre)
      tag.SetGenre(index, std::string(GenreName(index)));
    else
      tag.SetGenre(kNoGenre, values.strGenre);
  }
  // A negative number stands for no track, while 0 is a value and is set.
  if (values.nTrack >= 0) tag.SetTrack(values.nTrack);
  return tag;
}

// The genre goes through TagValuesOf so that the text shown is the one the tag would receive, in
// the table's spelling where it is known.
std::string ValueText(const CNamePattern::CValues& values, FieldId field) {
  switch (field) {
    case FieldId::Title:
      return values.strTitle;
    case FieldId::Artist:
      return values.strArtist;
    case FieldId::Album:
      return values.strAlbum;
    case FieldId::Date:
      return values.strDate;
    case FieldId::Comment:
      return values.strComment;
    case FieldId::Genre:
      return TagValuesOf(values).m_strGenre;
    case FieldId::Track:
      return CAudioFile::FormatTrack(values.nTrack);
    default:
      return {};
  }
}

// Cuts at the last dot: "a.b.mp3" gives "a.b". A name whose last dot is its first character, such
// as ".mp3", stays whole. The name has to come with its extension, since "Mr. Blue" would be cut
// to "Mr".
std::string_view NameWithoutExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}
