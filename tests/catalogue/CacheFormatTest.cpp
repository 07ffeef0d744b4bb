#include "catalogue/CacheFormat.h"

#include <gtest/gtest.h>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "audio/WmaFile.h"
#include "catalogue/Archive.h"
#include "catalogue/CacheFields.h"
#include "catalogue/Mp3FileList.h"
#include "platform/WorkerPool.h"
#include "playlist/Playlist.h"
#include "support/RecordStrings.h"
#include "support/Records.h"

class CacheFormatTest : public ::testing::Test {
protected:
  std::unique_ptr<CMp3File> Record(std::string folder, std::string name) {
    return test_support::RecordAt(m_options, std::move(folder), std::move(name));
  }
  // Members are initialised in the order they are declared, and m_options is built from m_strings,
  // so this one has to come first.
  CStringTable m_strings = test_support::RecordStrings();
  CAudioOptions m_options{m_strings};
};

TEST_F(CacheFormatTest, StoresFoldersRelativeToTheBase) {
  struct Case {
    const char* folder;
    const char* base;
    const char* relative;
    const char* reloadBase;
    const char* reloaded;
  };
  // The base ends in a slash and the folder does not, so the base folder itself is stored as an
  // empty text: "/music" under "/music/" gives "", and reloading under "/moved/" gives "/moved".
  // The root is the exception where folder and base are both "/", which must neither vanish nor
  // gain a second slash.
  for (const Case& c : {Case{"/music", "/music/", "", "/moved/", "/moved"},
                        Case{"/music/Rock", "/music/", "Rock", "/moved/", "/moved/Rock"},
                        Case{"/music/Rock/Live", "/music/", "Rock/Live", "/", "/Rock/Live"},
                        Case{"/", "/", "", "/", "/"}, Case{"/a", "/", "a", "/x/", "/x/a"}}) {
    auto record = Record(c.folder, "f.mp3");
    CArchive out = CArchive::ForStoring();
    SerializeRelative(out, *record, c.base);
    // The probe reads just the leading texts, in the order they are stored: name, title, relative
    // folder. It uses up its position, so the full load below starts again with an archive of its
    // own.
    CArchive probe = CArchive::ForLoading(out.Data());
    std::string name, title, relative;
    probe.ReadString(name);
    probe.ReadString(title);
    probe.ReadString(relative);
    EXPECT_EQ(relative, c.relative) << c.folder;
    auto back = std::make_unique<CMp3File>(m_options);
    CArchive in = CArchive::ForLoading(out.Data());
    SerializeRelative(in, *back, c.reloadBase);
    ASSERT_FALSE(in.Failed());
    // Loading must consume exactly what storing wrote. Bytes left over here would shift the start
    // of the next record in a cache.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back->m_strLocation, c.reloaded) << c.folder;
    // The key joins folder and name with one slash, so a record in the root gives "/f.mp3" and not
    // "//f.mp3".
    EXPECT_EQ(back->PathKey(),
              std::string(c.reloaded) + (std::string(c.reloaded) == "/" ? "" : "/") + "f.mp3");
  }
}

TEST_F(CacheFormatTest, ReadsWindowsSeparatorsAndRefusesFoldersLeavingTheBase) {
  EXPECT_EQ(RelativeFolder("/music/Rock", "/music/"), "Rock");
  EXPECT_EQ(RelativeFolder("/music", "/music/"), "");
  struct Case {
    const char* relative;
    bool ok;
    const char* folder;
  };
  // A backslash counts as a separator and one trailing slash is dropped. Empty, "." and ".."
  // components are refused, as is a leading separator, so "a/../.." fails although it starts
  // inside the base. "..." is an ordinary folder name and passes.
  for (const Case& c :
       {Case{"Rock\\Live", true, "/m/Rock/Live"}, Case{"Rock/", true, "/m/Rock"}, Case{"", true, "/m"},
        Case{"..", false, ""}, Case{"a/../..", false, ""}, Case{"\\etc", false, ""}, Case{"a//b", false, ""},
        Case{"./a", false, ""}, Case{"...", true, "/m/..."}}) {
    std::string folder;
    EXPECT_EQ(JoinRelativeFolder("/m/", c.relative, folder), c.ok) << c.relative;
    if (c.ok) {
      EXPECT_EQ(folder, c.folder) << c.relative;
    }
  }
  EXPECT_FALSE(IsPlainFileName(""));
  EXPECT_FALSE(IsPlainFileName(".."));
  EXPECT_FALSE(IsPlainFileName("a/b"));
  // The explicit length keeps the zero byte in the string; without it the constructor would stop
  // at "a", which is a plain name.
  EXPECT_FALSE(IsPlainFileName(std::string("a\0b", 3)));
  // In a file name a backslash is an ordinary character, unlike in the relative folders above.
  EXPECT_TRUE(IsPlainFileName("a\\b.mp3"));
}

