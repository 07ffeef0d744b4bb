/*
 * Builds resource bundles in memory and passes them whole, cut or patched to CheckResourceBundle,
 * which returns a verdict and a fault text. The damage tests start from a bundle that passes and
 * change a few bytes, so a refusal can be traced to that change. Positions inside the tree are
 * computed from the offset stored in the header, which ties the tests to big-endian numbers and
 * 22-byte nodes. Compressed entries consist of little more than their headers, because the checks
 * concern the size they declare.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "resources/ResourceBundle.h"
#include "support/BundleBuilder.h"

namespace {

using bundle_test::BuildBundle;
using bundle_test::CBundleEntry;
using bundle_test::Put32;
using bundle_test::TreeOffset;

std::string ZlibEntry(std::uint32_t declaredSize) {
  std::string out;
  Put32(out, declaredSize);
  // The two bytes are a zlib header; no compressed data follows, so an accepted entry shows that
  // the check does not unpack it.
  return out + "\x78\x9c";
}

std::string ZstdEntry(std::uint64_t contentSize) {
  std::string out = "\x28\xb5\x2f\xfd";
  out.push_back('\xE0');  // 8-byte content size, single segment
  // Zstd stores the size with its lowest byte first, unlike the numbers in the bundle: 100 is
  // written as 0x64 followed by seven zero bytes.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((contentSize >> (8 * i)) & 0xFF));
  return out;
}

// Three folders with one file each give a tree with both kinds of node. The third member, left out
// here, is the entry's compression flag: 1 for zlib and 4 for zstd in the tests below.
const std::vector<CBundleEntry> kSample = {{"strings/1033.txt", "1000\tSample\n1001\t3.1.0\n"},
                                           {"menus/128.txt", "popup\t&File\nend\n"},
                                           {"bitmaps/160.png", std::string(40, '\x89')}};

}  // namespace

TEST(ResourceBundleTest, SoundBundlesOfEveryVersionPass) {
  for (unsigned version : {1u, 2u, 3u}) {
    const CBundleCheck check = CheckResourceBundle(BuildBundle(kSample, version));
    EXPECT_TRUE(check.m_bOk) << "version " << version << ": " << check.m_strFault;
  }
  // A bundle without entries is valid, so an empty tree must not be taken for damage.
  EXPECT_TRUE(CheckResourceBundle(BuildBundle({})).m_bOk);
  EXPECT_FALSE(CheckResourceBundle(BuildBundle({{"a", "\x78", 1}})).m_bOk) << "a zlib entry without its size";
  EXPECT_TRUE(CheckResourceBundle(BuildBundle({{"a", ZlibEntry(100), 1}, {"b", ZstdEntry(100), 4}})).m_bOk);
}

// The tree comes last, so every cut of a sound bundle loses a node and is refused; none reads
// outside the bytes (the sanitizer build watches).
TEST(ResourceBundleTest, EveryTruncationIsRefused) {
  for (unsigned version : {1u, 3u}) {
    const std::string bundle = BuildBundle(kSample, version);
    for (std::size_t length = 0; length < bundle.size(); ++length) {
      // The cut is copied into a string of its own, so that a read past its end leaves the string
      // instead of quietly reaching the rest of the full bundle.
      const std::string cut = bundle.substr(0, length);
      EXPECT_FALSE(CheckResourceBundle(cut).m_bOk) << "length " << length;
    }
  }
}

TEST(ResourceBundleTest, DamagedBundlesAreRefused) {
  const std::string sound = BuildBundle(kSample, 2);
  struct CCase {
    const char* m_szWhat;
    std::size_t m_nOffset;
    std::string m_strBytes;
  };
  // Header fields and the root node (the tree starts at the offset stored at 8).
  const std::uint32_t tree =
      (static_cast<unsigned char>(sound[8]) << 24) | (static_cast<unsigned char>(sound[9]) << 16) |
      (static_cast<unsigned char>(sound[10]) << 8) | static_cast<unsigned char>(sound[11]);
  // A node holds its name offset at 0, flags at 4, child count at 6 and first child at 10, so tree
  // + 22 is the name offset of the first node after the root. Values with zero bytes need an
  // explicit length, as a plain literal would end at the first zero.
  const std::vector<CCase> cases = {
      {"magic", 0, "qrez"},
      {"version 0", 4, std::string("\0\0\0\0", 4)},
      {"version 4", 4, std::string("\0\0\0\4", 4)},
      {"tree offset past the end", 8, "\x7f\xff\xff\xff"},
      {"negative data offset", 12, "\xff\xff\xff\xf0"},
      {"names offset past the end", 16, std::string("\0\xff\xff\xff", 4)},
      {"root is a file", tree + 4, std::string("\0\0", 2)},
      {"root children loop to the root", tree + 10, std::string("\0\0\0\0", 4)},
      {"huge child count", tree + 6, "\x7f\xff\xff\xff"},
      {"child name far away", tree + 22, "\x7f\xff\xff\xff"},
  };
  for (const CCase& c : cases) {
    std::string bytes = sound;
    // Each case patches a new copy and replaces as many bytes as it writes, so the length and the
    // other offsets stay valid.
    bytes.replace(c.m_nOffset, c.m_strBytes.size(), c.m_strBytes);
    EXPECT_FALSE(CheckResourceBundle(bytes).m_bOk) << c.m_szWhat;
  }
  EXPECT_FALSE(CheckResourceBundle("").m_bOk);
  EXPECT_FALSE(CheckResourceBundle("PNG and not a bundle at all, long enough").m_bOk);
  std::string flags = BuildBundle(kSample, 3);
  // Byte 23 is the lowest byte of the bundle flags, a header field of version 3, hence the version
  // built here.
  flags[23] = '\x10';
  EXPECT_FALSE(CheckResourceBundle(flags).m_bOk) << "unknown bundle flags";
}

TEST(ResourceBundleTest, CompressedEntriesDeclaringTooMuchAreRefused) {
  // The limit itself is still allowed.
  EXPECT_TRUE(CheckResourceBundle(BuildBundle({{"a", ZlibEntry(kMaxBundleEntryBytes), 1}})).m_bOk);
  EXPECT_FALSE(CheckResourceBundle(BuildBundle({{"a", ZlibEntry(0xFFFFFFFFu), 1}})).m_bOk);
  // The low 32 bits of this size are all zero, so a check that read only four of the eight bytes
  // would take it for an empty entry.
  EXPECT_FALSE(CheckResourceBundle(BuildBundle({{"a", ZstdEntry(std::uint64_t{1} << 40), 4}})).m_bOk);
  EXPECT_FALSE(CheckResourceBundle(BuildBundle({{"a", "\x28\xb5\x2f\xfd\x00", 4}})).m_bOk)
      << "a zstd frame without its content size";
  EXPECT_FALSE(CheckResourceBundle(BuildBundle({{"a", "junk", 4}})).m_bOk);
}

// Two folders sharing one range of children would let a small file describe an enormous tree.
TEST(ResourceBundleTest, SharedChildrenAreRefused) {
  // With 22-byte nodes, "b" starts at tree + 44 and its first-child field at tree + 54; the patch
  // copies there the four bytes of "a" at tree + 32.
  std::string bytes = BuildBundle({{"a/x", "1"}, {"b/y", "2"}}, 2);
  const std::uint32_t tree =
      (static_cast<unsigned char>(bytes[8]) << 24) | (static_cast<unsigned char>(bytes[9]) << 16) |
      (static_cast<unsigned char>(bytes[10]) << 8) | static_cast<unsigned char>(bytes[11]);
  // Nodes: 0 root, 1 "a", 2 "b", 3 "x", 4 "y". Point "b" at the children of "a".
  bytes.replace(tree + 2 * 22 + 10, 4, bytes.substr(tree + 1 * 22 + 10, 4));
  // Every offset is still within bounds after the patch, so only a check that notices a node
  // reached twice can refuse this bundle.
  EXPECT_FALSE(CheckResourceBundle(bytes).m_bOk);
}
