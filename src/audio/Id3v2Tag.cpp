#include "audio/Id3v2Tag.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "audio/GenreTable.h"
#include "audio/MpegStream.h"
#include "audio/ReadingRules.h"
#include "platform/TextCodec.h"

namespace {

using CBytes = std::span<const std::uint8_t>;

constexpr std::size_t kHeaderSize = 10;
// Most tags hold their texts in the file's first block, which the caller has already read; the
// rest is read this much at a time.
constexpr std::size_t kWindow = 4096;

std::uint32_t BigEndian(CBytes b, std::size_t count) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < count; ++i) v = (v << 8) | b[i];
  return v;
}

// A sync-safe integer: seven bits a byte. False when a byte has its high bit set.
bool SyncSafe(CBytes b, std::uint32_t& value) {
  value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (b[i] & 0x80) return false;
    value = (value << 7) | b[i];
  }
  return true;
}

// The bytes of the tag, read from the source a window at a time. Nothing at or past `end` is
// handed out; reads reach a little past the tag, so that the frame search that follows it finds
// its first bytes already read by a source that keeps its last read.
class CTagBytes {
public:
  CTagBytes(IByteSource& source, std::uint64_t end)
      : m_source(source),
        m_nEnd(std::min(end, source.Size())),
        m_nReadEnd(std::min(source.Size(), end + kMpegFirstRead)) {}

  std::uint64_t End() const { return m_nEnd; }

  // [offset, offset + count), or an empty span when that runs past the end or a read fails. Valid
  // until the next call.
  CBytes Get(std::uint64_t offset, std::size_t count) {
    if (offset > m_nEnd || count > m_nEnd - offset) return {};
    if (offset >= m_nStart && offset + count <= m_nStart + m_nLength)
      return CBytes(m_buffer.data() + (offset - m_nStart), count);
    if (CBytes held = m_source.Held(offset, count); held.size() == count) return held;
    // The tag's last bytes and those just after it in one read, when they are near.
    std::size_t want = std::max(count, kWindow);
    if (m_nReadEnd - offset <= 2 * kWindow) want = static_cast<std::size_t>(m_nReadEnd - offset);
    want = static_cast<std::size_t>(std::min<std::uint64_t>(want, m_nReadEnd - offset));
    if (m_buffer.size() < want) m_buffer.resize(want);
    m_nStart = offset;
    m_nLength = 0;
    const std::ptrdiff_t got = m_source.ReadAt(offset, std::span<std::uint8_t>(m_buffer.data(), want));
    if (got < static_cast<std::ptrdiff_t>(count)) return {};
    m_nLength = static_cast<std::size_t>(got);
    return CBytes(m_buffer.data(), count);
  }

private:
  IByteSource& m_source;
  std::uint64_t m_nEnd;
  std::uint64_t m_nReadEnd;
  std::vector<std::uint8_t> m_buffer;
  std::uint64_t m_nStart = 0;
  std::size_t m_nLength = 0;
};

// Undoes unsynchronisation in place: every FF 00 loses its 00. Returns the length left.
std::size_t Resynchronise(std::span<std::uint8_t> data) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[out++] = data[i];
    if (data[i] == 0xFF && i + 1 < data.size() && data[i + 1] == 0) ++i;
  }
  return out;
}

