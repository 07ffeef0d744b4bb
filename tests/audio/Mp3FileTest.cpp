/*
 * Runs CMp3File against real files in a temporary folder and checks loading, tag writing, renaming
 * and deleting on the record's fields and on the bytes left on disk. A typical test joins
 * Mpeg1Frame and an Id3v1 block, writes them through m_dir and loads them with the fixture's Load.
 * After a change it often loads the file again into a new record, since the record that wrote
 * could show values that never reached the disk. Code page, ID3v2 and VBR choices come from the
 * CAudioOptions a record is built with, so changing m_options affects later loads in the same
 * test. The reporter collects messages, which lets a test show that a load stayed silent.
 */
#include "audio/Mp3File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "AudioTestSupport.h"
#include "audio/GenreTable.h"
#include "audio/Id3v1Tag.h"
#include "audio/MpegStream.h"
#include "platform/FileIo.h"
#include "settings/Reporter.h"
#include "support/Files.h"
#include "support/RecordStrings.h"
#include "support/RecordingReporter.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

using namespace audio_test;
using test_support::CRecordingReporter;
using test_support::CTempFolder;
using test_support::CUnprivilegedRun;
using test_support::ReadBytes;
using test_support::RunUnprivileged;

namespace {

// The length of 453 bytes is relied on below: size checks add 128 to it or compare with it
// directly. Every call gives the same bytes, so a fresh frame also serves as the reference for
// "audio untouched". Its header reads as MPEG-1 Layer III at 128 kbit/s.
Bytes Mpeg1Frame() {
  Bytes b = Frame(FrameSpec{}, 453);
  return b;
}

// GoogleTest builds a new fixture for each test, so files, reporter messages and changed options
// never carry over from one test to the next.
class Mp3FileTest : public ::testing::Test {
protected:
  // Uses EXPECT rather than ASSERT because the function returns a value, and because callers go on
  // to inspect the record of a refused file. "/fallback" should turn up in m_strAltLocation when
  // the file cannot be read.
  std::unique_ptr<CMp3File> Load(const std::string& name, int expected = 1) {
    auto r = std::make_unique<CMp3File>(m_options);
    EXPECT_EQ(r->Load(m_dir.Path(), name, "/fallback"), expected) << name;
    return r;
  }
  // The permission bits come back as a decimal number: mode 0444 gives "292". Compare with
  // std::to_string of an octal constant, not with the octal digits as text.
  std::string ModeOf(const std::string& name) {
    struct stat st;
    stat((m_dir / name).c_str(), &st);
    return std::to_string(st.st_mode & 0777);
  }

