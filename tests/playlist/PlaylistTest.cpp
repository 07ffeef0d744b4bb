/*
 * Runs playlists against real files in a temporary folder: text is written to disk, read into
 * entries, changed or copied, saved, and then compared as file text or as entry paths. Reading
 * takes a lookup keyed by full path; an entry whose key is found becomes a clone of that catalogue
 * record, and one not found is built from its own folder and name. Saving chooses one form for the
 * whole file, relative when the entries all lie under the playlist's folder and absolute
 * otherwise. The last test checks the lookup itself against a plain scan of the records.
 */
#include "playlist/Playlist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "audio/WmaFile.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/WorkerPool.h"
#include "resources/StringTable.h"
#include "support/Files.h"
#include "support/RecordStrings.h"
#include "support/Records.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

using test_support::CTempFolder;
using test_support::ReadFile;
using test_support::WriteFile;

namespace {

using Lines = std::vector<std::string>;

// Gives each test its own temporary folder with a "music" folder inside, plus helpers to make
// records and to read playlist text. GoogleTest builds a new fixture for each test, so entries of
// one cannot reach another.
class PlaylistTest : public ::testing::Test {
protected:
  // A failed ASSERT here keeps the test body from running; with an empty root, the music folder
  // would be made in the current directory.
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    m_root = m_temp.Path();
    m_music = (m_root / "music").string();
    fs::create_directories(m_music);
  }

  // A catalogue record of the given folder and name, told apart by its title.
  std::unique_ptr<CAudioFile> Record(const std::string& folder, const std::string& name,
                                     const std::string& title = "") {
    auto record = test_support::RecordAt(m_options, folder, name);
    record->m_strTitle = title;
    // Marks catalogue records: an entry built for a missing file has -1 here, so a clone can be
    // told from it.
    record->m_nBitrate = 128000;
    return record;
  }

  // A playlist of the given file in the music folder, read against `catalogue`.
  std::unique_ptr<CPlaylist> Read(const std::string& name, PlaylistType type, const std::string& text,
                                  const CAudioFileList& catalogue = {}) {
    // The file must be there before ReadEntries, which finds it by folder and name.
    WriteFile(fs::path(m_music) / name, text);
    auto playlist = std::make_unique<CPlaylist>(m_options, name, m_music, type);
    playlist->ReadEntries(CEntryLookup::FromRecords(catalogue));
    return playlist;
  }

  // Keeps playlist order, so comparing two results checks the order as well as the paths.
  static Lines Paths(const CPlaylist& playlist) {
    Lines paths;
    for (const auto& entry : playlist.Entries()) paths.push_back(entry->GetEntryPath());
    return paths;
  }

  CTempFolder m_temp{"melodrome-playlist"};
  fs::path m_root;
  std::string m_music;
  CStringTable m_strings = test_support::RecordStrings();
  // Built from m_strings, so it has to be declared after it: members are initialised in
  // declaration order.
  CAudioOptions m_options{m_strings};
};

TEST_F(PlaylistTest, ConstructionNamesAndTitles) {
  CPlaylist unsaved(m_options);
  EXPECT_EQ(unsaved.m_strFileName, "");
  EXPECT_EQ(unsaved.m_strFolder, "< Not saved >");
  EXPECT_EQ(unsaved.GetType(), PlaylistType::None);
  // Save returns 1 when it wrote the file and 0 otherwise; a playlist with no type has no format
  // to write.
  EXPECT_EQ(unsaved.Save(), 0);

  auto working = CPlaylist::MakeWorkingPlaylist(m_options);
  EXPECT_EQ(working->m_strFileName, "< Working playlist >");
  EXPECT_EQ(working->m_strFolder, "< Not saved >");
  EXPECT_EQ(working->m_nType, 0);

  // The title stops at the first dot, not the last: "best.of.pls" gives "best".
  const std::vector<std::pair<std::string, std::string>> titles{
      {"rock.m3u", "rock"}, {"best.of.pls", "best"}, {"noext", "noext"}, {".hidden.m3u", ""}};
  for (const auto& [name, title] : titles) {
    CPlaylist playlist(m_options, name, "/music/rock", PlaylistType::M3u);
    EXPECT_EQ(playlist.GetTitle(), title);
    EXPECT_EQ(playlist.GetFullPath(), "/music/rock/" + name);
  }
  // The root folder already ends in "/", so joining must not add a second one.
  EXPECT_EQ(CPlaylist(m_options, "top.pls", "/", PlaylistType::Pls).GetFullPath(), "/top.pls");
}

