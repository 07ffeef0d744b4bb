#include "catalogue/MelodromeDoc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <random>

#include "audio/AudioOptions.h"
#include "audio/Id3v1Tag.h"
#include "audio/Mp3File.h"
#include "audio/ReadingRules.h"
#include "catalogue/Archive.h"
#include "catalogue/CacheFile.h"
#include "catalogue/CacheFormat.h"
#include "catalogue/CatalogueTestSupport.h"
#include "catalogue/RecordReading.h"
#include "platform/FileIo.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "support/RecordStrings.h"
#include "support/RecordingReporter.h"
#include "support/TempFolder.h"

using namespace catalogue_test;
using test_support::CRecordingReporter;
using test_support::CTempFolder;

namespace {

std::string ReadFile(const std::string& path) {
  std::string bytes;
  return ReadWholeFile(path, bytes) ? bytes : std::string("<none>");
}

// A cache composed field by field, as the format gives it.
class CCacheBytes {
public:
  CCacheBytes& Text(std::string_view text) {
    m_ar.WriteString(text);
    return *this;
  }
  CCacheBytes& Int(std::int32_t n) {
    m_ar.WriteInt32(n);
    return *this;
  }
  CCacheBytes& Byte(std::uint8_t b) {
    m_ar.WriteByte(b);
    return *this;
  }
  // A text with a longer length prefix than it needs, which a reader takes all the same.
  CCacheBytes& LongText(std::string_view text) {
    m_ar.WriteByte(0xFF);
    m_ar.WriteByte(static_cast<std::uint8_t>(text.size() & 0xFF));
    m_ar.WriteByte(static_cast<std::uint8_t>(text.size() >> 8));
    for (char c : text) m_ar.WriteByte(static_cast<std::uint8_t>(c));
    return *this;
  }
  std::string Bytes() const { return m_ar.Data(); }

private:
  CArchive m_ar = CArchive::ForStoring();
};

// How a cache may be written and still be read, other than as it is composed: texts with a longer
// length prefix than they need, folders written with "\" or ending in "/".
struct CWrittenAs {
  bool m_bLongVersion = false;
  bool m_bLongArtist = false;               // the second record's
  std::string_view m_folder = "Rock/Live";  // the second record's
};

// Two records (one in the address's folder, one in Rock/Live) and one playlist in Rock.
// The reserved field of the records this version writes: the reading rules of the default
// options, and a track number (7) in the bits the rules leave alone.
std::int32_t GoldenReserved(std::int32_t track = 7) {
  return WithReadingRules(track, CAudioOptions(test_support::RecordStrings()).ReadingRules());
}

std::string GoldenCache(const CWrittenAs& as = {}) {
  CCacheBytes c;
  if (as.m_bLongVersion)
    c.LongText("CACHEV310");
  else
    c.Text("CACHEV310");
  c.Int(2);
  c.Int(1).Text("a.mp3").Text("Song").Text("").Text("Abba").Text("Gold").Text("c").Byte(17).Int(3512).Int(
      219);
  c.Text("VBR")
      .Text("44.1 kHz")
      .Text("MPEG-1 Layer III")
      .Text("Joint stereo")
      .Text("1979")
      .Int(1)
      .Text("")
      .Int(GoldenReserved());
  c.Int(2).Text("w.wma").Text("").Text(as.m_folder);
  if (as.m_bLongArtist)
    c.LongText("ABBA");
  else
    c.Text("ABBA");
  c.Text("<Undefined>").Text("").Byte(148).Int(1);
  c.Int(2)
      .Text("")
      .Text("")
      .Text("Windows Media")
      .Text("Stereo")
      .Text("")
      .Int(2)
      .Text("Pop")
      .Int(GoldenReserved(0));
  c.Int(1).Int(1).Text("list.m3u").Text("Rock");
  return c.Bytes();
}

}  // namespace

class MelodromeDocTest : public ::testing::Test {
protected:
  // These tests are of the catalogue as the caches give it ("VerifyCache" 0); its check against
  // the disk has tests of its own.
  void SetUp() override {
    m_settings.VerifyCache = false;
    MakeDocument();
  }

  void MakeDocument() {
    CDocumentServices services;
    services.m_pAudioOptions = &m_options;
    services.m_pStrings = &m_strings;
    services.m_pReporter = &m_reporter;
    services.m_pSettingsStore = &m_store;
    services.m_strCacheFallbackFolder = m_temp / "fallback";
    services.m_strCacheLockFolder = m_strLockFolder;
    services.m_nCacheLockWaitMs = 100;
    m_doc = std::make_unique<CMelodromeDoc>(services, m_settings);
    m_doc->AddObserver(&m_observer);
  }

  std::string Mp3(std::string_view rel, std::string_view title = "t", std::string_view artist = "a",
                  std::string_view album = "b", unsigned char genre = 255) {
    return m_temp.Write(rel, Mp3Bytes(title, artist, album, genre));
  }

  // The records as paths relative to the temporary folder.
  std::vector<std::string> Records() const {
    std::vector<std::string> names;
    for (const CAudioFile* r : m_doc->GetFileList()) {
      std::string folder =
          r->m_strLocation.substr(std::min(r->m_strLocation.size(), m_temp.Path().size() + 1));
      names.push_back(folder.empty() ? r->m_strFileName : folder + "/" + r->m_strFileName);
    }
    return names;
  }
  // The document's change path.
  std::vector<CCacheFailure> Apply(const std::vector<CFileChange>& changes,
                                   IndexRebuild rebuild = IndexRebuild::Now) {
    return m_doc->ApplyFileChanges(changes, rebuild);
  }
  std::vector<std::string> PlaylistNames() const {
    std::vector<std::string> names;
    for (const auto& p : m_doc->Playlists()) names.push_back(p->m_strFileName);
    return names;
  }

  CTempFolder m_temp;
  CStringTable m_strings = test_support::RecordStrings();
  CAudioOptions m_options{m_strings};
  CRecordingReporter m_reporter;
  CAppSettings m_settings;
  CMemorySettingsStore m_store;
  CRecordingObserver m_observer;
  std::unique_ptr<CMelodromeDoc> m_doc;
  std::string m_strLockFolder;  // no locks unless a test asks
};

