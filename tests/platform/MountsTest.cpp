/*
 * Parses the two Linux mount table formats from fixed text, then looks up paths and volume labels
 * in the resulting vector of CMountPoint. The lookups take the table as an argument, so made-up
 * devices and folders can stand in for real ones. The last test reads the table of the running
 * process.
 */
#include "platform/Mounts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/TempFolder.h"

using test_support::CTempFolder;

TEST(Mounts, ParsesMountInfoWithEscapesAndOptionalFields) {
  // The optional fields before the lone "-" number one, two and none here, so the fields after it
  // cannot be found by a fixed position. \040 is a space in octal, and 8:17 gives major 8 and
  // minor 17. The malformed line is dropped without ending the parse.
  const char* text =
      "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
      "40 22 8:17 / /media/me/My\\040Disk rw,nosuid shared:5 master:2 - vfat /dev/sdb1 rw\n"
      "bad line\n"
      "41 22 0:5 / /proc rw - proc proc rw";
  std::vector<CMountPoint> table = ParseMountInfo(text);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].m_strPath, "/");
  EXPECT_EQ(table[1].m_strPath, "/media/me/My Disk");
  EXPECT_EQ(table[1].m_strSource, "/dev/sdb1");
  EXPECT_EQ(table[1].m_strFsType, "vfat");
  EXPECT_EQ(table[1].m_nMajor, 8u);
  EXPECT_EQ(table[1].m_nMinor, 17u);
  EXPECT_EQ(table[2].m_strPath, "/proc");
}

TEST(Mounts, ParsesProcMountsAndFindsTheLastMountOfAPath) {
  std::vector<CMountPoint> table = ParseMounts(
      "/dev/sda1 / ext4 rw 0 0\n/dev/sr0 /media/cd iso9660 ro 0 0\n/dev/sr1 /media/cd udf ro 0 0\nshort\n");
  ASSERT_EQ(table.size(), 3u);
  // Both discs are mounted on the same path. The later line wins, since a later mount hides the
  // earlier one.
  const CMountPoint* cd = FindMount(table, "/media/cd");
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(cd->m_strSource, "/dev/sr1");
  EXPECT_EQ(FindMount(table, "/media"), nullptr);
  EXPECT_TRUE(IsMountPoint("/", table));
  EXPECT_TRUE(IsMountPoint("/media/cd", table));
}

TEST(Mounts, TakesTheLabelOfTheLinkThatLeadsToTheMountedSource) {
  CTempFolder t;
  std::string device = t.Write("dev/sdz1");
  t.Write("dev/sdz2");
  t.MakeFolder("by-label");
  // The link targets are relative to the by-label folder, so they must be resolved from there
  // before they are compared with the mounted source. This one leads to another device and must be
  // passed over.
  ASSERT_EQ(symlink("../dev/sdz2", (t / "by-label/Other").c_str()), 0);
  ASSERT_EQ(symlink("../dev/sdz1", (t / "by-label/My\\x20Music\\x2fA").c_str()), 0);
  std::vector<CMountPoint> table =
      ParseMounts(device + " /media/music vfat rw 0 0\n/dev/none /mnt/x ext4 rw 0 0\n");
  // The label is the name of the link with its escapes decoded: \x20 is a space and \x2f a slash,
  // which a file name could not hold.
  EXPECT_EQ(VolumeLabel("/media/music", table, t / "by-label"), "My Music/A");
  EXPECT_EQ(VolumeLabel("/mnt/x", table, t / "by-label"), "");
  EXPECT_EQ(VolumeLabel("/elsewhere", table, t / "by-label"), "");
  EXPECT_EQ(VolumeLabel("/media/music", table, t / "missing"), "");
}

TEST(Mounts, ReadsThisProcessTable) {
  std::vector<CMountPoint> table = ReadMountTable();
  EXPECT_NE(FindMount(table, "/"), nullptr);
  EXPECT_FALSE(IsMountPoint(CTempFolder().Path() + "/nothing", table));
}