TEST_F(CacheFormatTest, KeepsTextsOf254And255BytesWithTheirPrefixes) {
  auto record = Record("/m", "f.mp3");
  // 254 is the longest text whose length fits the one-byte prefix. 255 is 0xFF, the value that
  // announces a longer prefix, so a text of 255 bytes must already take the three-byte form.
  record->m_strTitle = std::string(254, 't');
  record->m_strComment = std::string(255, 'c');
  CArchive out = CArchive::ForStoring();
  SerializeRelative(out, *record, "/m/");
  const std::string& bytes = out.Data();
  // name (1 + 5), then the title's prefix.
  EXPECT_EQ(static_cast<unsigned char>(bytes[6]), 0xFE);
  // Adds up what stands before the comment: 6 for the name, 1 + 254 for the title, 1 for the empty
  // relative folder, and two default texts of 1 + 11 bytes each, which makes 286. A field added or
  // moved ahead of the comment changes this sum.
  std::size_t comment = 6 + 1 + 254 + 1 + 2 * (1 + std::string("<Undefined>").size());
  // The marker 0xFF is followed by the length in two bytes, low byte first: 255 is FF 00. The
  // length argument keeps the final zero in the expected string.
  EXPECT_EQ(bytes.substr(comment, 3), std::string("\xFF\xFF\x00", 3));
  auto back = std::make_unique<CMp3File>(m_options);
  CArchive in = CArchive::ForLoading(bytes);
  SerializeRelative(in, *back, "/m/");
  EXPECT_EQ(back->m_strTitle, record->m_strTitle);
  EXPECT_EQ(back->m_strComment, record->m_strComment);
}

TEST_F(CacheFormatTest, StoresOnlyWhatLiesUnderTheBaseAndEachFileOnce) {
  auto in1 = Record("/music", "a.mp3");
  auto in2 = Record("/music/Rock", "b.mp3");
  // "/musical" begins with the same letters as "/music" but lies outside it; the slash that ends
  // the base is what tells them apart.
  auto out1 = Record("/musical", "c.mp3");
  CMp3FileList list;
  for (CAudioFile* r : {static_cast<CAudioFile*>(in1.get()), static_cast<CAudioFile*>(out1.get()),
                        static_cast<CAudioFile*>(in2.get()), static_cast<CAudioFile*>(in1.get())})
    list.Add(r);
  CArchive out = CArchive::ForStoring();
  StoreRecords(out, list, "/music/");
  CArchive in = CArchive::ForLoading(out.Data());
  CAudioFileList loaded;
  ASSERT_TRUE(LoadRecords(in, "/music/", m_options, loaded));
  // Four additions leave two records: one lay outside the base and one was a repeat. The survivors
  // keep the order in which they were first added.
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0]->PathKey(), "/music/a.mp3");
  EXPECT_EQ(loaded[1]->PathKey(), "/music/Rock/b.mp3");
  EXPECT_EQ(loaded[1]->m_nType, 1);
}

