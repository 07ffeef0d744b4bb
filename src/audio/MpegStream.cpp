#include "audio/MpegStream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/FileIo.h"

namespace {

// kbit/s for indices 0..15 (0 and 15 have none).
constexpr std::array<std::array<std::int16_t, 16>, 3> kMpeg1Kbits = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // Layer III
}};
constexpr std::array<std::array<std::int16_t, 16>, 3> kMpeg2Kbits = {{
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},  // Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},       // Layers II and III
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
}};
constexpr std::array<std::int32_t, 3> kMpeg1Hz = {44100, 48000, 32000};
constexpr std::array<std::int32_t, 3> kMpeg2Hz = {22050, 24000, 16000};
constexpr std::array<std::string_view, 3> kMpeg1HzText = {"44.1 kHz", "48 kHz", "32 kHz"};
constexpr std::array<std::string_view, 3> kMpeg2HzText = {"22.05 kHz", "24 kHz", "16 kHz"};
constexpr std::array<std::string_view, 4> kModeText = {"Stereo", "Joint stereo", "Dual channel",
                                                       "Single channel"};
constexpr std::array<std::string_view, 3> kMpeg1FormatText = {"MPEG-1 Layer I", "MPEG-1 Layer II",
                                                              "MPEG-1 Layer III"};
constexpr std::array<std::string_view, 3> kMpeg2FormatText = {"MPEG-2 Layer I", "MPEG-2 Layer II",
                                                              "MPEG-2 Layer III"};

// The bit-rate texts of both tables, composed at compile time: every record of a search gets one.
struct CKbitsText {
  char m_text[12] = {};
  std::size_t m_nLength = 0;
  constexpr std::string_view View() const { return std::string_view(m_text, m_nLength); }
};

constexpr CKbitsText MakeKbitsText(int index, int kbits) {
  CKbitsText t;
  const std::string_view word = index == 0 ? "VBR" : index == 15 ? "forbidden" : std::string_view();
  if (!word.empty()) {
    for (char c : word) t.m_text[t.m_nLength++] = c;
    return t;
  }
  char digits[8] = {};
  std::size_t n = 0;
  for (; kbits > 0; kbits /= 10) digits[n++] = static_cast<char>('0' + kbits % 10);
  while (n > 0) t.m_text[t.m_nLength++] = digits[--n];
  for (char c : std::string_view(" kbit/s")) t.m_text[t.m_nLength++] = c;
  return t;
}

using CKbitsTexts = std::array<std::array<CKbitsText, 16>, 3>;

constexpr CKbitsTexts MakeKbitsTexts(const std::array<std::array<std::int16_t, 16>, 3>& kbits) {
  CKbitsTexts texts{};
  for (std::size_t layer = 0; layer < 3; ++layer)
    for (std::size_t index = 0; index < 16; ++index)
      texts[layer][index] = MakeKbitsText(static_cast<int>(index), kbits[layer][index]);
  return texts;
}

constexpr CKbitsTexts kMpeg1KbitsText = MakeKbitsTexts(kMpeg1Kbits);
constexpr CKbitsTexts kMpeg2KbitsText = MakeKbitsTexts(kMpeg2Kbits);
static_assert(kMpeg1KbitsText[2][9].View() == "128 kbit/s" && kMpeg2KbitsText[1][1].View() == "8 kbit/s");