TEST_F(PlaylistTest, CopyHoldsPlainCopiesOfTheEntries) {
  CPlaylist source(m_options, "a.m3u", m_music, PlaylistType::M3u);
  source.Append(Record(m_music, "a.mp3", "A"));
  // A second kind of record, to show that flattening to the base kind is not special to MP3.
  source.Append(std::make_unique<CWmaFile>(m_options));
  CPlaylist copy(source);
  EXPECT_EQ(copy.m_strFileName, "a.m3u");
  EXPECT_EQ(copy.m_strFolder, m_music);
  EXPECT_EQ(copy.m_nType, 1);
  ASSERT_EQ(copy.GetCount(), 2u);
  EXPECT_NE(copy.GetAt(0), source.GetAt(0));
  EXPECT_EQ(copy.GetAt(0)->m_nType, kAudioTypeBase);
  EXPECT_EQ(copy.GetAt(0)->m_strTitle, "A");
  // The key has to survive the loss of the kind, since a copy is saved under the paths its entries
  // carry.
  EXPECT_EQ(copy.GetAt(0)->PathKey(), source.GetAt(0)->PathKey());
  EXPECT_EQ(copy.GetAt(1)->m_nType, kAudioTypeBase);
}

TEST_F(PlaylistTest, EntriesAreWrittenRelativeExactlyWhenAllLieUnderTheFolder) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;  // folder, file
    Lines lines;
  };
  const std::string m = m_music;
  const std::string root = m_root.string();
  // One entry outside is enough to make the whole file absolute. Whole folder names are compared,
  // in exact case: "music2" begins with the text of "music" but lies beside it, and "Music" is a
  // different folder. A URL counts as outside.
  const std::vector<Case> cases{
      {"under", {{m, "a.mp3"}, {m + "/ROCK", "b.mp3"}}, {"a.mp3", "ROCK/b.mp3"}},
      {"one outside",
       {{m, "a.mp3"}, {m + "/ROCK", "b.mp3"}, {"/D/X", "c.mp3"}},
       {m + "/a.mp3", m + "/ROCK/b.mp3", "/D/X/c.mp3"}},
      {"same prefix only", {{m, "a.mp3"}, {m + "2", "b.mp3"}}, {m + "/a.mp3", m + "2/b.mp3"}},
      {"other case", {{root + "/Music/rock", "b.mp3"}}, {root + "/Music/rock/b.mp3"}},
      {"stream",
       {{m, "a.mp3"}, {"http://server/dir", "song.mp3"}},
       {m + "/a.mp3", "http://server/dir/song.mp3"}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPlaylist playlist(m_options, "list.m3u", m_music, PlaylistType::M3u);
    for (const auto& [folder, file] : c.entries) playlist.Append(Record(folder, file));
    // With no entries there is none outside, so the empty playlist counts as relative.
    EXPECT_EQ(playlist.UsesRelativePaths(), c.name == "under" || c.name == "empty");
    EXPECT_EQ(playlist.EntryPaths(), c.lines);
    EXPECT_EQ(playlist.Save(), 1);
    EXPECT_EQ(ReadFile(playlist.GetFullPath()), FormatM3u(c.lines));
  }
}