// The buffer is sized from a sample of the records; records the sample missed that are far
// longer must still be stored whole, and the count written before them must be right.
TEST_F(CacheFormatTest, StoresEveryRecordWhenTheSampleGuessesLow) {
  std::vector<std::unique_ptr<CMp3File>> records;
  CMp3FileList list;
  for (int i = 0; i < 640; ++i) {
    // One record in five goes outside the base, so 640 give 128 that are left out and 512 that are
    // stored. The written count must be the second number, not the size of the list.
    records.push_back(Record(i % 5 == 4 ? "/other" : "/music/Rock", std::to_string(i) + ".mp3"));
    // Records whose index is a multiple of ten stay short while the others carry 300 to 939 bytes
    // of comment, so the size of a few records says little about the rest.
    if (i % 10 != 0) records.back()->m_strComment = std::string(300 + i, 'c');
    list.Add(records.back().get());
  }
  CArchive out = CArchive::ForStoring();
  // A byte already in the archive makes sure the count is written at the current position and not
  // at the start of the buffer.
  out.WriteByte(9);
  StoreRecords(out, list, "/music/", false);

  // After the leading 9 comes the count as four bytes, low byte first: 512 is 0x200, hence 00 02
  // 00 00.
  std::string expected("\x09\x00\x02\x00\x00", 5);  // 512 records under the base
  for (const auto& record : records) {
    if (record->m_strLocation == "/other") continue;
    // Each record is stored alone, its type first, and appended. The joined pieces are what the
    // whole list must produce, whatever buffer size was chosen.
    CArchive one = CArchive::ForStoring();
    one.WriteInt32(record->m_nType);
    SerializeRelative(one, *record, "/music/");
    expected += one.Data();
  }
  EXPECT_EQ(out.Data(), expected);
  CArchive in = CArchive::ForLoading(std::string_view(out.Data()).substr(1));
  CAudioFileList loaded;
  ASSERT_TRUE(LoadRecords(in, "/music/", m_options, loaded));
  EXPECT_TRUE(in.AtEnd());
  ASSERT_EQ(loaded.size(), 512u);
  // Index 639 lies under "/other", so the last record stored is 638, at position 511, with a
  // comment of 938 bytes.
  EXPECT_EQ(loaded[511]->m_strComment, std::string(300 + 638, 'c'));
}

TEST_F(CacheFormatTest, StoresPlaylistsUnderTheBase) {
  CPlaylistList playlists;
  playlists.Add(std::make_unique<CPlaylist>(m_options, "a.m3u", "/music", PlaylistType::M3u));
  playlists.Add(std::make_unique<CPlaylist>(m_options, "b.pls", "/music/Rock", PlaylistType::Pls));
  playlists.Add(std::make_unique<CPlaylist>(m_options, "c.m3u", "/musical", PlaylistType::M3u));
  CArchive out = CArchive::ForStoring();
  StorePlaylists(out, playlists, "/music/");
  // A count of four bytes, then for each playlist a four-byte type, the name and the relative
  // folder, both with length prefixes: 4 + 11 + 15 = 30 bytes. The literal is split after \x05
  // because the "a" and "b" that follow are hexadecimal digits and would otherwise be taken into
  // the escape.
  EXPECT_EQ(out.Data(), std::string("\x02\0\0\0"
                                    "\x01\0\0\0\x05"
                                    "a.m3u\x00"
                                    "\x02\0\0\0\x05"
                                    "b.pls\x04Rock",
                                    30));
  CArchive in = CArchive::ForLoading(out.Data());
  std::vector<CStoredPlaylist> stored;
  // Loading under a different base shows that the folders are rebuilt from the relative texts.
  ASSERT_TRUE(LoadPlaylists(in, "/elsewhere/", stored));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].m_strFolder, "/elsewhere");
  EXPECT_EQ(stored[1].m_strFolder, "/elsewhere/Rock");
  EXPECT_EQ(stored[1].m_nType, 2);
}

