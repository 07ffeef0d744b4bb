#include "catalogue/DiskCheck.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "catalogue/CacheFile.h"
#include "catalogue/CatalogueTestSupport.h"
#include "catalogue/MelodromeDoc.h"
#include "platform/FileIo.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "support/RecordStrings.h"
#include "support/RecordingReporter.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

using namespace catalogue_test;
using test_support::CRecordingReporter;
using test_support::CTempFolder;

namespace {

std::string ReadFile(const std::string& path) {
  std::string bytes;
  return ReadWholeFile(path, bytes) ? bytes : std::string("<none>");
}

// Waits until the file systems' clock has moved past `path`'s change time, as any later change
// does.
void PastChangeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return;
  for (timespec now{}; clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
                       (now.tv_sec < st.st_ctim.tv_sec ||
                        (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec <= st.st_ctim.tv_nsec));)
    usleep(1000);
}

// Rewrites the ID3v1 title of the MP3 file at `path` in place, as a tagger does; with
// `keepTimes`, its access and modification times are set back as they were.
void Retitle(const std::string& path, std::string_view title, bool keepTimes) {
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
  CFileHandle file(open(path.c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(file) << path;
  std::string field(title);
  field.resize(30, '\0');
  ASSERT_TRUE(WriteAt(file.Get(), static_cast<std::uint64_t>(st.st_size) - 125, field.data(), field.size()));
  if (keepTimes) {
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(futimens(file.Get(), times), 0);
  }
}

// What the catalogue holds of `address`, as a user sees it and the cache stores it: the cache's
// bytes, then each playlist with the titles of its entries.
std::string Describe(const CMelodromeDoc& doc, const std::string& address) {
  std::string text = doc.ComposeCache(address);
  for (const auto& playlist : doc.Playlists()) {
    text += "\n" + playlist->GetFullPath() + ":";
    for (const auto& entry : playlist->Entries()) text += " " + entry->m_strTitle.str();
  }
  return text;
}

// The cases of a table change the collection through the fixture itself.
class DiskCheckTest : public ::testing::Test {
public:
  // A document as at a start of the program; `verify` is "VerifyCache".
  std::unique_ptr<CMelodromeDoc> Document(bool verify) {
    m_settings.VerifyCache = verify;
    CDocumentServices services;
    services.m_pAudioOptions = &m_options;
    services.m_pStrings = &m_strings;
    services.m_pReporter = &m_reporter;
    services.m_pSettingsStore = &m_store;
    services.m_strCacheFallbackFolder = m_temp / "fallback";
    auto doc = std::make_unique<CMelodromeDoc>(services, m_settings);
    doc->AddObserver(&m_observer);
    return doc;
  }

  // What a search of `address` finds now, with no cache read or written.
  std::string FreshSearch(const std::string& address) {
    auto doc = Document(false);
    COpenOptions open;
    open.m_bRebuild = true;
    open.m_bWriteCaches = false;
    open.m_bRememberAddress = false;
    EXPECT_TRUE(doc->OpenAddress(address, open));
    return Describe(*doc, address == "*" ? m_temp / "music" : address);
  }

  std::string Mp3(std::string_view rel, std::string_view title = "t", std::string_view artist = "a") {
    return m_temp.Write(rel, Mp3Bytes(title, artist, "album"));
  }

  // A small collection, searched once: its cache says since now that it holds what the files
  // do, and the clock has moved on, as it has by the time anybody changes a file.
  void SearchCollection() {
    Mp3("music/a.mp3", "A");
    Mp3("music/b.mp3", "B");
    Mp3("music/Rock/c.mp3", "C", "Rocker");
    Mp3("music/Rock/d.mp3", "D", "Rocker");
    Mp3("music/Rock/Live/e.mp3", "E", "Rocker");
    m_temp.Write("music/Rock/rock.m3u", "c.mp3\nd.mp3\nLive/e.mp3\nnew.mp3\n");
    m_temp.Write("music/all.pls", "[playlist]\nFile1=a.mp3\nNumberOfEntries=1\n");
    auto doc = Document(false);
    ASSERT_TRUE(doc->OpenAddress(m_temp / "music"));
    MarkVerifiedNow();
  }

  // The cache's records hold as of now (the coarse clock that the file systems' time stamps
  // follow): nothing changed before this moment is read again.
  void MarkVerifiedNow() {
    const std::string cache = m_temp / "music/mp3cache.tdx";
    // A time stamp given just before may be finer than the coarse clock, and later than it.
    PastChangeOf(cache);
    timespec times[2] = {{0, UTIME_OMIT}, {}};
    clock_gettime(CLOCK_REALTIME_COARSE, &times[1]);
    ASSERT_EQ(utimensat(AT_FDCWD, cache.c_str(), times, 0), 0);
    PastChangeOf(cache);
  }

  CTempFolder m_temp;
  CStringTable m_strings = test_support::RecordStrings();
  CAudioOptions m_options{m_strings};
  CRecordingReporter m_reporter;
  CAppSettings m_settings;
  CMemorySettingsStore m_store;
  CRecordingObserver m_observer;
};

std::string Counts(const CDiskCheckSummary& found) {
  return std::to_string(found.m_nChanged) + " changed, " + std::to_string(found.m_nAdded) + " added, " +
         std::to_string(found.m_nRemoved) + " removed";
}

}  // namespace

// Whatever another program did to the files since the cache was written, opening from the cache
// and checking it gives the catalogue a search gives now, and the cache it writes holds that
// catalogue; the check says what it found.
TEST_F(DiskCheckTest, OpenThenCheckGivesWhatAFreshSearchGives) {
  struct Case {
    const char* name;
    std::function<void(DiskCheckTest&)> change;
    const char* found;
    // Hints 1 and 2 again once records or playlists come, go or move in the index; a title
    // changed is shown again without them.
    bool hints = true;
  };
  const auto music = [](DiskCheckTest& t, std::string_view rel) {
    return t.m_temp / ("music/" + std::string(rel));
  };
  const Case cases[] = {
      {"Unchanged", [](DiskCheckTest&) {}, "0 changed, 0 added, 0 removed", false},
      {"FileAdded", [](DiskCheckTest& t) { t.Mp3("music/Rock/new.mp3", "New", "Rocker"); },
       "0 changed, 1 added, 0 removed"},
      {"FileRemoved", [&](DiskCheckTest& t) { ASSERT_EQ(unlink(music(t, "Rock/d.mp3").c_str()), 0); },
       "0 changed, 0 added, 1 removed"},
      {"FileRenamed",
       [&](DiskCheckTest& t) { ASSERT_EQ(rename(music(t, "a.mp3").c_str(), music(t, "z.mp3").c_str()), 0); },
       "0 changed, 1 added, 1 removed"},
      {"FileMovedToAnotherFolder",
       [&](DiskCheckTest& t) {
         ASSERT_EQ(rename(music(t, "b.mp3").c_str(), music(t, "Rock/Live/b.mp3").c_str()), 0);
       },
       "0 changed, 1 added, 1 removed"},
      {"Retagged",
       [&](DiskCheckTest& t) {
         const std::string path = music(t, "Rock/c.mp3");
         const std::string bytes = Mp3Bytes("Other title", "Other artist", "album");
         ASSERT_TRUE(t.m_temp.Write("music/Rock/c.mp3", bytes) == path);
       },
       "1 changed, 0 added, 0 removed"},
      {"RetaggedWithItsTimesSetBack",
       [&](DiskCheckTest& t) { Retitle(music(t, "b.mp3"), "Kept times", true); },
       "1 changed, 0 added, 0 removed", false},
      {"ReplacedByAFolder",
       [&](DiskCheckTest& t) {
         ASSERT_EQ(unlink(music(t, "b.mp3").c_str()), 0);
         t.Mp3("music/b.mp3/inner.mp3", "Inner");
       },
       "0 changed, 1 added, 1 removed"},
      {"ReplacedByAFifo",
       [&](DiskCheckTest& t) {
         ASSERT_EQ(unlink(music(t, "b.mp3").c_str()), 0);
         ASSERT_EQ(mkfifo(music(t, "b.mp3").c_str(), 0644), 0);
       },
       "0 changed, 0 added, 1 removed"},
      {"CutShorterThanATag", [](DiskCheckTest& t) { t.m_temp.Write("music/b.mp3", "short"); },
       "0 changed, 0 added, 1 removed"},
      {"NewSubfolder",
       [](DiskCheckTest& t) {
         t.Mp3("music/Jazz/1.mp3", "One", "Jazzer");
         t.Mp3("music/Jazz/2.mp3", "Two", "Jazzer");
       },
       "0 changed, 2 added, 0 removed"},
      {"NewPlaylist", [](DiskCheckTest& t) { t.m_temp.Write("music/Rock/Live/live.m3u", "e.mp3\n"); },
       "0 changed, 1 added, 0 removed"},
      // An open reads the playlists' files: what they hold shows before any check.
      {"PlaylistEdited", [](DiskCheckTest& t) { t.m_temp.Write("music/Rock/rock.m3u", "d.mp3\n"); },
       "0 changed, 0 added, 0 removed", false},
      {"PlaylistRemoved", [&](DiskCheckTest& t) { ASSERT_EQ(unlink(music(t, "all.pls").c_str()), 0); },
       "0 changed, 0 added, 1 removed"},
      {"NameThatIsNotUtf8", [](DiskCheckTest& t) { t.Mp3("music/\xff\xfe \xe9t\xe9.mp3", "Latin-1"); },
       "0 changed, 1 added, 0 removed"},
      {"LinkLoopAppears",
       [&](DiskCheckTest& t) { ASSERT_EQ(symlink("..", music(t, "Rock/Live/up").c_str()), 0); },
       "0 changed, 0 added, 0 removed", false},
      {"LinkToAFolderOutside",
       [&](DiskCheckTest& t) {
         t.Mp3("elsewhere/x.mp3", "Outside");
         ASSERT_EQ(symlink("../elsewhere", music(t, "Out").c_str()), 0);
       },
       "0 changed, 1 added, 0 removed"},
      {"EverythingAtOnce",
       [&](DiskCheckTest& t) {
         t.Mp3("music/0 first.mp3", "First");
         ASSERT_EQ(unlink(music(t, "Rock/Live/e.mp3").c_str()), 0);
         Retitle(music(t, "a.mp3"), "Again", true);
         t.m_temp.Write("music/Rock/more.pls", "[playlist]\nFile1=c.mp3\nNumberOfEntries=1\n");
       },
       "1 changed, 2 added, 1 removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiskCheckTest& t = *this;
    std::filesystem::remove_all(m_temp / "music");
    std::filesystem::remove_all(m_temp / "elsewhere");
    SearchCollection();
    c.change(t);
    const std::string fresh = FreshSearch(m_temp / "music");

    auto doc = Document(true);
    m_observer.m_hints.clear();
    ASSERT_TRUE(doc->OpenAddress(m_temp / "music"));
    EXPECT_EQ(Counts(doc->LastCheck()), c.found);
    EXPECT_TRUE(doc->LastCheck().m_unreadable.empty());
    EXPECT_EQ(Describe(*doc, m_temp / "music"), fresh);
    // The cache written after the check is the one a search writes.
    EXPECT_EQ(ReadFile(m_temp / "music/mp3cache.tdx"), doc->ComposeCache(m_temp / "music"));
    EXPECT_EQ(m_observer.m_hints.size(), c.hints ? 4u : 2u) << "hints 1 and 2 of the open, then of the check";

    // Checked again, as at the next start: nothing more to find, nothing read again.
    auto next = Document(true);
    ASSERT_TRUE(next->OpenAddress(m_temp / "music"));
    EXPECT_EQ(Counts(next->LastCheck()), "0 changed, 0 added, 0 removed");
    EXPECT_EQ(Describe(*next, m_temp / "music"), fresh);
  }
}

// A file whose size and change time say it was not touched since the cache's time is not read
// again: here its record in the cache says otherwise than the file, and stays; the file retagged
// beside it is read.
TEST_F(DiskCheckTest, AFileWhoseStatusHoldsIsNotReadAgain) {
  SearchCollection();
  const std::string cache = m_temp / "music/mp3cache.tdx";
  std::string bytes = ReadFile(cache);
  const std::size_t at = bytes.find(
      "\x01"
      "B");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 1] = 'Q';  // "B" becomes "Q" in the cache only
  struct stat st {};
  ASSERT_EQ(stat(cache.c_str(), &st), 0);
  {
    CFileHandle file(open(cache.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(file && WriteAt(file.Get(), 0, bytes.data(), bytes.size()));
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(futimens(file.Get(), times), 0);
  }
  Retitle(m_temp / "music/a.mp3", "Read again", true);

  auto doc = Document(true);
  ASSERT_TRUE(doc->OpenAddress(m_temp / "music"));
  EXPECT_EQ(Counts(doc->LastCheck()), "1 changed, 0 added, 0 removed");
  std::vector<std::string> titles;
  for (const CAudioFile* record : doc->GetFileList()) titles.push_back(record->m_strTitle.str());
  EXPECT_EQ(titles, (std::vector<std::string>{"Read again", "Q", "C", "D", "E"}));
}

namespace {

// A runner the test drives: each step of a check waits until the test runs it, and a call posted
// from another thread (the watch's) waits until the test pumps.
class CManualRunner final : public ISearchRunner {
public:
  void Start(std::function<void()> work, std::function<void()> done) override {
    m_steps.push_back({std::move(work), std::move(done)});
  }
  void Abandon() override { m_steps.clear(); }
  void Post(std::function<void()> call) override {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_posted.push_back(std::move(call));
  }
  // Runs the steps started until none is left; how many ran.
  int RunSteps() {
    int ran = 0;
    while (RunStep() == 1) ++ran;
    return ran;
  }
  // Runs the first step started; how many ran (0 or 1).
  int RunStep() {
    if (m_steps.empty()) return 0;
    auto [work, done] = std::move(m_steps.front());
    m_steps.erase(m_steps.begin());
    work();
    done();
    return 1;
  }
  bool StepWaiting() const { return !m_steps.empty(); }
  // Runs the calls posted so far; whether there was any.
  bool Pump() {
    std::vector<std::function<void()>> calls;
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      calls.swap(m_posted);
    }
    for (auto& call : calls) call();
    return !calls.empty();
  }

private:
  std::vector<std::pair<std::function<void()>, std::function<void()>>> m_steps;
  std::mutex m_mutex;
  std::vector<std::function<void()>> m_posted;
};

}  // namespace

// An address whose folder cannot be read any more (a medium taken out, another one mounted in its
// place, permissions taken away) keeps its catalogue as it was, its cache untouched, and the
// check says so.
TEST_F(DiskCheckTest, AnAddressThatCannotBeReadKeepsItsCatalogueAndSaysSo) {
  SearchCollection();
  auto doc = Document(true);
  ASSERT_TRUE(doc->OpenAddress(m_temp / "music"));
  const std::string before = Describe(*doc, m_temp / "music");
  ASSERT_EQ(doc->GetFileList().size(), 5u);

  // Gone, with its cache.
  ASSERT_EQ(rename((m_temp / "music").c_str(), (m_temp / "away").c_str()), 0);
  doc->CheckDisk();
  ASSERT_EQ(doc->LastCheck().m_unreadable.size(), 1u);
  EXPECT_EQ(doc->LastCheck().m_unreadable[0].m_strAddress, m_temp / "music");
  EXPECT_EQ(doc->LastCheck().m_unreadable[0].m_nError, ENOENT);
  EXPECT_FALSE(doc->LastCheck().Changed());
  EXPECT_EQ(Describe(*doc, m_temp / "music"), before);
  EXPECT_FALSE(std::filesystem::exists(m_temp / "music"));
  ASSERT_EQ(rename((m_temp / "away").c_str(), (m_temp / "music").c_str()), 0);

  // Another medium in its place: an empty file system mounted on the folder.
  if (mount("tmpfs", (m_temp / "music").c_str(), "tmpfs", 0, "size=64k") == 0) {
    doc->CheckDisk();
    const bool unmounted = umount2((m_temp / "music").c_str(), MNT_DETACH) == 0;
    ASSERT_EQ(doc->LastCheck().m_unreadable.size(), 1u);
    EXPECT_EQ(doc->LastCheck().m_unreadable[0].m_nError, ENODEV);
    EXPECT_EQ(Describe(*doc, m_temp / "music"), before);
    EXPECT_TRUE(unmounted);
  }

  // Back as it was: nothing changed.
  doc->CheckDisk();
  EXPECT_TRUE(doc->LastCheck().m_unreadable.empty());
  EXPECT_FALSE(doc->LastCheck().Changed());
  EXPECT_EQ(Describe(*doc, m_temp / "music"), before);
}

// Folders that cannot be listed are what a search leaves out, and so does a check: it gives what a
// search by the same user gives. The address's own folder shut is an address that cannot be read.
TEST_F(DiskCheckTest, FoldersThatCannotBeListedAreLeftOutAsASearchLeavesThemOut) {
  SearchCollection();
  chmod((m_temp / "music/Rock/Live").c_str(), 0);
  std::string why;
  const std::vector<std::string> seen = test_support::RunCasesUnprivileged(
      m_temp.Path(), 2,
      [&](std::size_t i) -> std::string {
        if (i == 0) {
          const std::string fresh = FreshSearch(m_temp / "music");
          auto doc = Document(true);
          if (!doc->OpenAddress(m_temp / "music")) return "not opened";
          if (Describe(*doc, m_temp / "music") != fresh) return "another catalogue than a search's";
          return Counts(doc->LastCheck());
        }
        auto doc = Document(true);
        if (!doc->OpenAddress(m_temp / "music")) return "not opened";
        const std::size_t records = doc->GetFileList().size();
        chmod((m_temp / "music").c_str(), 0);
        doc->CheckDisk();
        chmod((m_temp / "music").c_str(), 0755);
        const CDiskCheckSummary& found = doc->LastCheck();
        return std::to_string(records) + " " + std::to_string(doc->GetFileList().size()) + " " +
               (found.m_unreadable.empty() ? std::string("readable")
                                           : std::to_string(found.m_unreadable[0].m_nError));
      },
      why);
  if (seen.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(seen[0], "0 changed, 0 added, 1 removed");
  EXPECT_EQ(seen[1], "4 4 " + std::to_string(EACCES));
}

// The favourite addresses are checked each on its own: the changes of one reach its part of the
// catalogue, and the whole is what a search of the favourites gives.
TEST_F(DiskCheckTest, TheFavouritesAreCheckedEachOnItsOwn) {
  Mp3("one/a.mp3", "A");
  Mp3("one/b.mp3", "B");
  Mp3("two/c.mp3", "C");
  m_temp.Write("two/list.m3u", "c.mp3\n../one/a.mp3\n");
  m_settings.FavoriteAddresses = m_temp / "one" + ";" + m_temp / "two";
  {
    auto doc = Document(false);
    ASSERT_TRUE(doc->OpenAddress("*"));
  }
  PastChangeOf(m_temp / "two/mp3cache.tdx");
  ASSERT_EQ(unlink((m_temp / "one/b.mp3").c_str()), 0);
  Retitle(m_temp / "one/a.mp3", "Again", true);
  Mp3("two/d.mp3", "D");
  const auto describe = [&](const CMelodromeDoc& doc) {
    return Describe(doc, m_temp / "one") + "\n" + doc.ComposeCache(m_temp / "two");
  };
  std::string fresh;
  {
    auto doc = Document(false);
    COpenOptions open;
    open.m_bRebuild = true;
    open.m_bWriteCaches = false;
    ASSERT_TRUE(doc->OpenAddress("*", open));
    fresh = describe(*doc);
  }
  auto doc = Document(true);
  ASSERT_TRUE(doc->OpenAddress("*"));
  EXPECT_EQ(Counts(doc->LastCheck()), "1 changed, 1 added, 1 removed");
  EXPECT_EQ(describe(*doc), fresh);
  EXPECT_EQ(ReadFile(m_temp / "one/mp3cache.tdx"), doc->ComposeCache(m_temp / "one"));
  EXPECT_EQ(ReadFile(m_temp / "two/mp3cache.tdx"), doc->ComposeCache(m_temp / "two"));
  // The playlist of one address shows the other's file as it is now.
  ASSERT_EQ(doc->Playlists().GetCount(), 1u);
  EXPECT_EQ(doc->Playlists().GetAt(0)->GetAt(1)->m_strTitle, "Again");
}

// With "VerifyCache" 0 the caches are trusted as they are: what changed behind their back shows
// only after a rebuild.
TEST_F(DiskCheckTest, VerifyCacheOffTrustsTheCache) {
  SearchCollection();
  Mp3("music/new.mp3", "New");
  auto doc = Document(false);
  ASSERT_TRUE(doc->OpenAddress(m_temp / "music"));
  EXPECT_EQ(doc->GetFileList().size(), 5u);
  doc->CheckDisk();
  EXPECT_EQ(doc->GetFileList().size(), 5u);
  EXPECT_FALSE(doc->IsChecking());
}

// The check's steps run apart from the catalogue's thread; a change made to the catalogue between
// them (an edit) makes the check look again rather than apply what it found against another
// catalogue; a new search stops it.
TEST_F(DiskCheckTest, ACheckRunsApartAndLooksAgainWhenTheCatalogueChangedMeanwhile) {
  SearchCollection();
  Mp3("music/Rock/new.mp3", "New", "Rocker");
  CManualRunner runner;
  auto doc = Document(true);
  doc->SetCheckRunner(&runner);
  ASSERT_TRUE(doc->OpenAddress(m_temp / "music"));
  EXPECT_TRUE(doc->IsChecking());
  EXPECT_EQ(doc->GetFileList().size(), 5u);  // shown at once, from the cache

  // The walk, then the compare on this thread, which starts the reading of the new file.
  ASSERT_TRUE(runner.StepWaiting());
  runner.RunSteps();
  EXPECT_FALSE(doc->IsChecking());
  EXPECT_EQ(doc->GetFileList().size(), 6u);
  EXPECT_EQ(Counts(doc->LastCheck()), "0 changed, 1 added, 0 removed");

  // An edit between the compare and the reading's end: the check runs again.
  Mp3("music/Rock/newer.mp3", "Newer", "Rocker");
  doc->CheckDisk();
  ASSERT_EQ(runner.RunStep(), 1);  // the walk and the compare: the new file is to be read
  ASSERT_TRUE(runner.StepWaiting());
  std::vector<CFileChange> edit;
  edit.push_back(CFileChange::Retagged(*doc->GetFileList()[0]));
  doc->ApplyFileChanges(edit);
  EXPECT_EQ(doc->GetFileList().size(), 6u);
  runner.RunStep();  // the reading, whose end finds another catalogue: the check starts again
  EXPECT_TRUE(doc->IsChecking());
  EXPECT_EQ(doc->GetFileList().size(), 6u);
  runner.RunSteps();
  EXPECT_FALSE(doc->IsChecking());
  EXPECT_EQ(doc->GetFileList().size(), 7u);

  // A search stops a check under way; it changes nothing.
  Mp3("music/Rock/newest.mp3", "Newest", "Rocker");
  doc->CheckDisk();
  ASSERT_TRUE(runner.StepWaiting());
  ASSERT_TRUE(doc->Rebuild());
  EXPECT_FALSE(doc->IsChecking());
  EXPECT_EQ(doc->GetFileList().size(), 8u);
}

// While open, what changes in the address's folders is checked again a moment later: a copy of
// many files comes as one check, and a folder made meanwhile is followed too.
TEST_F(DiskCheckTest, ChangesAreFollowedWhileOpen) {
  SearchCollection();
  CManualRunner runner;
  auto doc = Document(true);
  doc->SetCheckRunner(&runner);
  doc->SetFollowChanges(true);
  std::vector<std::string> found;
  doc->SetCheckObserver([&](const CDiskCheckSummary& summary) { found.push_back(Counts(summary)); });
  ASSERT_TRUE(doc->OpenAddress(m_temp / "music"));
  runner.RunSteps();
  ASSERT_EQ(found, (std::vector<std::string>{"0 changed, 0 added, 0 removed"}));
  EXPECT_FALSE(doc->WatchLimitReached());

  // Waits for what the watch hands over, and runs the check it starts.
  const auto follow = [&] {
    for (int i = 0; i < 1000 && !runner.Pump(); ++i) usleep(10000);
    runner.RunSteps();
  };
  const std::string song = Mp3Bytes("Copied", "Copier", "album");
  for (int i = 0; i < 200; ++i) m_temp.Write("music/Copies/" + std::to_string(i) + ".mp3", song);
  follow();
  EXPECT_EQ(found.back(), "0 changed, 200 added, 0 removed");
  EXPECT_EQ(found.size(), 2u) << "one check for the whole copy";
  EXPECT_EQ(doc->GetFileList().size(), 205u);

  Mp3("music/Copies/later.mp3", "Later");
  ASSERT_EQ(unlink((m_temp / "music/a.mp3").c_str()), 0);
  follow();
  EXPECT_EQ(found.back(), "0 changed, 1 added, 1 removed");
  EXPECT_EQ(ReadFile(m_temp / "music/mp3cache.tdx"), doc->ComposeCache(m_temp / "music"));
  EXPECT_EQ(Describe(*doc, m_temp / "music"), FreshSearch(m_temp / "music"));
}

// Another address opened, then this one again from its cache: each check looks at the catalogue
// of the address open then, and its cache holds that address's records alone.
TEST_F(DiskCheckTest, EachAddressOpenedIsCheckedOnItsOwn) {
  SearchCollection();
  Mp3("other/x.mp3", "X");
  Mp3("other/y.mp3", "Y");
  CManualRunner runner;
  auto doc = Document(true);
  doc->SetCheckRunner(&runner);
  doc->SetFollowChanges(true);
  ASSERT_TRUE(doc->OpenAddress(m_temp / "music"));
  runner.RunSteps();
  ASSERT_TRUE(doc->OpenAddress(m_temp / "other"));
  runner.RunSteps();
  ASSERT_TRUE(doc->OpenAddress(m_temp / "music"));
  runner.RunSteps();
  EXPECT_EQ(Counts(doc->LastCheck()), "0 changed, 0 added, 0 removed");
  EXPECT_EQ(doc->GetFileList().size(), 5u);
  ASSERT_TRUE(doc->OpenAddress(m_temp / "other"));
  runner.RunSteps();
  EXPECT_EQ(doc->GetFileList().size(), 2u);
  EXPECT_EQ(Counts(doc->LastCheck()), "0 changed, 0 added, 0 removed");
  EXPECT_EQ(ReadFile(m_temp / "other/mp3cache.tdx"), doc->ComposeCache(m_temp / "other"));
}