// Every entry read from a playlist file and saved again, in both formats, once beside "in.mp3" of
// the playlist's folder only and once beside a file of another folder as well, which makes every
// path absolute. A URL is written exactly as it was read, whatever its scheme, its case and its
// slashes, and makes the file absolute by itself.
TEST_F(PlaylistTest, SavedEntriesKeepUrlsAsWrittenAndPathsByTheirFolder) {
  struct Case {
    std::string text;
    std::string relative;  // as written back when the other entries lie under the folder
    std::string absolute;  // as written back beside an entry of another folder
    bool outside;          // not under the playlist's folder: "in.mp3" is written absolute too
  };
  const std::string m = m_music;
  // A URL row has the same text in both forms, and it forces "in.mp3" to be written absolute.
  auto url = [](const std::string& text) { return Case{text, text, text, true}; };
  const std::vector<Case> cases{
      url("https://radio.example/live/x.mp3"),
      url("HTTP://Radio.Example/Live/A.MP3"),
      url("rtsp://srv:554/s.mp3"),
      url("Ftp://host/dir//two//slashes.mp3"),
      url("svn+ssh://h/a-b.c.mp3"),
      url("http://host.mp3"),
      url("mms://h/dir\\back.wma"),
      url("https://h/a.mp3?from=/y.mp3"),
      url("file://server/share/a.mp3"),
      {"http:foo.mp3", "http:foo.mp3", m + "/http:foo.mp3", false},
      {"a.mp3", "a.mp3", m + "/a.mp3", false},
      {"sub\\a.mp3", "sub/a.mp3", m + "/sub/a.mp3", false},
      {"..\\up\\b.mp3", "../up/b.mp3", m + "/../up/b.mp3", false},
      {"Rock\\Live\\c.WMA", "Rock/Live/c.WMA", m + "/Rock/Live/c.WMA", false},
      {m + "/deep/d.mp3", "deep/d.mp3", m + "/deep/d.mp3", false},
      {"file://" + m + "/sp%20ace.mp3", "sp ace.mp3", m + "/sp ace.mp3", false},
      {"/elsewhere/e.mp3", "/elsewhere/e.mp3", "/elsewhere/e.mp3", true},
  };
  const std::string elsewhere = "/other/folder/z.mp3";
  for (const Case& c : cases) {
    // A URL is never looked up, not even under the path it would make joined to the folder.
    const bool url = IsUrl(c.text) && !c.text.starts_with("file://" + m);
    // The file URL of the music folder is left out of the flag above because it turns into a local
    // path, which may be looked up.
    const CEntryText split = SplitEntryText(c.text);
    CAudioFileList catalogue;
    if (url) {
      EXPECT_EQ(CPlaylist(m_options, "l.m3u", m, PlaylistType::M3u).EntryKey(split), "") << c.text;
      // Bait: this record sits at the path a wrong join of folder and URL would give, and its
      // title shows up below if the lookup takes it.
      catalogue.push_back(Record(m + "/" + split.strFolder, split.strFile, "joined"));
    }
    for (PlaylistType type : {PlaylistType::M3u, PlaylistType::Pls}) {
      const bool m3u = type == PlaylistType::M3u;
      for (bool withOutside : {false, true}) {
        SCOPED_TRACE(c.text + (m3u ? " in M3U" : " in PLS") + (withOutside ? ", absolute" : ", relative"));
        // "in.mp3" is the witness: it lies in the playlist's folder, so whether it is saved bare
        // or with a full path shows which form was chosen.
        Lines lines{c.text, "in.mp3"};
        if (withOutside) lines.push_back(elsewhere);
        std::string text;
        if (m3u) {
          text = FormatM3u(lines);
        } else {
          CProfile profile;
          FormatPls(profile, lines);
          text = profile.Text();
        }
        auto read = Read(m3u ? "source.m3u" : "source.pls", type, text, catalogue);
        // Stops before GetAt(0) is dereferenced if the entry was dropped.
        ASSERT_EQ(read->GetCount(), lines.size());
        if (url) {
          EXPECT_NE(read->GetAt(0)->m_strTitle, "joined");
          EXPECT_FALSE(read->GetAt(0)->IsOnDisk());
        }

        // Saving goes through a copy with another file name, which leaves the source file as it
        // was and also shows that plain copies write the same paths.
        CPlaylist copy(*read);
        copy.m_strFileName = m3u ? "saved.m3u" : "saved.pls";
        ASSERT_EQ(copy.Save(), 1);
        const std::string saved = ReadFile(copy.GetFullPath());
        Lines written;
        // Compared as parsed entries, not as raw text, so one expected list serves both formats.
        if (m3u) {
          written = ParseM3uLines(saved);
        } else {
          written = ParsePlsValues(CProfile(saved));
        }
        // Either the added entry or the row itself can force the absolute form. For "a.mp3" beside
        // the outside file, "a.mp3" and "in.mp3" are expected with the music folder in front,
        // followed by the outside path; without it the lines are just "a.mp3" and "in.mp3".
        const bool absolute = withOutside || c.outside;
        Lines expected{absolute ? c.absolute : c.relative, absolute ? m + "/in.mp3" : "in.mp3"};
        if (withOutside) expected.push_back(elsewhere);
        EXPECT_EQ(written, expected);

        // And the saved file reads back as the same entries.
        CPlaylist again(m_options, copy.m_strFileName, m, type);
        // An empty lookup, so the entries are built from the saved text alone.
        again.ReadEntries(CEntryLookup());
        EXPECT_EQ(Paths(again), Paths(*read));
        // A PLS save edits the file it finds, so the next round must start with none.
        std::filesystem::remove(copy.GetFullPath());
      }
    }
  }
}