// A whole cache parses into its records, each with the bytes it takes, and its playlists; the
// parsed catalogue composes back into the same bytes. Another version and a damaged cache give
// nothing.
TEST_F(CacheFormatTest, ParsesAWholeCacheWithTheBytesOfEachRecord) {
  auto a = Record("/music", "a.mp3");
  auto b = Record("/music/Rock", "b.mp3");
  CMp3FileList list;
  list.Add(a.get());
  list.Add(b.get());
  CPlaylistList playlists;
  playlists.Add(std::make_unique<CPlaylist>(m_options, "l.m3u", "/music/Rock", PlaylistType::M3u));
  const std::string bytes = ComposeCache(list, playlists, "/music/");

  CParsedCache parsed;
  ASSERT_EQ(ParseCache(bytes, "/music/", m_options, parsed), CacheParse::Parsed);
  ASSERT_EQ(parsed.m_records.size(), 2u);
  // The version text takes one length byte and nine characters, so the record count starts at
  // offset 10.
  EXPECT_EQ(parsed.m_nCountAt, 10u);  // after the version text
  for (std::size_t i = 0; i < 2; ++i) {
    CArchive one = CArchive::ForStoring();
    one.WriteInt32(list[i]->m_nType);
    SerializeRelative(one, *list[i], "/music/");
    const CCachedRecord& cached = parsed.m_records[i];
    // The range runs from the record's type up to, but not including, m_nEnd, so the substring
    // equals the record stored alone with its type in front.
    EXPECT_EQ(bytes.substr(cached.m_nStart, cached.m_nEnd - cached.m_nStart), one.Data());
    EXPECT_EQ(cached.m_record->PathKey(), list[i]->PathKey());
  }
  ASSERT_EQ(parsed.m_playlists.size(), 1u);
  EXPECT_EQ(parsed.m_playlists[0].m_strFolder, "/music/Rock");

  CMp3FileList again;
  // This list points at records owned by `parsed`, which the later ParseCache calls empty, so
  // composing has to happen before them.
  for (const CCachedRecord& cached : parsed.m_records) again.Add(cached.m_record.get());
  CPlaylistList againPlaylists;
  againPlaylists.Add(std::make_unique<CPlaylist>(m_options, parsed.m_playlists[0].m_strFileName,
                                                 parsed.m_playlists[0].m_strFolder, PlaylistType::M3u));
  EXPECT_EQ(ComposeCache(again, againPlaylists, "/music/"), bytes);

  std::string older = bytes;
  older[8] = '0';  // CACHEV300
  EXPECT_EQ(ParseCache(older, "/music/", m_options, parsed), CacheParse::OtherVersion);
  // `parsed` still held two records from the successful parse, so this also shows that a refusal
  // clears earlier results.
  EXPECT_TRUE(parsed.m_records.empty());
  // One byte missing at the end, one byte too many, and nothing at all: the parser has to end
  // exactly at the last byte.
  for (const std::string& damaged : {bytes.substr(0, bytes.size() - 1), bytes + "x", std::string()}) {
    EXPECT_EQ(ParseCache(damaged, "/music/", m_options, parsed), CacheParse::Damaged);
    EXPECT_TRUE(parsed.m_records.empty() && parsed.m_playlists.empty());
  }
}

namespace {

// What a patch must agree with ParseCache on: the answer, and where each record stands.
void ExpectSkimAgrees(std::string_view bytes, std::string_view base, const CAudioOptions& options) {
  CParsedCache parsed;
  CSkimmedCache skim;
  const CacheParse parse = ParseCache(bytes, base, options, parsed);
  ASSERT_EQ(SkimCache(bytes, base, skim), parse);
  // A fatal assertion returns from this function, so the loop below can index both lists with the
  // same i. After a refusal both are empty and the loop does not run.
  ASSERT_EQ(skim.m_records.size(), parsed.m_records.size());
  EXPECT_EQ(skim.m_nCountAt, parse == CacheParse::Parsed ? parsed.m_nCountAt : 0);
  for (std::size_t i = 0; i < parsed.m_records.size(); ++i) {
    const CCachedRecord& cached = parsed.m_records[i];
    const CSkimmedRecord& skimmed = skim.m_records[i];
    EXPECT_EQ(skimmed.m_nStart, cached.m_nStart);
    EXPECT_EQ(skimmed.m_nEnd, cached.m_nEnd);
    EXPECT_EQ(skimmed.m_name, cached.m_record->m_strFileName);
    // A skimmed record holds an index into m_folders instead of a folder text of its own. The
    // entry is the full folder with the base applied, as in the parsed record.
    EXPECT_EQ(skim.m_folders[skimmed.m_nFolder], cached.m_record->m_strLocation);
  }
}

}  // namespace