  CTempFolder m_dir{"melodrome-audio"};
  CStringTable m_strings = test_support::RecordStrings();
  CRecordingReporter m_reporter;
  // Built from the two members above, so it must stay declared after them: members are initialised
  // in the order of their declaration.
  CAudioOptions m_options{m_strings, &m_reporter};
};

TEST_F(Mp3FileTest, WorkedExample3512kBAt128kbits) {
  Bytes file = Mpeg1Frame();
  // The zeros stand for audio without further frame headers, so the playing time has to come from
  // size and bit rate. The file ends up 3512128 bytes long with its tag, and sizes count 1000
  // bytes to the kB, cut down: 3512.
  file.resize(3512000, 0);
  Bytes tag = Id3v1("Title", "Artist", "Album", "1999", "Comment", 17);
  file.insert(file.end(), tag.begin(), tag.end());
  m_dir.Write("song.mp3", file);
  auto r = Load("song.mp3");
  EXPECT_EQ(r->m_strFileName, "song.mp3");
  EXPECT_EQ(r->m_strLocation, m_dir.Path());
  EXPECT_EQ(r->PathKey(), m_dir / "song.mp3");
  EXPECT_EQ(r->m_nSize, 3512);
  // 3512 kB times 8 is 28096 kbit; divided by 128 kbit/s that is 219.5 seconds, cut to 219, which
  // is 3 minutes and 39 seconds.
  EXPECT_EQ(r->m_nTime, 219);
  EXPECT_EQ(r->GetFieldText(FieldId::Time), "3:39");
  EXPECT_EQ(r->m_strLayer, "MPEG-1 Layer III");
  EXPECT_EQ(r->m_strBitrate, "128 kbit/s");
  EXPECT_EQ(r->m_strTitle, "Title");
  EXPECT_EQ(r->GetGenreName(), "Rock");

  // With a Xing marker at bytes 36 to 39 and the default VBR bit rate of 128: the same time.
  std::memcpy(file.data() + 36, "Xing", 4);
  // The marker overwrites four bytes in place, so the length is unchanged and any difference in
  // the results comes from the VBR handling alone.
  m_dir.Write("vbr.mp3", file);
  auto vbr = Load("vbr.mp3");
  EXPECT_EQ(vbr->m_strBitrate, "VBR");
  EXPECT_EQ(vbr->m_nBitrate, 0);
  EXPECT_EQ(vbr->m_nTime, 219);
  // A stored default of 0 is not divided by: the setting's default stands in.
  m_options.SetDefaultVbrBitrate(0);
  EXPECT_EQ(Load("vbr.mp3")->m_nTime, 219);
  m_options.SetDefaultVbrBitrate(256);
  // Twice the assumed bit rate halves the time: 28096 / 256 is 109.75, cut to 109.
  EXPECT_EQ(Load("vbr.mp3")->m_nTime, 109);
}

// Padding after a text is dropped whether it is zeros, spaces, tabs or line ends, while leading
// spaces are part of the text. A title that fills its 30 bytes has no terminator and must not run
// on into the artist.
TEST_F(Mp3FileTest, TagFieldsAsRead) {
  struct {
    const char* name;
    Bytes tag;
    const char* title;
    const char* comment;
    std::uint8_t genre;
  } cases[] = {
      {"full", Id3v1("ABCDEFGHIJKLMNOPQRSTUVWXYZABCD"), "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD", "", 255},
      {"zeros", Id3v1("Abba"), "Abba", "", 255},
      {"spaces", Id3v1("Abba", "", "", "", "", 0, ' '), "Abba", "", 0},
      {"blanks", Id3v1("  Abba \t\r\n"), "  Abba", "", 255},
      {"v1.1", Id3v1("T", "", "", "", std::string_view("Note\0\0\0", 7), 3), "T", "Note", 3},
  };
  for (auto& c : cases) {
    Bytes file = Concat({Mpeg1Frame(), c.tag});
    c.tag[125] = 0;
    m_dir.Write(std::string(c.name) + ".mp3", file);
    auto r = Load(std::string(c.name) + ".mp3");
    EXPECT_EQ(r->m_strTitle, c.title) << c.name;
    EXPECT_EQ(r->m_strComment, c.comment) << c.name;
    EXPECT_EQ(r->m_nGenre, c.genre) << c.name;
  }
  // Track number of the 1.1 form after a zero byte: the comment ends at the zero.
  Bytes v11 = Id3v1("T", "", "", "", "Note");
  // The ID3v1 comment field covers bytes 97 to 126 of the tag. In the 1.1 form a zero at 125 marks
  // 126 as the track number; without that zero, 126 would be the comment's last character.
  v11[125] = 0;
  v11[126] = 7;
  m_dir.Write("track.mp3", Concat({Mpeg1Frame(), v11}));
  EXPECT_EQ(Load("track.mp3")->m_strComment, "Note");
  EXPECT_EQ(Load("track.mp3")->Track(), 7);
}

// The record's track: TRCK where it gives a number, else the ID3v1.1 byte, else none; with
// "ReadID3v2" off the ID3v1.1 byte alone.
TEST_F(Mp3FileTest, TrackNumbersFromEitherTag) {
  // A null view and an empty one differ here: id3v2({}) has no data pointer and makes a tag
  // without TRCK, while id3v2("") makes a TRCK frame with an empty text. The TIT2 frame is there
  // in both cases.
  const auto id3v2 = [](std::string_view trck) {
    const std::string tag = test_support::Id3v2TagBytes(
        3, test_support::Id3v2Frame("TIT2", test_support::Id3v2Text(0, "T")) +
               (trck.data() ? test_support::Id3v2Frame("TRCK", test_support::Id3v2Text(0, trck)) : ""));
    return Bytes(tag.begin(), tag.end());
  };
  // The short comment leaves byte 125 as padding, so byte 126 is read as the track. A track of 0
  // means none.
  const auto id3v1 = [](int track) {
    Bytes tag = Id3v1("T", "", "", "", "Note");
    tag[126] = static_cast<std::uint8_t>(track);
    return tag;
  };
  // The last two numbers are the expected tracks with ID3v2 reading on and off. For 03-12.mp3 the
  // TRCK text "03/12" beats the ID3v1 byte: 3, then 9. For empty.mp3 the TRCK gives no number, so
  // 9 is expected both times.
  const struct {
    const char* name;
    Bytes file;
    int track;
    int trackId3v1Only;
  } cases[] = {
      {"3.mp3", Concat({id3v2("3"), Mpeg1Frame()}), 3, 0},
      {"03-12.mp3", Concat({id3v2("03/12"), Mpeg1Frame(), id3v1(9)}), 3, 9},
      {"empty.mp3", Concat({id3v2(""), Mpeg1Frame(), id3v1(9)}), 9, 9},
      {"x.mp3", Concat({id3v2("x"), Mpeg1Frame()}), 0, 0},
      {"12-.mp3", Concat({id3v2("12/"), Mpeg1Frame()}), 12, 0},
      {"no-trck.mp3", Concat({id3v2({}), Mpeg1Frame(), id3v1(4)}), 4, 4},
      {"v1-none.mp3", Concat({Mpeg1Frame(), id3v1(0)}), 0, 0},
  };
  for (const auto& c : cases) {
    m_dir.Write(c.name, c.file);
    const auto r = Load(c.name);
    EXPECT_EQ(r->Track(), c.track) << c.name;
    EXPECT_EQ(r->GetFieldText(FieldId::Track), CAudioFile::FormatTrack(c.track)) << c.name;
    // Must run before SetReadId3v2 below, as it compares the record with the rules in force when
    // it was loaded.
    EXPECT_TRUE(ReadUnderRules(r->m_nReserved, m_options.ReadingRules())) << c.name;
  }
  // The files from the first loop are still on disk; only the option changes, so a different track
  // can come only from the reading rules.
  m_options.SetReadId3v2(false);
  for (const auto& c : cases) EXPECT_EQ(Load(c.name)->Track(), c.trackId3v1Only) << c.name;
}

TEST_F(Mp3FileTest, BareTagAndShortFiles) {
  // Exactly 128 bytes, the shortest file that loads. Its size in kB is cut to 0, and with no frame
  // header there is no layer to show.
  m_dir.Write("bare.mp3", Id3v1("Only a tag", "Someone"));
  auto bare = Load("bare.mp3");
  EXPECT_EQ(bare->m_nSize, 0);
  EXPECT_EQ(bare->m_strArtist, "Someone");
  EXPECT_EQ(bare->m_strLayer, "");

  Bytes shortFile = Id3v1("x");
  // One byte less, 127, is refused. Such a file could be opened but is too short, and its record
  // keeps its initial values, unlike a file that cannot be opened at all.
  shortFile.pop_back();
  m_dir.Write("short.mp3", shortFile);
  auto r = Load("short.mp3", 0);
  EXPECT_EQ(r->m_strTitle, "");  // the record is left as it was: not "Non available"
  EXPECT_EQ(r->m_nBitrate, 0);

  m_dir.Write("untagged.mp3", Mpeg1Frame());
  auto untagged = Load("untagged.mp3");
  EXPECT_EQ(untagged->m_strArtist, "<Undefined>");
  // A file without a tag gives 148, the program's own value for no genre, while a tag's genre byte
  // of 255 is kept as 255.
  EXPECT_EQ(untagged->m_nGenre, 148);
  EXPECT_EQ(untagged->m_nSize, 0);
  EXPECT_EQ(untagged->m_strBitrate, "128 kbit/s");
}

TEST_F(Mp3FileTest, UniformSmallFilesNeverCrash) {
  for (std::size_t n = 0; n <= 200; n += 1) {
    // Zeros hold no frame sync. Bytes of FF do look like a sync, but their bit rate index of 15 is
    // not a valid one, so neither fill may give a layer or a playing time.
    for (std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
      const std::string name = "f" + std::to_string(n) + "_" + std::to_string(fill) + ".mp3";
      m_dir.Write(name, Bytes(n, fill));
      // The lengths run across the 128-byte limit, so both sides of it are tried: 127 is refused
      // and 128 is loaded.
      auto r = Load(name, n >= 128 ? 1 : 0);
      EXPECT_EQ(r->m_strLayer, "");
      EXPECT_EQ(r->m_nTime, 0);
    }
  }
  EXPECT_TRUE(m_reporter.m_messages.empty());
}

TEST_F(Mp3FileTest, FilesThatAreNotReadable) {
  mkdir((m_dir / "folder.mp3").c_str(), 0755);
  // An ordinary open of a FIFO for reading waits for a writer, and /dev/zero never ends. A loader
  // that treated these as plain files would hang here rather than fail an expectation.
  ASSERT_EQ(mkfifo((m_dir / "fifo.mp3").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (m_dir / "device.mp3").c_str()), 0);
  for (const char* name : {"folder.mp3", "fifo.mp3", "device.mp3", "removed.mp3"}) {
    auto r = Load(name, 0);
    EXPECT_EQ(r->m_strTitle, "Non available") << name;
    EXPECT_EQ(r->m_nBitrate, -1);
    EXPECT_EQ(r->m_strAltLocation, "/fallback");
    EXPECT_EQ(r->m_nGenre, 148);
  }
  EXPECT_TRUE(m_reporter.m_messages.empty());  // Load does not speak: the document decides

  // Analyse is called without Load, so location and name are set by hand. Unlike Load, it reports
  // the failure itself.
  CMp3File alone(m_options);
  alone.m_strLocation = m_dir.Path();
  alone.m_strFileName = "fifo.mp3";
  EXPECT_EQ(alone.Analyse(), 0);
  ASSERT_EQ(m_reporter.m_messages.size(), 1u);
  EXPECT_EQ(m_reporter.m_messages[0], "Error opening file: " + (m_dir / "fifo.mp3"));
  EXPECT_EQ(alone.m_strLayer, "");

  // Root reads whatever the mode says, so the locked file is loaded by a user the mode binds.
  ASSERT_FALSE(m_dir.Write("locked.mp3", Concat({Mpeg1Frame(), Id3v1("x")})).empty());
  chmod((m_dir / "locked.mp3").c_str(), 0);
  const CUnprivilegedRun locked = RunUnprivileged(m_dir.Path(), [&] {
    CMp3File r(m_options);
    const int loaded = r.Load(m_dir.Path(), "locked.mp3", "/fallback");
    return std::to_string(loaded) + "|" + r.m_strTitle + "|" + std::to_string(m_reporter.m_messages.size());
  });
  if (!locked.bRan) GTEST_SKIP() << locked.strWhy;
  // The final 1 is the message Analyse left above; loading the locked file must not add a second
  // one.
  EXPECT_EQ(locked.strOutput, "0|Non available|1");
}

TEST_F(Mp3FileTest, WriteTagAppendsOnceThenReplaces) {
  Bytes audio = Mpeg1Frame();
  m_dir.Write("song.mp3", audio);
  const std::string path = m_dir / "song.mp3";
  // An old modification time, to see it kept.
  struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
  // Has to come after the file is written, since writing sets a new modification time.
  utimes(path.c_str(), old);

  auto r = Load("song.mp3");
  CTagValues values;
  values.SetTitle("First");
  values.SetGenre(150, "");
  ASSERT_EQ(r->WriteTag(values), 1);
  Bytes once = ReadBytes(path);
  ASSERT_EQ(once.size(), audio.size() + 128);
  EXPECT_TRUE(std::equal(audio.begin(), audio.end(), once.begin()));  // audio untouched
  // Fields left unset are filled from what the untagged file showed, so the text "<Undefined>"
  // itself goes into the tag. Texts are padded with spaces, not zeros.
  const Bytes expected = Id3v1("First", "<Undefined>", "<Undefined>", "", "", 150, ' ');
  EXPECT_EQ(Bytes(once.end() - 128, once.end()), expected);
  EXPECT_EQ(r->m_strTitle, "First");
  EXPECT_EQ(r->m_nGenre, 150);

  CTagValues second;
  second.SetArtist("Artist");  // title empty and genre 148: keep
  ASSERT_EQ(r->WriteTag(second), 1);
  Bytes twice = ReadBytes(path);
  // The same length as after the first write shows that the 128-byte tag was replaced and no
  // second one appended.
  ASSERT_EQ(twice.size(), once.size());
  auto again = Load("song.mp3");
  EXPECT_EQ(again->m_strTitle, "First");
  EXPECT_EQ(again->m_strArtist, "Artist");
  EXPECT_EQ(again->m_nGenre, 150);

  CTagValues none;
  // 255 is a real choice, "no genre", and is written; 148 in the values means that the genre is
  // left alone.
  none.SetGenre(255, "");
  ASSERT_EQ(again->WriteTag(none), 1);
  EXPECT_EQ(Load("song.mp3")->m_nGenre, 255);

  struct stat st;
  stat(path.c_str(), &st);
  // Checked after three writes, so each of them has to put the old time back.
  EXPECT_EQ(st.st_mtime, 1000000000);
}

// Two writers that loaded the file before either wrote (two tag runs at once): the second keeps
// the first one's field, since a field it leaves alone keeps what the file holds when it writes.
TEST_F(Mp3FileTest, WriteTagKeepsWhatAnotherWriterChangedMeanwhile) {
  m_dir.Write("song.mp3", Concat({Mpeg1Frame(), Id3v1("Title", "Artist", "Album", "1999", "", 17)}));
  // Both records must be loaded before the first write. Otherwise the second would already know
  // "New artist" and could keep it without looking at the file again.
  auto first = Load("song.mp3");
  auto second = Load("song.mp3");
  CTagValues artist;
  artist.SetArtist("New artist");
  ASSERT_EQ(first->WriteTag(artist), 1);
  CTagValues album;
  album.SetAlbum("New album");
  ASSERT_EQ(second->WriteTag(album), 1);
  const auto now = Load("song.mp3");
  EXPECT_EQ(now->m_strArtist, "New artist");
  EXPECT_EQ(now->m_strAlbum, "New album");
  EXPECT_EQ(now->m_strTitle, "Title");
  EXPECT_EQ(now->m_nGenre, 17);
  EXPECT_EQ(second->m_strArtist, "New artist") << "the record shows the tag it wrote";
}

// A file without write permission is left as it was, whoever runs the program, and says why.
TEST_F(Mp3FileTest, WriteTagOnReadOnlyFile) {
  m_dir.Write("ro.mp3", Concat({Mpeg1Frame(), Id3v1("Old")}));
  chmod((m_dir / "ro.mp3").c_str(), 0444);
  const Bytes before = ReadBytes(m_dir / "ro.mp3");
  auto r = Load("ro.mp3");
  CTagValues values;
  values.SetTitle("New");
  // Root can open a file for writing whatever its mode, so under root a failed open cannot be what
  // gives ReadOnly; the mode itself has to count.
  EXPECT_EQ(r->WriteTagReporting(values).eError, TagWriteError::ReadOnly);
  EXPECT_EQ(r->WriteTag(values), 0);
  EXPECT_EQ(r->m_strTitle, "Old");
  EXPECT_EQ(ReadBytes(m_dir / "ro.mp3"), before);
  EXPECT_EQ(ModeOf("ro.mp3"), std::to_string(0444));
}

TEST_F(Mp3FileTest, WriteTagFailuresChangeNothing) {
  CMp3File gone(m_options);
  gone.m_strLocation = m_dir.Path();
  gone.m_strFileName = "gone.mp3";
  CTagValues values;
  values.SetTitle("New");
  EXPECT_EQ(gone.WriteTag(values), 0);
  EXPECT_EQ(gone.m_strTitle, "");
  // As with loading, a plain open could wait forever on a FIFO, so the refusal has to come without
  // waiting for a reader or writer.
  mkfifo((m_dir / "fifo.mp3").c_str(), 0644);
  gone.m_strFileName = "fifo.mp3";
  EXPECT_EQ(gone.WriteTag(values), 0);

  // At 100 bytes the file is below the 128 that loading needs. The write is refused instead of
  // appending a tag, and the length stays as it was.
  m_dir.Write("tiny.mp3", Bytes(100, 0));
  gone.m_strFileName = "tiny.mp3";
  EXPECT_EQ(gone.WriteTag(values), 0);
  EXPECT_EQ(ReadBytes(m_dir / "tiny.mp3").size(), 100u);
}

// The ID3v1 tag gets the longest beginning of a long text that its field holds, cut between
// characters; the whole text goes into an ID3v2 tag made for it, which the record then shows.
// Without ID3v2 writing, such a text is refused and nothing is written.
TEST_F(Mp3FileTest, LongValuesAreCutAtACharacterBoundary) {
  for (const bool writeId3v2 : {true, false}) {
    // UTF-8 is what makes the cut interesting: there "é" takes two bytes, 30 and 31 of the title.
    // In windows-1252 it would be one byte and just fit after the 29 letters.
    CAudioOptions utf8(m_strings, nullptr, 128, "UTF-8");
    utf8.SetWriteId3v2(writeId3v2);
    // Each round starts again from the bare 453-byte frame, so the tags written in the first round
    // are gone before the refusal is tested in the second.
    m_dir.Write("long.mp3", Mpeg1Frame());
    CMp3File r(utf8);
    ASSERT_EQ(r.Load(m_dir.Path(), "long.mp3", ""), 1);
    CTagValues values;
    const std::string title = std::string(29, 'a') + "é and more";  // "é" would straddle byte 30
    values.SetTitle(title);
    values.SetDate("19999");
    values.SetComment(std::string(40, 'c'));
    if (!writeId3v2) {
      const CTagWriteResult refused = r.WriteTagReporting(values);
      EXPECT_EQ(refused.eError, TagWriteError::NotHeld);
      // Title, date and comment exceed their fields of 30, 4 and 30 bytes. The list comes in the
      // order of the fields, and TagValuesNotHeld must predict the same list without writing.
      EXPECT_EQ(refused.notHeld, (std::vector<FieldId>{FieldId::Title, FieldId::Date, FieldId::Comment}));
      EXPECT_EQ(TagValuesNotHeld(values, utf8), refused.notHeld);
      EXPECT_EQ(ReadBytes(m_dir / "long.mp3").size(), 453u);
      EXPECT_EQ(r.m_strTitle, "");
      continue;
    }
    EXPECT_TRUE(TagValuesNotHeld(values, utf8).empty());
    ASSERT_EQ(r.WriteTag(values), 1);
    Bytes data = ReadBytes(m_dir / "long.mp3");
    ASSERT_GT(data.size(), 453u + 128u);
    // The byte after "ID3" is the major version, so the new tag is version 2.4. It goes in front
    // of the audio, which is why the frame is looked for from the end of the file.
    EXPECT_EQ(std::string(data.begin(), data.begin() + 4), "ID3\x04");
    EXPECT_TRUE(
        std::equal(data.end() - 128 - 453, data.end() - 128, Mpeg1Frame().begin()));  // audio untouched
    Bytes tag(data.end() - 128, data.end());
    // The title field holds 29 letters and one padding space: half of "é" would be an invalid
    // character, so both its bytes are left out.
    EXPECT_EQ(std::string(tag.begin() + 3, tag.begin() + 33), std::string(29, 'a') + " ");
    EXPECT_EQ(std::string(tag.begin() + 93, tag.begin() + 97), "1999");
    EXPECT_EQ(std::string(tag.begin() + 97, tag.begin() + 127), std::string(30, 'c'));
    EXPECT_EQ(tag[127], 255);        // no genre
    EXPECT_EQ(r.m_strTitle, title);  // the record shows what the file holds
    EXPECT_EQ(r.m_strComment, std::string(40, 'c'));
    // The date is the exception to showing the whole text: "19999" was set, but the record shows a
    // four-character year.
    EXPECT_EQ(r.m_strDate, "1999");
  }
}

TEST_F(Mp3FileTest, CodePages) {
  // windows-1251: Cyrillic in one byte a letter.
  CAudioOptions cyrillic(m_strings, nullptr, 128, "windows-1251");
  Bytes tag = Id3v1("\xCF\xF0\xE8\xE2\xE5\xF2");  // "Привет"
  m_dir.Write("ru.mp3", Concat({Mpeg1Frame(), tag}));
  CMp3File ru(cyrillic);
  ASSERT_EQ(ru.Load(m_dir.Path(), "ru.mp3", ""), 1);
  EXPECT_EQ(ru.m_strTitle, "Привет");
  CTagValues values;
  values.SetArtist("Кино");
  ASSERT_EQ(ru.WriteTag(values), 1);
  Bytes data = ReadBytes(m_dir / "ru.mp3");
  // The artist field starts at byte 33 of the tag, and the four letters take one byte each. The
  // title, which was not set, must come back as the very bytes it was read from.
  EXPECT_EQ(std::string(data.end() - 128 + 33, data.end() - 128 + 37), "\xCA\xE8\xED\xEE");
  EXPECT_EQ(std::string(data.end() - 128 + 3, data.end() - 128 + 9), "\xCF\xF0\xE8\xE2\xE5\xF2");

  // windows-1252 leaves 0x81 undefined: it reads as U+0081 and is written back as 0x81.
  m_dir.Write("odd.mp3", Concat({Mpeg1Frame(), Id3v1("a\x81z", "\x80uro")}));
  auto odd = Load("odd.mp3");
  // The record holds UTF-8, where U+0081 is the two bytes C2 81.
  EXPECT_EQ(odd->m_strTitle, "a\xC2\x81z");
  EXPECT_EQ(odd->m_strArtist, "€uro");
  CTagValues comment;
  comment.SetComment("ü and 日本");  // what windows-1252 cannot hold becomes "?"
  ASSERT_EQ(odd->WriteTag(comment), 1);
  Bytes back = ReadBytes(m_dir / "odd.mp3");
  // Each character the code page lacks costs one "?", so the two Japanese characters give two,
  // whatever their length in UTF-8. The artist's 0x80, the euro sign, survives the round trip.
  Bytes expected = Id3v1("a\x81z", "\x80uro", "", "", "\xFC and ??", 255, ' ');
  EXPECT_EQ(std::string(back.end() - 128, back.end()), std::string(expected.begin(), expected.end()));
  // The ID3v2 tag made for the comment holds it whole; the record shows it.
  EXPECT_EQ(std::string(back.begin(), back.begin() + 3), "ID3");
  EXPECT_EQ(odd->m_strComment, "ü and 日本");
}

TEST_F(Mp3FileTest, SetArtistAlbumGenre) {
  m_dir.Write("drop.mp3", Concat({Mpeg1Frame(), Id3v1("Title", "Old", "Old album", "2001", "", 8)}));
  auto r = Load("drop.mp3");
  // Writes to the file at once, as the reload shows. An empty album means "keep", and the genre is
  // given by name: "Rock" is stored as 17.
  r->SetArtistAlbumGenre("New", "", "Rock");
  auto reread = Load("drop.mp3");
  EXPECT_EQ(reread->m_strTitle, "Title");
  EXPECT_EQ(reread->m_strArtist, "New");
  EXPECT_EQ(reread->m_strAlbum, "Old album");
  EXPECT_EQ(reread->m_strDate, "2001");
  EXPECT_EQ(reread->m_nGenre, 17);
  reread->SetArtistAlbumGenre("", "", "");  // the empty genre name keeps the genre
  EXPECT_EQ(Load("drop.mp3")->m_nGenre, 17);
}

TEST_F(Mp3FileTest, RenameNeverReplaces) {
  m_dir.Write("a.mp3", Concat({Mpeg1Frame(), Id3v1("A")}));
  m_dir.Write("b.mp3", Concat({Mpeg1Frame(), Id3v1("B")}));
  auto a = Load("a.mp3");
  // An existing target is refused, and the record keeps its old name, so it still points to its
  // own file. Both files are then read back to show that neither was replaced.
  EXPECT_FALSE(a->Rename("b.mp3"));
  EXPECT_EQ(a->m_strFileName, "a.mp3");
  EXPECT_EQ(Load("a.mp3")->m_strTitle, "A");
  EXPECT_EQ(Load("b.mp3")->m_strTitle, "B");

  // "?*" is refused because both characters are dropped from names, which leaves nothing.
  for (const char* bad : {"", "/", ".", "..", "?*"}) EXPECT_FALSE(a->Rename(bad)) << bad;
  // The explicit length is needed: built from the literal alone, the string would end at the zero
  // byte and be the acceptable name "x".
  EXPECT_FALSE(a->Rename(std::string("x\0y.mp3", 7)));

  ASSERT_TRUE(a->Rename("AC/DC: Back?.mp3"));
  // The slash and the question mark are dropped without a replacement, while the colon stays. The
  // record takes the name actually used on disk, not the one asked for.
  EXPECT_EQ(a->m_strFileName, "ACDC: Back.mp3");
  EXPECT_EQ(a->PathKey(), m_dir / "ACDC: Back.mp3");
  EXPECT_EQ(Load("ACDC: Back.mp3")->m_strTitle, "A");
  EXPECT_EQ(access((m_dir / "a.mp3").c_str(), F_OK), -1);

  EXPECT_TRUE(a->Delete());
  EXPECT_EQ(access((m_dir / "ACDC: Back.mp3").c_str(), F_OK), -1);
  EXPECT_FALSE(a->Delete());
  EXPECT_EQ(a->m_strFileName, "ACDC: Back.mp3");  // the record itself is the caller's
}

TEST_F(Mp3FileTest, NameThatIsNotUtf8) {
  // These bytes are not valid UTF-8, so any conversion of the name on the way to the disk would
  // miss the file. Load, WriteTag, Rename and Delete must pass them on unchanged.
  const std::string name = "\xE9t\xE9 \xFF.mp3";  // Latin-1 bytes on disk
  m_dir.Write(name, Concat({Mpeg1Frame(), Id3v1("Summer")}));
  auto r = Load(name);
  EXPECT_EQ(r->m_strTitle, "Summer");
  EXPECT_EQ(r->m_strBitrate, "128 kbit/s");
  CTagValues values;
  values.SetArtist("Band");
  ASSERT_EQ(r->WriteTag(values), 1);
  EXPECT_EQ(Load(name)->m_strArtist, "Band");
  const std::string renamed = "\xE9t\xE9 2.mp3";
  ASSERT_TRUE(r->Rename(renamed));
  EXPECT_EQ(Load(renamed)->m_strArtist, "Band");
  EXPECT_TRUE(r->Delete());
}

}  // namespace

