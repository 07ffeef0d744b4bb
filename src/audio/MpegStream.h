#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Finding and decoding the first MPEG audio frame of a stream (MPEG-1 and MPEG-2, Layers I-III),
// with the Xing variable-bit-rate marker. Works on any byte source, so the tests run on buffers.

// The decoded 32-bit frame header (big-endian).
struct CMpegHeader {
  bool bMpeg1 = true;       // bit 19: 1 MPEG-1, 0 MPEG-2
  int nLayer = 0;           // 1..3; 0 is the reserved layer bits 00
  bool bProtected = false;  // bit 16 clear: a 16-bit checksum follows the header
  int nBitrateIndex = 0;    // 0..15
  int nSamplingIndex = 0;   // 0..2; 3 is invalid
  int nPadding = 0;         // 0 or 1
  int nMode = 0;            // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int nModeExtension = 0;
  bool bCopyright = false;
  bool bOriginal = false;
  int nEmphasis = 0;

  static CMpegHeader Decode(std::uint32_t h);
};

// Bit rate in bit/s of (version, layer 1..3, index 0..15); 0 for index 0, 15, or a layer
// outside 1..3.
std::int32_t MpegBitrate(bool mpeg1, int layer, int index);
// "128 kbit/s"; "VBR" for index 0; "forbidden" for 15; empty for a layer outside 1..3. Like every
// text below, a view of a constant table.
std::string_view MpegBitrateText(bool mpeg1, int layer, int index);
// Sampling frequency in Hz of (version, index 0..2); 0 for index 3.
std::int32_t MpegFrequency(bool mpeg1, int index);
// "44.1 kHz", "22.05 kHz", ...; empty for index 3.
std::string_view MpegFrequencyText(bool mpeg1, int index);
// "MPEG-1 Layer III", ...; empty for the reserved layer.
std::string_view MpegFormatText(bool mpeg1, int layer);
// "Stereo", "Joint stereo", "Dual channel", "Single channel".
std::string_view MpegModeText(int mode);
// The constant table's own copy of `text` when it is one of the texts above (format, mode,
// bit rate, frequency), followed by a zero byte; empty otherwise. A record read from a cache then
// holds the same bytes as one read from its file.
std::string_view MpegTableText(std::string_view text);
// Samples per frame: 384 for Layer I, 1152 for Layer II and MPEG-1 Layer III, 576 for MPEG-2
// Layer III.
int MpegSamplesPerFrame(bool mpeg1, int layer);
// The frame's length less its 4 header bytes; 0 or less when it has none (reserved layer,
// bit-rate index 0 or 15, sampling index 3).
int MpegFrameBodyLength(const CMpegHeader& header);
// Offset of the Xing marker from the start of the frame: after the side information in Layer III
// (32 bytes for MPEG-1 stereo, 17 for MPEG-1 mono, 17 for MPEG-2 stereo, 9 for MPEG-2 mono, after
// the 4 header bytes and a 2-byte checksum); 36 in Layers I and II.
int MpegXingOffset(const CMpegHeader& header);

// The largest frame body the reader accepts: 433 words of 32 bits.
inline constexpr int kMpegFrameBuffer = 1732;

// A random-access byte source.
class IByteSource {
public:
  virtual ~IByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads up to buffer.size() bytes at `offset`: the number read (fewer only at the end), or -1
  // on a read error.
  virtual std::ptrdiff_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) = 0;
  // The bytes [offset, offset + count) where the source already holds them in memory, without a
  // read; an empty span otherwise. Valid until the next call of ReadAt.
  virtual std::span<const std::uint8_t> Held(std::uint64_t offset, std::size_t count) const {
    (void)offset, (void)count;
    return {};
  }
};

// A byte source over memory (not owned).
class CMemorySource final : public IByteSource {
public:
  explicit CMemorySource(std::span<const std::uint8_t> data) : m_data(data) {}
  std::uint64_t Size() const override { return m_data.size(); }
  std::ptrdiff_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override;
  std::span<const std::uint8_t> Held(std::uint64_t offset, std::size_t count) const override;

private:
  std::span<const std::uint8_t> m_data;
};