std::int32_t Kbits(bool mpeg1, int layer, int index) {
  if (layer < 1 || layer > 3 || index < 0 || index > 15) return 0;
  const auto& table = mpeg1 ? kMpeg1Kbits : kMpeg2Kbits;
  return table[static_cast<std::size_t>(layer - 1)][static_cast<std::size_t>(index)];
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::int32_t ClampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Reads the source in large blocks and hands out views into the current one, so the search makes
// a few reads per file instead of one per byte position.
class CBlockReader {
public:
  // Most files need one small read: the first frame follows the start or the ID3v2 tag at once,
  // and its header and Xing marker lie in its first 48 bytes.
  static constexpr std::size_t kBlock = kMpegFirstRead;
  static constexpr std::size_t kMaxBlock = 256 * 1024;

  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): m_inline is read into before use
  explicit CBlockReader(IByteSource& source) : m_source(source), m_nSize(source.Size()) {}

  std::uint64_t Size() const { return m_nSize; }
  bool Failed() const { return m_bFailed; }

  // The bytes at [offset, offset + count), or an empty span when the stream ends before or a read
  // fails. At least `count` bytes, and as many more as the current block holds; a block read
  // here holds `block` bytes when the stream has them.
  std::span<const std::uint8_t> Get(std::uint64_t offset, std::size_t count, std::size_t block = kBlock) {
    if (offset > m_nSize || count > m_nSize - offset) return {};
    if (offset < m_nStart || offset + count > m_nStart + m_nLength) {
      if (!Load(offset, count, block)) return {};
    }
    const std::size_t at = static_cast<std::size_t>(offset - m_nStart);
    return std::span<const std::uint8_t>(m_pData + at, m_nLength - at);
  }

private:
  bool Load(std::uint64_t offset, std::size_t count, std::size_t block) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::max(count, block), m_nSize - offset));
    // The first block lives in the reader itself: most files need no allocation at all.
    std::uint8_t* data = m_inline.data();
    if (want > m_inline.size()) {
      if (want > m_nHeapCapacity) {
        m_heap = std::make_unique_for_overwrite<std::uint8_t[]>(want);
        m_nHeapCapacity = want;
      }
      data = m_heap.get();
    }
    m_pData = data;
    m_nStart = offset;
    m_nLength = 0;
    std::ptrdiff_t got = m_source.ReadAt(offset, std::span<std::uint8_t>(data, want));
    if (got < 0) {
      m_bFailed = true;
      m_nSize = offset;
      return false;
    }
    m_nLength = static_cast<std::size_t>(got);
    if (m_nLength < want) m_nSize = offset + m_nLength;  // it shrank
    return m_nLength >= count;
  }

  IByteSource& m_source;
  std::uint64_t m_nSize;
  // Read into before it is looked at: clearing it first would cost as much as the read.
  std::array<std::uint8_t, kBlock> m_inline;
  std::unique_ptr<std::uint8_t[]> m_heap;
  std::size_t m_nHeapCapacity = 0;
  const std::uint8_t* m_pData = nullptr;
  std::uint64_t m_nStart = 0;
  std::size_t m_nLength = 0;
  bool m_bFailed = false;
};

}  // namespace

CMpegHeader CMpegHeader::Decode(std::uint32_t h) {
  CMpegHeader header;
  header.bMpeg1 = (h >> 19) & 1;
  header.nLayer = static_cast<int>((4 - ((h >> 17) & 3)) % 4);
  header.bProtected = ((h >> 16) & 1) == 0;
  header.nBitrateIndex = static_cast<int>((h >> 12) & 15);
  header.nSamplingIndex = static_cast<int>((h >> 10) & 3);
  header.nPadding = static_cast<int>((h >> 9) & 1);
  header.nMode = static_cast<int>((h >> 6) & 3);
  header.nModeExtension = static_cast<int>((h >> 4) & 3);
  header.bCopyright = (h >> 3) & 1;
  header.bOriginal = (h >> 2) & 1;
  header.nEmphasis = static_cast<int>(h & 3);
  return header;
}

std::int32_t MpegBitrate(bool mpeg1, int layer, int index) {
  return Kbits(mpeg1, layer, index) * 1000;
}

std::string_view MpegBitrateText(bool mpeg1, int layer, int index) {
  if (layer < 1 || layer > 3 || index < 0 || index > 15) return {};
  return (mpeg1 ? kMpeg1KbitsText
                : kMpeg2KbitsText)[static_cast<std::size_t>(layer - 1)][static_cast<std::size_t>(index)]
      .View();
}

std::int32_t MpegFrequency(bool mpeg1, int index) {
  if (index < 0 || index > 2) return 0;
  return (mpeg1 ? kMpeg1Hz : kMpeg2Hz)[static_cast<std::size_t>(index)];
}

std::string_view MpegFrequencyText(bool mpeg1, int index) {
  if (index < 0 || index > 2) return {};
  return (mpeg1 ? kMpeg1HzText : kMpeg2HzText)[static_cast<std::size_t>(index)];
}

std::string_view MpegFormatText(bool mpeg1, int layer) {
  if (layer < 1 || layer > 3) return {};
  return (mpeg1 ? kMpeg1FormatText : kMpeg2FormatText)[static_cast<std::size_t>(layer - 1)];
}

std::string_view MpegModeText(int mode) {
  if (mode < 0 || mode > 3) return {};
  return kModeText[static_cast<std::size_t>(mode)];
}

std::string_view MpegTableText(std::string_view text) {
  // Every distinct text of the tables, sorted once.
  static const std::vector<std::string_view> texts = [] {
    std::vector<std::string_view> all;
    for (bool mpeg1 : {true, false}) {
      for (int layer = 1; layer <= 3; ++layer) {
        all.push_back(MpegFormatText(mpeg1, layer));
        for (int index = 0; index < 16; ++index) all.push_back(MpegBitrateText(mpeg1, layer, index));
      }
      for (int index = 0; index < 3; ++index) all.push_back(MpegFrequencyText(mpeg1, index));
    }
    for (int mode = 0; mode < 4; ++mode) all.push_back(MpegModeText(mode));
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
  }();
  const auto it = std::lower_bound(texts.begin(), texts.end(), text);
  return it != texts.end() && *it == text ? *it : std::string_view();
}

