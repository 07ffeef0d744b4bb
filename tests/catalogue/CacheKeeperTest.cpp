#include "catalogue/CacheKeeper.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/AudioOptions.h"
#include "audio/Id3v1Tag.h"
#include "audio/Mp3File.h"
#include "catalogue/Archive.h"
#include "catalogue/CacheFile.h"
#include "catalogue/CacheFormat.h"
#include "catalogue/CatalogueTestSupport.h"
#include "catalogue/Mp3FileList.h"
#include "platform/AtomicFile.h"
#include "playlist/Playlist.h"
#include "support/Files.h"
#include "support/RecordStrings.h"
#include "support/TempFolder.h"

using catalogue_test::Mp3Bytes;
using test_support::CTempFolder;
using test_support::ReadFile;
using test_support::WriteFile;

namespace {

class CacheKeeperTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    m_music = m_temp.MakeFolder("music");
    m_places.m_strFallbackFolder = m_temp / "fallback";
    m_places.m_strLockFolder = m_temp / "locks";
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
      WriteFile(m_music + "/" + name, Mp3Bytes("Title", "Artist", "Album"));
      auto record = std::make_unique<CMp3File>(m_options);
      ASSERT_EQ(record->Load(m_music, name, ""), 1);
      m_records.push_back(std::move(record));
    }
    CMp3FileList list;
    for (const auto& record : m_records) list.Add(record.get());
    CArchive ar = CArchive::ForStoring();
    ar.WriteString(kCacheVersion);
    StoreRecords(ar, list, CacheBase(m_music));
    ar.WriteInt32(0);
    ASSERT_TRUE(WriteFile(m_music + "/mp3cache.tdx", ar.Data()));
  }

  // Every cache that lists the files changed brought up to date; `own` caches made whole by
  // `compose` when they cannot be patched.
  std::vector<CCacheFailure> Follow(const CCacheChanges& changes, const std::vector<std::string>& own = {},
                                    const std::string& whole = {}) const {
    COwnCaches owned;
    owned.m_addresses = own;
    owned.m_compose = [&](const std::string&) { return whole; };
    return CCacheKeeper(m_places, m_options).FollowChanges(changes, owned);
  }

  // The records of the cache at `path`.
  std::vector<std::unique_ptr<CAudioFile>> Cached(const std::string& path) const {
    const std::string data = ReadFile(path);
    CArchive ar = CArchive::ForLoading(data);
    std::string version;
    CAudioFileList records;
    std::int32_t playlists = -1;
    EXPECT_TRUE(ar.ReadString(version) && LoadRecords(ar, CacheBase(m_music), m_options, records) &&
                ar.ReadInt32(playlists) && ar.AtEnd());
    return records;
  }

  // `artist` written into the tag of `name`, and the record as the tag edit leaves it.
  CCacheChanges::value_type Change(const std::string& name, const std::string& artist) {
    auto record = std::make_unique<CMp3File>(m_options);
    record->Load(m_music, name, "");
    CTagValues values;
    values.SetArtist(artist);
    EXPECT_EQ(record->WriteTag(values), 1);
    m_changed.push_back(std::move(record));
    return {m_music + "/" + name, m_changed.back().get()};
  }

  CTempFolder m_temp{"cache-keeper"};
  CStringTable m_strings = test_support::RecordStrings();
  CAudioOptions m_options{m_strings};
  std::string m_music;
  CCachePlaces m_places;
  std::vector<std::unique_ptr<CMp3File>> m_records;
  std::vector<std::unique_ptr<CMp3File>> m_changed;
};

// The pipes of the writer that a test holds between its read and its rename.
int g_toParent = -1;
int g_fromParent = -1;

void HoldBeforeTheRename(AtomicWriteStep step) {
  if (step != AtomicWriteStep::Written) return;
  char byte = 'r';
  (void)!::write(g_toParent, &byte, 1);
  (void)!::read(g_fromParent, &byte, 1);
}

}  // namespace

