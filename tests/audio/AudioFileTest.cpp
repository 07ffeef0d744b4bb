/*
 * Checks how audio records behave from construction to deletion. Records get their public fields
 * set by hand, and the tests compare what the methods derive from them: field texts, sort order,
 * paths and copies. MP3 and Windows Media records are checked side by side because they answer the
 * same calls differently, above all for genres, loading and copying. The options handed to a
 * record bring its string table, so default and formatted texts depend on that table. The last
 * test makes records on some threads and deletes them on others.
 */
#include "audio/AudioFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "AudioTestSupport.h"
#include "audio/Id3v1Tag.h"
#include "audio/Mp3File.h"
#include "audio/WmaFile.h"
#include "support/RecordStrings.h"

using namespace audio_test;

namespace {

class AudioFileTest : public ::testing::Test {
protected:
  CStringTable m_strings = test_support::RecordStrings();
  // Must stay below m_strings: members are built in the order of their declaration, and the
  // options take the table in their constructor. GoogleTest makes a new fixture for each test, so
  // no test sees another's options.
  CAudioOptions m_options{m_strings};
};

TEST_F(AudioFileTest, NewRecordsHaveTheirDefaults) {
  CAudioFile base(m_options);
  EXPECT_EQ(base.m_strArtist, "<Undefined>");
  EXPECT_EQ(base.m_strAlbum, "<Undefined>");
  EXPECT_EQ(base.m_strTitle, "");
  // 148 is the first number past the named genres, which run from 0 to 147. Zero could not stand
  // for "no genre", because it is Blues.
  EXPECT_EQ(base.m_nGenre, 148);
  EXPECT_EQ(base.m_nBitrate, 0);
  EXPECT_EQ(base.m_nType, 0);
  EXPECT_EQ(base.GetExtension(), "");
  EXPECT_EQ(base.GetGenreName(), "");
  EXPECT_EQ(base.GetGenreIndex(), 0);
  // The base class gives null here, so code that may hold a plain record must check the result of
  // Clone before using it.
  EXPECT_EQ(base.Clone(), nullptr);
  EXPECT_EQ(base.Load("/x", "y.mp3", ""), 1);
  EXPECT_EQ(base.WriteTag(CTagValues{}), 1);

  CMp3File mp3(m_options);
  EXPECT_EQ(mp3.m_nType, 1);
  EXPECT_EQ(mp3.GetExtension(), ".mp3");

  CWmaFile wma(m_options);
  EXPECT_EQ(wma.m_nType, 2);
  EXPECT_EQ(wma.m_strLayer, "Windows Media");
  EXPECT_EQ(wma.m_strMode, "Stereo");
  EXPECT_EQ(wma.GetExtension(), ".wma");

  // The default texts follow the table in use.
  CStringTable french;
  french.Set(111, "<Non défini>");
  CAudioOptions frenchOptions(french);
  EXPECT_EQ(CMp3File(frenchOptions).m_strArtist, "<Non défini>");
}

TEST_F(AudioFileTest, FieldTexts) {
  CMp3File r(m_options);
  r.m_strFileName = "a.mp3";
  r.m_strArtist = "Artist";
  r.m_strTitle = "Title";
  r.m_strLocation = "/music";
  r.m_nSize = 3512;
  r.m_strAlbum = "Album";
  r.m_nGenre = 17;
  r.m_strDate = "1999";
  r.m_strComment = "Note";
  r.m_nTime = 219;
  r.m_strBitrate = "128 kbit/s";
  r.m_strFrequency = "44.1 kHz";
  r.m_strMode = "Stereo";
  r.m_strLayer = "MPEG-1 Layer III";
  r.SetTrack(7);
  // Each text stands at the index of its field id, so ids 1 to 15 must keep their numbers; 0 and
  // 16 lie just outside. The size 3512 is divided by 1000, rounded to one decimal and padded to
  // five characters, hence the two leading blanks. The time 219 is 3 * 60 + 39.
  const char* expected[] = {"Not assigned", "a.mp3",       "Artist",   "Title",  "/music",
                            "  3.5 MB",     "Album",       "Rock",     "1999",   "Note",
                            "3:39",         "128 kbit/s",  "44.1 kHz", "Stereo", "MPEG-1 Layer III",
                            "07",           "Not assigned"};
  for (int id = 0; id <= 16; ++id) EXPECT_EQ(r.GetFieldText(id), expected[id]) << id;
  EXPECT_EQ(r.GetFieldText(-3), "Not assigned");
  EXPECT_EQ(r.GetFieldText(FieldId::Layer), "MPEG-1 Layer III");
  EXPECT_EQ(FieldExportVariable(1), "@FILENAME");
  EXPECT_EQ(FieldExportVariable(14), "@LAYER");
  EXPECT_EQ(FieldExportVariable(15), "@TRACK");
  // An id without a field gives an empty name here, not the "Not assigned" that GetFieldText
  // returns for the same id.
  EXPECT_EQ(FieldExportVariable(16), "");
  // The track in two digits at least, nothing for none; it lives in the reserved field's low bits.
  const std::pair<int, const char*> tracks[] = {
      {0, ""}, {1, "01"}, {12, "12"}, {123, "123"}, {65535, "65535"}};
  for (const auto& [track, text] : tracks) {
    // One record is reused on purpose of the check that SetTrack replaces the old number: or-ing
    // 12 onto 1 would give 13. 65535 is the largest track the mask 0xFFFF can hold.
    r.SetTrack(track);
    EXPECT_EQ(r.GetFieldText(FieldId::Track), text) << track;
    EXPECT_EQ(r.Track(), track);
    EXPECT_EQ(r.m_nReserved & 0xFFFF, track);
  }
}

TEST_F(AudioFileTest, GenreNames) {
  CMp3File mp3(m_options);
  // The field is one byte, so 255 is its highest value. Numbers without a name must read as
  // undefined and not index past the table.
  for (int g : {148, 200, 255}) {
    mp3.m_nGenre = static_cast<std::uint8_t>(g);
    EXPECT_EQ(mp3.GetGenreName(), "<Undefined>");
  }
  mp3.m_nGenre = 147;
  EXPECT_EQ(mp3.GetGenreName(), "Synthpop");
  // An MP3 record keeps the number and leaves the name aside. The Windows Media record below does
  // the opposite: it keeps the name and looks the index up, so the 3 passed with Jazz comes back
  // as 8.
  mp3.SetGenre(8, "ignored");
  EXPECT_EQ(mp3.GetGenreIndex(), 8);

  CWmaFile wma(m_options);
  EXPECT_EQ(wma.GetGenreName(), "<Undefined>");
  EXPECT_EQ(wma.GetGenreIndex(), 148);
  wma.SetGenre(3, "Jazz");
  EXPECT_EQ(wma.GetGenreName(), "Jazz");
  EXPECT_EQ(wma.GetGenreIndex(), 8);
  wma.SetGenre(0, "Salsa Dura");
  // A name the table does not know is kept as text but has index 0, which is also the index of
  // Blues. Only the name tells the two apart.
  EXPECT_EQ(wma.GetGenreName(), "Salsa Dura");
  EXPECT_EQ(wma.GetGenreIndex(), 0);
}

TEST_F(AudioFileTest, FormatSizeAndTime) {
  EXPECT_EQ(CAudioFile::FormatSize(3512, m_strings), "  3.5 MB");
  EXPECT_EQ(CAudioFile::FormatSize(0, m_strings), "  0.0 MB");
  // Minutes get a leading zero only after an hour part: 65 gives 1:05, while 3725 is 3600 + 2 * 60
  // + 5 and gives 1:02:05.
  struct {
    int seconds;
    const char* text;
  } times[] = {{0, "0:00"}, {59, "0:59"}, {65, "1:05"}, {219, "3:39"}, {3600, "1:00:00"}, {3725, "1:02:05"}};
  for (auto& t : times) EXPECT_EQ(CAudioFile::FormatTime(t.seconds), t.text);
  // A plug-in format with a string conversion is not applied to a number.
  CStringTable odd;
  odd.Set(131, "%s MB");
  // Entry 131 is the size format. Passing a floating-point number to %s is undefined behaviour, so
  // the value has to reach the text another way; the check asks only that its digits occur
  // somewhere.
  EXPECT_NE(CAudioFile::FormatSize(3512, odd).find("3.512"), std::string::npos);
}

TEST_F(AudioFileTest, CompareByField) {
  // For the comparisons below, the id's absolute value picks the field and its sign the direction.
  // A result of -1 puts the first record before the second, 1 puts it after.
  auto make = [&](int size, int time, int bitrate, const char* artist) {
    auto r = std::make_unique<CMp3File>(m_options);
    r->m_nSize = size;
    r->m_nTime = time;
    r->m_nBitrate = bitrate;
    r->m_strArtist = artist;
    return r;
  };
  auto small = make(100, 10, -1, "Zed");
  auto large = make(900, 90, 128000, "abba");
  // Size: a positive id puts larger files first; time and bit rate the smaller first.
  EXPECT_EQ(CAudioFile::CompareByField(*small, *large, 5), 1);
  EXPECT_EQ(CAudioFile::CompareByField(*small, *large, -5), -1);
  EXPECT_EQ(CAudioFile::CompareByField(*small, *large, 10), -1);
  EXPECT_EQ(CAudioFile::CompareByField(*small, *large, -10), 1);
  EXPECT_EQ(CAudioFile::CompareByField(*small, *large, 11), -1);  // failed files (-1) first
  EXPECT_EQ(CAudioFile::CompareByField(*large, *large, 11), 0);
  // Text: byte by byte, capital Z before small a.
  EXPECT_EQ(CAudioFile::CompareByField(*small, *large, 2), -1);
  EXPECT_EQ(CAudioFile::CompareByField(*small, *large, -2), 1);
  // Track: by number, so 100 after 99 although its text sorts before; none (0) first.
  small->SetTrack(100);
  large->SetTrack(99);
  EXPECT_EQ(CAudioFile::CompareByField(*small, *large, 15), 1);
  EXPECT_EQ(CAudioFile::CompareByField(*small, *large, -15), -1);
  large->SetTrack(0);
  EXPECT_EQ(CAudioFile::CompareByField(*large, *small, 15), -1);
  EXPECT_TRUE(CAudioFile::ComparesNumbers(15));
  EXPECT_TRUE(CAudioFile::ComparesNumbers(-15));
  EXPECT_FALSE(CAudioFile::ComparesNumbers(14));
  // No field has these ids, so the records tie. The lowest int is included because its negation
  // does not fit an int: finding the field by plain negation would overflow.
  for (int id : {0, 16, -16, 1000, std::numeric_limits<int>::min()})
    EXPECT_EQ(CAudioFile::CompareByField(*small, *large, id), 0) << id;

  CAudioFileList list;
  list.push_back(make(1, 1, 0, "b"));
  list.push_back(make(2, 1, 0, "a"));
  list.push_back(make(3, 1, 0, "c"));
  // The comparison must be strict: with <= two equal records would each come before the other,
  // which the sort does not allow. The sizes differ, but the bit rate is 0 in all three, so the
  // order b, a, c has to survive.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return CAudioFile::CompareByField(*a, *b, 11) < 0; });
  EXPECT_EQ(list[0]->m_strArtist, "b");  // equal bit rates keep the previous order
}

TEST_F(AudioFileTest, PathsAndKeys) {
  CMp3File r(m_options);
  r.m_strLocation = "/Music/Rock";
  r.m_strFileName = "Song.mp3";
  EXPECT_EQ(r.PathKey(), "/Music/Rock/Song.mp3");  // case kept: the file systems are case-sensitive
  EXPECT_EQ(r.GetEntryPath(), "/Music/Rock/Song.mp3");
  EXPECT_EQ(r.GetEntryPath("/Music", true), "Rock/Song.mp3");
  EXPECT_EQ(r.GetEntryPath("/Music", false), "/Music/Rock/Song.mp3");
  EXPECT_EQ(r.GetEntryPath("/Other", true), "/Music/Rock/Song.mp3");
  // The base is cut off only where it ends at a folder boundary. "/Mus" matches the first letters
  // but is no folder above the file, so the full path comes back.
  EXPECT_EQ(r.GetEntryPath("/Mus", true), "/Music/Rock/Song.mp3");

  EXPECT_TRUE(r.IsUnder("/Music/"));
  EXPECT_TRUE(r.IsUnder("/Music/Rock/"));
  EXPECT_TRUE(r.IsUnder("/"));
  EXPECT_FALSE(r.IsUnder("/music/"));
  r.m_strLocation = "/MUSICAL";
  EXPECT_FALSE(r.IsUnder("/MUSIC/"));

  CMp3File root(m_options);
  root.m_strLocation = "/";
  root.m_strFileName = "a.mp3";
  // The root already ends in its separator, so joining must not add a second one.
  EXPECT_EQ(root.PathKey(), "/a.mp3");
  EXPECT_EQ(root.GetEntryPath("/", true), "a.mp3");
  EXPECT_TRUE(root.IsUnder("/"));

  CAudioFile stream(m_options);
  stream.m_strLocation = "http://radio.example/live";
  stream.m_strFileName = "stream.mp3";
  EXPECT_EQ(stream.GetEntryPath(), "http://radio.example/live/stream.mp3");

  CMp3File missing(m_options);
  missing.m_strFileName = "gone.mp3";
  // With no location the bare file name is returned. Once the alternative location is set, it
  // takes the place of the empty one.
  EXPECT_EQ(missing.GetEntryPath(), "gone.mp3");
  missing.m_strAltLocation = "/lists";
  EXPECT_EQ(missing.GetEntryPath(), "/lists/gone.mp3");

  EXPECT_TRUE(r.IsUnder("/MUSICAL"));
  EXPECT_FALSE(r.IsUnder("/MUSIC"));  // a base without its separator is still a folder

  // Records that name no file on disk are never renamed, deleted or tagged through a path
  // relative to the current folder.
  for (const char* location : {"", "http://radio.example/live"}) {
    // Refusals show as false from renaming and deleting and as 0 from writing and loading. Load
    // still marks the title, so the failure stays visible in the record.
    CMp3File entry(m_options);
    entry.m_strLocation = location;
    entry.m_strFileName = "x.mp3";
    EXPECT_FALSE(entry.IsOnDisk());
    EXPECT_FALSE(entry.Rename("y.mp3"));
    EXPECT_FALSE(entry.Delete());
    CTagValues values;
    values.SetTitle("T");
    EXPECT_EQ(entry.WriteTag(values), 0);
    EXPECT_EQ(entry.Load(location, "x.mp3", "/lists"), 0);
    EXPECT_EQ(entry.m_strTitle, "Non available");
  }

  CMp3File named(m_options);
  named.m_strTitle = "Title";
  named.m_strArtist = "Artist";
  EXPECT_EQ(named.GetDisplayName(), "Title (Artist)");
}

TEST_F(AudioFileTest, RemoveInvalidChars) {
  // Characters are dropped, not replaced, so different names can end up equal: "AC/DC" and "ACDC"
  // both give "ACDC". The colon stays.
  EXPECT_EQ(CAudioFile::RemoveInvalidChars("AC/DC: Back?"), "ACDC: Back");
  EXPECT_EQ(CAudioFile::RemoveInvalidChars("a\\b*c?d\"e<f>g|h:i"), "abcdefgh:i");
  EXPECT_EQ(CAudioFile::RemoveInvalidChars("Déjà vu"), "Déjà vu");
}

TEST_F(AudioFileTest, CopyCloneAndCopyOf) {
  CMp3File failed(m_options);
  failed.m_strFileName = "x.mp3";
  failed.m_strLocation = "/nowhere";
  // A failed load leaves a marked record, not an empty one. The bit rate of -1 is what puts such
  // records first when sorting by bit rate.
  EXPECT_EQ(failed.Load("/nowhere", "x.mp3", "/lists"), 0);
  EXPECT_EQ(failed.m_strTitle, "Non available");
  EXPECT_EQ(failed.m_strLayer, "Non available");
  EXPECT_EQ(failed.m_nBitrate, -1);
  EXPECT_EQ(failed.m_strAltLocation, "/lists");
  failed.m_nReserved = WithReadingRules(7, m_options.ReadingRules());

  auto clone = failed.Clone();
  // The cast checks the real class behind the base pointer, which m_nType alone would not prove.
  // ASSERT ends the test on null, since the next lines dereference the clone.
  ASSERT_NE(dynamic_cast<CMp3File*>(clone.get()), nullptr);
  EXPECT_EQ(clone->m_strTitle, "Non available");
  EXPECT_EQ(clone->m_nBitrate, -1);
  EXPECT_EQ(clone->PathKey(), "/nowhere/x.mp3");
  EXPECT_EQ(clone->m_strAltLocation, "");  // not a common value
  // The track number is a common value; the rules the file was read under are not.
  EXPECT_EQ(clone->m_nReserved, 7);
  EXPECT_EQ(clone->Track(), 7);
  EXPECT_EQ(CAudioFile::CopyOf(failed)->Track(), 7);
  EXPECT_EQ(clone->m_nType, 1);

  CWmaFile wma(m_options);
  wma.m_strGenre = "Jazz";
  wma.m_strFileName = "w.wma";
  auto wmaClone = wma.Clone();
  ASSERT_NE(dynamic_cast<CWmaFile*>(wmaClone.get()), nullptr);
  // The genre text belongs to the Windows Media class and is not among the values a clone takes
  // over, so the clone is undefined although its source said Jazz.
  EXPECT_EQ(wmaClone->m_strGenre, "");
  EXPECT_EQ(wmaClone->GetGenreName(), "<Undefined>");

  auto plain = CAudioFile::CopyOf(wma);
  // The copy is a plain base record: the type drops to 0 and the extension and Clone are lost with
  // the class, while shared texts such as the layer survive.
  EXPECT_EQ(plain->m_nType, 0);
  EXPECT_EQ(plain->m_strFileName, "w.wma");
  EXPECT_EQ(plain->m_strLayer, "Windows Media");
  EXPECT_EQ(plain->GetExtension(), "");
  EXPECT_EQ(plain->Clone(), nullptr);
}

TEST_F(AudioFileTest, WindowsMediaRecordsReadAndWriteNothing) {
  CWmaFile wma(m_options);
  // Unlike a failed MP3 load, this one leaves even the name and folder empty, so a caller cannot
  // count on Load to fill them in.
  EXPECT_EQ(wma.Load("/music", "a.wma", "/lists"), 0);
  EXPECT_EQ(wma.m_strFileName, "");
  EXPECT_EQ(wma.m_strLocation, "");
  EXPECT_EQ(wma.m_strAltLocation, "");
  CTagValues values;
  values.SetTitle("New");
  EXPECT_EQ(wma.WriteTag(values), 0);
  EXPECT_EQ(wma.m_strTitle, "");
}

}  // namespace