TEST_F(PlaylistTest, PlsIsWrittenThroughTheProfileWriter) {
  CPlaylist playlist(m_options, "list.pls", m_music, PlaylistType::Pls);
  // A playlist with no entries still writes a file, with a count of 0.
  EXPECT_EQ(playlist.Save(), 1);
  EXPECT_EQ(ReadFile(playlist.GetFullPath()), "[playlist]\nNumberOfEntries=0\n");

  // Five entries on disk, three to be saved. Keys are replaced where they stand, File4 and File5
  // stay as text, and the count of 3 is what hides them from the next read. The section the
  // playlist does not use is kept.
  WriteFile(playlist.GetFullPath(),
            "[playlist]\nFile1=1.mp3\nFile2=2.mp3\nFile3=3.mp3\nFile4=4.mp3\nFile5=5.mp3\nNumberOfEntries=5\n"
            "[extra]\nkept=yes\n");
  for (const char* name : {"x.mp3", "y.mp3", "z.mp3"}) playlist.Append(Record(m_music, name));
  playlist.Save();
  EXPECT_EQ(ReadFile(playlist.GetFullPath()),
            "[playlist]\nFile1=x.mp3\nFile2=y.mp3\nFile3=z.mp3\nFile4=4.mp3\nFile5=5.mp3\nNumberOfEntries=3\n"
            "[extra]\nkept=yes\n");

  // And it reads back as the same three entries.
  CPlaylist again(m_options, "list.pls", m_music, PlaylistType::Pls);
  again.ReadEntries(CEntryLookup());
  EXPECT_EQ(Paths(again), (Lines{m_music + "/x.mp3", m_music + "/y.mp3", m_music + "/z.mp3"}));
}

TEST_F(PlaylistTest, EntriesResolveAgainstTheCatalogueElseFromDisk) {
  CAudioFileList catalogue;
  catalogue.push_back(Record(m_music, "a.mp3", "first"));
  catalogue.push_back(Record(m_music, "a.mp3", "second"));  // same key: the first one wins
  catalogue.push_back(Record(m_music + "/rock", "b.mp3", "rock b"));
  catalogue.push_back(Record(m_root.string() + "/other", "c.mp3", "other c"));
  // Made by hand because Record gives MP3 records.
  auto wma = std::make_unique<CWmaFile>(m_options);
  wma->m_strLocation = m_music;
  wma->m_strFileName = "w.wma";
  wma->m_strTitle = "wma";
  catalogue.push_back(std::move(wma));

  // Ten lines give eight entries: the header and "notes.txt" have no audio extension. The rest are
  // a plain name, a subfolder with a backslash, a full path, a path through "..", another kind of
  // audio, two missing files and a stream.
  auto playlist = Read("list.m3u", PlaylistType::M3u,
                       "#EXTM3U\n"
                       "a.mp3\n"
                       "rock\\b.mp3\n" +
                           m_root.string() +
                           "/other/c.mp3\n"
                           "..\\other\\c.mp3\n"
                           "w.wma\n"
                           "missing.mp3\n"
                           "gone/x.wma\n"
                           "http://server/dir/song.mp3\n"
                           "notes.txt\n",
                       catalogue);
  ASSERT_EQ(playlist->GetCount(), 8u);
  auto titleOf = [&](std::size_t i) { return playlist->GetAt(i)->m_strTitle; };
  EXPECT_EQ(titleOf(0), "first");
  EXPECT_EQ(titleOf(1), "rock b");
  EXPECT_EQ(titleOf(2), "other c");
  EXPECT_EQ(playlist->GetAt(0)->m_nType, kAudioTypeMp3);  // a clone keeps the record's kind
  EXPECT_EQ(playlist->GetAt(0)->m_nBitrate, 128000);
  // The entry is the playlist's own clone, not the catalogue's object.
  EXPECT_NE(playlist->GetAt(0), catalogue[0].get());

  // "../other" is joined, not normalised, so the catalogue does not know it.
  const CAudioFile* dotted = playlist->GetAt(3);
  EXPECT_EQ(dotted->m_strLocation, m_music + "/../other");
  EXPECT_EQ(dotted->PathKey(), m_music + "/../other/c.mp3");
  // Placeholder title of an entry for which no record was found.
  EXPECT_EQ(dotted->m_strTitle, "Non available");

  EXPECT_EQ(playlist->GetAt(4)->m_nType, kAudioTypeWma);
  EXPECT_EQ(titleOf(4), "wma");

  const CAudioFile* missing = playlist->GetAt(5);
  // The extension decides the kind, since there is no file to look into.
  EXPECT_EQ(missing->m_nType, kAudioTypeMp3);
  EXPECT_EQ(missing->m_nBitrate, -1);
  EXPECT_EQ(missing->m_strAltLocation, m_music);
  EXPECT_EQ(missing->GetEntryPath(), m_music + "/missing.mp3");

  const CAudioFile* unknownWma = playlist->GetAt(6);
  EXPECT_EQ(unknownWma->m_nType, kAudioTypeWma);
  EXPECT_EQ(unknownWma->m_strLocation, m_music + "/gone");
  EXPECT_EQ(unknownWma->PathKey(), m_music + "/gone/x.wma");

  // A stream is split at its last "/" and joined again with one, which gives the URL back
  // unchanged.
  const CAudioFile* stream = playlist->GetAt(7);
  EXPECT_EQ(stream->m_strLocation, "http://server/dir");
  EXPECT_EQ(stream->m_strFileName, "song.mp3");
  EXPECT_EQ(stream->GetEntryPath(), "http://server/dir/song.mp3");

  // Written back, missing entries are kept as they were and the stream makes the file absolute.
  playlist->Save();
  CPlaylist again(m_options, "list.m3u", m_music, PlaylistType::M3u);
  again.ReadEntries(CEntryLookup::FromRecords(catalogue));
  EXPECT_EQ(Paths(again), Paths(*playlist));
}

