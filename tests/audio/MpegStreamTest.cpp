#include "audio/MpegStream.h"

#include <gtest/gtest.h>

#include <functional>

#include "AudioTestSupport.h"

using namespace audio_test;

namespace {

struct Outcome {
  CMpegStreamInfo info;
  CMpegTechnical tech;
};

Outcome Analyse(const Bytes& data, std::int32_t sizeKb = 3512, int defaultVbr = 128) {
  CMemorySource source(data);
  Outcome o;
  o.info = FindFirstMpegFrame(source);
  o.tech = DescribeMpegStream(o.info, sizeKb, data.size(), defaultVbr);
  return o;
}

// A frame and the 36 bytes the first frame must be followed by.
Bytes Stream(const FrameSpec& f) {
  Bytes b = Frame(f, 4);
  CMpegHeader h = CMpegHeader::Decode(HeaderValue(f));
  int body = MpegFrameBodyLength(h);
  b.resize(4 + static_cast<std::size_t>(body > 0 ? body : 0) + 36 + 200, 0);
  return b;
}

FrameSpec Spec(bool mpeg1, int layerBits, int bitrate, int sampling, int mode = 0, int padding = 0,
               bool crc = false) {
  return FrameSpec{mpeg1, layerBits, bitrate, sampling, padding, mode, crc};
}

struct Case {
  const char* name;
  std::function<Bytes()> build;
  bool found;
  const char* layer = "";
  const char* bitrate = "";
  std::int32_t nBitrate = 0;
  const char* frequency = "";
  const char* mode = "";
  std::int32_t time = 0;  // for m_nSize 3512 and a default VBR bit rate of 128
};

Bytes WithXing(const FrameSpec& f, std::size_t offset, std::uint32_t flags = 0, std::uint32_t frames = 0) {
  Bytes b = Stream(f);
  PutXing(b, offset, flags, frames);
  return b;
}

const Case kCases[] = {
    {"Mpeg1Layer3Cbr", [] { return Stream(Spec(true, 1, 9, 0)); }, true, "MPEG-1 Layer III", "128 kbit/s",
     128000, "44.1 kHz", "Stereo", 219},
    {"Mpeg1Layer2JointStereo", [] { return Stream(Spec(true, 2, 10, 1, 1)); }, true, "MPEG-1 Layer II",
     "192 kbit/s", 192000, "48 kHz", "Joint stereo", 146},
    {"Mpeg1Layer1DualChannel", [] { return Stream(Spec(true, 3, 4, 2, 2)); }, true, "MPEG-1 Layer I",
     "128 kbit/s", 128000, "32 kHz", "Dual channel", 219},
    {"Mpeg2Layer3Mono", [] { return Stream(Spec(false, 1, 14, 0, 3)); }, true, "MPEG-2 Layer III",
     "160 kbit/s", 160000, "22.05 kHz", "Single channel", 175},
    {"Mpeg2Layer1", [] { return Stream(Spec(false, 3, 1, 1)); }, true, "MPEG-2 Layer I", "32 kbit/s", 32000,
     "24 kHz", "Stereo", 878},
    {"Mpeg2Layer2LowestRate", [] { return Stream(Spec(false, 2, 1, 2)); }, true, "MPEG-2 Layer II",
     "8 kbit/s", 8000, "16 kHz", "Stereo", 3512},
    {"PaddedFrameWithChecksum", [] { return Stream(Spec(true, 1, 9, 0, 1, 1, true)); }, true,
     "MPEG-1 Layer III", "128 kbit/s", 128000, "44.1 kHz", "Joint stereo", 219},
    // The Xing marker where each kind of Layer III frame has it.
    {"XingMpeg1Stereo", [] { return WithXing(Spec(true, 1, 9, 0), 36); }, true, "MPEG-1 Layer III", "VBR", 0,
     "44.1 kHz", "Stereo", 219},
    {"XingMpeg1StereoChecksum", [] { return WithXing(Spec(true, 1, 9, 0, 1, 0, true), 38); }, true,
     "MPEG-1 Layer III", "VBR", 0, "44.1 kHz", "Joint stereo", 219},
    {"XingMpeg1Mono", [] { return WithXing(Spec(true, 1, 11, 0, 3), 21); }, true, "MPEG-1 Layer III", "VBR",
     0, "44.1 kHz", "Single channel", 219},
    {"XingMpeg2Stereo", [] { return WithXing(Spec(false, 1, 8, 0, 1), 21); }, true, "MPEG-2 Layer III", "VBR",
     0, "22.05 kHz", "Joint stereo", 219},
    {"XingMpeg2Mono", [] { return WithXing(Spec(false, 1, 8, 2, 3), 13); }, true, "MPEG-2 Layer III", "VBR",
     0, "16 kHz", "Single channel", 219},
    {"XingMpeg2MonoChecksum", [] { return WithXing(Spec(false, 1, 8, 2, 3, 0, true), 15); }, true,
     "MPEG-2 Layer III", "VBR", 0, "16 kHz", "Single channel", 219},
    {"XingLayer2KeepsOffset36", [] { return WithXing(Spec(true, 2, 10, 0), 36); }, true, "MPEG-1 Layer II",
     "VBR", 0, "44.1 kHz", "Stereo", 219},
    // A marker where another kind of frame has it is frame data.
    {"XingAt36InMono", [] { return WithXing(Spec(true, 1, 9, 0, 3), 36); }, true, "MPEG-1 Layer III",
     "128 kbit/s", 128000, "44.1 kHz", "Single channel", 219},
    {"XingAt21InStereo", [] { return WithXing(Spec(true, 1, 9, 0), 21); }, true, "MPEG-1 Layer III",
     "128 kbit/s", 128000, "44.1 kHz", "Stereo", 219},
    // A frame count gives the duration: 8000 x 1152 / 44100 and 8000 x 576 / 22050.
    {"XingFrameCountMpeg1", [] { return WithXing(Spec(true, 1, 9, 0), 36, 1, 8000); }, true,
     "MPEG-1 Layer III", "VBR", 0, "44.1 kHz", "Stereo", 208},
    {"XingFrameCountMpeg2", [] { return WithXing(Spec(false, 1, 8, 0, 3), 13, 0x0F, 8000); }, true,
     "MPEG-2 Layer III", "VBR", 0, "22.05 kHz", "Single channel", 208},
    {"XingFlagsWithoutCount", [] { return WithXing(Spec(true, 1, 9, 0), 36, 2, 8000); }, true,
     "MPEG-1 Layer III", "VBR", 0, "44.1 kHz", "Stereo", 219},
    // Headers that end the search without a frame.
    {"SamplingIndex3ThenValidFrame",
     [] {
       return Concat({Frame(Spec(true, 1, 9, 3), 417), Stream(Spec(true, 1, 9, 0))});
     },
     false},
    {"ReservedLayerThenValidFrame",
     [] {
       return Concat({Frame(Spec(true, 0, 9, 0), 417), Stream(Spec(true, 1, 9, 0))});
     },
     false},
    {"BitrateIndex0",
     [] {
       return Concat({Frame(Spec(true, 1, 0, 0), 417), Stream(Spec(true, 1, 9, 0))});
     },
     false},
    {"BitrateIndex15",
     [] {
       return Concat({Frame(Spec(true, 1, 15, 0), 417), Stream(Spec(true, 1, 9, 0))});
     },
     false},
    // 11 sync bits (MPEG-2.5) are not a sync: the search goes on.
    {"Mpeg25Skipped",
     [] {
       Bytes b = {0xFF, 0xE3, 0x90, 0x00, 0xFF, 0xE2, 0x18, 0xC4};
       return Concat({b, Stream(Spec(true, 1, 9, 0))});
     },
     true, "MPEG-1 Layer III", "128 kbit/s", 128000, "44.1 kHz", "Stereo", 219},
};

class MpegCaseTest : public ::testing::TestWithParam<Case> {};

TEST_P(MpegCaseTest, Outcome) {
  const Case& c = GetParam();
  Outcome o = Analyse(c.build());
  ASSERT_EQ(o.info.bFound, c.found);
  EXPECT_FALSE(o.info.bReadError);
  if (!c.found) {
    EXPECT_EQ(o.tech.strLayer, "");
    EXPECT_EQ(o.tech.strBitrate, "");
    EXPECT_EQ(o.tech.nBitrate, 0);
    EXPECT_EQ(o.tech.nTime, 0);
    return;
  }
  EXPECT_EQ(o.tech.strLayer, c.layer);
  EXPECT_EQ(o.tech.strBitrate, c.bitrate);
  EXPECT_EQ(o.tech.nBitrate, c.nBitrate);
  EXPECT_EQ(o.tech.strFrequency, c.frequency);
  EXPECT_EQ(o.tech.strMode, c.mode);
  EXPECT_EQ(o.tech.nTime, c.time);
}

INSTANTIATE_TEST_SUITE_P(Frames, MpegCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST(MpegStreamTest, BitrateTablesAndTexts) {
  EXPECT_EQ(MpegBitrate(true, 3, 9), 128000);
  EXPECT_EQ(MpegBitrate(false, 3, 14), 160000);
  EXPECT_EQ(MpegBitrate(true, 1, 14), 448000);
  EXPECT_EQ(MpegBitrate(true, 2, 14), 384000);
  EXPECT_EQ(MpegBitrate(false, 1, 14), 256000);
  EXPECT_EQ(MpegBitrate(true, 3, 0), 0);
  EXPECT_EQ(MpegBitrate(true, 3, 15), 0);
  EXPECT_EQ(MpegBitrate(true, 0, 9), 0);  // reserved layer: outside the tables
  EXPECT_EQ(MpegBitrateText(false, 2, 1), "8 kbit/s");
  EXPECT_EQ(MpegBitrateText(true, 3, 0), "VBR");
  EXPECT_EQ(MpegBitrateText(true, 3, 15), "forbidden");
  EXPECT_EQ(MpegFrequencyText(true, 3), "");
  EXPECT_EQ(MpegFormatText(true, 0), "");
}

TEST(MpegStreamTest, BodyLengthFitsTheFrameBuffer) {
  // The longest frame of all: Layer II at 384 kbit/s and 32 kHz with padding.
  CMpegHeader longest = CMpegHeader::Decode(HeaderValue(Spec(true, 2, 14, 2, 0, 1)));
  EXPECT_EQ(MpegFrameBodyLength(longest), 1725);
  EXPECT_EQ(MpegFrameBodyLength(CMpegHeader::Decode(HeaderValue(Spec(true, 1, 9, 0)))), 413);
  EXPECT_EQ(MpegFrameBodyLength(CMpegHeader::Decode(HeaderValue(Spec(true, 3, 4, 2, 0, 1)))), 192);
  EXPECT_LE(MpegFrameBodyLength(CMpegHeader::Decode(HeaderValue(Spec(true, 1, 0, 0)))), 0);
}

TEST(MpegStreamTest, FirstFrameMustBeFollowedBy36Bytes) {
  // 417-byte frame: the stream must reach 40 + 413 bytes after the header.
  Bytes frame = Frame(Spec(true, 1, 9, 0), 453);
  EXPECT_TRUE(Analyse(frame).info.bFound);
  frame.pop_back();
  EXPECT_FALSE(Analyse(frame).info.bFound);
  EXPECT_FALSE(Analyse({0xFF, 0xFB, 0x90}).info.bFound);  // a sync without its 4 header bytes
}

TEST(MpegStreamTest, SyncFoundAcrossBlockBoundaries) {
  for (std::size_t at : {std::size_t{0}, std::size_t{4094}, std::size_t{4095}, std::size_t{4096},
                         std::size_t{4095 + 65534}, std::size_t{4095 + 65535}, std::size_t{200001}}) {
    Bytes data(at, 0x00);
    for (std::size_t i = 0; i < at; i += 7) data[i] = 0xFF;  // lone FF bytes, never a sync
    if (at > 0) data[at - 1] = 0x12;
    Bytes stream = Concat({data, Stream(Spec(true, 1, 9, 0))});
    Outcome o = Analyse(stream);
    ASSERT_TRUE(o.info.bFound) << at;
    EXPECT_EQ(o.info.nOffset, at);
  }
}

TEST(MpegStreamTest, Id3v2TagIsSkipped) {
  // The tag holds FF FE and FF FB: the search must not take them for a sync.
  Bytes tag = Id3v2Tag(500000);
  Bytes stream = Stream(Spec(true, 1, 9, 0));
  stream.resize(3012000, 0);
  Bytes file = Concat({tag, stream, Id3v1("Title")});
  const std::int32_t sizeKb = static_cast<std::int32_t>((file.size() - 128) / 1000);
  Outcome o = Analyse(file, sizeKb);
  ASSERT_TRUE(o.info.bFound);
  EXPECT_EQ(o.info.nOffset, tag.size());
  EXPECT_EQ(o.info.nId3v2Length, tag.size());
  EXPECT_EQ(o.tech.strBitrate, "128 kbit/s");
  // 3012 kB of audio at 128 kbit/s: the picture-sized tag adds no time.
  EXPECT_EQ(o.tech.nTime, 3012 * 8000 / 128000);
}

TEST(MpegStreamTest, SeveralId3v2TagsAndFooter) {
  Bytes file = Concat({Id3v2Tag(300), Id3v2Tag(40, 4, true), Stream(Spec(true, 1, 9, 0))});
  Outcome o = Analyse(file);
  ASSERT_TRUE(o.info.bFound);
  EXPECT_EQ(o.info.nOffset, 310u + 60u);
}

TEST(MpegStreamTest, BrokenId3v2Headers) {
  // A declared size covers what follows: a frame inside it is tag data.
  Bytes tag = Id3v2Tag(1000);
  tag.resize(600);
  EXPECT_FALSE(Analyse(Concat({tag, Stream(Spec(true, 1, 9, 0))})).info.bFound);
  // Size bytes that are not sync-safe: not a tag, so the search starts at the beginning.
  Bytes bad = {'I', 'D', '3', 3, 0, 0, 0, 0x80, 0, 0};
  Outcome o = Analyse(Concat({bad, Stream(Spec(true, 1, 9, 0))}));
  ASSERT_TRUE(o.info.bFound);
  EXPECT_EQ(o.info.nOffset, 10u);
  EXPECT_EQ(o.info.nId3v2Length, 0u);
}

// A header whose size runs past the end of the file is not a tag: the search reads the file as
// if the header were not there (as it reads one whose "ID3" is spelled otherwise), and the
// duration comes from the whole size.
TEST(MpegStreamTest, Id3v2SizePastTheEndIsNoTag) {
  const Bytes stream = Stream(Spec(true, 1, 9, 0));
  const Bytes valid = Id3v2Tag(300);
  Bytes cut = Id3v2Tag(5000);
  cut.resize(3000);
  struct PastEndCase {
    const char* name;
    Bytes file;
    std::size_t header;     // where the implausible header starts
    std::uint64_t skipped;  // the ID3v2 bytes left out of the duration
  };
  const PastEndCase cases[] = {
      {"OnlyHeader", Concat({Bytes{'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, stream}), 0, 0},
      {"AfterAValidTag", Concat({valid, Bytes{'I', 'D', '3', 4, 0, 0, 0x10, 0, 0, 0}, stream}), valid.size(),
       valid.size()},
      // A tag cut short: its own bytes are searched, false syncs included.
      {"CutTag", cut, 0, 0},
  };
  for (const PastEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes untagged = c.file;
    untagged[c.header] = 'X';
    const Outcome o = Analyse(c.file, 3512);
    const Outcome expected = Analyse(untagged, 3512);
    ASSERT_TRUE(o.info.bFound);
    EXPECT_EQ(o.info.nOffset, expected.info.nOffset);
    EXPECT_EQ(o.info.nId3v2Length, c.skipped);
    EXPECT_EQ(o.tech.strLayer, expected.tech.strLayer);
    EXPECT_EQ(o.tech.strBitrate, expected.tech.strBitrate);
    EXPECT_EQ(o.tech.nTime, expected.tech.nTime);
  }
  // The stream behind a lone header keeps every value it has without the header.
  const Outcome lone = Analyse(cases[0].file, 3512);
  EXPECT_EQ(lone.info.nOffset, 10u);
  EXPECT_EQ(lone.tech.strLayer, "MPEG-1 Layer III");
  EXPECT_EQ(lone.tech.strBitrate, "128 kbit/s");
  EXPECT_EQ(lone.tech.strFrequency, "44.1 kHz");
  EXPECT_EQ(lone.tech.strMode, "Stereo");
  EXPECT_EQ(lone.tech.nTime, 219);
}

TEST(MpegStreamTest, DurationFallbacks) {
  Outcome o = Analyse(WithXing(Spec(true, 1, 9, 0), 36), 3512, 160);
  EXPECT_EQ(o.tech.nTime, 3512 * 8 / 160);
  // 64-bit arithmetic: a 2 GB file at 32 kbit/s neither overflows nor goes negative.
  o = Analyse(Stream(Spec(true, 1, 1, 0)), 2000000);
  EXPECT_EQ(o.tech.nTime, 500000);
}

TEST(MpegStreamTest, SmallAndUniformInputsFindNothing) {
  for (std::size_t n = 0; n <= 200; ++n) {
    for (std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
      Bytes data(n, fill);
      Outcome o = Analyse(data);
      EXPECT_FALSE(o.info.bFound) << n;
      EXPECT_FALSE(o.info.bReadError);
    }
  }
}

TEST(MpegStreamTest, TruncatedStreamsNeverReadOutside) {
  Bytes full = Concat({Id3v2Tag(64), WithXing(Spec(true, 1, 9, 0), 36, 1, 100)});
  for (std::size_t n = 0; n <= full.size(); ++n) {
    Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    Outcome o = Analyse(cut);
    EXPECT_EQ(o.info.bFound, n >= 74 + 453) << n;
  }
}

namespace {
class CFailingSource final : public IByteSource {
public:
  std::uint64_t Size() const override { return 10000; }
  std::ptrdiff_t ReadAt(std::uint64_t, std::span<std::uint8_t>) override { return -1; }
};
}  // namespace

TEST(MpegStreamTest, ReadErrorIsReported) {
  CFailingSource source;
  CMpegStreamInfo info = FindFirstMpegFrame(source);
  EXPECT_TRUE(info.bReadError);
  EXPECT_FALSE(info.bFound);
}

TEST(MpegStreamTest, RandomInputsStayInBounds) {
  // Noise with planted syncs, tag headers and markers; the sanitizer build checks every access.
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  const std::uint8_t plants[][4] = {{0xFF, 0xFB, 0x90, 0x64}, {0xFF, 0xF3, 0x18, 0xC4}, {'I', 'D', '3', 4},
                                    {'X', 'i', 'n', 'g'},     {0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0x7F}};
  for (int round = 0; round < 3000; ++round) {
    Bytes data(next() % 2500);
    for (auto& b : data) b = static_cast<std::uint8_t>(next() >> 24);
    for (int k = 0; k < 6 && !data.empty(); ++k) {
      const auto& p = plants[next() % 6];
      const std::size_t at = next() % data.size();
      for (std::size_t i = 0; i < 4 && at + i < data.size(); ++i) data[at + i] = p[i];
    }
    Outcome o = Analyse(data);
    if (o.info.bFound) {
      EXPECT_LE(o.info.nOffset + 40 + static_cast<std::uint64_t>(MpegFrameBodyLength(o.info.header)),
                data.size());
      EXPECT_FALSE(o.tech.strLayer.empty());
    }
  }
}