// Records made in blocks outlive their makers and are deleted one at a time, in any order and on
// any thread, beside records with heap blocks of their own: each keeps its values until it goes,
// and a block goes with its last record (the sanitizers see any record freed twice, used after
// it went, or never freed).
TEST_F(AudioFileTest, RecordsMadeInBlocksAreDeletedOneByOneOnAnyThread) {
  constexpr int kThreads = 4, kEach = 1500;  // several blocks a thread
  // Sized before the threads start, so each maker appends to its own list and the outer vector
  // never moves; no lock is needed.
  std::vector<CAudioFileList> made(kThreads);
  {
    std::vector<std::thread> makers;
    for (int t = 0; t < kThreads; ++t) {
      makers.emplace_back([&, t] {
        // Local to the maker, so it is gone before any record is checked or deleted. Of every ten
        // records, numbers 4 and 9 come from the ordinary heap, the other eight from the blocks.
        CRecordBlocks blocks;
        for (int i = 0; i < kEach; ++i) {
          std::unique_ptr<CAudioFile> record;
          if (i % 5 == 4)
            record = std::make_unique<CWmaFile>(m_options);
          else if (i % 2 == 0)
            record.reset(new (blocks) CMp3File(m_options));
          else
            record.reset(new (blocks) CWmaFile(m_options));
          // The number is unique across makers: record 3 of maker 2 gets 2 * 1500 + 3 = 3003. A
          // mixed-up or overwritten record would show a wrong number later.
          record->m_strTitle = "T" + std::to_string(t * kEach + i);
          record->m_nSize = t * kEach + i;
          made[t].push_back(std::move(record));
        }
      });
    }
    for (std::thread& maker : makers) maker.join();
  }
  // Every third record of every thread goes first, on this thread; the rest on other threads,
  // each deleting another maker's records from the end.
  for (CAudioFileList& records : made) {
    for (std::size_t i = 0; i < records.size(); i += 3) records[i].reset();
  }
  std::vector<std::thread> deleters;
  for (int t = 0; t < kThreads; ++t) {
    deleters.emplace_back([&, t] {
      // Thread 0 takes list 1 and thread 3 takes list 0, so each list has exactly one deleter and
      // none is handled by the thread number that filled it.
      CAudioFileList& records = made[(t + 1) % kThreads];
      // Testing before decrementing lets the unsigned index run from the last element down to 0
      // without wrapping, and skips an empty list.
      for (std::size_t i = records.size(); i-- > 0;) {
        if (!records[i]) continue;
        const int n = (t + 1) % kThreads * kEach + static_cast<int>(i);
        EXPECT_EQ(records[i]->m_strTitle, "T" + std::to_string(n));
        EXPECT_EQ(records[i]->m_nSize, n);
        // Repeats the choice the maker made: 4 and 1 are Windows Media, 2 is MP3.
        EXPECT_EQ(records[i]->m_nType, i % 5 == 4 || i % 2 == 1 ? kAudioTypeWma : kAudioTypeMp3);
        records[i].reset();
      }
    });
  }
  // The threads use the lists by reference, so they must finish before the lists go out of scope.
  for (std::thread& deleter : deleters) deleter.join();
}
