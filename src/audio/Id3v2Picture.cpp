/*
 * Digs a picture out of an ID3v2 tag, either one already in memory or one read from the start of a
 * file. The file route measures the tag from its header, loads it and hands it to the in-memory
 * route, which checks the header, undoes whole-tag unsynchronisation and steps over an extended
 * header. A walker then goes from frame to frame, strips what the frame flags added to a picture's
 * body and has it parsed. Views are passed along without copying, so each buffer must outlive the
 * walk over it; only the picture returned owns its bytes.
 */
#include "audio/Id3v2Picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/FileIo.h"

namespace {

using CBytes = std::span<const std::uint8_t>;

constexpr std::size_t kHeaderSize = 10;

std::uint32_t BigEndian(CBytes b) {
  std::uint32_t v = 0;
  for (std::uint8_t byte : b) v = (v << 8) | byte;
  return v;
}

// Needs at least four bytes in `b`. Seven bits count from each, so 00 00 02 01 gives 2 * 128 + 1 =
// 257. After a false return `value` holds a partial result and must not be used.
bool SyncSafe(CBytes b, std::uint32_t& value) {
  value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (b[i] & 0x80) return false;
    value = (value << 7) | b[i];
  }
  return true;
}

bool ValidFrameId(CBytes id) {
  return std::all_of(id.begin(), id.end(),
                     [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Every FF 00 loses its 00.
std::vector<std::uint8_t> Resynchronised(CBytes data) {
  // Only the one zero right after an FF goes: FF 00 00 becomes FF 00, so a zero that was data
  // survives.
  std::vector<std::uint8_t> out;
  out.reserve(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    out.push_back(data[i]);
    if (data[i] == 0xFF && i + 1 < data.size() && data[i + 1] == 0) ++i;
  }
  return out;
}

// Where a terminated text of `encoding` that begins `data` ends, its terminator included; npos
// when it has none.
std::size_t PastTerminatedText(std::uint8_t encoding, CBytes data) {
  if (encoding == 1 || encoding == 2) {
    // Stepping by whole 16-bit units keeps two zero bytes of neighbouring characters from passing
    // as a terminator: 41 00 00 01 holds none.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
      if (data[i] == 0 && data[i + 1] == 0) return i + 2;
    return std::string::npos;
  }
  const void* zero = data.empty() ? nullptr : std::memchr(data.data(), 0, data.size());
  return zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data.data()) + 1
              : std::string::npos;
}

// The picture of an APIC body (2.3, 2.4) or a PIC body (2.2), as the frame's flags left it.
std::optional<CId3v2Picture> ParsePicture(CBytes body, bool pic) {
  if (body.empty()) return std::nullopt;
  const std::uint8_t encoding = body[0];
  if (encoding > 3) return std::nullopt;
  CBytes rest = body.subspan(1);
  CId3v2Picture picture;
  if (pic) {
    // Three format letters and the picture type byte must be there before either is read.
    if (rest.size() < 4) return std::nullopt;
    const std::string format(reinterpret_cast<const char*>(rest.data()), 3);
    if (format == "-->") return std::nullopt;  // a link, not a picture
    picture.strMimeType = MimeTypeOfImageFormat(format);
    rest = rest.subspan(3);
  } else {
    const std::size_t mimeEnd = PastTerminatedText(0, rest);
    if (mimeEnd == std::string::npos) return std::nullopt;
    picture.strMimeType.assign(reinterpret_cast<const char*>(rest.data()), mimeEnd - 1);
    if (picture.strMimeType == "-->") return std::nullopt;
    rest = rest.subspan(mimeEnd);
  }
  if (rest.empty()) return std::nullopt;
  picture.nType = rest[0];
  rest = rest.subspan(1);
  const std::size_t descriptionEnd = PastTerminatedText(encoding, rest);
  // A description that ends exactly at the body's end leaves no picture bytes, so the frame counts
  // as having no picture.
  if (descriptionEnd == std::string::npos || descriptionEnd >= rest.size()) return std::nullopt;
  rest = rest.subspan(descriptionEnd);
  picture.strData.assign(reinterpret_cast<const char*>(rest.data()), rest.size());
  return picture;
}

// Walks frames whose header layout depends on the version: 2.2 has three-letter ids in 6-byte
// headers, 2.3 and 2.4 four-letter ids in 10-byte ones. It holds only a view of the frames.
class CPictureWalk {
public:
  CPictureWalk(CBytes frames, int version, bool framesUnsynchronised)
      : m_frames(frames),
        m_nVersion(version),
        m_bFramesUnsynchronised(framesUnsynchronised),
        m_nHeader(version == 2 ? 6 : 10),
        m_nIdLength(version == 2 ? 3 : 4) {}

  // A front cover ends the walk at once; the first picture of another type is kept and returned
  // only if none turns up. A damaged frame ends the walk too, but a picture found before it still
  // counts.
  std::optional<CId3v2Picture> Walk(std::size_t pos) {
    std::optional<CId3v2Picture> first;
    const std::size_t end = m_frames.size();
    while (pos < end && m_nHeader <= end - pos) {
      const CBytes h = m_frames.subspan(pos, m_nHeader);
      if (h[0] == 0 || !ValidFrameId(h.first(m_nIdLength))) break;  // padding, junk
      const std::size_t size = FrameSize(pos, h);
      const std::size_t body = pos + m_nHeader;
      // The loop has made sure the header fits, so `end - body` cannot wrap; comparing by
      // subtraction also avoids adding an unchecked size to a position.
      if (size > end - body) break;  // cut short
      const std::string_view id(reinterpret_cast<const char*>(h.data()), m_nIdLength);
      if (id == (m_nVersion == 2 ? "PIC" : "APIC")) {
        // A 2.2 header has no flag bytes, and index 9 would lie outside its six.
        std::optional<CId3v2Picture> picture = Take(m_nVersion > 2 ? h[9] : 0, m_frames.subspan(body, size));
        if (picture && picture->nType == kPictureFrontCover) return picture;
        if (picture && !first) first = std::move(picture);
      }
      pos = body + size;
    }
    return first;
  }

private:
  bool LandsOnFrame(std::size_t pos) const {
    const std::size_t end = m_frames.size();
    if (pos == end) return true;
    if (pos > end) return false;
    // A zero byte is taken for the start of padding.
    if (m_frames[pos] == 0) return true;
    return m_nIdLength <= end - pos && ValidFrameId(m_frames.subspan(pos, m_nIdLength));
  }

  std::size_t FrameSize(std::size_t pos, CBytes h) const {
    if (m_nVersion == 2) return BigEndian(h.subspan(3, 3));
    const std::uint32_t plain = BigEndian(h.subspan(4, 4));
    if (m_nVersion == 3) return plain;
    // 2.4 sizes are sync-safe, but some writers put plain integers there; the texts' reader
    // decides the same way.
    std::uint32_t safe = 0;
    // A byte with its high bit set rules out the sync-safe reading. Below 128 both readings agree,
    // so there is nothing to decide.
    if (!SyncSafe(h.subspan(4), safe) || safe == plain) return plain;
    const std::size_t body = pos + m_nHeader;
    // With size bytes 00 00 02 01 the readings are 257 and 513. The plain 513 wins only if a frame
    // end at 257 hits neither an id, padding nor the end, while one at 513 does; if both or
    // neither fit, sync-safe stands.
    return !LandsOnFrame(body + safe) && LandsOnFrame(body + plain) ? plain : safe;
  }

  std::optional<CId3v2Picture> Take(std::uint8_t format, CBytes data) const {
    // `data` may come to point into this buffer, so it has to live until ParsePicture has copied
    // the picture out.
    std::vector<std::uint8_t> resynchronised;
    if (m_nVersion == 3) {
      if (format & 0xC0) return std::nullopt;  // compressed or encrypted
      if (format & 0x20) data = data.subspan(std::min<std::size_t>(1, data.size()));
    } else if (m_nVersion == 4) {
      if (format & 0x0C) return std::nullopt;  // compressed or encrypted
      // The group byte stands before the four length bytes, and both go before unsynchronisation
      // is undone. The `min` keeps a body too short for them in range; it ends up empty, which
      // ParsePicture refuses.
      if (format & 0x40) data = data.subspan(std::min<std::size_t>(1, data.size()));
      if (format & 0x01) data = data.subspan(std::min<std::size_t>(4, data.size()));
      if ((format & 0x02) || m_bFramesUnsynchronised) {
        resynchronised = Resynchronised(data);
        data = resynchronised;
      }
    }
    return ParsePicture(data, m_nVersion == 2);
  }

  CBytes m_frames;
  int m_nVersion;
  bool m_bFramesUnsynchronised;
  std::size_t m_nHeader;
  std::size_t m_nIdLength;
};

}  // namespace

std::string MimeTypeOfImageFormat(std::string_view format) {
  std::string lower;
  for (char c : format) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  if (lower == "jpg") return "image/jpeg";
  return "image/" + lower;
}

std::optional<CId3v2Picture> FindId3v2Picture(std::span<const std::uint8_t> tag) {
  if (tag.size() < kHeaderSize || tag[0] != 'I' || tag[1] != 'D' || tag[2] != '3') return std::nullopt;
  const int version = tag[3];
  const std::uint8_t flags = tag[5];
  std::uint32_t size = 0;
  if (version < 2 || version > 4 || tag[4] == 0xFF || !SyncSafe(tag.subspan(6), size)) return std::nullopt;
  if (version == 2 && (flags & 0x40)) return std::nullopt;  // compressed: no one reads it
  // The size is cut to the bytes at hand, so a tag that was only partly read still gives up the
  // frames it holds.
  CBytes frames = tag.subspan(kHeaderSize, std::min<std::size_t>(size, tag.size() - kHeaderSize));
  std::vector<std::uint8_t> resynchronised;
  if ((flags & 0x80) && version < 4) {
    // The whole tag after its header is unsynchronised.
    resynchronised = Resynchronised(frames);
    frames = resynchronised;
  }
  std::size_t start = 0;
  if (version > 2 && (flags & 0x40)) {
    if (frames.size() < 4) return std::nullopt;
    std::uint32_t length = 0;
    // A 2.3 size of 6 puts the first frame at offset 10, while a 2.4 size is sync-safe and already
    // counts its own four bytes.
    if (version == 3) {
      length = BigEndian(frames.first(4)) + 4;  // the size leaves itself out
    } else if (!SyncSafe(frames, length) || length < 6) {
      return std::nullopt;
    }
    if (length > frames.size()) return std::nullopt;
    start = length;
  }
  // For 2.4 the tag's unsynchronisation flag is passed on and undone body by body, since the frame
  // sizes are walked over the bytes as stored.
  return CPictureWalk(frames, version, version == 4 && (flags & 0x80)).Walk(start);
}

std::optional<CId3v2Picture> ReadMp3Picture(const std::string& path) {
  CFileInfo info;
  CFileHandle file = OpenRegularFileToRead(path, &info);
  if (!file) return std::nullopt;
  std::array<std::uint8_t, kHeaderSize> header{};
  if (ReadAt(file.Get(), 0, header.data(), header.size()) != static_cast<std::ptrdiff_t>(header.size()))
    return std::nullopt;
  std::uint32_t size = 0;
  if (header[0] != 'I' || header[1] != 'D' || header[2] != '3' || !SyncSafe(CBytes(header).subspan(6), size))
    return std::nullopt;
  // The smallest of three limits sets the buffer, so a header claiming more than the file holds
  // does not cause a large allocation.
  const std::uint64_t length =
      std::min<std::uint64_t>({kHeaderSize + std::uint64_t{size}, info.nSize, kId3v2MaxPictureTag});
  std::vector<std::uint8_t> tag(static_cast<std::size_t>(length));
  // Reads from offset 0 again because FindId3v2Picture expects the header too. A short read is
  // accepted as a cut tag as long as the header is whole.
  const std::ptrdiff_t got = ReadAt(file.Get(), 0, tag.data(), tag.size());
  if (got < static_cast<std::ptrdiff_t>(kHeaderSize)) return std::nullopt;
  tag.resize(static_cast<std::size_t>(got));
  return FindId3v2Picture(tag);
}
