#include "platform/TextCodec.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

// Decodes the character at `pos`; `length` receives its byte count. A byte that does not start a
// well-formed sequence (overlong forms and surrogates included) stands for itself as Latin-1.
std::uint32_t NextCodePoint(std::string_view s, std::size_t pos, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  length = 1;
  if (b0 < 0x80) return b0;
  std::size_t need = 0;
  std::uint32_t cp = 0;
  std::uint32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return b0;
  }
  if (pos + need >= s.size()) return b0;
  for (std::size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return b0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return b0;
  length = need + 1;
  return cp;
}

class CIconv {
public:
  CIconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~CIconv() {
    if (IsOpen()) iconv_close(m_cd);
  }
  CIconv(const CIconv&) = delete;
  CIconv& operator=(const CIconv&) = delete;
  // (iconv_t)-1 is how iconv_open says it failed.
  bool IsOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }  // NOLINT(performance-no-int-to-ptr)
  iconv_t Get() const { return m_cd; }

private:
  iconv_t m_cd;
};

}  // namespace

struct CTextCodec::Impl {
  // Single-byte code pages: the UTF-8 text of every byte, and the byte of every code point.
  bool bTable = false;
  std::array<std::string, 256> decode;
  std::unordered_map<std::uint32_t, unsigned char> encode;
  bool bAsciiIdentity = false;

  // Other encodings: iconv under a lock.
  std::unique_ptr<CIconv> toUtf8;
  std::unique_ptr<CIconv> fromUtf8;
  mutable std::mutex lock;

  static std::unique_ptr<Impl> Latin1();
  static std::unique_ptr<Impl> Make(const std::string& name);
};

std::unique_ptr<CTextCodec::Impl> CTextCodec::Impl::Latin1() {
  auto impl = std::make_unique<Impl>();
  impl->bTable = true;
  impl->bAsciiIdentity = true;
  for (std::uint32_t b = 0; b < 256; ++b) {
    AppendUtf8(impl->decode[b], b);
    impl->encode.emplace(b, static_cast<unsigned char>(b));
  }
  return impl;
}

std::unique_ptr<CTextCodec::Impl> CTextCodec::Impl::Make(const std::string& name) {
  if (name.empty()) return nullptr;
  auto toUtf8 = std::make_unique<CIconv>("UTF-8", name.c_str());
  auto fromUtf8 = std::make_unique<CIconv>(name.c_str(), "UTF-8");
  if (!toUtf8->IsOpen() || !fromUtf8->IsOpen()) return nullptr;

  auto impl = std::make_unique<Impl>();
  bool singleByte = true;
  std::array<std::uint32_t, 256> cps{};
  std::array<bool, 256> defined{};
  for (unsigned b = 0; b < 256 && singleByte; ++b) {
    iconv(toUtf8->Get(), nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(b);
    char out[16];
    char* inPtr = &in;
    char* outPtr = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    std::size_t r = iconv(toUtf8->Get(), &inPtr, &inLeft, &outPtr, &outLeft);
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == EILSEQ) {
        cps[b] = b;  // undefined in this code page: keep the byte as its Latin-1 character
        continue;
      }
      singleByte = false;  // EINVAL: a lead byte, so the encoding is not single-byte
      break;
    }
    std::string_view text(out, static_cast<std::size_t>(outPtr - out));
    std::size_t len = 0;
    if (text.empty()) {
      singleByte = false;  // a shift byte of a stateful encoding
      break;
    }
    std::uint32_t cp = NextCodePoint(text, 0, len);
    if (len != text.size()) {
      singleByte = false;  // one byte giving several characters cannot be written back
      break;
    }
    cps[b] = cp;
    defined[b] = true;
  }

  if (singleByte) {
    impl->bTable = true;
    impl->bAsciiIdentity = true;
    for (unsigned b = 0; b < 256; ++b) {
      AppendUtf8(impl->decode[b], cps[b]);
      if (b < 0x80 && cps[b] != b) impl->bAsciiIdentity = false;
    }
    // Real mappings first, so a code point that a byte defines is never taken by the Latin-1
    // stand-in of an undefined byte.
    for (unsigned b = 0; b < 256; ++b)
      if (defined[b]) impl->encode.emplace(cps[b], static_cast<unsigned char>(b));
    for (unsigned b = 0; b < 256; ++b)
      if (!defined[b]) impl->encode.emplace(cps[b], static_cast<unsigned char>(b));
    return impl;
  }
  impl->toUtf8 = std::move(toUtf8);
  impl->fromUtf8 = std::move(fromUtf8);
  return impl;
}

CTextCodec::CTextCodec(std::string_view encoding) : m_strName(encoding) {
  std::unique_ptr<Impl> impl = Impl::Make(m_strName);
  m_bValid = impl != nullptr;
  if (!impl) impl = Impl::Make(std::string(kDefaultEncoding));
  if (!impl) impl = Impl::Latin1();
  m_impl = std::move(impl);
}