TEST_F(PlaylistTest, PlsEntriesWithHolesKeyCaseAndStreams) {
  // Section and key names match in any case. File4 has no value and File2 is no audio file, so the
  // list is File1 then File3: order follows the numbers, and gaps close up.
  auto playlist =
      Read("list.pls", PlaylistType::Pls,
           "[Playlist]\r\nnumberofentries=4\r\nfile1=a.mp3\r\nFILE3=http://server/dir/song.mp3\r\n"
           "File4=\r\nFile2=cover.jpg\r\n");
  EXPECT_EQ(Paths(*playlist), (Lines{m_music + "/a.mp3", "http://server/dir/song.mp3"}));
  EXPECT_FALSE(playlist->UsesRelativePaths());
}

TEST_F(PlaylistTest, UnreadablePlaylistFilesGiveNoEntries) {
  // A playlist that names itself, a folder, a FIFO, a missing file: nothing, and no hang.
  EXPECT_EQ(Read("self.m3u", PlaylistType::M3u, "self.m3u\n" + m_music + "/self.m3u\n")->GetCount(), 0u);
  // The PLS reader does hand over "self.pls", as it does not look at extensions; ReadEntries is
  // what drops it.
  EXPECT_EQ(
      Read("self.pls", PlaylistType::Pls, "[playlist]\nNumberOfEntries=1\nFile1=self.pls\n")->GetCount(), 0u);

  fs::create_directory(fs::path(m_music) / "folder.m3u");
  CPlaylist folder(m_options, "folder.m3u", m_music, PlaylistType::M3u);
  folder.ReadEntries(CEntryLookup());
  EXPECT_EQ(folder.GetCount(), 0u);

  // A plain open of a FIFO for reading blocks until a writer arrives, and there is none here, so
  // it would hang the test.
  ASSERT_EQ(::mkfifo((fs::path(m_music) / "fifo.pls").c_str(), 0600), 0);
  CPlaylist fifo(m_options, "fifo.pls", m_music, PlaylistType::Pls);
  fifo.ReadEntries(CEntryLookup());
  EXPECT_EQ(fifo.GetCount(), 0u);
  fifo.Append(Record(m_music, "a.mp3"));
  fifo.Save();  // neither waits for a reader nor replaces the FIFO
  // Still a FIFO: writing a new file and renaming it over this one would have changed that.
  EXPECT_TRUE(fs::is_fifo(fs::path(m_music) / "fifo.pls"));

  CPlaylist missing(m_options, "missing.m3u", m_music, PlaylistType::M3u);
  missing.ReadEntries(CEntryLookup());
  EXPECT_EQ(missing.GetCount(), 0u);

  // An M3U read with type 0 reads nothing.
  WriteFile(fs::path(m_music) / "typeless.m3u", "a.mp3\n");
  // The type, not the name, picks the reader: the file holds a valid M3U entry, yet nothing is
  // read.
  CPlaylist typeless(m_options, "typeless.m3u", m_music, PlaylistType::None);
  typeless.ReadEntries(CEntryLookup());
  EXPECT_EQ(typeless.GetCount(), 0u);
}