TEST_F(MelodromeDocTest, OpensAFolderInWalkOrderWithHintsTitleFilePathAndCache) {
  Mp3("m/z.mp3");
  Mp3("m/A.MP3");
  Mp3("m/sub/x.mp3");
  Mp3("m/.hidden.mp3");
  m_temp.Write("m/short.mp3", "too short");  // shorter than a tag: fails to load, skipped
  m_temp.Write("m/folder.mp3/in.mp3", Mp3Bytes("t", "a", "b"));
  m_temp.Write("m/list.m3u", "z.mp3\nsub/x.mp3\n");
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m/"));
  EXPECT_EQ(m_doc->GetAddress(), m_temp / "m");
  EXPECT_EQ(Records(), (std::vector<std::string>{"m/.hidden.mp3", "m/A.MP3", "m/z.mp3", "m/folder.mp3/in.mp3",
                                                 "m/sub/x.mp3"}));
  EXPECT_EQ(m_observer.m_hints, (std::vector<int>{1, 2}));
  EXPECT_EQ(m_doc->GetAddressKind(), AddressKind::Folder);
  EXPECT_EQ(m_doc->GetDisplayTitle(), m_temp / "m");
  EXPECT_EQ(m_doc->GetTitle(), m_temp / "m");
  EXPECT_EQ(m_settings.FilePath, m_temp / "m");
  EXPECT_EQ(m_store.ReadString("MP3", "FilePath", ""), m_temp / "m");
  ASSERT_EQ(m_doc->Playlists().GetCount(), 1u);
  EXPECT_EQ(m_doc->Playlists().GetAt(0)->GetCount(), 2u);
  EXPECT_EQ(m_doc->Artists().size(), 1u);
  EXPECT_EQ(ReadFile(m_temp / "m/mp3cache.tdx"), m_doc->ComposeCache(m_temp / "m"));

  // The same address with and without its trailing "/" reads the cache written above.
  m_temp.Write("m/new.mp3", Mp3Bytes("t", "a", "b"));
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  EXPECT_EQ(Records().size(), 5u);
  EXPECT_EQ(m_doc->GetFileList()[0]->m_nBitrate, 0);  // not stored in the cache
  EXPECT_FALSE(m_doc->GetFileList()[0]->m_strBitrate.empty());
  EXPECT_TRUE(m_reporter.m_messages.empty());
  m_doc->Rebuild();
  EXPECT_EQ(Records().size(), 6u);
  EXPECT_EQ(m_observer.m_hints, (std::vector<int>{1, 2, 1, 2, 1, 2}));
}

TEST_F(MelodromeDocTest, RefusesAnAddressThatCannotBeListedAndKeepsTheCatalogue) {
  Mp3("m/a.mp3");
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  m_observer.m_hints.clear();
  for (std::string bad : {m_temp / "missing", m_temp / "m/a.mp3", std::string()}) {
    EXPECT_FALSE(m_doc->OpenAddress(bad)) << bad;
  }
  EXPECT_TRUE(m_observer.m_hints.empty());
  EXPECT_EQ(Records(), (std::vector<std::string>{"m/a.mp3"}));
  EXPECT_EQ(m_doc->GetAddress(), m_temp / "m");
}

TEST_F(MelodromeDocTest, FollowsTheScanSettings) {
  Mp3("m/a.mp3");
  m_temp.Write("m/b.wma", "not read");
  m_temp.Write("m/l.m3u", "a.mp3\n");
  m_temp.Write("m/p.pls", "[playlist]\nNumberOfEntries=1\nFile1=a.mp3\n");
  m_settings.ScanMP3 = false;
  m_settings.ScanWMA = true;
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(PlaylistNames(), (std::vector<std::string>{"l.m3u", "p.pls"}));
  m_settings.ScanMP3 = true;
  m_settings.ScanPLS = false;
  m_doc->Rebuild();
  EXPECT_EQ(Records(), (std::vector<std::string>{"m/a.mp3"}));
  EXPECT_EQ(PlaylistNames(), (std::vector<std::string>{"l.m3u"}));
}

TEST_F(MelodromeDocTest, SearchesFavouritesInOrderWithACacheEach) {
  Mp3("f1/one.mp3");
  Mp3("f1/inner/two.mp3");
  Mp3("f2/three.mp3");
  m_temp.Write("f1/inner/l.m3u", "two.mp3\n");
  m_settings.FavoriteAddresses = m_temp / "f2" + ";" + m_temp / "f1" + ";;" + m_temp / "f1/inner" + ";";
  ASSERT_TRUE(m_doc->OpenAddress("My favourite addresses"));
  EXPECT_EQ(m_doc->GetAddress(), "*");
  EXPECT_EQ(m_doc->GetAddressKind(), AddressKind::Favourites);
  EXPECT_EQ(m_doc->GetDisplayTitle(), "My favourite addresses");
  EXPECT_EQ(m_settings.FilePath, "*");
  // The favourite inside another contributes its records (and playlist) twice.
  EXPECT_EQ(Records(),
            (std::vector<std::string>{"f2/three.mp3", "f1/one.mp3", "f1/inner/two.mp3", "f1/inner/two.mp3"}));
  EXPECT_EQ(PlaylistNames(), (std::vector<std::string>{"l.m3u", "l.m3u"}));
  ASSERT_EQ(m_doc->Artists().size(), 1u);
  EXPECT_EQ(m_doc->Artists()[0].Files().size(), 4u);

  // Each cache holds only what lies under its own address.
  auto count = [](const std::string& bytes) {
    CArchive ar = CArchive::ForLoading(bytes);
    std::string version;
    std::int32_t n = -1;
    ar.ReadString(version);
    ar.ReadInt32(n);
    return n;
  };
  EXPECT_EQ(count(ReadFile(m_temp / "f2/mp3cache.tdx")), 1);
  EXPECT_EQ(count(ReadFile(m_temp / "f1/mp3cache.tdx")), 2);  // each file once
  EXPECT_EQ(count(ReadFile(m_temp / "f1/inner/mp3cache.tdx")), 1);

  // Reopened from the three caches, again and again: the same catalogue.
  std::vector<std::string> before = Records();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(m_doc->OpenAddress("*"));
    EXPECT_EQ(Records(), before);
    EXPECT_EQ(PlaylistNames(), (std::vector<std::string>{"l.m3u", "l.m3u"}));
  }
}

TEST_F(MelodromeDocTest, ReadsAndRewritesAHandComposedCacheByteForByte) {
  m_temp.MakeFolder("music");
  const std::string golden = GoldenCache();
  m_temp.Write("music/mp3cache.tdx", golden);
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "music"));
  ASSERT_EQ(m_doc->GetFileList().size(), 2u);
  const CAudioFile& a = *m_doc->GetFileList()[0];
  const CAudioFile& w = *m_doc->GetFileList()[1];
  EXPECT_EQ(a.m_strLocation, m_temp / "music");
  EXPECT_EQ(a.PathKey(), m_temp / "music/a.mp3");
  EXPECT_EQ(a.m_nGenre, 17);
  EXPECT_EQ(a.m_nSize, 3512);
  EXPECT_EQ(a.m_nTime, 219);
  EXPECT_EQ(a.m_nReserved, GoldenReserved());
  EXPECT_EQ(a.m_nBitrate, 0);
  EXPECT_EQ(a.m_strBitrate, "VBR");
  EXPECT_EQ(w.m_strLocation, m_temp / "music/Rock/Live");
  EXPECT_EQ(w.GetExtension(), ".wma");
  EXPECT_EQ(w.GetGenreName(), "Pop");
  // The playlist's file does not exist: it is listed all the same, without entries.
  ASSERT_EQ(m_doc->Playlists().GetCount(), 1u);
  EXPECT_EQ(m_doc->Playlists().GetAt(0)->m_strFolder, m_temp / "music/Rock");
  EXPECT_EQ(m_doc->Playlists().GetAt(0)->GetCount(), 0u);
  EXPECT_EQ(m_doc->ComposeCache(m_temp / "music"), golden);
  // Written again by a change (here RebuildIndex) and by the search of a rebuild: the same bytes.
  unlink((m_temp / "music/mp3cache.tdx").c_str());
  m_doc->RebuildIndex();
  EXPECT_EQ(ReadFile(m_temp / "music/mp3cache.tdx"), golden);
}