// A patch skims the cache instead of parsing it: the skim takes and refuses exactly the caches the
// parser does, cut anywhere or with any byte changed to one that means something in the format.
TEST_F(CacheFormatTest, SkimmingAgreesWithParsingOnEveryCutAndChangedByte) {
  auto a = Record("/music", "a.mp3");
  auto b = Record("/music/Rock", "b.mp3");
  auto c = Record("/music/Rock", "c.mp3");
  // Record() makes MP3 records only, so the WMA record is filled in by hand; it brings a second
  // record type into the bytes being changed.
  auto w = std::make_unique<CWmaFile>(m_options);
  w->m_strLocation = "/music/Jazz";
  w->m_strFileName = "w.wma";
  CMp3FileList list;
  for (CAudioFile* record : std::initializer_list<CAudioFile*>{a.get(), b.get(), c.get(), w.get()})
    list.Add(record);
  CPlaylistList playlists;
  playlists.Add(std::make_unique<CPlaylist>(m_options, "l.m3u", "/music/Rock", PlaylistType::M3u));
  const std::string bytes = ComposeCache(list, playlists, "/music/");
  ExpectSkimAgrees(bytes, "/music/", m_options);
  for (std::size_t cut = 0; cut < bytes.size(); ++cut)
    ExpectSkimAgrees(bytes.substr(0, cut), "/music/", m_options);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    // Small numbers can stand for types, counts and short lengths, the separators and the dot
    // affect names and folders, and 0xFF announces a long length. A change inside a free text may
    // still parse, in which case the records are compared as well.
    for (char value : {'\0', '\1', '\2', '\3', '/', '.', '\\', '\xff'}) {
      std::string changed = bytes;
      changed[at] = value;
      ExpectSkimAgrees(changed, "/music/", m_options);
    }
  }
}

// A patched cache is the cache composed afresh from the catalogue as the change leaves it, byte for
// byte: a tag edit, a rename and a deletion, first, in the middle and last, one at a time and
// together. No file is on disk: each change's record stands for what its file holds.
TEST_F(CacheFormatTest, APatchedCacheIsTheCacheComposedAfresh) {
  std::vector<std::unique_ptr<CMp3File>> records;
  for (const char* path :
       {"/music/a.mp3", "/music/Rock/b.mp3", "/music/Rock/c.mp3", "/music/Rock/Live/d.mp3"}) {
    const std::string p = path;
    records.push_back(Record(p.substr(0, p.rfind('/')), p.substr(p.rfind('/') + 1)));
    records.back()->m_strArtist = "Artist";
    records.back()->m_strGenre = "kept";  // the desktop program's own: stays through a patch
  }
  records[0]->m_strGenre = "";
  CPlaylistList playlists;
  playlists.Add(std::make_unique<CPlaylist>(m_options, "l.m3u", "/music/Rock", PlaylistType::M3u));
  // Composes the expected bytes from scratch. The list takes non-const pointers, hence the cast.
  auto compose = [&](const std::vector<const CAudioFile*>& catalogue) {
    CMp3FileList list;
    for (const CAudioFile* record : catalogue) list.Add(const_cast<CAudioFile*>(record));
    return ComposeCache(list, playlists, "/music/");
  };
  std::vector<const CAudioFile*> before;
  for (const auto& record : records) before.push_back(record.get());
  const std::string bytes = compose(before);

  struct Change {
    std::size_t index;
    const char* artist;  // null: the file is deleted
    const char* name;    // its name after the change
  };
  const std::vector<std::vector<Change>> cases = {
      {{0, "New", "a.mp3"}}, {{1, "New", "b.mp3"}},
      {{3, "New", "d.mp3"}}, {{2, "Artist", "renamed.mp3"}},
      {{0, nullptr, ""}},    {{2, nullptr, ""}},
      {{3, nullptr, ""}},    {{0, "New", "a2.mp3"}, {2, nullptr, ""}, {3, "Other", "d.mp3"}},
  };
  for (const std::vector<Change>& changes : cases) {
    // Keyed by the path the file had before the change, so a rename is found under its old name;
    // the value is the new record, or null for a deletion.
    CCacheChanges patch;
    // Owns the records that `patch` and `after` point to, so it must last until the comparison.
    // Growing the vector moves the owning pointers but not the records themselves.
    std::vector<std::unique_ptr<CMp3File>> now;
    std::vector<const CAudioFile*> after = before;
    for (const Change& change : changes) {
      const CAudioFile& old = *records[change.index];
      if (!change.artist) {
        patch[old.GetFilePath()] = nullptr;
        // Only marked here and erased after the loop, because removing the entry at once would
        // shift the indices of later changes. With {0, 2, 3} in the last case, index 3 must still
        // mean d.mp3 after 2 is deleted.
        after[change.index] = nullptr;
        continue;
      }
      now.push_back(Record(old.m_strLocation, change.name));
      now.back()->m_strArtist = change.artist;
      now.back()->m_strGenre = old.m_strGenre;
      patch[old.GetFilePath()] = now.back().get();
      after[change.index] = now.back().get();
    }
    std::erase(after, nullptr);
    CSkimmedCache skim;
    ASSERT_EQ(SkimCache(bytes, "/music/", skim), CacheParse::Parsed);
    // The skim's offsets and the patch both refer to `bytes`, so Join has to be given that same
    // cache.
    EXPECT_EQ(PatchCache(bytes, "/music/", skim, patch, m_options).Join(bytes), compose(after))
        << changes.size();
  }
  CSkimmedCache skim;
  ASSERT_EQ(SkimCache(bytes, "/music/", skim), CacheParse::Parsed);
  // A change to a path the cache does not list leaves nothing to patch.
  EXPECT_TRUE(PatchCache(bytes, "/music/", skim, {{"/music/elsewhere.mp3", nullptr}}, m_options).Empty());
}