TEST_F(PlaylistTest, SaveIntoAFolderThatCannotBeWrittenChangesNothing) {
  CPlaylist m3u(m_options, "x.m3u", m_music + "/absent", PlaylistType::M3u);
  m3u.Append(Record(m_music, "a.mp3"));
  EXPECT_EQ(m3u.Save(), 0);
  CPlaylist pls(m_options, "x.pls", m_music + "/absent", PlaylistType::Pls);
  // No entries are needed here: an empty PLS does save into a folder that exists, so the 0 comes
  // from the folder.
  EXPECT_EQ(pls.Save(), 0);
  EXPECT_FALSE(fs::exists(m_music + "/absent"));
}

TEST_F(PlaylistTest, EntryListOperations) {
  CPlaylist playlist(m_options, "list.m3u", m_music, PlaylistType::M3u);
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) playlist.Append(Record(m_music, name, name));
  // A null entry is ignored; were it stored, "c" would no longer be last and MoveDown(c) below
  // would succeed.
  playlist.Append(nullptr);
  // Spells the current order with the first letter of each title.
  auto order = [&] {
    std::string names;
    for (const auto& entry : playlist.Entries()) names += entry->m_strTitle.substr(0, 1);
    return names;
  };
  // Entries are named by pointer, and these stay good while positions change, so no index has to
  // be worked out again after a move.
  CAudioFile* a = playlist.GetAt(0);
  CAudioFile* c = playlist.GetAt(2);
  EXPECT_EQ(order(), "abc");
  // The ends do not wrap around: the first entry cannot go up nor the last one down, and the list
  // stays as it was.
  EXPECT_FALSE(playlist.MoveUp(a));
  EXPECT_FALSE(playlist.MoveDown(c));
  EXPECT_EQ(order(), "abc");
  EXPECT_TRUE(playlist.MoveDown(a));
  EXPECT_EQ(order(), "bac");
  EXPECT_TRUE(playlist.MoveUp(c));
  EXPECT_EQ(order(), "bca");
  EXPECT_TRUE(playlist.Swap(0, 2));
  EXPECT_EQ(order(), "acb");
  // There are three entries, so index 3 is one past the end: Swap refuses it and GetAt gives null.
  EXPECT_FALSE(playlist.Swap(0, 3));
  EXPECT_EQ(playlist.GetAt(3), nullptr);

  // A live record that was not appended, so the calls must fail and leave the list alone.
  auto stranger = Record(m_music, "x.mp3");
  EXPECT_FALSE(playlist.Remove(stranger.get()));
  EXPECT_FALSE(playlist.MoveUp(stranger.get()));
  EXPECT_FALSE(playlist.MoveDown(nullptr));
  EXPECT_TRUE(playlist.Remove(c));
  EXPECT_EQ(order(), "ab");
  playlist.RemoveAllEntries();
  EXPECT_TRUE(playlist.IsEmpty());
}

TEST_F(PlaylistTest, ShuffleFollowsTheUnseededGenerator) {
  // The entries share one path and are told apart by title, which is the number of the starting
  // position.
  auto shuffled = [&](std::size_t count) {
    CPlaylist playlist(m_options, "list.m3u", m_music, PlaylistType::M3u);
    for (std::size_t i = 0; i < count; ++i) playlist.Append(Record(m_music, "f.mp3", std::to_string(i)));
    playlist.Shuffle();
    std::string order;
    for (const auto& entry : playlist.Entries()) order += entry->m_strTitle + " ";
    return order;
  };
  EXPECT_EQ(shuffled(1), "0 ");
  EXPECT_EQ(shuffled(0), "");

  // srand(1) restores the state the C library starts in, as if the program had just started.
  std::srand(1);
  // Both shuffles draw from one running sequence, so the second continues where the first stopped.
  // The replay after srand(1) would fail if Shuffle seeded the generator from the clock or drew a
  // varying number of values.
  std::string first = shuffled(5);
  std::string second = shuffled(5);
  std::srand(1);
  EXPECT_EQ(shuffled(5), first);
  EXPECT_EQ(shuffled(5), second);

  // The permutation the rule gives for the generator's first five values.
  std::srand(1);
  std::vector<int> expected{0, 1, 2, 3, 4};
  // Each position in turn is swapped with one drawn from the whole list, not from the part still
  // to come, with one rand() per entry. If the first value leaves 3 modulo 5, then 0 1 2 3 4
  // becomes 3 1 2 0 4. A shuffle by another rule would generally give a different order and fail
  // here.
  for (std::size_t i = 0; i < expected.size(); ++i) std::swap(expected[i], expected[std::rand() % 5]);
  std::string rule;
  for (int v : expected) rule += std::to_string(v) + " ";
  EXPECT_EQ(first, rule);
}

