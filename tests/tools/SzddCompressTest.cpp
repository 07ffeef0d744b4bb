/*
 * Checks the compressor by handing its output to libmspack's expander, which shares no code with
 * it, and comparing the result with the input byte for byte. Other tests fix the header's bytes
 * and put upper bounds on the packed size, since a stream of plain literals would expand correctly
 * too. The last test runs the build tool as a separate program over the real resource files. Files
 * go through a folder that is made before each test and removed after it.
 */
#include <gtest/gtest.h>
#include <mspack.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>

#include "SzddCompress.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class SzddCompressTest : public testing::Test {
protected:
  // The process number and the test's name keep tests that run at the same time in separate
  // processes out of each other's folders.
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("szdd-" + std::to_string(::getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // What libmspack's SZDD expander makes of `packed`, with the length its header declares, or
  // nothing when it refuses the file.
  std::optional<Bytes> Expand(const Bytes& packed, off_t* declared = nullptr) {
    const fs::path in = m_dir / "in.sz_", out = m_dir / "out";
    WriteAll(in, packed);
    msszdd_decompressor* szdd = mspack_create_szdd_decompressor(nullptr);
    std::optional<Bytes> result;
    // open() gives null for a file it does not accept; the result then stays empty and `declared`
    // keeps the caller's value.
    if (msszddd_header* header = szdd->open(szdd, in.c_str())) {
      // The header belongs to the decompressor and is gone after close(), so its length is copied
      // out first.
      if (declared) *declared = header->length;
      if (szdd->extract(szdd, header, out.c_str()) == MSPACK_ERR_OK) result = ReadAll(out);
      szdd->close(szdd, header);
    }
    mspack_destroy_szdd_decompressor(szdd);
    return result;
  }

  fs::path m_dir;
};

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

}  // namespace

TEST_F(SzddCompressTest, TheHeaderIsTheFormatsWithModeANoMissingCharacterAndTheLength) {
  const Bytes packed = SzddCompress(Text(std::string(70000, 'x')));
  const Bytes header(packed.begin(), packed.begin() + kSzddHeaderSize);
  // The last four bytes are the length, lowest byte first: 70000 is 0x00011170, stored as 70 11 01
  // 00.
  EXPECT_EQ(header, (Bytes{'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', 0, 0x70, 0x11, 0x01, 0x00}));
}

TEST_F(SzddCompressTest, LibmspackExpandsWhatItCompresses) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(21);
  Bytes noise(50000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  // Words drawn from a few, so that matches of every length and distance occur, some across
  // more than one window.
  std::string words;
  const char* vocabulary[] = {"melodrome ", "artist ", "album\n", "  ", "\t", "<td>", "</td>\r\n", "a"};
  while (words.size() < 200000) words += vocabulary[random() % 8];
  // The mark leaves 4500 zeros before it and 4499 after it, both stretches longer than the
  // 4096-byte window.
  Bytes zeros(9000, 0);
  zeros[4500] = 1;

  // Lengths around the limits of the format: 17 spaces are one short of the longest match of 18,
  // while 40 need two full matches and a rest of 4.
  const struct {
    const char* name;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"one byte", Text("A")},
      {"two bytes", Text("AB")},
      {"spaces only, from the initial window", Text(std::string(5000, ' '))},
      {"spaces then text", Text(std::string(17, ' ') + "x" + std::string(40, ' '))},
      {"a run longer than a match", Text(std::string(1000, 'q'))},
      {"a period of three", Text([] {
         std::string s;
         for (int i = 0; i < 999; ++i) s += "abc";
         return s;
       }())},
      {"repeats a whole window apart",
       [] {
         Bytes b;
         // 7 and 251 have no common factor, so the bytes run through 251 different values before
         // they repeat, over the length of three windows.
         for (int i = 0; i < 3 * 4096; ++i) b.push_back(static_cast<std::uint8_t>((i * 7) % 251));
         return b;
       }()},
      {"noise", noise},
      {"words", Text(words)},
      {"zeros with one mark", zeros},
  };
  for (const auto& c : cases) {
    const Bytes packed = SzddCompress(c.data);
    // A length that no header can declare, so a value that was never filled in cannot pass for the
    // empty case's 0.
    off_t declared = -1;
    const std::optional<Bytes> expanded = Expand(packed, &declared);
    ASSERT_TRUE(expanded) << c.name;
    EXPECT_EQ(declared, static_cast<off_t>(c.data.size())) << c.name;
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not up to 200000
    // bytes.
    EXPECT_TRUE(*expanded == c.data) << c.name << ": " << expanded->size() << " bytes of " << c.data.size();
  }
}

TEST_F(SzddCompressTest, RepeatsComeOutShortAndNoiseNotMuchLonger) {
  std::string text;
  for (int i = 0; text.size() < 100000; ++i) text += "track " + std::to_string(i % 50) + " of the album\n";
  // The 50 different lines take 1090 bytes together, so from the second round on each line has an
  // earlier copy within the window.
  EXPECT_LT(SzddCompress(Text(text)).size(), text.size() / 4);
  // Every match of 18 spaces takes two bytes, from the first: the window starts full of them.
  EXPECT_LE(SzddCompress(Text(std::string(5000, ' '))).size(), kSzddHeaderSize + 2 * 278 + 278 / 8 + 2);
  // At worst one control byte for every eight literals.
  std::mt19937 random(7);
  Bytes noise(80000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  // 80000 literals need 10000 control bytes, which leaves one byte to spare beyond the header.
  EXPECT_LE(SzddCompress(noise).size(), kSzddHeaderSize + noise.size() + noise.size() / 8 + 1);
}

// The files the setup program carries are made by the build tool from these very sources.
TEST_F(SzddCompressTest, TheBuildToolsFilesExpandToTheirSources) {
  const fs::path resources = MELODROME_SOURCE_DIR "/resources";
  std::vector<fs::path> sources;
  for (const auto& entry : fs::recursive_directory_iterator(resources)) {
    if (entry.is_regular_file()) sources.push_back(entry.path());
  }
  // Without this, a wrong resource path that yields no files would let the loop below pass without
  // checking anything.
  ASSERT_FALSE(sources.empty());
  for (const fs::path& source : sources) {
    const fs::path packed = m_dir / "packed";
    // The single quotes carry paths with spaces through the shell in one piece. The same output
    // path serves each source, so the tool has to replace the file of the round before.
    ASSERT_EQ(std::system(
                  ("'" MELODROME_SZDD_TOOL "' '" + source.string() + "' '" + packed.string() + "'").c_str()),
              0)
        << source;
    const std::optional<Bytes> expanded = Expand(ReadAll(packed));
    ASSERT_TRUE(expanded) << source;
    EXPECT_TRUE(*expanded == ReadAll(source)) << source;
  }
  // A source that does not exist must give a non-zero exit status, which is what stops a build;
  // the tool's error text is kept out of the test's output.
  EXPECT_NE(std::system(("'" MELODROME_SZDD_TOOL "' '" + (m_dir / "absent").string() + "' '" +
                         (m_dir / "out").string() + "' 2>/dev/null")
                            .c_str()),
            0);
}