bool ValidFrameId(CBytes id) {
  return std::all_of(id.begin(), id.end(),
                     [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// ---- Texts.

// Where the first value of `data` in `encoding` ends: the length before its terminator.
std::size_t ValueLength(std::uint8_t encoding, CBytes data) {
  if (encoding == 1 || encoding == 2) {
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
      if (data[i] == 0 && data[i + 1] == 0) return i;
    return data.size() & ~std::size_t{1};
  }
  if (data.empty()) return 0;
  const void* zero = std::memchr(data.data(), 0, data.size());
  return zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data.data()) : data.size();
}

// The bytes of the terminator after a value of `encoding`.
std::size_t TerminatorLength(std::uint8_t encoding) {
  return encoding == 1 || encoding == 2 ? 2 : 1;
}

std::string DecodeUtf16(CBytes data, bool bigEndian) {
  std::size_t i = 0;
  if (data.size() >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
    bigEndian = data[0] == 0xFE;
    i = 2;
  }
  std::string out;
  out.reserve(data.size() / 2 + 4);
  auto unit = [&](std::size_t at) -> char32_t {
    return bigEndian ? char32_t((data[at] << 8) | data[at + 1]) : char32_t((data[at + 1] << 8) | data[at]);
  };
  while (i + 1 < data.size()) {
    char32_t c = unit(i);
    i += 2;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < data.size() && unit(i) >= 0xDC00 && unit(i) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // half a pair
    }
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else
      AppendUtf8(out, c);
  }
  return out;
}

// One value (no terminator) as UTF-8.
std::string DecodeValue(std::uint8_t encoding, CBytes value, const CTextCodec& latin1Codec) {
  std::string text;
  switch (encoding) {
    case 0:
      text = latin1Codec.Decode(std::string_view(reinterpret_cast<const char*>(value.data()), value.size()));
      break;
    case 1:
      text = DecodeUtf16(value, false);
      break;
    case 2:
      text = DecodeUtf16(value, true);
      break;
    default:
      text = ValidUtf8(std::string_view(reinterpret_cast<const char*>(value.data()), value.size()));
      break;
  }
  // A byte order mark left inside the text (UTF-8 written with one, or a mark doubled).
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

// Every value of a text frame's body `data` (after its encoding byte), joined by zero characters.
std::string DecodeValues(std::uint8_t encoding, CBytes data, const CTextCodec& latin1Codec) {
  std::string all;
  for (bool first = true;; first = false) {
    const std::size_t length = ValueLength(encoding, data);
    if (!first) all.push_back('\0');
    all += DecodeValue(encoding, data.first(length), latin1Codec);
    // A terminator with nothing after it ends the last value; it does not begin an empty one.
    const std::size_t next = length + TerminatorLength(encoding);
    if (next >= data.size()) return all;
    data = data.subspan(next);
  }
}

// "2001" of "2001-05-03" or of "2001"; a text that does not begin with four digits as it is.
std::string YearOf(std::string text) {
  if (text.size() >= 4 &&
      std::all_of(text.begin(), text.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
    text.resize(4);
  return text;
}

// ---- Frames.

enum class Slot { None, Title, Artist, Album, Date, ReleaseDate, Comment, Genre, Track };

constexpr std::uint32_t Id(std::string_view name) {
  std::uint32_t v = 0;
  for (char c : name) v = (v << 8) | static_cast<unsigned char>(c);
  return v;
}

Slot SlotOf(CBytes id) {
  // Ids of three letters (2.2) and of four cannot meet: a four-letter id has its first letter in
  // the high byte.
  switch (BigEndian(id, id.size())) {
    case Id("TIT2"):
    case Id("TT2"):
      return Slot::Title;
    case Id("TPE1"):
    case Id("TP1"):
      return Slot::Artist;
    case Id("TALB"):
    case Id("TAL"):
      return Slot::Album;
    case Id("TYER"):
    case Id("TDRC"):
    case Id("TYE"):
      return Slot::Date;
    case Id("TDRL"):
      return Slot::ReleaseDate;
    case Id("COMM"):
    case Id("COM"):
      return Slot::Comment;
    case Id("TCON"):
    case Id("TCO"):
      return Slot::Genre;
    case Id("TRCK"):
    case Id("TRK"):
      return Slot::Track;
    default:
      return Slot::None;
  }
}

class CFrameWalk {
public:
  CFrameWalk(CTagBytes& bytes, int version, bool framesUnsynchronised, const CTextCodec& codec)
      : m_bytes(bytes),
        m_nVersion(version),
        m_bFramesUnsynchronised(framesUnsynchronised),
        m_codec(codec),
        m_nHeader(version == 2 ? 6 : 10),
        m_nIdLength(version == 2 ? 3 : 4) {}

  void Walk(std::uint64_t pos, CId3v2Texts& texts) {
    const std::uint64_t end = m_bytes.End();
    while (!Complete() && pos < end && m_nHeader <= end - pos) {
      CBytes got = m_bytes.Get(pos, m_nHeader);
      if (got.empty() || got[0] == 0 || !ValidFrameId(got.first(m_nIdLength))) break;  // cut, padding, junk
      // A copy: the checks below may read elsewhere.
      std::array<std::uint8_t, 10> header{};
      std::copy(got.begin(), got.end(), header.begin());
      const CBytes h(header.data(), m_nHeader);
      const std::uint64_t size = FrameSize(pos, h);
      const std::uint64_t body = pos + m_nHeader;
      if (size > end - body) break;  // the frame runs past the tag: what came before stays
      const Slot slot = SlotOf(h.first(m_nIdLength));
      if (slot != Slot::None && Wanted(slot) && size > 0) {
        const std::uint8_t formatFlags = m_nVersion > 2 ? h[9] : 0;
        CBytes data =
            m_bytes.Get(body, static_cast<std::size_t>(std::min<std::uint64_t>(size, kId3v2MaxTextFrame)));
        if (data.empty()) break;
        Take(slot, formatFlags, data, texts);
      }
      pos = body + size;
    }
  }

private:
  bool Complete() const {
    return m_bTitle && m_bArtist && m_bAlbum && m_bDate && m_bGenre && m_bPlainComment && m_bTrack;
  }

  bool Wanted(Slot slot) const {
    switch (slot) {
      case Slot::Title:
        return !m_bTitle;
      case Slot::Artist:
        return !m_bArtist;
      case Slot::Album:
        return !m_bAlbum;
      case Slot::Date:
        return !m_bDate;
      case Slot::ReleaseDate:
        return !m_bDate && !m_bReleaseDate;
      case Slot::Comment:
        return !m_bPlainComment;
      case Slot::Genre:
        return !m_bGenre;
      case Slot::Track:
        return !m_bTrack;
      default:
        return false;
    }
  }

  // Whether a frame ending at `pos` ends where a frame may: on the tag's end, on padding or on
  // the next frame's id.
  bool LandsOnFrame(std::uint64_t pos) {
    const std::uint64_t end = m_bytes.End();
    if (pos == end) return true;
    if (pos > end) return false;
    CBytes first = m_bytes.Get(pos, 1);
    if (first.empty()) return false;
    if (first[0] == 0) return true;
    if (m_nIdLength > end - pos) return false;
    CBytes id = m_bytes.Get(pos, m_nIdLength);
    return !id.empty() && ValidFrameId(id);
  }

  std::uint64_t FrameSize(std::uint64_t pos, CBytes h) {
    if (m_nVersion == 2) return BigEndian(h.subspan(3), 3);
    const std::uint32_t plain = BigEndian(h.subspan(4), 4);
    if (m_nVersion == 3) return plain;
    // 2.4 sizes are sync-safe, but some writers put plain integers there.
    std::uint32_t safe = 0;
    if (!SyncSafe(h.subspan(4), safe) || safe == plain) return plain;
    const std::uint64_t body = pos + m_nHeader;
    return !LandsOnFrame(body + safe) && LandsOnFrame(body + plain) ? plain : safe;
  }

  // Reads the frame of `slot` whose body (as far as it was read) is `data`.
  void Take(Slot slot, std::uint8_t formatFlags, CBytes data, CId3v2Texts& texts) {
    std::vector<std::uint8_t> resynchronised;
    if (m_nVersion == 3) {
      if (formatFlags & 0xC0) return;  // compressed or encrypted
      if (formatFlags & 0x20) data = data.subspan(std::min<std::size_t>(1, data.size()));  // group id
    } else if (m_nVersion == 4) {
      if (formatFlags & 0x0C) return;  // compressed or encrypted
      if (formatFlags & 0x40) data = data.subspan(std::min<std::size_t>(1, data.size()));  // group id
      if (formatFlags & 0x01) data = data.subspan(std::min<std::size_t>(4, data.size()));  // data length
      if ((formatFlags & 0x02) || m_bFramesUnsynchronised) {
        resynchronised.assign(data.begin(), data.end());
        resynchronised.resize(Resynchronise(resynchronised));
        data = resynchronised;
      }
    }
    if (data.empty()) return;
    const std::uint8_t encoding = data[0];
    if (encoding > 3) return;
    CBytes text = data.subspan(1);

    if (slot == Slot::Comment) {
      // Language, then a description and the comment, each ended by a terminator.
      if (text.size() < 3) return;
      text = text.subspan(3);
      const std::size_t descriptionLength = ValueLength(encoding, text);
      const bool plain = DecodeValue(encoding, text.first(descriptionLength), m_codec).empty();
      text = text.subspan(std::min(text.size(), descriptionLength + TerminatorLength(encoding)));
      if (m_bAnyComment && !plain) return;
      texts.strComment = DecodeValue(encoding, text.first(ValueLength(encoding, text)), m_codec);
      m_bAnyComment = true;
      m_bPlainComment = plain;
      return;
    }
    if (slot == Slot::Genre) {
      texts.nGenre = GenreFromId3v2(DecodeValues(encoding, text, m_codec), texts.strGenre);
      m_bGenre = true;
      return;
    }
    std::string value = DecodeValue(encoding, text.first(ValueLength(encoding, text)), m_codec);
    switch (slot) {
      case Slot::Title:
        texts.strTitle = std::move(value);
        m_bTitle = true;
        break;
      case Slot::Artist:
        texts.strArtist = std::move(value);
        m_bArtist = true;
        break;
      case Slot::Album:
        texts.strAlbum = std::move(value);
        m_bAlbum = true;
        break;
      case Slot::Date:
        texts.strDate = YearOf(std::move(value));
        m_bDate = true;
        break;
      case Slot::ReleaseDate:
        // Some taggers write only the release time; a recording time, wherever it stands, wins.
        texts.strDate = YearOf(std::move(value));
        m_bReleaseDate = true;
        break;
      case Slot::Track:
        texts.nTrack = TrackFromText(value);
        texts.strTrack = std::move(value);
        m_bTrack = true;
        break;
      default:
        break;
    }
  }

  CTagBytes& m_bytes;
  int m_nVersion;
  bool m_bFramesUnsynchronised;
  const CTextCodec& m_codec;
  std::size_t m_nHeader;
  std::size_t m_nIdLength;
  bool m_bTitle = false;
  bool m_bArtist = false;
  bool m_bAlbum = false;
  bool m_bDate = false;
  bool m_bReleaseDate = false;
  bool m_bGenre = false;
  bool m_bTrack = false;
  bool m_bAnyComment = false;
  bool m_bPlainComment = false;
};

// Where the frames begin behind the extended header at `pos`; 0 when it cannot be read.
std::uint64_t SkipExtendedHeader(CTagBytes& bytes, int version, std::uint64_t pos) {
  CBytes size = bytes.Get(pos, 4);
  if (size.empty()) return 0;
  if (version == 3) return pos + 4 + BigEndian(size, 4);  // the size leaves itself out
  std::uint32_t length = 0;
  if (!SyncSafe(size, length) || length < 6) return 0;
  return pos + length;
}

}  // namespace

bool ReadId3v2Texts(IByteSource& source, const CTextCodec& latin1Codec, CId3v2Texts& texts) {
  std::array<std::uint8_t, kHeaderSize> header{};
  if (CBytes held = source.Held(0, header.size()); !held.empty())
    std::copy(held.begin(), held.end(), header.begin());
  else if (source.ReadAt(0, header) != static_cast<std::ptrdiff_t>(header.size()))
    return false;
  const int version = header[3];
  const std::uint8_t flags = header[5];
  std::uint32_t size = 0;
  if (header[0] != 'I' || header[1] != 'D' || header[2] != '3' || version < 2 || version > 4 ||
      header[4] == 0xFF || !SyncSafe(CBytes(header).subspan(6), size))
    return false;
  if (version == 2 && (flags & 0x40)) return false;

  CId3v2Texts found;
  const bool unsynchronised = (flags & 0x80) != 0;
  const bool extended = version > 2 && (flags & 0x40);
  if (unsynchronised && version < 4) {
    // The whole tag after its header is unsynchronised: it must be read, then walked.
    const std::uint64_t available = source.Size() > kHeaderSize ? source.Size() - kHeaderSize : 0;
    std::vector<std::uint8_t> tag(kHeaderSize + static_cast<std::size_t>(std::min<std::uint64_t>(
                                                    {size, kId3v2MaxUnsynchronisedTag, available})));
    std::copy(header.begin(), header.end(), tag.begin());
    const std::ptrdiff_t got = source.ReadAt(kHeaderSize, std::span<std::uint8_t>(tag).subspan(kHeaderSize));
    if (got < 0) return false;
    tag.resize(kHeaderSize + Resynchronise(std::span<std::uint8_t>(tag).subspan(
                                 kHeaderSize, static_cast<std::size_t>(got))));
    CMemorySource memory(tag);
    CTagBytes bytes(memory, tag.size());
    const std::uint64_t start = extended ? SkipExtendedHeader(bytes, version, kHeaderSize) : kHeaderSize;
    if (start != 0) CFrameWalk(bytes, version, false, latin1Codec).Walk(start, found);
  } else {
    CTagBytes bytes(source, kHeaderSize + std::uint64_t{size});
    const std::uint64_t start = extended ? SkipExtendedHeader(bytes, version, kHeaderSize) : kHeaderSize;
    if (start != 0) CFrameWalk(bytes, version, unsynchronised, latin1Codec).Walk(start, found);
  }
  texts = std::move(found);
  return true;
}

namespace {

// The genre of one value: true when it decides (a number, a name), false for RX, CR and
// nothing at all. A name outside the table goes into `name`.
bool GenreOfValue(std::string_view value, std::uint8_t& genre, std::string& name) {
  auto number = [&](std::string_view digits) {
    if (digits.empty() || digits.size() > 3 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    const int n = std::stoi(std::string(digits));
    genre = n < kNoGenre ? static_cast<std::uint8_t>(n) : kNoGenre;
    return true;
  };
  // References in parentheses first: "(17)", "(RX)(17)Rock"; "((" begins a name with "(".
  while (value.size() >= 2 && value[0] == '(' && value[1] != '(') {
    const std::size_t close = value.find(')');
    if (close == std::string_view::npos) break;
    const std::string_view ref = value.substr(1, close - 1);
    if (ref == "RX" || ref == "CR") {
      value.remove_prefix(close + 1);
      continue;
    }
    if (number(ref)) return true;
    break;  // "(Live)": a name
  }
  if (value.starts_with("((")) value.remove_prefix(1);
  if (value.empty() || value == "RX" || value == "CR") return false;
  if (number(value)) return true;
  genre = GenreIndexFromNameAnyCase(value);
  if (genre == kNoGenre) name = value;
  return true;
}

}  // namespace

int TrackFromText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  int track = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    track = track * 10 + (text[i] - '0');
    if (track > kMaxTrack) return 0;
    any = true;
  }
  return any ? track : 0;
}

std::uint8_t GenreFromId3v2(std::string_view text, std::string& name) {
  name.clear();
  std::uint8_t genre = kNoGenre;
  while (true) {
    const std::size_t zero = text.find('\0');
    if (GenreOfValue(text.substr(0, zero), genre, name)) return genre;
    if (zero == std::string_view::npos) return kNoGenre;
    text.remove_prefix(zero + 1);
  }
}

std::uint8_t GenreFromId3v2(std::string_view text) {
  std::string name;
  return GenreFromId3v2(text, name);
}