// A cache read may be valid and still stand otherwise than it is composed; a change made then
// rewrites the changed file's record as the file now holds it and keeps every other byte as it
// was written, and the cache reads back as the catalogue.
TEST_F(MelodromeDocTest, AChangeToACacheWrittenAnotherWayKeepsTheOtherRecordsAsWritten) {
  const std::vector<std::pair<const char*, CWrittenAs>> cases = {
      {"as composed", {}},
      {"a folder written with \\", {false, false, "Rock\\Live"}},
      {"a folder ending in /", {false, false, "Rock/Live/"}},
      {"a text with a long length", {false, true}},
      {"a version text with a long length", {true, false}},
  };
  for (const auto& [what, as] : cases) {
    CTempFolder temp;
    temp.Write("music/a.mp3", Mp3Bytes("t", "a", "b", 255));
    temp.MakeFolder("music/Rock/Live");
    const std::string golden = GoldenCache(as);
    temp.Write("music/mp3cache.tdx", golden);
    ASSERT_TRUE(m_doc->OpenAddress(temp / "music")) << what;
    ASSERT_EQ(m_doc->GetFileList().size(), 2u) << what;
    auto* record = const_cast<CAudioFile*>(m_doc->GetFileList()[0]);
    CTagValues values;
    values.SetTitle("New");
    ASSERT_EQ(record->WriteTag(values), 1) << what;
    Apply({CFileChange::Retagged(*record)});
    // The second record (w.wma) and the playlists keep their bytes.
    const std::string written = ReadFile(temp / "music/mp3cache.tdx");
    const std::string second("\x02\0\0\0\x05w.wma", 10);
    ASSERT_NE(golden.find(second), std::string::npos);
    EXPECT_EQ(written.substr(std::min(written.size(), written.find(second))),
              golden.substr(golden.find(second)))
        << what;
    // The first is the file as it is now.
    CMp3File now(m_options);
    ASSERT_EQ(now.Load(temp / "music", "a.mp3", ""), 1);
    ASSERT_TRUE(m_doc->OpenAddress(temp / "music")) << what;
    ASSERT_EQ(m_doc->GetFileList().size(), 2u) << what;
    const CAudioFile& reread = *m_doc->GetFileList()[0];
    EXPECT_EQ(reread.m_strTitle, "New") << what;
    EXPECT_EQ(reread.m_nSize, now.m_nSize) << what;
    EXPECT_EQ(reread.m_strBitrate, now.m_strBitrate) << what;
    EXPECT_EQ(reread.Track(), now.Track()) << what;  // the file's track, as read after the write
    EXPECT_TRUE(ReadUnderRules(reread.m_nReserved, m_options.ReadingRules())) << what;
    EXPECT_EQ(m_doc->GetFileList()[1]->m_strLocation, temp / "music/Rock/Live") << what;
  }
}

TEST_F(MelodromeDocTest, ALargeCacheIsReopenedInItsOrderOnThreadsAsOnOne) {
  // Records enough to be read and handed over on several threads, written straight as a cache.
  m_temp.MakeFolder("big");
  const std::string base = m_temp / "big/";
  std::vector<std::unique_ptr<CAudioFile>> owned;
  CMp3FileList list;
  for (int i = 0; i < 40000; ++i) {
    auto record = std::make_unique<CMp3File>(m_options);
    record->m_strLocation =
        base + "Artist " + std::to_string(i / 100) + "/Album " + std::to_string(i / 10 % 10);
    record->m_strFileName = std::to_string(i % 10) + " Track.mp3";
    record->m_strTitle = "Track " + std::to_string(i);
    record->m_nReserved = GoldenReserved(0);
    list.Add(record.get());
    owned.push_back(std::move(record));
  }
  const std::string bytes = ComposeCache(list, CPlaylistList(), base);
  ASSERT_GE(bytes.size(), kThreadedParseMinimumBytes);
  for (unsigned threads : {4u, 1u}) {
    m_temp.Write("big/mp3cache.tdx", bytes);
    m_doc->Search().SetReadThreads(threads);
    ASSERT_TRUE(m_doc->OpenAddress(m_temp / "big"));
    ASSERT_EQ(m_doc->GetFileList().size(), owned.size()) << threads;
    EXPECT_EQ(m_doc->ComposeCache(m_temp / "big"), bytes) << threads;
    EXPECT_EQ(m_doc->GetFileList()[39999]->m_strTitle, "Track 39999");
    // Records made together are deleted one at a time, the others staying whole; the rest go
    // with the catalogue when the address is opened again, and with the document.
    CMp3FileList kept;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if ((i % 3 != 1 || i >= 3000) && i != 39999) kept.Add(list[i]);
    }
    std::vector<const CAudioFile*> doomed;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if ((i % 3 == 1 && i < 3000) || i == 39999) doomed.push_back(m_doc->GetFileList()[i]);
    }
    std::vector<CFileChange> changes;
    for (const CAudioFile* record : doomed) changes.push_back(CFileChange::Deleted(record->GetFilePath()));
    // The records leave the catalogue, and the cache is patched where they stood.
    Apply(changes);
    EXPECT_EQ(m_doc->ComposeCache(m_temp / "big"), ComposeCache(kept, CPlaylistList(), base)) << threads;
    EXPECT_EQ(ReadFile(m_temp / "big/mp3cache.tdx"), ComposeCache(kept, CPlaylistList(), base)) << threads;
  }
}

