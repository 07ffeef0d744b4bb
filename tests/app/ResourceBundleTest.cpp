/*
 * Builds small Qt resource bundles in memory, sound or damaged on purpose, and checks that
 * CheckResourceBundle accepts the first kind and refuses the second. The bundles come from
 * BuildBundle, which turns paths and payloads into bytes; the damage tests then cut those bytes or
 * patch them at offsets worked out by hand from the layout it writes. A change to that layout has
 * to be carried into those offsets. Compressed entries hold little more than their size headers,
 * so declared sizes are tested here, not unpacking.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/ResourceBundle.h"

namespace {

// A bundle laid out as the resource compiler writes it: header, payloads, names, then the tree
// in breadth-first order (a folder's children contiguous and after it).
struct CEntry {
  std::string m_strPath;  // "strings/1033.txt"
  std::string m_strData;
  unsigned m_nFlags = 0;  // 1 zlib, 4 zstd (the data is then taken as already compressed)
};

// Highest byte first, as the bundle stores its integers: 24 goes out as 00 00 00 18.
void Put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}
void Put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

// The maps give siblings in name order whatever the order of the entries, and pointers to their
// elements stay valid while others are added. The files point into the caller's entries, which
// must outlive the build.
struct CDir {
  std::map<std::string, CDir> m_dirs;
  std::map<std::string, const CEntry*> m_files;
};

std::string BuildBundle(const std::vector<CEntry>& entries, unsigned version = 3) {
  CDir root;
  for (const CEntry& entry : entries) {
    // Each turn cuts one folder off the front and creates it on first use: "strings/1033.txt"
    // steps into "strings" and leaves "1033.txt" as the file name.
    CDir* dir = &root;
    std::string path = entry.m_strPath;
    for (std::size_t slash; (slash = path.find('/')) != std::string::npos; path.erase(0, slash + 1))
      dir = &dir->m_dirs[path.substr(0, slash)];
    dir->m_files[path] = &entry;
  }
  std::string data, names, tree;
  struct CNode {
    std::string m_strName;
    const CDir* m_pDir = nullptr;
    const CEntry* m_pFile = nullptr;
  };
  std::vector<CNode> nodes{{"", &root, nullptr}};
  std::vector<std::string> nodeBytes;
  // A name offset of 4 bytes, 2 of flags and 8 of folder or file fields make 14; from version 2
  // on, 8 more follow, left zero here.
  const unsigned nodeSize = version >= 2 ? 22 : 14;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // A copy, because the push_back calls below may move the vector's elements while the node is
    // still in use.
    const CNode node = nodes[i];
    std::string bytes;
    // Taken before the name is appended, so it points at the name's length: 0 for the root, whose
    // empty name fills 6 bytes, then 6 for the next node.
    Put32(bytes, static_cast<std::uint32_t>(names.size()));
    Put16(names, static_cast<unsigned>(node.m_strName.size()));
    Put32(names, 0);  // the hash: ordering by it only matters to Qt's look-up
    for (char c : node.m_strName) Put16(names, static_cast<unsigned char>(c));
    if (node.m_pDir) {
      Put16(bytes, 2);
      Put32(bytes, static_cast<std::uint32_t>(node.m_pDir->m_dirs.size() + node.m_pDir->m_files.size()));
      // The children are appended next, so the present node count is the index of the first. With
      // kSample the root writes count 3 and index 1, and its first folder index 4.
      Put32(bytes, static_cast<std::uint32_t>(nodes.size()));
      for (const auto& [name, dir] : node.m_pDir->m_dirs) nodes.push_back({name, &dir, nullptr});
      for (const auto& [name, file] : node.m_pDir->m_files) nodes.push_back({name, nullptr, file});
    } else {
      Put16(bytes, node.m_pFile->m_nFlags);
      Put16(bytes, 0);
      Put16(bytes, 0);
      Put32(bytes, static_cast<std::uint32_t>(data.size()));
      Put32(data, static_cast<std::uint32_t>(node.m_pFile->m_strData.size()));
      data += node.m_pFile->m_strData;
    }
    bytes.resize(nodeSize, '\0');
    nodeBytes.push_back(bytes);
  }
  for (const std::string& bytes : nodeBytes) tree += bytes;
  const unsigned header = version >= 3 ? 24 : 20;
  std::string out = "qres";
  Put32(out, version);
  Put32(out, static_cast<std::uint32_t>(header + data.size() + names.size()));  // tree
  Put32(out, header);                                                           // data
  Put32(out, static_cast<std::uint32_t>(header + data.size()));                 // names
  if (version >= 3) Put32(out, 0);
  return out + data + names + tree;
}

std::string ZlibEntry(std::uint32_t declaredSize) {
  std::string out;
  Put32(out, declaredSize);
  return out + "\x78\x9c";
}

// The size goes out lowest byte first, unlike Put32, because zstd frames are little-endian.
std::string ZstdEntry(std::uint64_t contentSize) {
  std::string out = "\x28\xb5\x2f\xfd";
  out.push_back('\xE0');  // 8-byte content size, single segment
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((contentSize >> (8 * i)) & 0xFF));
  return out;
}

const std::vector<CEntry> kSample = {{"strings/1033.txt", "1000\tSample\n1001\t3.1.0\n"},
                                     {"menus/128.txt", "popup\t&File\nend\n"},
                                     {"bitmaps/160.png", std::string(40, '\x89')}};

}  // namespace

TEST(ResourceBundleTest, SoundBundlesOfEveryVersionPass) {
  for (unsigned version : {1u, 2u, 3u}) {
    const CBundleCheck check = CheckResourceBundle(BuildBundle(kSample, version));
    EXPECT_TRUE(check.m_bOk) << "version " << version << ": " << check.m_strFault;
  }
  EXPECT_TRUE(CheckResourceBundle(BuildBundle({})).m_bOk);
  EXPECT_FALSE(CheckResourceBundle(BuildBundle({{"a", "\x78", 1}})).m_bOk) << "a zlib entry without its size";
  EXPECT_TRUE(CheckResourceBundle(BuildBundle({{"a", ZlibEntry(100), 1}, {"b", ZstdEntry(100), 4}})).m_bOk);
}

// The tree comes last, so every cut of a sound bundle loses a node and is refused; none reads
// outside the bytes (the sanitizer build watches).
TEST(ResourceBundleTest, EveryTruncationIsRefused) {
  // Versions 1 and 3 cover both header lengths, 20 and 24, and both node sizes, 14 and 22.
  for (unsigned version : {1u, 3u}) {
    const std::string bundle = BuildBundle(kSample, version);
    for (std::size_t length = 0; length < bundle.size(); ++length) {
      // A string of its own, so that a read past the cut does not land in the rest of the bundle.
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
  // In a 22-byte node the flags are at 4, the child count at 6 and the first child's index at 10,
  // so tree + 22 is the second node's name offset. Bytes containing zeros are given with their
  // length, since a plain literal would end at the first zero.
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
    // Each case damages a fresh copy, and the patch is as long as what it replaces, so no other
    // offset shifts.
    std::string bytes = sound;
    bytes.replace(c.m_nOffset, c.m_strBytes.size(), c.m_strBytes);
    EXPECT_FALSE(CheckResourceBundle(bytes).m_bOk) << c.m_szWhat;
  }
  EXPECT_FALSE(CheckResourceBundle("").m_bOk);
  EXPECT_FALSE(CheckResourceBundle("PNG and not a bundle at all, long enough").m_bOk);
  std::string flags = BuildBundle(kSample, 3);
  // The lowest byte of the flags field that version 3 adds at offset 20.
  flags[23] = '\x10';
  EXPECT_FALSE(CheckResourceBundle(flags).m_bOk) << "unknown bundle flags";
}

TEST(ResourceBundleTest, CompressedEntriesDeclaringTooMuchAreRefused) {
  // The limit itself still passes.
  EXPECT_TRUE(CheckResourceBundle(BuildBundle({{"a", ZlibEntry(kMaxBundleEntryBytes), 1}})).m_bOk);
  EXPECT_FALSE(CheckResourceBundle(BuildBundle({{"a", ZlibEntry(0xFFFFFFFFu), 1}})).m_bOk);
  // The low 32 bits of this size are all zero, so a check that narrowed it to 32 bits would see 0
  // and accept it.
  EXPECT_FALSE(CheckResourceBundle(BuildBundle({{"a", ZstdEntry(std::uint64_t{1} << 40), 4}})).m_bOk);
  EXPECT_FALSE(CheckResourceBundle(BuildBundle({{"a", "\x28\xb5\x2f\xfd\x00", 4}})).m_bOk)
      << "a zstd frame without its content size";
  EXPECT_FALSE(CheckResourceBundle(BuildBundle({{"a", "junk", 4}})).m_bOk);
}

// Two folders sharing one range of children would let a small file describe an enormous tree.
TEST(ResourceBundleTest, SharedChildrenAreRefused) {
  std::string bytes = BuildBundle({{"a/x", "1"}, {"b/y", "2"}}, 2);
  const std::uint32_t tree =
      (static_cast<unsigned char>(bytes[8]) << 24) | (static_cast<unsigned char>(bytes[9]) << 16) |
      (static_cast<unsigned char>(bytes[10]) << 8) | static_cast<unsigned char>(bytes[11]);
  // Nodes: 0 root, 1 "a", 2 "b", 3 "x", 4 "y". Point "b" at the children of "a".
  bytes.replace(tree + 2 * 22 + 10, 4, bytes.substr(tree + 1 * 22 + 10, 4));
  // Both folders now name node 3 as their one child. That index lies inside the tree, so a bounds
  // check alone would not notice.
  EXPECT_FALSE(CheckResourceBundle(bytes).m_bOk);
}
