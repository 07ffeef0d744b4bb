#pragma once

#include <string>
#include <string_view>

// Letter-case conversion of UTF-8 text, one Unicode character at a time (simple one-to-one
// mappings: "ß" has no single upper-case partner and stays as it is). Characters without a case
// are left alone. Bytes that do not form valid UTF-8 (stray continuation bytes, overlong forms,
// surrogates, truncated sequences) are copied through unchanged, so names read from ID3 tags or
// file systems in another encoding are never damaged.

// The upper-case partner of `codePoint`, or `codePoint` itself when it has none.
char32_t ToUpperCodePoint(char32_t codePoint);
// The lower-case partner of `codePoint`, or `codePoint` itself when it has none.
char32_t ToLowerCodePoint(char32_t codePoint);

std::string Utf8ToUpper(std::string_view text);
std::string Utf8ToLower(std::string_view text);

// Upper-cases the first character of the text and every character that follows a space (0x20);
// lower-cases every other character. Only the space starts a word: "rock'n'roll" gives
// "Rock'n'roll" and "AC/DC" gives "Ac/dc". An invalid byte counts as a character that is not a
// space.
std::string Utf8InitialCapitals(std::string_view text);

// The form in which texts are compared when the user looks for words in them, without regard to
// case or accents: each character's Unicode case folding (the full one, so "ß" gives "ss", "ﬁ"
// gives "fi" and the final "ς" gives "σ"), decomposed canonically, without its non-spacing
// combining marks; the ligatures "œ", "æ" and "ĳ", which Unicode counts as letters, give "oe",
// "ae" and "ij". So "Édith" and "EDITH" both give "edith", and a name written with combining
// accents (or Hangul letters) gives the same as its precomposed spelling. The fold does not
// depend on the locale. Invalid bytes are copied through, as by the case conversions.
std::string Utf8FoldForSearch(std::string_view text);
// The same, appended to `out`.
void AppendFoldedForSearch(std::string_view text, std::string& out);