TEST_F(MelodromeDocTest, DiscardsEveryTruncatedOrMalformedCacheWholeAndSearches) {
  m_temp.MakeFolder("music");
  Mp3("music/real.mp3");
  const std::string golden = GoldenCache();
  std::vector<std::pair<std::string, std::string>> cases;
  for (std::size_t cut = 0; cut < golden.size(); ++cut)
    cases.push_back({"cut at " + std::to_string(cut), golden.substr(0, cut)});
  auto head = [] { return CCacheBytes().Text("CACHEV310"); };
  // `inner` is the type the record's own fields give; the cache writes the record's kind twice.
  auto record = [](CCacheBytes c, std::int32_t type, std::string_view relative, std::string_view name,
                   std::optional<std::int32_t> inner = std::nullopt) {
    c.Int(type).Text(name).Text("").Text(relative).Text("").Text("").Text("").Byte(0).Int(0).Int(0);
    c.Text("").Text("").Text("").Text("").Text("").Int(inner.value_or(type)).Text("").Int(0);
    return c;
  };
  cases.push_back({"negative count", head().Int(-1).Int(0).Bytes()});
  cases.push_back({"huge count", head().Int(0x7FFFFFFF).Int(0).Bytes()});
  cases.push_back({"type 3", record(head().Int(1), 3, "", "x.mp3").Int(0).Bytes()});
  cases.push_back({"type 0", record(head().Int(1), 0, "", "x.mp3").Int(0).Bytes()});
  cases.push_back({"kinds that disagree", record(head().Int(1), 1, "", "x.mp3", 257).Int(0).Bytes()});
  cases.push_back(
      {"an MPEG kind on a Windows Media record", record(head().Int(1), 2, "", "x.wma", 1).Int(0).Bytes()});
  cases.push_back({"folder outside", record(head().Int(1), 1, "../etc", "x.mp3").Int(0).Bytes()});
  cases.push_back({"absolute folder", record(head().Int(1), 1, "/etc", "x.mp3").Int(0).Bytes()});
  cases.push_back({"name with slash", record(head().Int(1), 1, "", "../x.mp3").Int(0).Bytes()});
  cases.push_back({"negative playlists", head().Int(0).Int(-3).Bytes()});
  cases.push_back({"huge playlists", head().Int(0).Int(1000).Bytes()});
  cases.push_back({"text past the end", head().Int(0).Int(1).Int(1).Text("l.m3u").Byte(200).Bytes() + "abc"});
  cases.push_back({"bytes after the end", golden + "x"});
  cases.push_back({"wide text marker", std::string("\xFF\xFE\xFF\x09", 4) + "CACHEV310"});
  for (const auto& [name, bytes] : cases) {
    m_temp.Write("music/mp3cache.tdx", bytes);
    ASSERT_TRUE(m_doc->OpenAddress(m_temp / "music")) << name;
    EXPECT_EQ(Records(), (std::vector<std::string>{"music/real.mp3"})) << name;
    EXPECT_TRUE(m_doc->Playlists().IsEmpty()) << name;
  }
  EXPECT_TRUE(m_reporter.m_messages.empty());
  // And the whole cache is read.
  m_temp.Write("music/mp3cache.tdx", golden);
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "music"));
  EXPECT_EQ(Records(), (std::vector<std::string>{"music/a.mp3", "music/Rock/Live/w.wma"}));
}

TEST_F(MelodromeDocTest, AnnouncesACacheOfAnotherVersionThenSearchesAndRewritesIt) {
  Mp3("m/a.mp3");
  m_temp.Write("m/mp3cache.tdx", CCacheBytes().Text("CACHEV300").Int(0).Int(0).Bytes());
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  ASSERT_EQ(m_reporter.m_messages,
            (std::vector<std::string>{"Cache file version is too old ! Press OK to rebuild it."}));
  EXPECT_EQ(m_reporter.m_icons[0], IReporter::Icon::Warning);
  EXPECT_EQ(Records(), (std::vector<std::string>{"m/a.mp3"}));
  EXPECT_EQ(ReadFile(m_temp / "m/mp3cache.tdx").substr(0, 10), std::string("\x09") + "CACHEV310");
}

TEST_F(MelodromeDocTest, AMovedFolderKeepsItsCacheValid) {
  Mp3("old/a.mp3");
  Mp3("old/Rock/b.mp3");
  m_temp.Write("old/Rock/l.m3u", "b.mp3\n");
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "old"));
  std::filesystem::rename(m_temp / "old", m_temp / "new");
  unlink((m_temp / "new/a.mp3").c_str());  // the cache is never compared with the disk
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "new"));
  EXPECT_EQ(Records(), (std::vector<std::string>{"new/a.mp3", "new/Rock/b.mp3"}));
  EXPECT_EQ(m_doc->GetFileList()[1]->PathKey(), m_temp / "new/Rock/b.mp3");
  ASSERT_EQ(m_doc->Playlists().GetCount(), 1u);
  EXPECT_EQ(m_doc->Playlists().GetAt(0)->m_strFolder, m_temp / "new/Rock");
  ASSERT_EQ(m_doc->Playlists().GetAt(0)->GetCount(), 1u);
}

TEST_F(MelodromeDocTest, WithoutUseCachedCatalogSearchesButStillWritesTheCache) {
  Mp3("m/a.mp3");
  m_settings.UseCachedCatalog = false;
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  const std::string first = ReadFile(m_temp / "m/mp3cache.tdx");
  EXPECT_NE(first, "<none>");
  Mp3("m/b.mp3");
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  EXPECT_EQ(Records().size(), 2u);
  EXPECT_NE(ReadFile(m_temp / "m/mp3cache.tdx"), first);
}

// A cache says, in each record, the reading rules it was read under ("ReadID3v2", the ID3v1 code
// page): one written under other rules (an earlier version's, another user's) is searched again,
// once, at the next start as in the running program, and its cache written anew.
TEST_F(MelodromeDocTest, ACacheWrittenUnderOtherReadingRulesIsSearchedAgain) {
  using namespace test_support;
  m_temp.Write("m/v2.mp3", Id3v2TagBytes(3, Id3v2Frame("TPE1", Id3v2Text(0, "Tagged"))) + MpegFrames(2));
  Mp3("m/v1.mp3", "t", "Plain");
  auto artists = [&] {
    std::vector<std::string> names;
    for (const CAudioFile* r : m_doc->GetFileList()) names.push_back(r->m_strArtist);
    return names;
  };
  // An earlier version's cache: records that state no rules.
  {
    CAudioFileList owned;
    CMp3FileList list;
    for (const char* name : {"v1.mp3", "v2.mp3"}) {
      auto record = std::make_unique<CMp3File>(m_options);
      record->m_strLocation = m_temp / "m";
      record->m_strFileName = name;
      record->m_strArtist = "From the old cache";
      list.Add(record.get());
      owned.push_back(std::move(record));
    }
    m_temp.Write("m/mp3cache.tdx", ComposeCache(list, CPlaylistList(), m_temp / "m/"));
  }
  const std::vector<std::string> undefined{"Plain", "<Undefined>"}, tagged{"Plain", "Tagged"};
  auto with = [](int files, const std::vector<std::string>& last) {
    std::vector<std::string> names(static_cast<std::size_t>(files), "a");
    names.insert(names.end(), last.begin(), last.end());
    return names;
  };
  const struct {
    bool readId3v2;
    const char* encoding;
    bool newDocument;  // as at the next start
    std::vector<std::string> artists;
  } steps[] = {
      {true, "windows-1252", false, with(1, tagged)},     // no rules stated: searched again
      {true, "windows-1252", false, with(1, tagged)},     // the cache just written is read
      {false, "windows-1252", true, with(3, undefined)},  // another "ReadID3v2": searched again
      {false, "windows-1252", false, with(3, undefined)},
      {true, "windows-1251", true, with(5, tagged)},   // another user's code page: searched again
      {true, "windows-1252", false, with(6, tagged)},  // changed in the running program
      {true, "windows-1252", true, with(6, tagged)},
  };
  int step = 0;
  for (const auto& s : steps) {
    // A file that only a search finds tells a search from a read of the cache.
    Mp3("m/later" + std::to_string(++step) + ".mp3");
    m_options.SetReadId3v2(s.readId3v2);
    m_options.SetId3v1Encoding(s.encoding);
    if (s.newDocument) MakeDocument();
    ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
    EXPECT_EQ(artists(), s.artists) << "step " << step;
  }
  // No note of the rules anywhere: the caches say them.
  EXPECT_FALSE(std::filesystem::exists(m_temp / "fallback/reading-rules"));
}

