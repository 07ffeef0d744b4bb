/*
 * Queues opens, reads and closes on one CIoRing and checks the answer to each. Requests wait in
 * the ring until Run, which passes a tag and a result for each one to a callback, so answers are
 * matched by tag and not by order. Descriptors from the first Run feed the reads of the second and
 * the closes of the third.
 */
#include "platform/IoRing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

std::filesystem::path TempFolder() {
  // mkdtemp writes the generated characters over the Xs in pattern itself, so the path is taken
  // from pattern after the call. An empty path means that no folder was made.
  std::string pattern = (std::filesystem::temp_directory_path() / "melodrome-ioring-XXXXXX").string();
  return mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
}

}  // namespace

// Opens, reads at two offsets and closes files in batches larger than the ring, as a search
// does, with a missing file among them.
TEST(IoRing, OpensReadsAndClosesInBatches) {
  auto ring = CIoRing::Create(16);
  if (!ring) GTEST_SKIP() << "this kernel offers no submission ring here";
  const std::filesystem::path folder = TempFolder();
  ASSERT_FALSE(folder.empty());
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) {
    paths.push_back((folder / ("f" + std::to_string(i))).string());
    if (i == 7) continue;  // never made
    std::ofstream(paths.back()) << "head" << i << std::string(100, '.') << "tail" << i;
  }

  // Twenty files give batches of 8, 8 and 4. Each file needs two reads, so a batch of 8 queues up
  // to 16 requests before a Run, the size asked of Create.
  for (std::size_t first = 0; first < paths.size(); first += 8) {
    const std::size_t count = std::min<std::size_t>(8, paths.size() - first);
    ASSERT_GE(ring->Room(), count);
    std::map<std::uint64_t, int> fds;
    for (std::size_t i = 0; i < count; ++i)
      ASSERT_TRUE(ring->QueueOpen(paths[first + i].c_str(), O_RDONLY | O_CLOEXEC, first + i));
    ASSERT_TRUE(ring->Run([&](std::uint64_t tag, int result) { fds[tag] = result; }));
    ASSERT_EQ(fds.size(), count);

    std::map<std::uint64_t, std::string> heads, tails;
    std::map<std::uint64_t, int> got;
    char buffers[8][2][8] = {};
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t tag = first + i;
      if (tag == 7) {
        EXPECT_EQ(fds[tag], -ENOENT);
        continue;
      }
      ASSERT_GE(fds[tag], 0);
      const std::uint64_t size = std::filesystem::file_size(paths[tag]);
      // Doubling keeps the two reads of a file apart: file 3 uses tag 6 for its head and 7 for its
      // tail. The buffers are declared outside this loop because they must live until Run has
      // filled them.
      ASSERT_TRUE(ring->QueueRead(fds[tag], buffers[i][0], 5, 0, tag * 2));
      ASSERT_TRUE(ring->QueueRead(fds[tag], buffers[i][1], 8, size - 5, tag * 2 + 1));
    }
    ASSERT_TRUE(ring->Run([&](std::uint64_t tag, int result) { got[tag] = result; }));
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t tag = first + i;
      if (tag == 7) continue;
      const std::string n = std::to_string(tag);
      EXPECT_EQ(got[tag * 2], 5);
      EXPECT_EQ(std::string(buffers[i][0], 5), ("head" + n).substr(0, 5));
      // Past the end, a read gives what there is.
      EXPECT_EQ(got[tag * 2 + 1], 5);
      // With two digits the last five bytes start inside the word: file 12 ends in "tail12" and
      // gives "ail12".
      EXPECT_EQ(std::string(buffers[i][1], 5), ("tail" + n).substr(("tail" + n).size() - 5));
      ASSERT_TRUE(ring->QueueClose(fds[tag], tag));
    }
    std::map<std::uint64_t, int> closed;
    ASSERT_TRUE(ring->Run([&](std::uint64_t tag, int result) { closed[tag] = result; }));
    for (const auto& [tag, result] : closed) {
      EXPECT_EQ(result, 0) << tag;
      EXPECT_EQ(fcntl(fds[tag], F_GETFD), -1) << "descriptor " << fds[tag] << " still open";
    }
  }
  // A full ring takes nothing more until it has run.
  const std::size_t room = ring->Room();
  // Descriptor -1 is never open, so these closes fill the ring without touching a real file, and
  // each must come back as -EBADF.
  for (std::size_t i = 0; i < room; ++i) ASSERT_TRUE(ring->QueueClose(-1, i));
  EXPECT_EQ(ring->Room(), 0u);
  EXPECT_FALSE(ring->QueueClose(-1, room));
  int failed = 0;
  EXPECT_TRUE(ring->Run([&](std::uint64_t, int result) { failed += result == -EBADF; }));
  EXPECT_EQ(failed, static_cast<int>(room));
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
