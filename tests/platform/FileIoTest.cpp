/*
 * Checks the path, open, read, rename and delete helpers against real files in a temporary folder.
 * The openers are tried on FIFOs, folders, devices and missing names as well as on regular files,
 * since they must refuse all but the last kind. Two ways to open the same file are compared by
 * inode, size and the bytes `ReadAt` gives, so one serves as the measure for the other.
 * `CFolderCursor` is tested last, as a sequence of calls in which each result depends on the
 * folder entered before.
 */
#include "platform/FileIo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "support/Files.h"
#include "support/TempFolder.h"

using Bytes = std::vector<std::uint8_t>;
using test_support::CTempFolder;
using test_support::ReadBytes;

// A slash is put between the parts unless the folder already ends in one, as "/" does, or is
// empty; an added slash would turn the relative name into an absolute path.
TEST(FileIoTest, JoinPath) {
  EXPECT_EQ(JoinPath("/music", "a.mp3"), "/music/a.mp3");
  EXPECT_EQ(JoinPath("/", "a.mp3"), "/a.mp3");
  EXPECT_EQ(JoinPath("", "a.mp3"), "a.mp3");
}

TEST(FileIoTest, OpensRegularFilesOnly) {
  CTempFolder dir;
  const std::string file = dir.Write("f", Bytes{1, 2, 3});
  mkfifo((dir / "fifo").c_str(), 0644);
  mkdir((dir / "dir").c_str(), 0755);
  CFileInfo info;
  CFileHandle h = OpenRegularFile(file, O_RDONLY, &info);
  ASSERT_TRUE(h);
  EXPECT_EQ(info.nSize, 3u);
  // The descriptor handed out must be a blocking one, whatever flags were used to open it.
  EXPECT_EQ(fcntl(h.Get(), F_GETFL) & O_NONBLOCK, 0);
  std::uint8_t buf[8];
  // Asks for 8 bytes from offset 1 of a 3-byte file and gets the 2 that remain; a short count at
  // the end of the file is no error.
  EXPECT_EQ(ReadAt(h.Get(), 1, buf, sizeof buf), 2);
  EXPECT_EQ(buf[0], 2);
  EXPECT_FALSE(OpenRegularFile(dir / "fifo", O_RDONLY));  // would block without O_NONBLOCK
  EXPECT_FALSE(OpenRegularFile(dir / "dir", O_RDONLY));
  EXPECT_FALSE(OpenRegularFile("/dev/null", O_RDONLY));
  EXPECT_FALSE(OpenRegularFile(dir / "missing", O_RDONLY));
}

TEST(FileIoTest, OpensToReadRegularFilesOnlyAndReadsAsTheFlagFreeDescriptor) {
  CTempFolder dir;
  Bytes content(10000);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 13 + 1);
  const std::string file = dir.Write("f", content);
  mkfifo((dir / "fifo").c_str(), 0644);
  mkdir((dir / "dir").c_str(), 0755);
  CFileInfo fast, plain;
  CFileHandle a = OpenRegularFileToRead(file, &fast);
  CFileHandle b = OpenRegularFile(file, O_RDONLY, &plain);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(fast.nSize, plain.nSize);
  EXPECT_EQ(fast.nInode, plain.nInode);
  EXPECT_EQ(fcntl(a.Get(), F_GETFL) & O_ACCMODE, O_RDONLY);
  // The ranges lie at the start, at the tail, across the end, exactly at the end and beyond it. At
  // 9990, 100 bytes are asked for and 10 come back; at 10000 and 20000 the result is 0.
  struct {
    std::uint64_t offset;
    std::size_t count;
  } reads[] = {{0, 4096}, {10000 - 128, 128}, {9990, 100}, {10000, 10}, {20000, 10}, {1, 9999}};
  for (const auto& r : reads) {
    Bytes x(r.count), y(r.count);
    const std::ptrdiff_t nx = ReadAt(a.Get(), r.offset, x.data(), x.size());
    EXPECT_EQ(nx, ReadAt(b.Get(), r.offset, y.data(), y.size())) << r.offset;
    // The offset is compared with the size first, because the unsigned subtraction would wrap for
    // 20000 and give a huge count.
    EXPECT_EQ(nx, static_cast<std::ptrdiff_t>(
                      std::min<std::uint64_t>(r.count, r.offset < 10000 ? 10000 - r.offset : 0)));
    // Both buffers start as zeros and are compared in full, so a byte written by one read past its
    // returned count would show as well.
    EXPECT_EQ(x, y) << r.offset;
  }
  EXPECT_FALSE(OpenRegularFileToRead(dir / "fifo"));  // would block without O_NONBLOCK
  EXPECT_FALSE(OpenRegularFileToRead(dir / "dir"));
  // Must directly follow the attempt on the folder, as the next failing open sets `errno` anew.
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(OpenRegularFileToRead("/dev/null"));
  EXPECT_FALSE(OpenRegularFileToRead(dir / "missing"));
  std::string text;
  EXPECT_FALSE(ReadWholeFile(dir / "fifo", text));
}