// Track numbers go through the cache in the reserved field: a cache of a version that stated its
// rules but read no tracks (every record "no track") is searched again once, and then read with
// the files' tracks; so is one of a version that stated no rules at all. The threaded reading of
// a large cache takes them as the one-thread reading does.
TEST_F(MelodromeDocTest, TrackNumbersGoThroughTheCache) {
  using namespace test_support;
  m_temp.Write("m/v2.mp3", Id3v2TagBytes(3, Id3v2Frame("TRCK", Id3v2Text(0, "4/9"))) + MpegFrames(2));
  std::string v11 = Mp3Bytes("t", "a", "b", 17);
  v11[v11.size() - 2] = 11;  // the ID3v1.1 track
  m_temp.Write("m/v11.mp3", v11);
  Mp3("m/none.mp3");
  const std::vector<int> tracks{0, 4, 11};
  auto shown = [&] {
    std::vector<int> seen;
    for (const CAudioFile* r : m_doc->GetFileList())
      if (r->m_strFileName.starts_with("later"))
        seen.insert(seen.begin(), -1);  // a file only a search finds
      else
        seen.push_back(r->Track());
    return seen;
  };
  const std::uint32_t today = m_options.ReadingRules();
  const struct {
    const char* what;
    std::uint32_t oldRules;
  } olds[] = {{"rules without tracks", today & ~kRulesTracksRead}, {"no rules", 0}};
  int later = 0;
  for (const auto& old : olds) {
    {
      CAudioFileList owned;
      CMp3FileList list;
      for (const char* name : {"none.mp3", "v2.mp3", "v11.mp3"}) {
        auto record = std::make_unique<CMp3File>(m_options);
        record->m_strLocation = m_temp / "m";
        record->m_strFileName = name;
        record->m_nReserved = static_cast<std::int32_t>(old.oldRules);
        list.Add(record.get());
        owned.push_back(std::move(record));
      }
      m_temp.Write("m/mp3cache.tdx", ComposeCache(list, CPlaylistList(), m_temp / "m/"));
    }
    Mp3("m/later" + std::to_string(++later) + ".mp3");
    MakeDocument();
    ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m")) << old.what;
    std::vector<int> searched(static_cast<std::size_t>(later), -1);
    searched.insert(searched.end(), tracks.begin(), tracks.end());
    std::vector<int> got = shown();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, searched) << old.what << ": searched again";
    // The next start reads the cache just written: the tracks without a search.
    Mp3("m/later" + std::to_string(++later) + ".mp3");
    MakeDocument();
    ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m")) << old.what;
    got = shown();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, searched) << old.what << ": from the cache";
    for (const CAudioFile* r : m_doc->GetFileList())
      EXPECT_TRUE(ReadUnderRules(r->m_nReserved, today)) << std::string(r->m_strFileName);
  }
  // A cache large enough to be read on several threads keeps every record's track.
  m_temp.MakeFolder("big");
  CAudioFileList owned;
  CMp3FileList list;
  for (int i = 0; i < 40000; ++i) {
    auto record = std::make_unique<CMp3File>(m_options);
    record->m_strLocation = m_temp / "big";
    record->m_strFileName = std::to_string(i) + ".mp3";
    record->m_nReserved = WithTrack(static_cast<std::int32_t>(today), i % 65536);
    list.Add(record.get());
    owned.push_back(std::move(record));
  }
  const std::string bytes = ComposeCache(list, CPlaylistList(), m_temp / "big/");
  ASSERT_GE(bytes.size(), kThreadedParseMinimumBytes);
  m_temp.Write("big/mp3cache.tdx", bytes);
  m_doc->Search().SetReadThreads(4);
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "big"));
  ASSERT_EQ(m_doc->GetFileList().size(), 40000u);
  for (const CAudioFile* r : m_doc->GetFileList())
    ASSERT_EQ(r->Track(), std::stoi(std::string(r->m_strFileName)));
}

TEST_F(MelodromeDocTest, KeepsTheCacheOfAnUnwritableFolderInTheFallbackFolder) {
  Mp3("m/a.mp3");
  // A folder in the cache file's place makes the in-folder cache impossible to write, even for
  // root, for whom permissions would not.
  m_temp.MakeFolder("m/mp3cache.tdx");
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  const std::string fallback = FallbackCacheFilePath(m_temp / "m", m_temp / "fallback");
  EXPECT_EQ(ReadFile(fallback), m_doc->ComposeCache(m_temp / "m"));
  unlink((m_temp / "m/a.mp3").c_str());
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  EXPECT_EQ(Records(), (std::vector<std::string>{"m/a.mp3"}));  // from the fallback cache
  // Once the medium is gone, its fallback cache is not shown for it (among the favourites, which
  // are searched whatever each of them holds).
  std::filesystem::remove_all(m_temp / "m");
  m_settings.FavoriteAddresses = m_temp / "m";
  ASSERT_TRUE(m_doc->OpenAddress("*"));
  EXPECT_TRUE(Records().empty());
}

// A tag edit or a deletion made here reaches every other cache that lists the file (a parent
// folder's, opened before), so that opening that address again shows the change.
TEST_F(MelodromeDocTest, OtherCachesFollowTheChangesMadeHere) {
  Mp3("m/y.mp3", "Why");
  Mp3("m/sub/x.mp3", "Old");
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m/sub"));
  CAudioFile* record = const_cast<CAudioFile*>(m_doc->GetFileList()[0]);
  CTagValues values;
  values.SetTitle("New");
  ASSERT_EQ(record->WriteTag(values), 1);
  Apply({CFileChange::Retagged(*record)});
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  ASSERT_EQ(Records(), (std::vector<std::string>{"m/y.mp3", "m/sub/x.mp3"}));
  EXPECT_EQ(m_doc->GetFileList()[1]->m_strTitle, "New");

  // Deleted from the sub folder's catalogue: gone from the parent's cache as well.
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m/sub"));
  record = const_cast<CAudioFile*>(m_doc->GetFileList()[0]);
  const std::string path = record->GetFilePath();
  ASSERT_TRUE(record->Delete());
  Apply({CFileChange::Deleted(path)});
  EXPECT_TRUE(m_doc->GetFileList().empty());
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  EXPECT_EQ(Records(), (std::vector<std::string>{"m/y.mp3"}));
}

// A cache whose lock another process keeps is not written after a short wait, and the user is
// told which.
TEST_F(MelodromeDocTest, ACacheLockedElsewhereIsReported) {
  m_strLockFolder = m_temp / "locks";
  MakeDocument();
  Mp3("m/a.mp3");
  const CCacheLock held(m_temp / "m", m_strLockFolder);
  ASSERT_TRUE(held.Held());
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  EXPECT_EQ(m_reporter.m_messages,
            std::vector<std::string>{"The cache file " + (m_temp / "m/mp3cache.tdx") +
                                     " is being written by another program; it was not updated."});
  EXPECT_EQ(ReadFile(m_temp / "m/mp3cache.tdx"), "<none>");
}