// The bytes the frame search reads first, from the start of the stream (fewer when the stream
// is shorter): most files need no other read.
inline constexpr std::size_t kMpegFirstRead = 1024;

// A byte source over an open file descriptor (not owned) of known size. `head`, when given, holds
// the file's first head.size() bytes, already read: reads that lie within it are served from it.
// The last small read is kept as well, so that readers taking turns on one file (the ID3v2 tag's
// last frames, then the first MPEG frame after the tag) share it.
class CFileSource final : public IByteSource {
public:
  // Reads up to this size are kept.
  static constexpr std::size_t kKeptRead = 8192;

  CFileSource(int fd, std::uint64_t size, std::span<const std::uint8_t> head = {})
      : m_fd(fd), m_nSize(size), m_head(head) {}
  std::uint64_t Size() const override { return m_nSize; }
  std::ptrdiff_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override;
  std::span<const std::uint8_t> Held(std::uint64_t offset, std::size_t count) const override;
  // `bytes`, the file's bytes at `offset`, already read (not owned): reads within them are served
  // from them.
  void Hold(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    m_nMoreStart = offset;
    m_more = bytes;
  }

private:
  int m_fd;
  std::uint64_t m_nSize;
  std::span<const std::uint8_t> m_head;
  std::uint64_t m_nMoreStart = 0;
  std::span<const std::uint8_t> m_more;
  std::vector<std::uint8_t> m_kept;
  std::uint64_t m_nKeptStart = 0;
};

// The length of the ID3v2 tag whose header starts `header` ("ID3", version and revision below
// 0xFF, flags, sync-safe size; 10 more bytes with the footer flag of version 4), header included;
// 0 when `header` (at least 10 bytes) is not a valid tag header. The result may point past the end
// of the stream; the caller checks.
std::uint64_t Id3v2TagLength(std::span<const std::uint8_t> header);

// The outcome of the frame search.
struct CMpegStreamInfo {
  bool bReadError = false;         // a read failed; the rest is what was found before
  bool bFound = false;             // a usable first frame was found
  CMpegHeader header;              // its header, when found
  std::uint64_t nOffset = 0;       // its position in the stream
  std::uint64_t nId3v2Length = 0;  // bytes of leading ID3v2 tags skipped before the search
  bool bXing = false;              // the Xing marker stands at its place in the frame
  bool bXingFrames = false;        // the Xing header carries a frame count
  std::uint32_t nXingFrames = 0;
};

// Finds the first frame: skips leading ID3v2 tags (a header whose size runs past the end of the
// stream is not a tag, and is searched like any other data), then takes the first 12-bit sync
// whose 4 header bytes exist. That header is final: a sampling index of 3, the reserved layer, a body
// length outside 1..kMpegFrameBuffer, or a stream that ends before 40 bytes + the body length
// after it give "not found", without searching on. Reads the stream in large blocks.
CMpegStreamInfo FindFirstMpegFrame(IByteSource& source);

// The record's technical values for a search outcome. The texts are views of constant tables, so
// describing a stream allocates nothing; the record copies each once.
struct CMpegTechnical {
  std::string_view strLayer;
  std::string_view strMode;
  std::string_view strBitrate;
  std::string_view strFrequency;
  std::int32_t nBitrate = 0;
  std::int32_t nTime = 0;
};

// The technical values of `info` (all empty/0 when nothing was found). `sizeKb` is the record's
// m_nSize; `fileLength` the stream's length (used, less the skipped ID3v2 bytes and the 128 tag
// bytes, for the duration when an ID3v2 tag was skipped). With a Xing frame count the duration is
// frames x samples per frame / frequency; else size x 8000 / bit rate, or, without a bit rate,
// size x 8 / `defaultVbrKbits` (which must be positive).
CMpegTechnical DescribeMpegStream(const CMpegStreamInfo& info, std::int32_t sizeKb, std::uint64_t fileLength,
                                  int defaultVbrKbits);
