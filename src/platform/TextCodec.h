#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Conversion between UTF-8 (the program's internal texts) and an 8-bit code page named the way
// iconv names it ("windows-1252", "windows-1251", "ISO-8859-2", ...), for the ID3v1 fields.
//
// Reading never loses a byte: a byte the code page leaves undefined becomes the Latin-1 code point
// of the same number, and writing that code point gives the byte back. Writing replaces a
// character the code page cannot hold by "?". Invalid UTF-8 on input is taken byte by byte as
// Latin-1, so no input makes a conversion fail.
//
// Single-byte code pages are converted through tables built once with iconv, so a codec is cheap
// to use and safe to share between threads. A multi-byte encoding (for example "UTF-8" or
// "GBK") is also accepted; it is converted through iconv under a lock.
class CTextCodec {
public:
  static constexpr std::string_view kDefaultEncoding = "windows-1252";

  // The codec of `encoding`. A name iconv does not know gives the windows-1252 codec and
  // IsValid() false.
  explicit CTextCodec(std::string_view encoding = kDefaultEncoding);

  // Whether the encoding given to the constructor was accepted.
  bool IsValid() const { return m_bValid; }
  // The encoding given to the constructor.
  const std::string& Name() const { return m_strName; }

  // `bytes` of the code page as UTF-8.
  std::string Decode(std::string_view bytes) const;
  // The same text into `out`: its storage is kept when large enough, else `out` gets a buffer of
  // the text's exact size.
  void Decode(std::string_view bytes, std::string& out) const;
  // `utf8` in the code page, cut to at most `maxBytes` bytes without splitting a character.
  std::string Encode(std::string_view utf8, std::size_t maxBytes = std::string::npos) const;

  struct Impl;

private:
  std::string m_strName;
  bool m_bValid = false;
  std::shared_ptr<const Impl> m_impl;
};

// Appends the UTF-8 form of `codePoint` (at most U+10FFFF) to `out`.
void AppendUtf8(std::string& out, char32_t codePoint);
// `bytes` as valid UTF-8: every byte that does not begin a well-formed sequence (overlong forms
// and surrogates included) becomes the Latin-1 character of its number, as CTextCodec reads
// undefined bytes, so that nothing is lost.
std::string ValidUtf8(std::string_view bytes);
