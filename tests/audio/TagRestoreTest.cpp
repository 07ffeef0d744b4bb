// Putting back the tags a write replaced: the exact bytes the file had, whichever way the write
// went; nothing at all for a file changed since.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>

#include "audio/AudioOptions.h"
#include "audio/TagWrite.h"
#include "platform/FileIo.h"
#include "resources/ResourceModule.h"
#include "resources/StringTable.h"
#include "support/Files.h"
#include "support/Mp3Bytes.h"
#include "support/TempFolder.h"

using namespace test_support;
using namespace std::string_literals;

namespace {

// Built on the first call and kept until the process ends, so every test here reads the same table
// and the reference stays valid.
const CStringTable& Strings() {
  static const CStringTable strings = BuiltInStringTable(Language::English);
  return strings;
}

// The seed fixes the sequence, so a failing byte comparison repeats on the next run. Each draw
// gives one byte, its low eight bits, zeros included.
std::string Noise(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// An APIC body: encoding byte 0, MIME type, picture type 3, an empty description, then a JPEG's
// first bytes. The s suffix is needed because a plain literal would end at its first zero byte,
// here at once.
std::string Picture(std::size_t bytes) {
  return "\0image/jpeg\0\x03\0"s + "\xFF\xD8\xFF\xE0"s + Noise(bytes, 7);
}

// Sets the title alone, so that the write has no other field to change.
CTagValues Title(const std::string& title) {
  CTagValues values;
  values.SetTitle(title);
  return values;
}

// heldAtMost is an upper bound, not the exact count. It has no default and comes last, so each
// case also spells out writeId3v2.
struct CWriteCase {
  const char* name;
  std::string file;
  CTagValues values;
  bool writeId3v2 = true;
  std::size_t heldAtMost;  // bytes the undo keeps
};

// A failed lookup is recorded but does not stop the test: the caller then goes on with whatever
// info holds.
CFileInfo InfoOf(const std::string& path) {
  CFileInfo info;
  EXPECT_TRUE(GetFileInfo(path, info));
  return info;
}

}  // namespace

TEST(TagRestore, PutsBackTheExactBytesOfEveryKindOfWrite) {
  const std::string audio = MpegFrames(6);
  const std::string v1 = Id3v1Block("Old title", "Artist", "Album", "1999", "", 17);
  // Far larger than the limits of 1000 and 2000 bytes below: an undo that kept the picture's bytes
  // would exceed them.
  const std::string picture = Picture(100000);
  // "\x03" stands apart from "Artist" because a hex escape takes every hex digit after it: joined,
  // the A would become part of the number. "\0" and "3/12" are split below for the same reason,
  // with octal digits.
  const std::string text = Id3v2Frame("TIT2", "\x03Old title"s, 4) + Id3v2Frame("TPE1",
                                                                                "\x03"
                                                                                "Artist"s,
                                                                                4);
  CTagValues track;
  track.SetTrack(7);
  CTagValues artistAndGenre;
  artistAndGenre.SetArtist("Another artist");
  artistAndGenre.SetGenre(20, "Alternative");
  // The 2.2 case has the highest limit, 7000, which leaves room for its whole old tag with 5000
  // bytes of noise. The title of 40 characters is past the 30 bytes of an ID3v1 title.
  const std::vector<CWriteCase> cases = {
      {"2.4 tag with room: in place",
       Id3v2TagBytes(4, text + Id3v2Frame("APIC", picture, 4), 512) + audio + v1, Title("New title"), true,
       1000},
      {"2.4 tag outgrown: the file anew",
       Id3v2TagBytes(4, text + Id3v2Frame("APIC", picture, 4)) + audio + v1, Title(std::string(300, 'L')),
       true, 2000},
      {"2.3 tag, two fields",
       Id3v2TagBytes(3, Id3v2Frame("TIT2", "\0Old"s) + Id3v2Frame("APIC", picture), 64) + audio + v1,
       artistAndGenre, true, 2000},
      {"2.2 tag, rendered whole in 2.4",
       Id3v2TagBytes(2,
                     Id3v2Frame("TT2", "\0Old"s, 2) + Id3v2Frame("PIC", "\0JPG\x03\0"s + Noise(5000, 3), 2)) +
           audio + v1,
       Title("New"), true, 7000},
      {"no ID3v2 tag, a text ID3v1 cannot hold: a new tag", audio + v1, Title(std::string(40, 'T')), true,
       1000},
      {"no tag at all: an ID3v1 tag appended", audio, Title("First"), true, 1000},
      {"a track number: TRCK and the ID3v1.1 byte",
       Id3v2TagBytes(3,
                     Id3v2Frame("TIT2", "\0Old"s) + Id3v2Frame("TRCK",
                                                               "\0"
                                                               "3/12"s),
                     64) +
           audio + v1,
       track, true, 1000},
      {"ID3v1 alone written", Id3v2TagBytes(3, Id3v2Frame("TIT2", "\0Old"s), 32) + audio + v1, Title("New"),
       false, 1000},
  };
  for (const CWriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    const std::string path = folder.Write("song.mp3", c.file);
    ::chmod(path.c_str(), 0640);
    CAudioOptions options(Strings());
    options.SetWriteId3v2(c.writeId3v2);
    // Taken after the chmod and before the write, so its mtime is the one the restore has to bring
    // back.
    const CFileInfo before = InfoOf(path);
    const CTagWriteResult written = WriteMp3Tags(path, c.values, CId3v1Fields(), options);
    ASSERT_TRUE(written.Ok()) << int(written.eError);
    ASSERT_TRUE(written.undo);
    // Without this, a write that changed nothing would let a restore that does nothing pass the
    // comparison below.
    ASSERT_NE(ReadFile(path), c.file);
    EXPECT_LE(written.undo->HeldBytes(), c.heldAtMost);
    // The info is read after the write, so it describes the file just as the write left it.
    const CTagRestore restored = RestoreMp3Tags(path, *written.undo, InfoOf(path));
    EXPECT_EQ(restored.eResult, TagRestoreResult::Restored) << restored.nErrno;
    EXPECT_EQ(ReadFile(path), c.file);
    const CFileInfo after = InfoOf(path);
    EXPECT_EQ(after.mtime.tv_sec, before.mtime.tv_sec);
    EXPECT_EQ(after.mtime.tv_nsec, before.mtime.tv_nsec);
    // The mask drops the file type bits. A file written anew has to be given 0640 too, not just
    // one changed in place.
    EXPECT_EQ(after.nMode & 07777, 0640u);
    // Once put back, the file is no longer what the write left: a second restore does nothing.
    EXPECT_EQ(RestoreMp3Tags(path, *written.undo, InfoOf(path)).eResult, TagRestoreResult::ChangedSince);
    EXPECT_EQ(ReadFile(path), c.file);
  }
}

TEST(TagRestore, LeavesAFileChangedSinceAlone) {
  const std::string original = Id3v2TagBytes(3, Id3v2Frame("TIT2", "\0Old"s), 256) + MpegFrames(4) +
                               Id3v1Block("Old", "Artist", "Album");
  // The lambdas capture nothing, which lets them convert to this plain function pointer.
  const struct {
    const char* name;
    // What another program does to the file the write left.
    void (*change)(const std::string& path);
  } cases[] = {
      {"its times set", [](const std::string& path) { ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0); }},
      {"a byte appended", [](const std::string& path) { WriteFile(path, ReadFile(path) + "x"); }},
      {"its title written again, the time put back",
       [](const std::string& path) {
         // Read before WriteFile, which moves the mtime; the times are set last for the same
         // reason.
         CFileInfo info;
         GetFileInfo(path, info);
         std::string bytes = ReadFile(path);
         // Three bytes for three, so the size stays the same and, with the mtime put back, neither
         // gives the change away. Were "New" not found, replace would throw.
         bytes.replace(bytes.find("New"), 3, "Odd");
         WriteFile(path, bytes);
         CFileHandle file = OpenRegularFile(path, O_RDWR);
         SetFileTimes(file.Get(), info.atime, info.mtime);
       }},
      {"replaced by a copy",
       [](const std::string& path) {
         // Read before the unlink, after which the path names nothing. The new file has equal
         // bytes and must still be refused.
         const std::string bytes = ReadFile(path);
         ::unlink(path.c_str());
         WriteFile(path, bytes);
       }},
      {"removed", [](const std::string& path) { ::unlink(path.c_str()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    const std::string path = folder.Write("song.mp3", original);
    const CAudioOptions options(Strings());
    const CTagWriteResult written = WriteMp3Tags(path, Title("New"), CId3v1Fields(), options);
    ASSERT_TRUE(written.Ok() && written.undo);
    // Taken before the change, unlike in the test above: the arguments are those of a restore that
    // would succeed, so the difference has to be found in the file itself.
    const CFileInfo left = InfoOf(path);
    c.change(path);
    // What must survive is the other program's version, not the original nor what the write left.
    const std::string changed = ReadFile(path);
    EXPECT_EQ(RestoreMp3Tags(path, *written.undo, left).eResult, TagRestoreResult::ChangedSince);
    EXPECT_EQ(ReadFile(path), changed);
  }
}

TEST(TagRestore, RefusesARestoreItCannotWrite) {
  CTempFolder folder;
  const std::string path =
      folder.Write("song.mp3", Id3v2TagBytes(3, Id3v2Frame("TIT2", "\0Old"s), 256) + MpegFrames(4));
  const CAudioOptions options(Strings());
  const CTagWriteResult written = WriteMp3Tags(path, Title("New"), CId3v1Fields(), options);
  ASSERT_TRUE(written.Ok() && written.undo);
  const std::string now = ReadFile(path);
  // Made read-only since: the restore leaves it as it is, saying why (its status changed too).
  ::chmod(path.c_str(), 0444);
  // InfoOf runs after the chmod, so the info passed matches the file as it is now, and the
  // expected answer is Failed with its errno, not ChangedSince.
  const CTagRestore refused = RestoreMp3Tags(path, *written.undo, InfoOf(path));
  EXPECT_EQ(refused.eResult, TagRestoreResult::Failed);
  EXPECT_EQ(refused.nErrno, EACCES);
  EXPECT_EQ(ReadFile(path), now);
}