// Load by full path is the reference here. The same name is read through an open folder handle and
// with -1, meaning no handle, and the three records must agree, for refused files too.
TEST_F(Mp3FileTest, LoadInFolderGivesWhatLoadGives) {
  Bytes vbr = Mpeg1Frame();
  vbr.resize(5000, 0);
  std::memcpy(vbr.data() + 36, "Xing", 4);
  m_dir.Write("tagged.mp3", Concat({Mpeg1Frame(), Id3v1("Title", "Artist", "Album", "1999", "Note", 17)}));
  m_dir.Write("vbr.mp3", Concat({vbr, Id3v1("Caf\xE9 \x93quoted\x94", "  Abba \t", "", "", "", 0, ' ')}));
  m_dir.Write("untagged.mp3", Mpeg1Frame());
  m_dir.Write("short.mp3", Bytes(100, 0xFF));
  m_dir.Write("sub/inner.mp3", Concat({Mpeg1Frame(), Id3v1("Inner")}));
  mkdir((m_dir / "folder.mp3").c_str(), 0755);
  ASSERT_EQ(mkfifo((m_dir / "fifo.mp3").c_str(), 0644), 0);
  // The link's target is relative, so it resolves within the link's own folder.
  ASSERT_EQ(symlink("tagged.mp3", (m_dir / "link.mp3").c_str()), 0);
  const CFileHandle folder = OpenFolderHandle(m_dir.Path());
  ASSERT_TRUE(folder);
  // A name that is not a plain name of the folder goes by the full path, as Load takes it.
  for (const char* name : {"tagged.mp3", "vbr.mp3", "untagged.mp3", "short.mp3", "folder.mp3", "fifo.mp3",
                           "link.mp3", "removed.mp3", "sub/inner.mp3", ""}) {
    // New records for every name, since a refused short file leaves a record as it was and would
    // otherwise show the values of the name before it.
    CMp3File byPath(m_options), inFolder(m_options), withoutFolder(m_options);
    const int loaded = byPath.Load(m_dir.Path(), name, "/fallback");
    EXPECT_EQ(inFolder.LoadInFolder(folder.Get(), m_dir.Path(), name, "/fallback"), loaded) << name;
    EXPECT_EQ(withoutFolder.LoadInFolder(-1, m_dir.Path(), name, "/fallback"), loaded) << name;
    for (const CMp3File* r : {&inFolder, &withoutFolder}) {
      for (int id = kFirstFieldId; id <= kLastFieldId; ++id)
        EXPECT_EQ(r->GetFieldText(id), byPath.GetFieldText(id)) << name << " field " << id;
      // The shown texts can hide differences in the raw values, so the path, the fallback
      // location, the bit rate and the genre number are compared on their own.
      EXPECT_EQ(r->PathKey(), byPath.PathKey()) << name;
      EXPECT_EQ(r->m_strAltLocation, byPath.m_strAltLocation) << name;
      EXPECT_EQ(r->m_nBitrate, byPath.m_nBitrate) << name;
      EXPECT_EQ(r->m_nGenre, byPath.m_nGenre) << name;
    }
  }
  // Several of these names cannot be read, yet none of the ways to load may report anything.
  EXPECT_TRUE(m_reporter.m_messages.empty());
}