// A cache large enough to be read on several threads gives what it gives on one: the records with
// their byte ranges (they compose back into the same bytes), and the same refusal of a cache
// damaged anywhere, in the first, a middle or the last run of records.
TEST_F(CacheFormatTest, ALargeCacheReadOnThreadsIsTheCacheReadOnOne) {
  std::vector<std::unique_ptr<CAudioFile>> owned;
  CMp3FileList list;
  for (int i = 0; i < 12000; ++i) {
    // Ten tracks share a folder: record 1234 goes to "Artist 12/Album 3".
    const std::string folder =
        "/music/Artist " + std::to_string(i / 100) + "/Album " + std::to_string(i / 10 % 10);
    std::unique_ptr<CAudioFile> record;
    if (i % 97 == 0) {
      record = std::make_unique<CWmaFile>(m_options);
      record->m_strLocation = folder;
      record->m_strFileName = std::to_string(i) + ".wma";
      record->m_strGenre = "Ambient";
    } else {
      record = Record(folder, std::to_string(i) + " Track.mp3");
    }
    record->m_strTitle = "Track " + std::to_string(i);
    record->m_strArtist = "Artist " + std::to_string(i / 100);
    // One album in ten is 300 bytes long, so long length prefixes occur throughout the cache,
    // wherever it is divided into runs.
    record->m_strAlbum = i % 10 == 3 ? std::string(300, 'a') : "Album " + std::to_string(i / 10);
    record->m_strBitrate = i % 5 == 0 ? "VBR" : "128 kbit/s";
    record->m_nGenre = static_cast<std::uint8_t>(i % 150);
    list.Add(record.get());
    owned.push_back(std::move(record));
  }
  CPlaylistList playlists;
  playlists.Add(std::make_unique<CPlaylist>(m_options, "l.m3u", "/music/Artist 3", PlaylistType::M3u));
  const std::string bytes = ComposeCache(list, playlists, "/music/");
  // Below this size the comparison would not show anything about reading on threads, so the test
  // stops if the generated cache is too small.
  ASSERT_GE(bytes.size(), kThreadedParseMinimumBytes);

  CWorkerPool workers(4);
  CParsedCache one, threaded;
  ASSERT_EQ(ParseCache(bytes, "/music/", m_options, one), CacheParse::Parsed);
  ASSERT_EQ(ParseCache(bytes, "/music/", m_options, threaded, &workers), CacheParse::Parsed);
  ASSERT_EQ(threaded.m_records.size(), one.m_records.size());
  CMp3FileList again;
  for (std::size_t i = 0; i < one.m_records.size(); ++i) {
    EXPECT_EQ(threaded.m_records[i].m_nStart, one.m_records[i].m_nStart);
    EXPECT_EQ(threaded.m_records[i].m_nEnd, one.m_records[i].m_nEnd);
    again.Add(threaded.m_records[i].m_record.get());
  }
  EXPECT_EQ(ComposeCache(again, playlists, "/music/"), bytes);
  EXPECT_EQ(threaded.m_playlists.size(), 1u);

  const CSkimmedRecord first = [&] {
    CSkimmedCache skim;
    SkimCache(bytes, "/music/", skim);
    return skim.m_records[0];
  }();
  // The first offset skips the four-byte type and the one-byte length of the name, landing on the
  // name's first character. The others fall in the middle and 200 bytes before the end.
  for (std::size_t at : {first.m_nStart + 5, bytes.size() / 2, bytes.size() - 200}) {
    for (char value : {'/', '\x09', '\xff'}) {
      std::string damaged = bytes;
      damaged[at] = value;
      CParsedCache a, b;
      // The expected answer comes from the parse without workers, not a fixed value, because a
      // changed byte may land in a free text and leave the cache readable.
      EXPECT_EQ(ParseCache(damaged, "/music/", m_options, b, &workers),
                ParseCache(damaged, "/music/", m_options, a))
          << at;
    }
    CParsedCache a, b;
    // Cutting the cache short, on the other hand, is damage at each of these offsets, so here the
    // answer is fixed.
    EXPECT_EQ(ParseCache(bytes.substr(0, at), "/music/", m_options, b, &workers), CacheParse::Damaged);
  }
}

