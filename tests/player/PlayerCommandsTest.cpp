/*
 * Checks how a play or enqueue request ends up as a call to the desktop launcher, or as a message
 * or question to the user, with recorders on both sides so that no player starts. The fixture puts
 * three small files in a temporary folder, and its tests send them through SendPathsToPlayer or
 * SendToPlayer, then compare the result, the recorded calls and texts, and the playlist on disk.
 * The recorders keep what they got until a test clears them, so a second send in one test adds to
 * the first. The last two tests use no fixture: they check the choice of the private folder and
 * the helpers that deal with MIME types and command lines.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "player/PlayerCommands.h"
#include "support/Environment.h"
#include "support/Files.h"
#include "support/RecordingReporter.h"
#include "support/Records.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

using test_support::CRecordingReporter;
using test_support::CTempFolder;
using test_support::ReadFile;

namespace {

// Stands in for the desktop and notes each call as "verb|target", such as "Play|/tmp/x/a.mp3". The
// note is made before the answer, so a refused call is recorded too.
class CRecordingLauncher final : public IDesktopLauncher {
public:
  bool CarryOutVerb(std::string_view verb, const std::string& target) override {
    calls.push_back(std::string(verb) + "|" + target);
    return accept;
  }
  // The answer to every call until a test changes it; false plays a desktop that refuses the verb.
  bool accept = true;
  std::vector<std::string> calls;
};

// The texts the tests compare whole, so the blank ending 134 and the two blanks after "File" in
// 157 count. '%1' becomes the verb in 133 and 135 and the path in 157.
CStringTable PlayerStrings() {
  CStringTable table;
  table.Set(133, "Your player doesn't support the command : '%1'.");
  table.Set(134, "For multiple selections, your player should accept 'M3U' file type. ");
  table.Set(135, "No association found between 'MP3' files and a player, \nor command '%1' not supported.");
  table.Set(157, "File  '%1' not found !\nDo you want to refresh displayed information ?");
  return table;
}

class PlayerCommandsTest : public ::testing::Test {
protected:
  // The private folder is only named here, not created: the tests rely on its absence to see
  // whether a call made it. The assertion comes first because with an empty root the sample files
  // would be written relative to the working directory.
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    m_root = m_temp.Path();
    m_private = m_root / "private";
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) std::ofstream(m_root / name) << "x";
  }
  // Makes a new context for each send, all of them reporting to the fixture's recorders. The verbs
  // stay at their defaults, which the tests expect to be "Play" and "Enqueue".
  CPlayerContext Context() {
    CPlayerContext context{m_strings, m_reporter, m_launcher};
    context.strPrivateFolder = m_private.string();
    return context;
  }
  std::string File(const char* name) const { return (m_root / name).string(); }
  fs::path Playlist() const { return m_private / "~playlst.m3u"; }

  CTempFolder m_temp{"melodrome-player"};
  fs::path m_root;
  fs::path m_private;
  CStringTable m_strings = PlayerStrings();
  CRecordingReporter m_reporter;
  CRecordingLauncher m_launcher;
};

TEST_F(PlayerCommandsTest, PlayOneExistingFileHandsOverThePathAndStillWritesThePlaylist) {
  EXPECT_EQ(SendPathsToPlayer(Context(), PlayerKind::Play, {File("a.mp3")}), SendResult::Launched);
  EXPECT_EQ(m_launcher.calls, std::vector<std::string>{"Play|" + File("a.mp3")});
  // The private folder did not exist before the call, so reading the playlist back also shows that
  // the call creates the folder.
  EXPECT_EQ(ReadFile(Playlist()), File("a.mp3") + "\n");
  EXPECT_TRUE(m_reporter.m_messages.empty());
  EXPECT_TRUE(m_reporter.m_questions.empty());
}

TEST_F(PlayerCommandsTest, SeveralOrNoFilesGoThroughTheTemporaryPlaylistInListOrder) {
  // The names are out of alphabetical order, so a playlist that had been sorted would fail the
  // comparison. The URL must come through as its own line, unchanged.
  std::vector<std::string> three{File("c.mp3"), File("a.mp3"), "http://radio.example/live/song.mp3"};
  EXPECT_EQ(SendPathsToPlayer(Context(), PlayerKind::Enqueue, three), SendResult::Launched);
  EXPECT_EQ(m_launcher.calls, std::vector<std::string>{"Enqueue|" + Playlist().string()});
  EXPECT_EQ(ReadFile(Playlist()), three[0] + "\n" + three[1] + "\n" + three[2] + "\n");

  m_launcher.calls.clear();
  // An empty list is no error: it takes the playlist path, like any count but one. The three lines
  // of the previous send must be gone from the file afterwards.
  EXPECT_EQ(SendPathsToPlayer(Context(), PlayerKind::Play, {}), SendResult::Launched);
  EXPECT_EQ(m_launcher.calls, std::vector<std::string>{"Play|" + Playlist().string()});
  EXPECT_EQ(ReadFile(Playlist()), "");
}

TEST_F(PlayerCommandsTest, VerbsComeFromTheSettings) {
  CPlayerContext context = Context();
  context.strCommandPlay = "open";
  context.strCommandEnqueue = "AddToQueue";
  SendPathsToPlayer(context, PlayerKind::Play, {File("a.mp3")});
  SendPathsToPlayer(context, PlayerKind::Enqueue, {File("a.mp3")});
  EXPECT_EQ(m_launcher.calls,
            (std::vector<std::string>{"open|" + File("a.mp3"), "AddToQueue|" + File("a.mp3")}));
}

TEST_F(PlayerCommandsTest, SingleTargetExistenceTest) {
  struct Case {
    std::string target;
    bool launched;
  };
  const std::vector<Case> cases{
      {"http://server/dir/song.mp3", true},  // a URL is never tested, whatever its scheme
      {"HTTP://server/dir/song.mp3", true},
      {"rtsp://server/live.mp3", true},
      {"http:song.mp3", false},  // a file name
      {m_root.string(), true},   // a folder exists too
      {File("missing.mp3"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    m_launcher.calls.clear();
    m_reporter.m_questions.clear();
    SendResult result = SendPathsToPlayer(Context(), PlayerKind::Play, {c.target});
    if (c.launched) {
      EXPECT_EQ(result, SendResult::Launched);
      EXPECT_EQ(m_launcher.calls, std::vector<std::string>{"Play|" + c.target});
      EXPECT_TRUE(m_reporter.m_questions.empty());
    } else {
      EXPECT_EQ(result, SendResult::FileMissing);
      EXPECT_TRUE(m_launcher.calls.empty());
      EXPECT_EQ(m_reporter.m_questions,
                std::vector<std::string>{"File  '" + c.target +
                                         "' not found !\nDo you want to refresh displayed information ?"});
    }
  }
  // The user's answer decides between the two results for a missing file: FileMissing in the loop
  // above, FileMissingRefresh after a yes.
  m_reporter.m_bAnswer = true;
  EXPECT_EQ(SendPathsToPlayer(Context(), PlayerKind::Enqueue, {File("missing.mp3")}),
            SendResult::FileMissingRefresh);
  EXPECT_TRUE(m_reporter.m_messages.empty());
}

TEST_F(PlayerCommandsTest, RefusalShowsTheKindsMessageAsAWarning) {
  struct Case {
    PlayerKind kind;
    std::size_t files;
    std::string message;
  };
  // For Play, exactly one file gives text 135 with the verb filled in, and three or none give 134,
  // since both go through the playlist. Enqueue gives 133 whatever the count.
  const std::vector<Case> cases{
      {PlayerKind::Play, 1,
       "No association found between 'MP3' files and a player, \nor command 'Play' not supported."},
      {PlayerKind::Play, 3, "For multiple selections, your player should accept 'M3U' file type. "},
      {PlayerKind::Play, 0, "For multiple selections, your player should accept 'M3U' file type. "},
      {PlayerKind::Enqueue, 1, "Your player doesn't support the command : 'Enqueue'."},
      {PlayerKind::Enqueue, 3, "Your player doesn't support the command : 'Enqueue'."},
  };
  const std::vector<std::string> all{File("a.mp3"), File("b.mp3"), File("c.mp3")};
  m_launcher.accept = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " " << c.files);
    m_reporter.m_messages.clear();
    m_reporter.m_icons.clear();
    std::vector<std::string> files(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.files));
    EXPECT_EQ(SendPathsToPlayer(Context(), c.kind, files), SendResult::LaunchFailed);
    EXPECT_EQ(m_reporter.m_messages, std::vector<std::string>{c.message});
    EXPECT_EQ(m_reporter.m_icons, std::vector<IReporter::Icon>{IReporter::Icon::Warning});
  }
}

TEST_F(PlayerCommandsTest, OtherKindsDoNothingAtAll) {
  for (int kind : {2, -1, 100}) {
    EXPECT_EQ(SendPathsToPlayer(Context(), static_cast<PlayerKind>(kind), {File("a.mp3"), File("b.mp3")}),
              SendResult::Ignored);
  }
  // The kind has to be checked before anything is written: two of the files would otherwise need
  // the playlist, and with it the private folder.
  EXPECT_FALSE(fs::exists(m_private));
  EXPECT_TRUE(m_launcher.calls.empty());
  EXPECT_TRUE(m_reporter.m_messages.empty());
}

TEST_F(PlayerCommandsTest, PrivateFolderIsMadeOwnerOnlyAndLinksAreNotFollowed) {
  // A folder left readable by others is narrowed.
  fs::create_directory(m_private);
  ::chmod(m_private.c_str(), 0755);
  SendPathsToPlayer(Context(), PlayerKind::Play, {File("a.mp3"), File("b.mp3")});
  struct stat st {};
  ASSERT_EQ(::stat(m_private.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode, leaving the permissions: 0755 before the call,
  // 0700 after it.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A symbolic link planted under the playlist's name is neither followed nor replaced by content.
  fs::remove(Playlist());
  std::ofstream(m_root / "victim") << "keep";
  fs::create_symlink(m_root / "victim", Playlist());
  SendPathsToPlayer(Context(), PlayerKind::Play, {File("a.mp3"), File("b.mp3")});
  EXPECT_EQ(ReadFile(m_root / "victim"), "keep");

  // A FIFO under the name must not hang the call.
  fs::remove(Playlist());
  // Opening a FIFO for writing normally blocks until something reads from it, and nothing does
  // here.
  ASSERT_EQ(::mkfifo(Playlist().c_str(), 0600), 0);
  m_launcher.calls.clear();
  EXPECT_EQ(SendPathsToPlayer(Context(), PlayerKind::Play, {File("a.mp3"), File("b.mp3")}),
            SendResult::Launched);
  EXPECT_EQ(m_launcher.calls.size(), 1u);
}

TEST_F(PlayerCommandsTest, PrivateFolderThatIsALinkIsRefused) {
  fs::create_directory(m_root / "elsewhere");
  // The link leads to an existing, usable folder, so the link itself is the only ground for
  // refusal. LaunchFailed then comes without the launcher being asked, unlike when the launcher
  // refuses.
  fs::create_directory_symlink(m_root / "elsewhere", m_private);
  EXPECT_EQ(SendPathsToPlayer(Context(), PlayerKind::Play, {File("a.mp3"), File("b.mp3")}),
            SendResult::LaunchFailed);
  EXPECT_FALSE(fs::exists(m_root / "elsewhere" / "~playlst.m3u"));
  EXPECT_TRUE(m_launcher.calls.empty());
  EXPECT_EQ(m_reporter.m_messages.size(), 1u);

  // One file does not need the playlist and is still handed over.
  EXPECT_EQ(SendPathsToPlayer(Context(), PlayerKind::Play, {File("a.mp3")}), SendResult::Launched);
}

TEST_F(PlayerCommandsTest, RecordsAreHandedOverByTheirEntryPaths) {
  CAudioOptions options(m_strings);
  auto record = [&](const std::string& folder, const std::string& name) {
    return test_support::RecordAt(options, folder, name);
  };
  auto stream = record("http://server/dir", "song.mp3");
  // The folder already ends in a slash and joining adds another, hence the "dir//song.mp3"
  // expected below.
  auto upper = record("HTTPS://Server/dir/", "song.mp3");
  auto named = record("http:", "song.mp3");  // a folder named "http:", relative: nowhere on disk
  auto a = record(m_root.string(), "a.mp3");
  auto b = record(m_root.string(), "b.mp3");

  // A stream is handed over as folder, slash and name, without an existence test.
  EXPECT_EQ(SendToPlayer(Context(), PlayerKind::Play, std::vector<const CAudioFile*>{stream.get()}),
            SendResult::Launched);
  EXPECT_EQ(m_launcher.calls, std::vector<std::string>{"Play|http://server/dir/song.mp3"});
  // Any scheme in any case is a URL, every slash kept; a name that only looks like one is a path,
  // tested, and not found.
  m_launcher.calls.clear();
  EXPECT_EQ(SendToPlayer(Context(), PlayerKind::Play, std::vector<const CAudioFile*>{upper.get()}),
            SendResult::Launched);
  EXPECT_EQ(m_launcher.calls, std::vector<std::string>{"Play|HTTPS://Server/dir//song.mp3"});
  EXPECT_EQ(SendToPlayer(Context(), PlayerKind::Play, std::vector<const CAudioFile*>{named.get()}),
            SendResult::FileMissing);
  ASSERT_EQ(m_reporter.m_questions.size(), 1u);
  EXPECT_NE(m_reporter.m_questions[0].find("'http:/song.mp3'"), std::string::npos);

  EXPECT_EQ(SendToPlayer(Context(), PlayerKind::Enqueue, std::vector<const CAudioFile*>{b.get(), a.get()}),
            SendResult::Launched);
  EXPECT_EQ(ReadFile(Playlist()), File("b.mp3") + "\n" + File("a.mp3") + "\n");
}

TEST(PlayerPrivateFolder, FollowsTheRuntimeFolderElseTheTemporaryFolder) {
  test_support::CScopedEnvironment env;
  std::string runtime;
  {
    CTempFolder folder("melodrome-runtime");
    ASSERT_FALSE(folder.Path().empty());
    runtime = folder.Path();
    // The trailing slash must not be doubled in the result.
    env.Set("XDG_RUNTIME_DIR", runtime + "/");
    EXPECT_EQ(DefaultPrivateFolder(), runtime + "/melodrome");
  }
  env.Set("TMPDIR", "/var/tmp");
  // The user id keeps the folders of several users apart in a shared temporary folder: user 1000
  // gets "/var/tmp/melodrome-1000".
  EXPECT_EQ(DefaultPrivateFolder(), "/var/tmp/melodrome-" + std::to_string(::geteuid()));  // gone
  env.Set("XDG_RUNTIME_DIR", "relative");
  env.Set("TMPDIR", "/var/tmp/");
  EXPECT_EQ(DefaultPrivateFolder(), "/var/tmp/melodrome-" + std::to_string(::geteuid()));
  env.Set("XDG_RUNTIME_DIR", nullptr);
  env.Set("TMPDIR", nullptr);
  EXPECT_EQ(DefaultPrivateFolder(), "/tmp/melodrome-" + std::to_string(::geteuid()));
}

TEST(PlayerLauncherHelpers, MimeTypesCommandLinesAndFieldCodes) {
  EXPECT_EQ(MimeTypeForTarget("/m/a.MP3"), "audio/mpeg");
  EXPECT_EQ(MimeTypeForTarget("/run/melodrome/~playlst.m3u"), "audio/x-mpegurl");
  EXPECT_EQ(MimeTypeForTarget("/m/list.Pls"), "audio/x-scpls");
  EXPECT_EQ(MimeTypeForTarget("/m/a.wma"), "audio/x-ms-wma");
  // The only dot is in the folder's name, so the file has no extension and gets the MP3 type.
  EXPECT_EQ(MimeTypeForTarget("/m.x/noext"), "audio/mpeg");

  EXPECT_TRUE(VerbIsCommandLine("player --add %f"));
  EXPECT_TRUE(VerbIsCommandLine("player %U"));
  EXPECT_FALSE(VerbIsCommandLine("Enqueue"));
  // "%%" is an escaped percent sign, "%i" stands for the icon and the last "%" has no letter, so
  // nothing here takes the target.
  EXPECT_FALSE(VerbIsCommandLine("100%% %i %"));

  EXPECT_EQ(KnownEnqueueSwitches("/usr/bin/audacious"), std::vector<std::string>{"-e"});
  EXPECT_EQ(KnownEnqueueSwitches("vlc"), (std::vector<std::string>{"--one-instance", "--playlist-enqueue"}));
  EXPECT_TRUE(KnownEnqueueSwitches("flatpak").empty());

  bool used = false;
  // Nine words go in and nine come out, though not one for one: "%i" becomes two words, "--icon"
  // and its value, while "%d" disappears. Inside a word only the code goes, so "x%Ny" becomes
  // "xy".
  std::vector<std::string> words{"prog", "--file=%f", "%U", "%i", "%c", "%k", "%d", "100%%", "x%Ny"};
  EXPECT_EQ(
      ExpandFieldCodes(words, "/m/a b.mp3", "file:///m/a%20b.mp3", "Player", "icon", "/d/p.desktop", &used),
      (std::vector<std::string>{"prog", "--file=/m/a b.mp3", "file:///m/a%20b.mp3", "--icon", "icon",
                                "Player", "/d/p.desktop", "100%", "xy"}));
  EXPECT_TRUE(used);
  // With no icon "%i" yields no word at all, but the word that was empty from the start is kept.
  // The flag is still true from the call before, so this call has to reset it.
  EXPECT_EQ(ExpandFieldCodes({"prog", "%i", "", "--next"}, "t", "u", "", "", "", &used),
            (std::vector<std::string>{"prog", "", "--next"}));
  EXPECT_FALSE(used);
}

}  // namespace