int MpegSamplesPerFrame(bool mpeg1, int layer) {
  if (layer == 1) return 384;
  if (layer == 3 && !mpeg1) return 576;
  return 1152;
}

int MpegFrameBodyLength(const CMpegHeader& header) {
  const std::int64_t b = MpegBitrate(header.bMpeg1, header.nLayer, header.nBitrateIndex);
  const std::int64_t f = MpegFrequency(header.bMpeg1, header.nSamplingIndex);
  if (header.nLayer == 0 || b == 0 || f == 0) return 0;
  std::int64_t length = 0;
  if (header.nLayer == 1) {
    length = (b * 12 / f + header.nPadding) * 4 - 4;
  } else {
    length = b * 144 / f;
    if (!header.bMpeg1) length /= 2;
    length += header.nPadding - 4;
  }
  return static_cast<int>(length);
}

int MpegXingOffset(const CMpegHeader& header) {
  if (header.nLayer != 3) return 36;
  const bool mono = header.nMode == 3;
  const int sideInfo = header.bMpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  return 4 + (header.bProtected ? 2 : 0) + sideInfo;
}

std::ptrdiff_t CMemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  if (offset >= m_data.size() || buffer.empty()) return 0;
  const std::size_t n =
      std::min<std::size_t>(buffer.size(), m_data.size() - static_cast<std::size_t>(offset));
  std::memcpy(buffer.data(), m_data.data() + offset, n);
  return static_cast<std::ptrdiff_t>(n);
}

std::span<const std::uint8_t> CMemorySource::Held(std::uint64_t offset, std::size_t count) const {
  if (offset > m_data.size() || count > m_data.size() - offset) return {};
  return m_data.subspan(static_cast<std::size_t>(offset), count);
}

namespace {

// [offset, offset + count) of `bytes`, which stand at `start`; empty unless it lies within them.
std::span<const std::uint8_t> Within(std::span<const std::uint8_t> bytes, std::uint64_t start,
                                     std::uint64_t offset, std::size_t count) {
  if (count == 0 || offset < start || offset - start > bytes.size() ||
      count > bytes.size() - (offset - start))
    return {};
  return bytes.subspan(static_cast<std::size_t>(offset - start), count);
}

}  // namespace

std::span<const std::uint8_t> CFileSource::Held(std::uint64_t offset, std::size_t count) const {
  if (auto held = Within(m_head, 0, offset, count); !held.empty()) return held;
  if (auto held = Within(m_more, m_nMoreStart, offset, count); !held.empty()) return held;
  return Within(m_kept, m_nKeptStart, offset, count);
}

std::ptrdiff_t CFileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  if (buffer.empty()) return 0;
  if (auto held = Held(offset, buffer.size()); held.size() == buffer.size()) {
    std::copy(held.begin(), held.end(), buffer.begin());
    return static_cast<std::ptrdiff_t>(buffer.size());
  }
  if (buffer.size() > kKeptRead) return ::ReadAt(m_fd, offset, buffer.data(), buffer.size());
  m_kept.resize(buffer.size());
  const std::ptrdiff_t got = ::ReadAt(m_fd, offset, m_kept.data(), m_kept.size());
  m_kept.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  m_nKeptStart = offset;
  std::copy(m_kept.begin(), m_kept.end(), buffer.begin());
  return got;
}

std::uint64_t Id3v2TagLength(std::span<const std::uint8_t> h) {
  if (h.size() < 10 || h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF || h[4] == 0xFF) return 0;
  std::uint64_t size = 0;
  for (int i = 6; i < 10; ++i) {
    if (h[static_cast<std::size_t>(i)] & 0x80) return 0;  // not sync-safe: not a tag header
    size = (size << 7) | h[static_cast<std::size_t>(i)];
  }
  const bool footer = h[3] >= 4 && (h[5] & 0x10);
  return 10 + size + (footer ? 10 : 0);
}