// A cache written here and locked elsewhere afterwards: a write that changes nothing says
// nothing, one with a change to make says it could not.
TEST_F(MelodromeDocTest, ALockedCacheIsReportedOnlyWhenItHadToChange) {
  m_strLockFolder = m_temp / "locks";
  MakeDocument();
  Mp3("m/a.mp3");
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  const std::string written = ReadFile(m_temp / "m/mp3cache.tdx");
  const CCacheLock held(m_temp / "m", m_strLockFolder);
  ASSERT_TRUE(held.Held());
  m_doc->WriteCaches();
  EXPECT_TRUE(m_reporter.m_messages.empty());
  CAudioFile* record = const_cast<CAudioFile*>(m_doc->GetFileList()[0]);
  CTagValues values;
  values.SetTitle("New");
  ASSERT_EQ(record->WriteTag(values), 1);
  EXPECT_EQ(Apply({CFileChange::Retagged(*record)}).size(), 1u);
  EXPECT_EQ(m_reporter.m_messages.size(), 1u);
  EXPECT_EQ(ReadFile(m_temp / "m/mp3cache.tdx"), written);
}

TEST_F(MelodromeDocTest, ACancelledSearchKeepsWhatItFoundAndWritesNoCache) {
  for (int i = 0; i < 5; ++i) Mp3("m/d" + std::to_string(i) + "/a.mp3");
  struct CCanceller final : ISearchObserver {
    CMelodromeDoc* doc;
    std::vector<CSearchProgress> seen;
    void OnSearchProgress(const CSearchProgress& p) override {
      seen.push_back(p);
      if (p.m_nFoldersWalked >= 2) doc->CancelSearch();
    }
  } canceller;
  canceller.doc = m_doc.get();
  m_doc->Search().SetObserver(&canceller);
  m_doc->Search().SetReadThreads(1);
  m_doc->Search().SetProgressInterval(0);
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  EXPECT_TRUE(m_doc->WasCancelled());
  EXPECT_TRUE(Records().empty());  // cancelled during the walk: nothing read yet
  EXPECT_EQ(m_observer.m_hints, (std::vector<int>{1, 2}));
  EXPECT_EQ(ReadFile(m_temp / "m/mp3cache.tdx"), "<none>");
  m_doc->WriteCaches();
  EXPECT_EQ(ReadFile(m_temp / "m/mp3cache.tdx"), "<none>");
  EXPECT_FALSE(canceller.seen.empty());

  m_doc->Search().SetObserver(nullptr);
  m_doc->Rebuild();
  EXPECT_FALSE(m_doc->WasCancelled());
  EXPECT_EQ(Records().size(), 5u);
  EXPECT_NE(ReadFile(m_temp / "m/mp3cache.tdx"), "<none>");
}

TEST_F(MelodromeDocTest, ThreadedAndBatchedReadsGiveTheSameCatalogue) {
  for (int i = 0; i < 300; ++i) {
    std::string n = std::to_string(i);
    Mp3("m/" + std::to_string(i % 7) + "/f" + n + ".mp3", "t" + n, "artist" + std::to_string(i % 13),
        "al" + n, static_cast<unsigned char>(i % 150));
    if (i % 50 == 0) m_temp.Write("m/" + std::to_string(i % 7) + "/bad" + n + ".mp3", "short");
  }
  // Enough playlists to be read on several threads: entries in the catalogue, outside it, missing.
  for (int p = 0; p < 12; ++p) {
    std::string list;
    for (int i = p; i < 300; i += 25)
      list += "../" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".mp3\n";
    // Entries of the playlist's own folder, found in the catalogue.
    for (int i = p % 7; i < 300; i += 7 * 9) list += "f" + std::to_string(i) + ".mp3\n";
    list += "gone.mp3\n/elsewhere/x.wma\n";
    m_temp.Write("m/" + std::to_string(p % 7) + "/list" + std::to_string(p) + ".m3u", list);
  }
  const auto playlists = [&] {
    std::string text;
    for (const auto& playlist : m_doc->Playlists()) {
      text += playlist->GetFullPath() + ":";
      for (std::size_t e = 0; e < playlist->GetCount(); ++e)
        text += " " + playlist->GetAt(e)->GetFilePath() + "=" + std::string(playlist->GetAt(e)->m_strTitle);
      text += "\n";
    }
    return text;
  };
  // Whether the document resolved each entry as a lookup of the whole catalogue does (its own
  // holds only the folders the playlists name). A record read from a cache holds no bit rate, a
  // file read from disk does: after a reopening, this tells a resolved entry from one read.
  const auto resolvedAsByWholeLookup = [&] {
    const CEntryLookup whole = CEntryLookup::FromRecords(m_doc->GetFileList());
    const auto describe = [](const CPlaylist& playlist) {
      std::string text;
      for (const auto& entry : playlist.Entries())
        text += entry->GetFilePath() + "=" + std::string(entry->m_strTitle) + "/" +
                std::to_string(entry->m_nBitrate) + " ";
      return text;
    };
    for (const auto& playlist : m_doc->Playlists()) {
      CPlaylist again(playlist->Options(), playlist->m_strFileName, playlist->m_strFolder,
                      playlist->GetType());
      again.ReadEntries(whole);
      EXPECT_EQ(describe(*playlist), describe(again)) << playlist->GetFullPath();
    }
  };
  m_settings.UseCachedCatalog = false;
  m_doc->Search().SetReadThreads(1);
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  const std::string single = m_doc->ComposeCache(m_temp / "m");
  const std::string singlePlaylists = playlists();
  ASSERT_EQ(m_doc->Playlists().GetCount(), 12u);
  resolvedAsByWholeLookup();
  std::size_t artists = m_doc->Artists().size();
  m_doc->Search().SetReadThreads(8);
  m_doc->Rebuild();
  EXPECT_EQ(m_doc->GetFileList().size(), 300u);
  EXPECT_EQ(m_doc->ComposeCache(m_temp / "m"), single);
  EXPECT_EQ(playlists(), singlePlaylists);
  EXPECT_EQ(m_doc->Artists().size(), artists);
  // Reopened from the cache, the playlists read on several threads.
  m_settings.UseCachedCatalog = true;
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  EXPECT_EQ(m_doc->ComposeCache(m_temp / "m"), single);
  EXPECT_EQ(playlists(), singlePlaylists);
  resolvedAsByWholeLookup();
  m_settings.UseCachedCatalog = false;
  // One thread, each file read with calls of its own rather than in batches.
  m_doc->Search().SetReadThreads(1);
  m_doc->Search().SetBatchedReads(false);
  m_doc->Rebuild();
  EXPECT_EQ(m_doc->ComposeCache(m_temp / "m"), single);
}