TEST_F(PlaylistTest, DeleteFileAndIsUnder) {
  WriteFile(fs::path(m_music) / "gone.m3u", "");
  CPlaylist playlist(m_options, "gone.m3u", m_music, PlaylistType::M3u);
  EXPECT_EQ(playlist.DeleteFile(), 1);
  EXPECT_FALSE(fs::exists(fs::path(m_music) / "gone.m3u"));
  EXPECT_EQ(playlist.DeleteFile(), 0);

  CPlaylist rock(m_options, "a.m3u", "/music/rock", PlaylistType::M3u);
  // Bases are given with a closing "/", and "/musical/" does not pass for "/music/". A playlist
  // counts as under its own folder but not under a deeper one, and case matters.
  const std::vector<std::pair<std::string, bool>> bases{{"/music/", true},    {"/music/rock/", true},
                                                        {"/", true},          {"/Music/", false},
                                                        {"/musical/", false}, {"/music/rock/deeper/", false}};
  for (const auto& [base, under] : bases) EXPECT_EQ(rock.IsUnder(base), under) << base;
  EXPECT_TRUE(CPlaylist(m_options, "a.m3u", "/", PlaylistType::M3u).IsUnder("/"));
}

TEST_F(PlaylistTest, PlaylistListOwnsItsPlaylists) {
  CPlaylistList list;
  // Add takes ownership and returns the plain pointer, which the checks below use to recognise the
  // playlist.
  CPlaylist* first = list.Add(std::make_unique<CPlaylist>(m_options, "a.m3u", m_music, PlaylistType::M3u));
  CPlaylist* second = list.Add(std::make_unique<CPlaylist>(m_options, "b.pls", m_music, PlaylistType::Pls));
  EXPECT_EQ(list.Add(nullptr), nullptr);
  EXPECT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.GetAt(1), second);
  EXPECT_EQ(list.IndexOf(second), 1u);
  EXPECT_EQ(list.GetAt(2), nullptr);
  // Ownership goes back to the caller and the later playlist moves down: "second" goes from index
  // 1 to index 0.
  std::unique_ptr<CPlaylist> taken = list.RemoveAt(0);
  EXPECT_EQ(taken.get(), first);
  EXPECT_EQ(list.RemoveAt(5), nullptr);
  EXPECT_EQ(list.GetAt(0), second);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
}

TEST(EntryLookup, FirstRecordInCatalogueOrderWins) {
  CStringTable strings = test_support::RecordStrings();
  CAudioOptions options(strings);
  std::vector<std::unique_ptr<CAudioFile>> owned;
  for (const char* title : {"one", "two"}) {
    auto record = test_support::RecordAt(options, "/m", "a.mp3");
    record->m_strTitle = title;
    owned.push_back(std::move(record));
  }
  // Leads with a null pointer, which has to be skipped. The two records share one key, so one of
  // them is kept.
  std::vector<const CAudioFile*> pointers{nullptr, owned[0].get(), owned[1].get()};
  // The lookup hands out pointers to the records it was given, so these must outlive it.
  CEntryLookup lookup = CEntryLookup::FromRecords(pointers);
  EXPECT_EQ(lookup.Size(), 1u);
  ASSERT_NE(lookup.Find("/m/a.mp3"), nullptr);
  EXPECT_EQ(lookup.Find("/m/a.mp3")->m_strTitle, "one");
  EXPECT_EQ(lookup.Find("/M/a.mp3"), nullptr);  // path identity is case-sensitive here
}