CMpegStreamInfo FindFirstMpegFrame(IByteSource& source) {
  CMpegStreamInfo info;
  CBlockReader reader(source);

  // Leading ID3v2 tags: their text frames (UTF-16 with the byte order mark FF FE) and pictures
  // hold byte pairs that look like a frame sync.
  std::uint64_t start = 0;
  for (;;) {
    auto header = reader.Get(start, 10);
    if (header.empty()) break;
    const std::uint64_t length = Id3v2TagLength(header.first(10));
    // A size past the end of the file is no tag (a stray "ID3" or a damaged header): the stream
    // is searched from here, as if the header were not there.
    if (length == 0 || length > reader.Size() - start) break;
    start += length;
  }
  info.nId3v2Length = start;

  // The first position with 12 sync bits whose 4 header bytes exist.
  std::uint64_t pos = start;
  std::uint64_t found = 0;
  bool haveSync = false;
  std::size_t blockSize = CBlockReader::kBlock;
  while (!haveSync && reader.Size() >= 4 && pos <= reader.Size() - 4) {
    auto block = reader.Get(pos, 4, blockSize);
    blockSize = std::min(blockSize * 4, CBlockReader::kMaxBlock);  // long leading junk: larger reads
    if (block.empty()) break;
    const std::uint8_t* data = block.data();
    const std::size_t n = block.size();
    std::size_t i = 0;
    while (i + 1 < n) {
      const void* ff = std::memchr(data + i, 0xFF, n - 1 - i);
      if (!ff) {
        i = n - 1;
        break;
      }
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - data);
      if ((data[i + 1] & 0xF0) == 0xF0) {
        haveSync = true;
        found = pos + i;
        break;
      }
      ++i;
    }
    if (!haveSync) pos += i;  // the last byte may begin a sync with the next block's first
  }
  if (!haveSync || reader.Size() < 4 || found > reader.Size() - 4) {
    info.bReadError = reader.Failed();
    return info;
  }

  auto headerBytes = reader.Get(found, 4);
  if (headerBytes.empty()) {
    info.bReadError = reader.Failed();
    return info;
  }
  const CMpegHeader header = CMpegHeader::Decode(BigEndian32(headerBytes.data()));

  // The first header found is final, as it always was: no search past an unusable one.
  const int body = MpegFrameBodyLength(header);
  if (header.nSamplingIndex == 3 || header.nLayer == 0 || body <= 0 || body > kMpegFrameBuffer ||
      found + 40 + static_cast<std::uint64_t>(body) > reader.Size()) {
    return info;
  }

  const std::uint64_t xing = found + static_cast<std::uint64_t>(MpegXingOffset(header));
  if (auto marker = reader.Get(xing, 4); !marker.empty() && std::memcmp(marker.data(), "Xing", 4) == 0) {
    info.bXing = true;
    if (auto flags = reader.Get(xing + 4, 8); !flags.empty() && (BigEndian32(flags.data()) & 1)) {
      info.bXingFrames = true;
      info.nXingFrames = BigEndian32(flags.data() + 4);
    }
  }
  if (reader.Failed()) {
    info.bReadError = true;
    return info;
  }
  info.bFound = true;
  info.header = header;
  info.nOffset = found;
  return info;
}

CMpegTechnical DescribeMpegStream(const CMpegStreamInfo& info, std::int32_t sizeKb, std::uint64_t fileLength,
                                  int defaultVbrKbits) {
  CMpegTechnical t;
  if (!info.bFound) return t;
  const CMpegHeader& h = info.header;
  const int index = info.bXing ? 0 : h.nBitrateIndex;
  t.strLayer = MpegFormatText(h.bMpeg1, h.nLayer);
  t.strMode = MpegModeText(h.nMode);
  t.strBitrate = MpegBitrateText(h.bMpeg1, h.nLayer, index);
  t.nBitrate = MpegBitrate(h.bMpeg1, h.nLayer, index);
  t.strFrequency = MpegFrequencyText(h.bMpeg1, h.nSamplingIndex);

  const std::int64_t hz = MpegFrequency(h.bMpeg1, h.nSamplingIndex);
  if (info.bXing && info.bXingFrames && info.nXingFrames > 0 && hz > 0) {
    t.nTime = ClampToInt32(std::int64_t{info.nXingFrames} * MpegSamplesPerFrame(h.bMpeg1, h.nLayer) / hz);
    return t;
  }
  // An embedded picture is not audio: the size behind the duration leaves the ID3v2 tags out.
  std::int64_t size = sizeKb;
  if (info.nId3v2Length > 0) {
    const std::uint64_t skipped = info.nId3v2Length + 128;
    size = fileLength > skipped ? static_cast<std::int64_t>((fileLength - skipped) / 1000) : 0;
  }
  // 64-bit: size x 8000 leaves 32 bits from 268 MB on.
  if (t.nBitrate != 0)
    t.nTime = ClampToInt32(size * 8000 / t.nBitrate);
  else if (defaultVbrKbits > 0)
    t.nTime = ClampToInt32(size * 8 / defaultVbrKbits);
  return t;
}