// On several threads the files are read while the folders are still listed, and those of folders
// reached through links after the walk: the catalogue is the one-thread search's all the same,
// the two kinds merged in walk order, with folders wide enough to be listed in several steps.
TEST_F(MelodromeDocTest, FilesReadDuringTheWalkAndAfterItGiveTheOneThreadCatalogue) {
  for (int i = 0; i < 1200; ++i) {
    const std::string n = std::to_string(i);
    const std::string folder = "m/" + std::to_string(i % 3) + "/" + std::to_string(i % 600);
    Mp3(folder + "/f" + n + ".mp3", "t" + n, "artist" + std::to_string(i % 13), "al" + n,
        static_cast<unsigned char>(i % 150));
    if (i % 97 == 0) m_temp.Write(folder + "/bad" + n + ".mp3", "short");
  }
  for (int i = 0; i < 150; ++i)
    Mp3("outside/" + std::to_string(i % 4) + "/o" + std::to_string(i) + ".mp3", "o" + std::to_string(i));
  Mp3("m/top.mp3", "top");
  ASSERT_EQ(symlink("../../outside", (m_temp / "m/1/A-out").c_str()), 0);
  ASSERT_EQ(symlink("../2", (m_temp / "m/0/B-in").c_str()), 0);  // already walked by its own path
  ASSERT_EQ(symlink("../../outside/3", (m_temp / "m/2/5/deeper").c_str()), 0);
  // The progress counts every MPEG file found as one to read, those read during the walk too.
  struct CCounter final : ISearchObserver {
    std::size_t m_nMostToRead = 0;
    bool m_bReadWithin = true;
    void OnSearchProgress(const CSearchProgress& progress) override {
      m_nMostToRead = std::max(m_nMostToRead, progress.m_nFilesToRead);
      m_bReadWithin = m_bReadWithin && progress.m_nFilesRead <= progress.m_nFilesToRead;
    }
  } counter;
  m_doc->Search().SetObserver(&counter);
  m_doc->Search().SetProgressInterval(0);
  constexpr std::size_t kMpegFiles = 1351 + 13;  // the short ones are found, and give no record
  m_settings.UseCachedCatalog = false;
  m_doc->Search().SetReadThreads(1);
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  const std::string single = m_doc->ComposeCache(m_temp / "m");
  ASSERT_EQ(m_doc->GetFileList().size(), 1351u);
  EXPECT_EQ(counter.m_nMostToRead, kMpegFiles);
  for (unsigned threads : {2u, 8u}) {
    SCOPED_TRACE(threads);
    for (bool batched : {true, false}) {
      counter = CCounter();
      m_doc->Search().SetReadThreads(threads);
      m_doc->Search().SetBatchedReads(batched);
      m_doc->Rebuild();
      EXPECT_EQ(m_doc->GetFileList().size(), 1351u);
      EXPECT_EQ(m_doc->ComposeCache(m_temp / "m"), single);
      EXPECT_EQ(counter.m_nMostToRead, kMpegFiles);
      EXPECT_TRUE(counter.m_bReadWithin);
    }
  }
  m_doc->Search().SetObserver(nullptr);
}

TEST_F(MelodromeDocTest, AddressKindsAndTitles) {
  // The search of "/" is stopped as soon as it starts.
  struct CCanceller final : ISearchObserver {
    CMelodromeDoc* doc = nullptr;
    void OnSearchProgress(const CSearchProgress&) override { doc->CancelSearch(); }
  } canceller;
  canceller.doc = m_doc.get();
  m_doc->Search().SetObserver(&canceller);
  COpenOptions quiet;
  quiet.m_bRebuild = true;
  quiet.m_bRememberAddress = false;
  const COpenResult root = m_doc->OpenAddress("/", quiet);
  ASSERT_TRUE(root);
  EXPECT_TRUE(root.m_bCancelled);
  EXPECT_EQ(root.m_nKind, AddressKind::DriveRoot);
  EXPECT_EQ(m_doc->GetAddressKind(), AddressKind::DriveRoot);
  EXPECT_EQ(root.m_strTitle, m_doc->GetDisplayTitle());
  EXPECT_EQ(root.m_strTitle.substr(root.m_strTitle.size() - 4), " (/)");
  const COpenResult folder = m_doc->OpenAddress(m_temp.Path() + "/", quiet);
  EXPECT_EQ(folder.m_nKind, AddressKind::Folder);
  EXPECT_EQ(folder.m_strTitle, m_temp.Path());
  EXPECT_EQ(folder.m_strAddress, m_temp.Path());
  const COpenResult favourites = m_doc->OpenAddress("*", quiet);
  EXPECT_EQ(favourites.m_nKind, AddressKind::Favourites);
  EXPECT_EQ(favourites.m_strTitle, "My favourite addresses");
  EXPECT_EQ(m_settings.FilePath, std::string());  // none of them remembered
}

TEST_F(MelodromeDocTest, RemovesPlaylistsAndRecords) {
  Mp3("m/a.mp3");
  Mp3("m/b.mp3");
  m_temp.Write("m/l.m3u", "a.mp3\n");
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  CPlaylist* playlist = m_doc->Playlists().GetAt(0);
  EXPECT_TRUE(m_doc->RemovePlaylist(playlist));
  EXPECT_FALSE(m_doc->RemovePlaylist(&m_doc->WorkingPlaylist()));
  EXPECT_TRUE(m_doc->Playlists().IsEmpty());
  const std::string a = m_doc->GetFileList()[0]->GetFilePath();
  Apply({CFileChange::Deleted(a)});
  Apply({CFileChange::Deleted(a)});
  EXPECT_EQ(Records(), (std::vector<std::string>{"m/b.mp3"}));
  ASSERT_EQ(m_doc->Artists().size(), 1u);
  EXPECT_EQ(m_doc->Artists()[0].Files().size(), 1u);
  EXPECT_TRUE(CMelodromeDoc::FileExists(m_temp / "m/b.mp3"));
  EXPECT_FALSE(CMelodromeDoc::FileExists(m_temp / "m/a.mp3x"));
  // The working playlist survives every search.
  m_doc->WorkingPlaylist().Append(CAudioFile::CopyOf(*m_doc->GetFileList()[0]));
  m_doc->Rebuild();
  EXPECT_EQ(m_doc->WorkingPlaylist().GetCount(), 1u);
}

TEST(MelodromeDocFavourites, SplitsAtSemicolonsAndLeavesOutEmptyEntries) {
  EXPECT_EQ(CMelodromeDoc::SplitFavourites("/a;/b"), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(CMelodromeDoc::SplitFavourites("/a;;/b;"), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(CMelodromeDoc::SplitFavourites(" /a ;*"), (std::vector<std::string>{" /a "}));
  EXPECT_TRUE(CMelodromeDoc::SplitFavourites("").empty());
}

TEST_F(MelodromeDocTest, SurvivesDamagedCaches) {
  m_temp.MakeFolder("music");
  Mp3("music/real.mp3");
  const std::string golden = GoldenCache();
  COpenOptions readOnly;
  readOnly.m_bRememberAddress = false;
  readOnly.m_bWriteCaches = false;
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = golden;
    for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
      bytes[random() % bytes.size()] = static_cast<char>(random());
    m_temp.Write("music/mp3cache.tdx", bytes);
    ASSERT_TRUE(m_doc->OpenAddress(m_temp / "music", readOnly));
    // Either the cache whole, or nothing of it and the folder searched.
    const std::vector<std::string> records = Records();
    if (std::find(records.begin(), records.end(), "music/real.mp3") != records.end()) {
      EXPECT_EQ(records, (std::vector<std::string>{"music/real.mp3"}));
      EXPECT_TRUE(m_doc->Playlists().IsEmpty());
    }
  }
}

TEST(RecordReading, AFileGoneOrOfAnotherTypeGivesNoRecord) {
  CTempFolder temp;
  const CStringTable strings = test_support::RecordStrings();
  const CAudioOptions options(strings);
  temp.Write("music/there.mp3", Mp3Bytes("t", "a", "b"));
  // A file listed by the walk but gone when it is read is skipped.
  EXPECT_EQ(ReadRecord(options, -1, temp / "music", "gone.mp3", kAudioTypeMp3), nullptr);
  EXPECT_EQ(ReadRecord(options, -1, temp / "music", "there.mp3", 7), nullptr);
  const std::unique_ptr<CAudioFile> record =
      ReadRecord(options, -1, temp / "music", "there.mp3", kAudioTypeMp3);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_strTitle, "t");
}