namespace {

// A value of its own for field `F` of `record`, the `variant`th: a short text or one of 300 bytes
// (a longer length prefix); a number of one byte, a large and a negative one. A record's kind is
// that of the record (a Windows Media one, 2); a name or folder stays a plain one.
template <typename F>
void SetField(CAudioFile& record, int variant, std::string_view base) {
  using cache_fields::Role;
  using cache_fields::Stored;
  if constexpr (F::kStored == Stored::Text) {
    std::string text = variant == 0 ? "v" + std::to_string(variant) + "x" : std::string(300, 'a' + variant);
    if constexpr (F::kRole == Role::Folder) text = std::string(base) + "Sub" + text;
    record.*F::kMember = text;
  } else if constexpr (F::kRole == Role::Kind) {
    record.*F::kMember = kAudioTypeWma;
  } else if constexpr (F::kStored == Stored::Byte) {
    record.*F::kMember = static_cast<std::uint8_t>(variant == 0 ? 17 : 200 + variant);
  } else {
    record.*F::kMember = variant == 0 ? 123456789 : -1000 - variant;
  }
}

template <typename F>
bool SameField(const CAudioFile& a, const CAudioFile& b) {
  if constexpr (F::kStored == cache_fields::Stored::Text)
    return (a.*F::kMember).View() == (b.*F::kMember).View();
  else
    return a.*F::kMember == b.*F::kMember;
}

// Whether a patch takes field `F` from the change (CAudioFile::Copy), or keeps the stored one:
// the kind, the genre text and the reading rules of the reserved value are the desktop program's
// own; of the reserved value the patch takes the track number alone (SameAfterPatch).
template <typename F>
constexpr bool PatchTakes() {
  if constexpr (F::kRole == cache_fields::Role::Kind)
    return false;
  else if constexpr (std::is_same_v<std::remove_const_t<decltype(F::kMember)>,
                                    decltype(&CAudioFile::m_strGenre)>)
    return F::kMember != &CAudioFile::m_strGenre;
  else
    return true;
}

}  // namespace

