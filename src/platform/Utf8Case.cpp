#include "platform/Utf8Case.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "platform/Utf8FoldTable.h"

namespace {

// The case tables of the C library's UTF-8 locale, which glibc always provides (built in since
// 2.35) whatever locales are installed; the process's own locale may be "C" or another encoding,
// so it is not used. Opened once and never freed: it is read-only shared state.
locale_t Utf8Locale() {
  static const locale_t locale = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      if (locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) return l;
    }
    return static_cast<locale_t>(nullptr);
  }();
  return locale;
}

// Without a UTF-8 locale: ASCII and Latin-1, which covers the letters of the western code pages
// that ID3v1 tags use.
char32_t FallbackUpper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  return c;
}

char32_t FallbackLower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c == 0x178) return 0xFF;
  return c;
}

bool IsContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// Decodes the character at `pos`; returns its length in bytes, or 0 when the bytes there are not
// valid UTF-8.
std::size_t DecodeAt(std::string_view text, std::size_t pos, char32_t& codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const std::size_t left = text.size() - pos;
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    codePoint = b0;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, value = b0 & 0x1F, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, value = b0 & 0x0F, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, value = b0 & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (left < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(byte(i))) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  codePoint = value;
  return length;
}

void Encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A mapping from the C library may only give a valid scalar value back; anything else keeps the
// character as it was.
char32_t Checked(char32_t original, wint_t mapped) {
  const auto c = static_cast<char32_t>(mapped);
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return original;
  return c;
}

// Calls `convert(codePoint, index)` for each valid character (index counts characters and invalid
// bytes alike) and copies invalid bytes through.
template <typename Convert>
std::string MapCharacters(std::string_view text, Convert& convert) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeAt(text, pos, codePoint);
    if (length == 0) {
      out += text[pos];
      convert.Invalid();
      ++pos;
      continue;
    }
    Encode(convert(codePoint), out);
    pos += length;
  }
  return out;
}

struct ToUpper {
  char32_t operator()(char32_t c) const { return ToUpperCodePoint(c); }
  void Invalid() const {}
};

struct ToLower {
  char32_t operator()(char32_t c) const { return ToLowerCodePoint(c); }
  void Invalid() const {}
};

struct InitialCapitals {
  bool wordStart = true;
  char32_t operator()(char32_t c) {
    const char32_t result = wordStart ? ToUpperCodePoint(c) : ToLowerCodePoint(c);
    wordStart = c == U' ';
    return result;
  }
  void Invalid() { wordStart = false; }
};

bool IsNonSpacingMark(char32_t c) {
  const auto& marks = fold_table::kMarks;
  const auto after = std::upper_bound(marks.begin(), marks.end(), c,
                                      [](char32_t value, const auto& range) { return value < range.first; });
  return after != marks.begin() && c <= (after - 1)->last;
}

const fold_table::CFold* FoldOf(char32_t c) {
  const auto& folds = fold_table::kFolds;
  const auto at = std::lower_bound(folds.begin(), folds.end(), c,
                                   [](const auto& fold, char32_t value) { return fold.character < value; });
  return at != folds.end() && at->character == c ? &*at : nullptr;
}

// Hangul syllables decompose into their two or three letters by Unicode's arithmetic rule, so
// that a name spelled in letters (as some file systems store it) folds as its syllables do.
constexpr char32_t kHangulFirst = 0xAC00;
constexpr char32_t kHangulLast = 0xD7A3;
constexpr char32_t kLeadingFirst = 0x1100;
constexpr char32_t kVowelFirst = 0x1161;
constexpr char32_t kTrailingBase = 0x11A7;
constexpr char32_t kVowelCount = 21;
constexpr char32_t kTrailingCount = 28;

void AppendHangulLetters(char32_t syllable, std::string& out) {
  const char32_t index = syllable - kHangulFirst;
  Encode(kLeadingFirst + index / (kVowelCount * kTrailingCount), out);
  Encode(kVowelFirst + index % (kVowelCount * kTrailingCount) / kTrailingCount, out);
  if (index % kTrailingCount != 0) Encode(kTrailingBase + index % kTrailingCount, out);
}

void AppendFoldedCharacter(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c >= U'A' && c <= U'Z' ? c + 0x20 : c);
    return;
  }
  if (c >= kHangulFirst && c <= kHangulLast) {
    AppendHangulLetters(c, out);
    return;
  }
  // The one mark that folds to something (the Greek ypogegrammeni, an iota) is in this table
  // and not among the marks.
  if (const fold_table::CFold* fold = FoldOf(c)) {
    for (char32_t part : fold->parts) {
      if (part != 0) Encode(part, out);
    }
    return;
  }
  if (IsNonSpacingMark(c)) return;
  Encode(c, out);
}

}  // namespace

char32_t ToUpperCodePoint(char32_t codePoint) {
  if (codePoint < 0x80) return FallbackUpper(codePoint);
  const locale_t locale = Utf8Locale();
  if (locale == nullptr) return FallbackUpper(codePoint);
  return Checked(codePoint, towupper_l(static_cast<wint_t>(codePoint), locale));
}

char32_t ToLowerCodePoint(char32_t codePoint) {
  if (codePoint < 0x80) return FallbackLower(codePoint);
  const locale_t locale = Utf8Locale();
  if (locale == nullptr) return FallbackLower(codePoint);
  return Checked(codePoint, towlower_l(static_cast<wint_t>(codePoint), locale));
}

std::string Utf8ToUpper(std::string_view text) {
  ToUpper convert;
  return MapCharacters(text, convert);
}

std::string Utf8ToLower(std::string_view text) {
  ToLower convert;
  return MapCharacters(text, convert);
}

std::string Utf8InitialCapitals(std::string_view text) {
  InitialCapitals convert;
  return MapCharacters(text, convert);
}

void AppendFoldedForSearch(std::string_view text, std::string& out) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Most tags are ASCII: a run of it is lower-cased in one go.
    std::size_t run = pos;
    while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) ++run;
    if (run > pos) {
      const std::size_t at = out.size();
      out.resize(at + (run - pos));
      std::transform(text.begin() + static_cast<std::ptrdiff_t>(pos),
                     text.begin() + static_cast<std::ptrdiff_t>(run),
                     out.begin() + static_cast<std::ptrdiff_t>(at),
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; });
      pos = run;
      continue;
    }
    char32_t codePoint = 0;
    const std::size_t length = DecodeAt(text, pos, codePoint);
    if (length == 0) {
      out += text[pos];
      ++pos;
      continue;
    }
    AppendFoldedCharacter(codePoint, out);
    pos += length;
  }
}

std::string Utf8FoldForSearch(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendFoldedForSearch(text, out);
  return out;
}
