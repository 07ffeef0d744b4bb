#include "player/DesktopTrash.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/Files.h"
#include "support/TempFolder.h"

using namespace test_support;

namespace {

// A test trash: the home folder and the data folder in the test's own folder, set before GLib
// first reads them (each test runs in a process of its own under ctest). Where GLib read them
// earlier in this process, Skipped() says so, and nothing may be trashed.
class CTestTrash {
public:
  CTestTrash() {
    ::setenv("HOME", m_home.Path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_home / "data").c_str(), 1);
  }
  bool Skipped() const { return HomeTrashFolder() != m_home / "data/Trash"; }
  const CTempFolder& Home() const { return m_home; }
  std::string Files() const { return m_home / "data/Trash/files"; }
  std::string Info() const { return m_home / "data/Trash/info"; }

private:
  CTempFolder m_home{"melodrome-trash"};
};

// A folder on a file system GIO gives no trash (a tmpfs kept to the system), or empty.
std::string FolderWithoutTrash() {
  struct statfs fs {};
  if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != 0x01021994 || ::access("/dev/shm", W_OK) != 0) return {};
  std::string pattern = "/dev/shm/melodrome-no-trash-XXXXXX";
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}  // namespace

TEST(DesktopTrash, MovesFilesToTheHomeTrashWithTheirNotes) {
  CTestTrash trash;
  if (trash.Skipped()) GTEST_SKIP() << "GLib read the data folder before this test";
  const CTempFolder& home = trash.Home();
  const struct {
    const char* rel;
    const char* trashedAs;
  } cases[] = {
      {"Music/a song.mp3", "a song.mp3"},
      {"Other/a song.mp3", "a song.2.mp3"},  // the same name again: both kept
      {"Music/été.m3u", "été.m3u"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    const std::string path = home.Write(c.rel, std::string("bytes of ") + c.rel);
    EXPECT_TRUE(CanMoveToTrash(path));
    const CTrashOutcome outcome = MoveToTrash(path);
    EXPECT_TRUE(outcome.Trashed()) << outcome.strReason;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(ReadFile(trash.Files() + "/" + c.trashedAs), std::string("bytes of ") + c.rel);
    const std::string note = ReadFile(trash.Info() + "/" + c.trashedAs + ".trashinfo");
    EXPECT_NE(note.find("[Trash Info]"), std::string::npos) << note;
    EXPECT_NE(note.find("DeletionDate="), std::string::npos) << note;
  }
}

TEST(DesktopTrash, TellsWhatCouldNotBeTrashed) {
  CTestTrash trash;
  if (trash.Skipped()) GTEST_SKIP() << "GLib read the data folder before this test";
  // A file that is not there.
  const std::string missing = trash.Home() / "gone.mp3";
  EXPECT_FALSE(CanMoveToTrash(missing));
  const CTrashOutcome gone = MoveToTrash(missing);
  EXPECT_EQ(gone.eResult, TrashResult::Failed);
  EXPECT_FALSE(gone.strReason.empty());

  // A file whose file system has no trash: the deletion would be permanent, and nothing is done.
  const std::string folder = FolderWithoutTrash();
  if (folder.empty()) GTEST_SKIP() << "no tmpfs at /dev/shm to hold a file without a trash";
  const std::string path = folder + "/song.mp3";
  ASSERT_TRUE(WriteFile(path, "bytes"));
  EXPECT_FALSE(CanMoveToTrash(path));
  const CTrashOutcome refused = MoveToTrash(path);
  EXPECT_EQ(refused.eResult, TrashResult::NoTrash);
  EXPECT_FALSE(refused.strReason.empty());
  EXPECT_EQ(ReadFile(path), "bytes");
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