// The third argument is an upper limit on the size: a file of 200000 bytes is refused at 1000. An
// empty file is a success with empty content, so callers can tell it from a failure.
TEST(FileIoTest, ReadWholeFile) {
  CTempFolder dir;
  Bytes big(200000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  std::string content;
  ASSERT_TRUE(ReadWholeFile(dir.Write("big", big), content));
  EXPECT_EQ(content, std::string(big.begin(), big.end()));
  EXPECT_FALSE(ReadWholeFile(dir / "big", content, 1000));
  ASSERT_TRUE(ReadWholeFile(dir.Write("empty"), content));
  EXPECT_EQ(content, "");
}

// When the target exists, the call fails with EEXIST and both files keep their bytes. Deleting
// reports failure when the file is already gone.
TEST(FileIoTest, RenameNoReplace) {
  CTempFolder dir;
  dir.Write("a", Bytes{'a'});
  dir.Write("b", Bytes{'b'});
  EXPECT_FALSE(RenameNoReplace(dir / "a", dir / "b"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadBytes(dir / "a"), Bytes{'a'});
  EXPECT_EQ(ReadBytes(dir / "b"), Bytes{'b'});
  EXPECT_TRUE(RenameNoReplace(dir / "a", dir / "c"));
  EXPECT_EQ(ReadBytes(dir / "c"), Bytes{'a'});
  EXPECT_FALSE(RenameNoReplace(dir / "a", dir / "d"));  // gone
  EXPECT_TRUE(DeleteFile(dir / "c"));
  EXPECT_FALSE(DeleteFile(dir / "c"));
}

TEST(FileIoTest, OpensToReadInAFolder) {
  CTempFolder dir;
  const std::string file = dir.Write("sub/f", Bytes{1, 2, 3, 4});
  mkfifo((dir / "sub/fifo").c_str(), 0644);
  mkdir((dir / "sub/dir").c_str(), 0755);
  // A link is followed to what it names, so this one must be refused as a device although the link
  // itself lies in an ordinary folder.
  symlink("/dev/zero", (dir / "sub/device").c_str());
  EXPECT_FALSE(OpenFolderHandle(file));
  EXPECT_FALSE(OpenFolderHandle(dir / "missing"));
  const CFileHandle folder = OpenFolderHandle(dir / "sub");
  ASSERT_TRUE(folder);
  CFileInfo byPath, inFolder;
  // Just the file's info is needed from this open; its inode proves that the open relative to the
  // folder reaches the same file.
  ASSERT_TRUE(OpenRegularFileToRead(file, &byPath));
  CFileHandle h = OpenRegularFileToReadAt(folder.Get(), "f", &inFolder);
  ASSERT_TRUE(h);
  EXPECT_EQ(inFolder.nInode, byPath.nInode);
  EXPECT_EQ(inFolder.nSize, 4u);
  std::uint8_t buf[8];
  EXPECT_EQ(ReadAt(h.Get(), 2, buf, sizeof buf), 2);
  EXPECT_EQ(buf[0], 3);
  for (const char* name : {"fifo", "dir", "device", "missing"})
    EXPECT_FALSE(OpenRegularFileToReadAt(folder.Get(), name)) << name;
  EXPECT_FALSE(OpenRegularFileToReadAt(-1, "f"));  // no folder: nothing relative to the current one
}

TEST(FileIoTest, FolderCursorKeepsTheFolderWhileItsFilesFollow) {
  CTempFolder dir;
  dir.Write("a/f", "1");
  dir.Write("b/f", "2");
  // Gives 0 when the descriptor is invalid, so a failed `Enter` shows up as a mismatch with the
  // real inode. Inodes are compared because a descriptor's number says nothing about which folder
  // it refers to.
  auto inode = [](int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_ino : 0;
  };
  struct stat a, b;
  ASSERT_EQ(stat((dir / "a").c_str(), &a), 0);
  ASSERT_EQ(stat((dir / "b").c_str(), &b), 0);
  CFolderCursor cursor;
  const int first = cursor.Enter(dir / "a");
  ASSERT_GE(first, 0);
  EXPECT_EQ(inode(first), a.st_ino);
  EXPECT_EQ(cursor.Enter(dir / "a"), first);  // the same folder is not opened again
  EXPECT_EQ(inode(cursor.Enter(dir / "b")), b.st_ino);
  // Asked twice, since a failure must not be remembered as the current folder: the second call has
  // to fail too, not return a descriptor kept from before.
  EXPECT_EQ(cursor.Enter(dir / "missing"), -1);
  EXPECT_EQ(cursor.Enter(dir / "missing"), -1);
  EXPECT_EQ(cursor.Enter(dir / "a/f"), -1);  // a file is no folder
  // After the failures the cursor must still be usable and must open "a" correctly again.
  EXPECT_EQ(inode(cursor.Enter(dir / "a")), a.st_ino);
  EXPECT_EQ(cursor.Enter(""), -1);
}