// Every field of the cache's table, given values of its own in a record between two others,
// survives a composition, a parse (which composes back to the same bytes) and a skim, and a
// patch of that record with another value: the patched bytes are the cache composed with the
// change, and read back with the new value, or the stored one for a field the patch keeps.
TEST_F(CacheFormatTest, EveryFieldOfTheTableSurvivesComposeParseSkimAndPatch) {
  const std::string base = "/music/";
  cache_fields::ForEachField([&](auto field, auto index) {
    using F = decltype(field);
    for (int variant = 0; variant < 2; ++variant) {
      SCOPED_TRACE("field " + std::to_string(index) + ", value " + std::to_string(variant));
      std::vector<std::unique_ptr<CAudioFile>> records;
      records.push_back(Record("/music", "a.mp3"));
      records.push_back(std::make_unique<CWmaFile>(m_options));
      records.push_back(Record("/music/Rock", "c.mp3"));
      CAudioFile& middle = *records[1];
      middle.m_strLocation = "/music";
      middle.m_strFileName = "b.wma";
      middle.m_strGenre = "Pop";
      SetField<F>(middle, variant, base);
      CMp3FileList list;
      for (const auto& record : records) list.Add(record.get());
      const std::string bytes = ComposeCache(list, CPlaylistList(), base);

      CParsedCache parsed;
      ASSERT_EQ(ParseCache(bytes, base, m_options, parsed), CacheParse::Parsed);
      ASSERT_EQ(parsed.m_records.size(), 3u);
      EXPECT_TRUE(SameField<F>(*parsed.m_records[1].m_record, middle));
      CMp3FileList again;
      for (const CCachedRecord& cached : parsed.m_records) again.Add(cached.m_record.get());
      EXPECT_EQ(ComposeCache(again, CPlaylistList(), base), bytes);
      CSkimmedCache skim;
      ASSERT_EQ(SkimCache(bytes, base, skim), CacheParse::Parsed);
      ASSERT_EQ(skim.m_records.size(), 3u);
      EXPECT_EQ(skim.m_records[1].m_name, middle.m_strFileName.View());
      EXPECT_EQ(skim.m_folders[skim.m_records[1].m_nFolder], middle.m_strLocation.View());

      // The change: the field's other value. No file is on disk: the record stands for it.
      const std::string oldPath = middle.GetFilePath();
      CWmaFile changed(m_options);
      changed.Copy(middle);
      changed.m_strGenre = middle.m_strGenre;
      changed.m_nReserved = middle.m_nReserved;
      SetField<F>(changed, 1 - variant, base);
      const CCachePatch patch = PatchCache(bytes, base, skim, {{oldPath, &changed}}, m_options);
      // A change of a field the patch keeps changes nothing.
      EXPECT_EQ(patch.Empty(), !PatchTakes<F>());
      const std::string patched = patch.Empty() ? bytes : patch.Join(bytes);
      CWmaFile expected(m_options);
      expected.Copy(middle);
      expected.m_strGenre = middle.m_strGenre;
      expected.m_nReserved = middle.m_nReserved;
      expected.Copy(changed);
      CMp3FileList after;
      after.Add(records[0].get());
      after.Add(&expected);
      after.Add(records[2].get());
      EXPECT_EQ(patched, ComposeCache(after, CPlaylistList(), base));
      CParsedCache reread;
      ASSERT_EQ(ParseCache(patched, base, m_options, reread), CacheParse::Parsed);
      ASSERT_EQ(reread.m_records.size(), 3u);
      if constexpr (F::kRole == cache_fields::Role::Reserved) {
        const std::int32_t got = reread.m_records[1].m_record->m_nReserved;
        EXPECT_EQ(TrackOf(got), TrackOf(changed.m_nReserved));
        EXPECT_EQ(WithTrack(got, 0), WithTrack(middle.m_nReserved, 0));
      } else {
        EXPECT_TRUE(SameField<F>(*reread.m_records[1].m_record, PatchTakes<F>() ? changed : middle));
      }
    }
  });
}