namespace {

bool AllAscii(std::string_view bytes) {
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    seen |= word;
  }
  for (; i < bytes.size(); ++i) seen |= static_cast<unsigned char>(bytes[i]);
  return (seen & 0x8080808080808080ull) == 0;
}

}  // namespace

void CTextCodec::Decode(std::string_view bytes, std::string& out) const {
  if (m_impl->bTable && m_impl->bAsciiIdentity && AllAscii(bytes)) {
    // In place (an append is the string's cheapest copy) when it fits, else in a buffer of the
    // text's size and no more: a record of a large catalogue holds a dozen such texts.
    if (bytes.size() <= out.capacity()) {
      out.clear();
      out.append(bytes.data(), bytes.size());
    } else {
      out = std::string(bytes);
    }
    return;
  }
  std::string text = Decode(bytes);
  if (text.size() <= out.capacity()) {
    out.clear();
    out.append(text);
  } else {
    out = std::move(text);
  }
}

std::string CTextCodec::Decode(std::string_view bytes) const {
  const Impl& impl = *m_impl;
  if (impl.bTable) {
    // A search decodes five tag texts a file, nearly all plain ASCII: runs of it are copied at
    // once, and the text is sized exactly, so that a short one stays inside the string.
    const bool identity = impl.bAsciiIdentity;
    if (identity && AllAscii(bytes)) return std::string(bytes);  // eight bytes a step
    const std::size_t n = bytes.size();
    std::size_t ascii = 0;
    if (identity)
      while (ascii < n && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
    if (ascii == n) return std::string(bytes);
    std::size_t size = ascii;
    for (std::size_t i = ascii; i < n; ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      size += (b < 0x80 && identity) ? 1 : impl.decode[b].size();
    }
    std::string out;
    out.reserve(size);
    out.append(bytes.data(), ascii);
    for (std::size_t i = ascii; i < n;) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b < 0x80 && identity) {
        std::size_t end = i + 1;
        while (end < n && static_cast<unsigned char>(bytes[end]) < 0x80) ++end;
        out.append(bytes.data() + i, end - i);
        i = end;
      } else {
        out += impl.decode[b];
        ++i;
      }
    }
    return out;
  }

  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  std::lock_guard<std::mutex> guard(impl.lock);
  iconv_t cd = impl.toUtf8->Get();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::vector<char> in(bytes.begin(), bytes.end());
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    int err = errno;
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (r != static_cast<std::size_t>(-1)) break;
    if (err == E2BIG) continue;
    // An invalid or incomplete sequence: that byte stands for its Latin-1 character.
    AppendUtf8(out, static_cast<unsigned char>(*inPtr));
    ++inPtr;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

std::string CTextCodec::Encode(std::string_view utf8, std::size_t maxBytes) const {
  const Impl& impl = *m_impl;
  std::string out;
  out.reserve(utf8.size() < maxBytes ? utf8.size() : maxBytes);
  if (impl.bTable) {
    for (std::size_t pos = 0; pos < utf8.size() && out.size() < maxBytes;) {
      std::size_t len = 0;
      std::uint32_t cp = NextCodePoint(utf8, pos, len);
      pos += len;
      if (cp < 0x80 && impl.bAsciiIdentity) {
        out.push_back(static_cast<char>(cp));
        continue;
      }
      auto it = impl.encode.find(cp);
      out.push_back(it != impl.encode.end() ? static_cast<char>(it->second) : '?');
    }
    return out;
  }

  std::lock_guard<std::mutex> guard(impl.lock);
  iconv_t cd = impl.fromUtf8->Get();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  for (std::size_t pos = 0; pos < utf8.size();) {
    std::size_t len = 0;
    std::uint32_t cp = NextCodePoint(utf8, pos, len);
    pos += len;
    std::string one;
    AppendUtf8(one, cp);
    char* inPtr = one.data();
    std::size_t inLeft = one.size();
    char buffer[32];
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    std::string piece;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      piece.assign(1, '?');
    } else {
      piece.assign(buffer, static_cast<std::size_t>(outPtr - buffer));
    }
    // A character that does not fit whole ends the text: a cut never splits one.
    if (piece.size() > maxBytes - out.size()) break;
    out += piece;
  }
  return out;
}

std::string ValidUtf8(std::string_view bytes) {
  if (AllAscii(bytes)) return std::string(bytes);
  std::size_t valid = 0;
  while (valid < bytes.size()) {
    std::size_t length = 0;
    const std::uint32_t cp = NextCodePoint(bytes, valid, length);
    if (cp >= 0x80 && length == 1) break;
    valid += length;
  }
  if (valid == bytes.size()) return std::string(bytes);
  std::string out(bytes.substr(0, valid));
  out.reserve(bytes.size() + 8);
  for (std::size_t pos = valid; pos < bytes.size();) {
    std::size_t length = 0;
    const std::uint32_t cp = NextCodePoint(bytes, pos, length);
    if (length == 1)
      AppendUtf8(out, cp);
    else
      out.append(bytes.data() + pos, length);
    pos += length;
  }
  return out;
}