// A program about to end hands its catalogue over instead of freeing it: the document is empty,
// and what it held stays readable to the end (nothing is freed under a pointer still held).
TEST_F(MelodromeDocTest, ACatalogueKeptUntilExitLeavesTheDocumentEmpty) {
  Mp3("m/a.mp3", "Kept");
  m_temp.Write("m/l.m3u", "a.mp3\n");
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  ASSERT_EQ(m_doc->GetFileList().size(), 1u);
  const CAudioFile* record = m_doc->GetFileList()[0];
  const CPlaylist* playlist = m_doc->Playlists().GetAt(0);
  ASSERT_NE(playlist, nullptr);
  m_doc->KeepCatalogueUntilExit();
  EXPECT_TRUE(m_doc->GetFileList().empty());
  EXPECT_TRUE(m_doc->Artists().empty());
  EXPECT_EQ(m_doc->Playlists().GetCount(), 0u);
  EXPECT_EQ(record->m_strTitle, "Kept");
  EXPECT_EQ(playlist->GetAt(0)->m_strTitle, "Kept");
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));  // the document stays usable
  EXPECT_EQ(Records(), (std::vector<std::string>{"m/a.mp3"}));
}

// After changes made here, the address's own cache holds what composing it whole gives, byte for
// byte, whichever way it was brought up to date: tags longer and shorter, a rename, a deletion, a
// playlist gone, a cache another program replaced meanwhile with one that cannot be read, and a
// catalogue read from its cache; a record that another program changed in place keeps its
// change, the change made here being patched in beside it.
TEST_F(MelodromeDocTest, TheOwnCacheAfterChangesIsTheComposedOne) {
  for (int i = 0; i < 6; ++i) Mp3("m/d" + std::to_string(i % 2) + "/f" + std::to_string(i) + ".mp3");
  m_temp.Write("m/d1/list.m3u", "f1.mp3\n");
  ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
  const std::string cache = m_temp / "m/mp3cache.tdx";
  const auto record = [&](std::size_t i) { return const_cast<CAudioFile*>(m_doc->GetFileList()[i]); };
  const auto retitle = [&](std::size_t i, const std::string& title) {
    CTagValues values;
    values.SetTitle(title);
    ASSERT_EQ(record(i)->WriteTag(values), 1);
    Apply({CFileChange::Retagged(*record(i))}, IndexRebuild::Deferred);
  };
  struct CStep {
    const char* what;
    std::function<void()> change;
    // The other program's change that the cache keeps: its byte at that place.
    std::function<void(std::string&)> keptElsewhere = {};
  };
  std::size_t changedElsewhere = 0, sizeThen = 0;
  const std::vector<CStep> steps = {
      {"a longer title", [&] { retitle(0, "A title much longer than the one before"); }},
      {"a shorter title", [&] { retitle(3, "x"); }},
      {"the same title again", [&] { retitle(3, "x"); }},
      {"a rename and a tag edit",
       [&] {
         const std::string old = record(1)->GetFilePath();
         ASSERT_TRUE(record(1)->Rename("renamed.mp3"));
         CTagValues values;
         values.SetTitle("Renamed");
         ASSERT_EQ(record(4)->WriteTag(values), 1);
         Apply({CFileChange::Renamed(old, *record(1)), CFileChange::Retagged(*record(4))});
       }},
      {"a deletion",
       [&] {
         const std::string path = record(2)->GetFilePath();
         ASSERT_TRUE(record(2)->Delete());
         Apply({CFileChange::Deleted(path)});
       }},
      {"a playlist gone",
       [&] {
         m_doc->Playlists().GetAt(0)->DeleteFile();
         ASSERT_TRUE(m_doc->RemovePlaylist(m_doc->Playlists().GetAt(0)));
         m_doc->WriteCaches();
       }},
      {"a cache replaced by another program",
       [&] {
         ASSERT_TRUE(m_temp.Write("m/mp3cache.tdx", "CACHE").size() > 0);
         retitle(0, "After");
       }},
      {"a catalogue read from its cache",
       [&] {
         ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
         retitle(1, "Read back");
         retitle(0, "Twice");
       }},
      {"a deletion in a catalogue read from its cache",
       [&] {
         ASSERT_TRUE(m_doc->OpenAddress(m_temp / "m"));
         const std::string path = record(0)->GetFilePath();
         ASSERT_TRUE(record(0)->Delete());
         Apply({CFileChange::Deleted(path)});
         retitle(0, "After the deletion");
       }},
      {"a cache changed in place by another program, its size and modification time kept",
       [&] {
         // Past the step of the file system's clock in which the cache was written, as any
         // later change is.
         struct stat st {};
         ASSERT_EQ(stat(cache.c_str(), &st), 0);
         for (timespec now{}; clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
                              (now.tv_sec < st.st_ctim.tv_sec ||
                               (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec <= st.st_ctim.tv_nsec));)
           usleep(1000);
         std::string bytes = ReadFile(cache);
         // A record the change below keeps: the last one.
         changedElsewhere = bytes.rfind("Layer III");
         ASSERT_NE(changedElsewhere, std::string::npos);
         bytes[changedElsewhere] = 'X';
         sizeThen = bytes.size();
         CFileHandle file(open(cache.c_str(), O_WRONLY | O_CLOEXEC));
         ASSERT_TRUE(file && WriteAt(file.Get(), 0, bytes.data(), bytes.size()));
         const timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(futimens(file.Get(), times), 0);
         file.Close();
         retitle(0, "Seen");
       },
       [&](std::string& composed) {
         // The first record's title is longer now: the last record's bytes have moved by as much.
         composed[changedElsewhere + composed.size() - sizeThen] = 'X';
       }},
  };
  for (const CStep& step : steps) {
    step.change();
    std::string expected = m_doc->ComposeCache(m_temp / "m");
    if (step.keptElsewhere) step.keptElsewhere(expected);
    EXPECT_EQ(ReadFile(cache), expected) << step.what;
  }
  // What the steps wrote here is what a search of the files finds.
  const std::string composed = m_doc->ComposeCache(m_temp / "m");
  ASSERT_TRUE(m_doc->Rebuild());
  EXPECT_EQ(ReadFile(cache), composed);
}