// The lookup built for a few keys answers each of them as the lookup of the whole catalogue and
// a scan of the catalogue in its order do, whatever the records' folders look like, and on
// threads as on one.
TEST(EntryLookup, LookupForTheWantedKeysFindsWhatTheWholeOneFinds) {
  CStringTable strings = test_support::RecordStrings();
  CAudioOptions options(strings);
  // Declared before the records, so it is destroyed after them: their folders may refer to bytes
  // held here.
  CTextPool pool;
  std::vector<std::unique_ptr<CAudioFile>> owned;
  // `shared`: the folder's bytes are those of the record before, as records read from a cache
  // or a search of one folder hold them.
  const auto add = [&](std::string_view folder, std::string_view name, bool shared = false) {
    auto record = std::make_unique<CMp3File>(options);
    if (shared && !owned.empty())
      record->m_strLocation = pool.Again(owned.back()->m_strLocation);
    else
      record->m_strLocation = pool.Add(folder);
    record->m_strFileName = name;
    // The title is the record's index, which tells which of several equal keys was found.
    record->m_strTitle = std::to_string(owned.size());
    owned.push_back(std::move(record));
  };
  // Enough records of other folders for several runs on the threads.
  for (int i = 0; i < 20000; ++i)
    add("/m/other " + std::to_string(i / 10), std::to_string(i % 10) + ".mp3", i % 10 != 0);
  // The first record after 20000 others, so its title is "20000".
  add("/m/rock", "a.mp3");
  add("", "b.mp3", true);         // the key is the name alone
  add("/m/rock", "a.mp3", true);  // the same key again: the first one stays
  add("/m/rock", "c.mp3", true);
  add("/n", "rock/d.mp3");   // the key's folder part is not the record's folder
  add("/m/rock/", "e.mp3");  // a folder written with its "/"
  add("/", "f.mp3");
  add("/m", "g.mp3");  // in a folder above a wanted one
  add("rel", "h.mp3");
  for (int i = 0; i < 10000; ++i)
    add("/m/more " + std::to_string(i / 10), std::to_string(i % 10) + ".mp3", i % 10 != 0);
  add("/m/rock", "a.mp3");  // after a run of others, the same key again
  add("/m/more 7", "3.mp3");

  // Keys from the start, the middle and the end of the catalogue, keys held by several records,
  // and keys of no record, such as "/m/rock/x.mp3". "/m/more 7/3.mp3" belongs to record 20082 and
  // again to record 30010, the last one; the earlier must win.
  const std::vector<std::string> wanted{"/m/rock/a.mp3",
                                        "/m/rock/c.mp3",
                                        "b.mp3",
                                        "/n/rock/d.mp3",
                                        "/m/rock/e.mp3",
                                        "/f.mp3",
                                        "/m/g.mp3",
                                        "rel/h.mp3",
                                        "/m/rock/x.mp3",
                                        "/m/more 7/3.mp3",
                                        "/m/other 5/2.mp3",
                                        "/nowhere/a.mp3",
                                        "a.mp3",
                                        "",
                                        "/m/more 999/9.mp3"};
  // The reference answer, slow but plain: it returns the first match in catalogue order, which is
  // the order the lookups must respect.
  const auto scan = [&](const std::string& key) -> const CAudioFile* {
    for (const auto& record : owned) {
      if (record->PathKey() == key) return record.get();
    }
    return nullptr;
  };
  const CEntryLookup whole = CEntryLookup::FromRecords(owned);
  CWorkerPool workers(4);
  // The null pool is the run without worker threads; the cast gives the list one element type.
  for (CWorkerPool* threads : {static_cast<CWorkerPool*>(nullptr), &workers}) {
    const CEntryLookup some = CEntryLookup::FromRecords(owned, wanted, threads);
    // There are 30011 records, so fewer than 3001 may be kept. With 15 keys wanted, a lookup that
    // took in the whole catalogue would fail here.
    EXPECT_LT(some.Size(), owned.size() / 10);
    for (const std::string& key : wanted) {
      SCOPED_TRACE(key);
      // Pointers are compared, so another record with the same key does not pass, and a key of no
      // record must give null on both sides.
      EXPECT_EQ(some.Find(key), scan(key));
      EXPECT_EQ(whole.Find(key), scan(key));
    }
  }
  ASSERT_NE(scan("/m/rock/a.mp3"), nullptr);
  EXPECT_EQ(scan("/m/rock/a.mp3")->m_strTitle, "20000");
  // With no keys wanted, nothing is found, not even a record that exists.
  EXPECT_EQ(CEntryLookup::FromRecords(owned, {}).Find("/m/rock/a.mp3"), nullptr);
}

}  // namespace