// Two processes update the same cache at once: the first stops between reading the cache and
// renaming its new one over it while the second runs. The second waits for the lock, reads the
// first one's cache once it is there, and adds its own change: nothing is lost, whatever the
// timing.
TEST_F(CacheKeeperTest, TwoProcessesAtOnceLoseNoUpdate) {
  int toParent[2], fromParent[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(fromParent), 0);
  const CCacheChanges first = {Change("a.mp3", "First")};
  const CCacheChanges second = {Change("c.mp3", "Second")};

  const pid_t holder = ::fork();
  if (holder == 0) {
    g_toParent = toParent[1];
    g_fromParent = fromParent[0];
    SetAtomicWriteHookForTesting(HoldBeforeTheRename);
    ::_exit(Follow(first).empty() ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(::read(toParent[0], &byte, 1), 1) << "the first writer reached its rename";
  const pid_t other = ::fork();
  if (other == 0) ::_exit(Follow(second).empty() ? 0 : 1);
  // The second writer cannot finish while the first holds the lock; it is given time to try.
  pollfd nothing{-1, 0, 0};
  ::poll(&nothing, 0, 300);
  int status = 0;
  EXPECT_EQ(::waitpid(other, &status, WNOHANG), 0) << "the second writer waits for the lock";
  ASSERT_EQ(::write(fromParent[1], "g", 1), 1);
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {toParent[0], toParent[1], fromParent[0], fromParent[1]}) ::close(fd);

  const auto cached = Cached(m_music + "/mp3cache.tdx");
  ASSERT_EQ(cached.size(), 3u);
  EXPECT_EQ(cached[0]->m_strArtist, "First");
  EXPECT_EQ(cached[1]->m_strArtist, "Artist");
  EXPECT_EQ(cached[2]->m_strArtist, "Second");
}

// A lock that another process keeps is waited for only so long, then reported; the cache is left
// as it was, and a later update goes through.
TEST_F(CacheKeeperTest, ALockNotHadInTimeIsReported) {
  const std::string before = ReadFile(m_music + "/mp3cache.tdx");
  const CCacheChanges changes = {Change("b.mp3", "Changed")};
  m_places.m_nLockWaitMs = 200;
  {
    const CCacheLock held(m_music, m_places.m_strLockFolder);
    ASSERT_TRUE(held.Held());
    const CCacheLock again(m_music, m_places.m_strLockFolder, 50);
    EXPECT_FALSE(again.Held());
    EXPECT_EQ(again.Error(), EWOULDBLOCK);
    const std::vector<CCacheFailure> failures = Follow(changes);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].m_bLocked);
    EXPECT_EQ(failures[0].m_strPath, m_music + "/mp3cache.tdx");
    EXPECT_NE(failures[0].m_strReason.find("another program is writing it"), std::string::npos);
    EXPECT_EQ(ReadFile(m_music + "/mp3cache.tdx"), before);
  }
  EXPECT_TRUE(Follow(changes).empty());
  EXPECT_EQ(Cached(m_music + "/mp3cache.tdx")[1]->m_strArtist, "Changed");

  // A lock that cannot be made at all (no private folder to be had) is no reason to leave the
  // cache stale: the update goes on without it.
  WriteFile(m_temp / "not-a-folder", "x");
  m_places.m_strLockFolder = m_temp / "not-a-folder/locks";
  const CCacheLock unmade(m_music, m_places.m_strLockFolder);
  EXPECT_FALSE(unmade.Held());
  EXPECT_FALSE(unmade.Busy());
  EXPECT_TRUE(Follow({Change("b.mp3", "Unlocked")}).empty());
  EXPECT_EQ(Cached(m_music + "/mp3cache.tdx")[1]->m_strArtist, "Unlocked");
}

// What each kind of change does to the caches that list the file, to one that cannot be
// patched, and to a cache whose catalogue the caller holds (its own).
TEST_F(CacheKeeperTest, ChangesReachEveryCacheThatListsTheFile) {
  const std::string sub = m_temp.MakeFolder("music/sub");
  WriteFile(sub + "/mp3cache.tdx", ReadFile(m_music + "/mp3cache.tdx"));  // lists nothing of sub
  const std::string original = ReadFile(m_music + "/mp3cache.tdx");
  const std::string damaged = original.substr(0, original.size() - 3);
  const std::string whole = ComposeCache(CMp3FileList(), CPlaylistList(), CacheBase(m_music));  // no record
  struct Case {
    const char* name;
    CCacheChanges changes;  // the tags are written as the cases are made, each file's once
    std::vector<std::string> own;
    const std::string& before;         // the music folder's cache
    const char* after;                 // its bytes afterwards: "original", "damaged", "whole", or patched
    std::vector<std::string> artists;  // when patched
  };
  const Case cases[] = {
      {"Tagged", {Change("b.mp3", "New")}, {}, original, "", {"Artist", "New", "Artist"}},
      {"Deleted", {{m_music + "/b.mp3", nullptr}}, {}, original, "", {"Artist", "Artist"}},
      {"TwoAtOnce", {Change("c.mp3", "C"), {m_music + "/a.mp3", nullptr}}, {}, original, "", {"Artist", "C"}},
      {"ElsewhereOnly", {{m_music + "/sub/x.mp3", m_records[0].get()}}, {}, original, "original", {}},
      {"OwnPatchedAsAnyOther",
       {Change("a.mp3", "Own")},
       {m_music},
       original,
       "",
       {"Own", "Artist", "Artist"}},
      {"DamagedLeftAlone", {{m_music + "/a.mp3", m_records[0].get()}}, {}, damaged, "damaged", {}},
      {"DamagedOwnMadeWhole", {{m_music + "/a.mp3", m_records[0].get()}}, {m_music}, damaged, "whole", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(m_music + "/mp3cache.tdx", c.before);
    EXPECT_TRUE(Follow(c.changes, c.own, whole).empty());
    const std::string after = ReadFile(m_music + "/mp3cache.tdx");
    if (std::string_view(c.after) == "original") {
      EXPECT_EQ(after, original);
    } else if (std::string_view(c.after) == "damaged") {
      EXPECT_EQ(after, damaged);
    } else if (std::string_view(c.after) == "whole") {
      EXPECT_EQ(after, whole);
    } else {
      std::vector<std::string> artists;
      for (const auto& record : Cached(m_music + "/mp3cache.tdx")) artists.push_back(record->m_strArtist);
      EXPECT_EQ(artists, c.artists);
    }
    EXPECT_EQ(ReadFile(sub + "/mp3cache.tdx"), original) << "a cache that lists none of them stays";
  }
}
