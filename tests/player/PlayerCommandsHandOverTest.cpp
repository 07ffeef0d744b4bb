// The hand-over to a fake player through the desktop's associations. GIO reads the associations
// and the desktop's folders once per process, so each case runs SendToPlayer in a new process with
// its own environment: this test program started again, which does the hand-over before its main
// (a forked copy would keep what GIO read earlier in this process, by another test).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "player/PlayerCommands.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

using test_support::CTempFolder;
using test_support::ReadFile;
using test_support::WriteFile;

namespace {

constexpr const char* kChildRoot = "MELODROME_HANDOVER_ROOT";

// Appends every message to a file, so that the parent can read what the child said.
class CFileReporter final : public IReporter {
public:
  explicit CFileReporter(fs::path path) : m_path(std::move(path)) {}
  // The stream is a temporary, so the text is flushed and the file closed before the call returns.
  // That matters because the child leaves through _exit, which runs no destructors and flushes
  // nothing.
  void ShowMessage(const std::string& text, Icon icon) override {
    std::ofstream(m_path, std::ios::app) << (icon == Icon::Warning ? "warning: " : "other: ") << text << "\n";
  }
  // A question lands in the same file as the messages, so a test that expects no message file also
  // fails when a question was asked. The answer is no, since nobody can reply in the child.
  bool AskYesNo(const std::string& text) override {
    std::ofstream(m_path, std::ios::app) << "question: " << text << "\n";
    return false;
  }

private:
  fs::path m_path;
};

// The id serves twice: as the file's name under data/applications and as the value that
// mimeapps.list refers to.
struct CDesktopFile {
  std::string id;    // "fake.desktop"
  std::string text;  // its content
};

// In the process Send starts: the request's hand-over, then the end of the process, before the
// tests' main runs.
bool HandOverInChild() {
  const char* root = std::getenv(kChildRoot);
  if (root == nullptr) return false;
  std::istringstream request(ReadFile(fs::path(root) / "request"));
  std::string kind, play, enqueue;
  std::getline(request, kind);
  std::getline(request, play);
  std::getline(request, enqueue);
  std::vector<std::string> files;
  for (std::string line; std::getline(request, line);) files.push_back(line);
  CStringTable strings;
  strings.Set(133, "Your player doesn't support the command : '%1'.");
  strings.Set(134, "For multiple selections, your player should accept 'M3U' file type. ");
  strings.Set(135, "No association found between 'MP3' files and a player, \nor command '%1' not supported.");
  CFileReporter reporter(fs::path(root) / "messages");
  CGioDesktopLauncher launcher;
  CPlayerContext context(strings, reporter, launcher);
  context.strCommandPlay = play;
  context.strCommandEnqueue = enqueue;
  context.strPrivateFolder = (fs::path(root) / "private").string();
  SendPathsToPlayer(context, kind == "play" ? PlayerKind::Play : PlayerKind::Enqueue, files);
  ::_exit(0);
}

[[maybe_unused]] const bool kHandOverChild = HandOverInChild();

class PlayerHandOverTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so nothing is written relative to
    // an empty root.
    ASSERT_FALSE(m_temp.Path().empty());
    m_root = m_temp.Path();
    // The fake player writes its program name and its arguments, one a line, then renames the
    // record into place so that the test never reads half a record.
    m_player = m_root / "bin" / "fakeplayer";
    // The script reports its own name through $0, so a copy under another name can be told apart.
    // The quoted "$@" keeps an argument with blanks on one line of the record.
    WriteFile(m_player, "#!/bin/sh\n{ basename \"$0\"; printf '%s\\n' \"$@\"; } > '" +
                            (m_root / "record.tmp").string() + "' && mv '" +
                            (m_root / "record.tmp").string() + "' '" + Record().string() + "'\n");
    // The script needs its execute bit to be started. fs::copy_file carries the permissions over,
    // so the copies that some tests make can be run as well.
    fs::permissions(m_player, fs::perms::owner_all);
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) WriteFile(m_root / "music" / name, "x");
  }

  fs::path Record() const { return m_root / "record"; }
  fs::path Messages() const { return m_root / "messages"; }
  fs::path PrivateFolder() const { return m_root / "private"; }
  std::string Music(const char* name) const { return (m_root / "music" / name).string(); }

  // The associations of the fake desktop: `desktopFiles` in the user's applications folder and,
  // when `defaults` is set, a mimeapps.list making the first of them the default for MP3 and M3U.
  void Install(const std::vector<CDesktopFile>& desktopFiles, bool defaults) {
    // The first entry of the list matters: it is the one that becomes the default when defaults
    // are wanted.
    for (const CDesktopFile& file : desktopFiles)
      WriteFile(m_root / "data" / "applications" / file.id, file.text);
    // The heading is written even without defaults, so a case with no association replaces the
    // list that an earlier case left in the same folder.
    std::string list = "[Default Applications]\n";
    if (defaults && !desktopFiles.empty()) {
      list += "audio/mpeg=" + desktopFiles.front().id + "\naudio/x-mpegurl=" + desktopFiles.front().id + "\n";
    }
    WriteFile(m_root / "config" / "mimeapps.list", list);
    // The folder stays empty. Send points the system-wide search paths at it, so that applications
    // installed on the machine cannot answer in place of the fake player.
    fs::create_directories(m_root / "sysdata");
  }

  // The extra text follows the MimeType line, so it first continues the [Desktop Entry] group, for
  // example with "Actions=", and may then open groups of its own. Both MIME types are declared
  // because one file is handed over as itself and several as an M3U playlist.
  std::string FakeDesktopFile(const std::string& exec, const std::string& extra = "") const {
    return "[Desktop Entry]\nType=Application\nName=Fake Player\nExec=" + exec +
           "\nMimeType=audio/mpeg;audio/x-mpegurl;\n" + extra;
  }

  // Runs SendToPlayer in a new process that sees only the fake desktop (HandOverInChild).
  void Send(PlayerKind kind, const std::vector<std::string>& files, const std::string& play = "Play",
            const std::string& enqueue = "Enqueue") {
    std::string list;
    for (const std::string& file : files) list += file + '\n';
    WriteFile(m_root / "request", std::string(kind == PlayerKind::Play ? "play" : "enqueue") + '\n' + play +
                                      '\n' + enqueue + '\n' + list);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv(kChildRoot, m_root.c_str(), 1);
      ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
      ::setenv("XDG_DATA_DIRS", (m_root / "sysdata").c_str(), 1);
      ::setenv("XDG_CONFIG_DIRS", (m_root / "sysdata").c_str(), 1);
      ::setenv("GIO_USE_VFS", "local", 1);
      ::unsetenv("XDG_CURRENT_DESKTOP");
      char* const argv[] = {const_cast<char*>("core_tests"), nullptr};
      ::execv("/proc/self/exe", argv);
      ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the hand-over process ended with " << status;
  }

  // The fake player's record once it has run: its program name, then its arguments.
  std::vector<std::string> AwaitRecord() const {
    // Polls 200 times at 50 ms, so a player that never writes its record costs about ten seconds
    // before the comparison fails.
    for (int i = 0; i < 200 && !fs::exists(Record()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(Record()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Gives a player that was started by mistake the time to leave a record.
  bool PlayerStayedSilent() const {
    // The wait is always spent in full, since the absence of a record can't be seen earlier.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return !fs::exists(Record());
  }

  std::string PrivatePlaylist() const { return (PrivateFolder() / "~playlst.m3u").string(); }

  CTempFolder m_temp{"melodrome-handover"};
  fs::path m_root;
  fs::path m_player;
};

TEST_F(PlayerHandOverTest, PlayOneFileStartsTheDefaultApplicationWithThePath) {
  Install({{"fake.desktop", FakeDesktopFile(m_player.string() + " --play %F")}}, true);
  Send(PlayerKind::Play, {Music("a.mp3")});
  EXPECT_EQ(AwaitRecord(), (std::vector<std::string>{"fakeplayer", "--play", Music("a.mp3")}));
  EXPECT_FALSE(fs::exists(Messages()));
}

// The verb "enqueue" matches the action's id "Enqueue" without regard to case, although its
// displayed name is "Add to queue". The action Next is listed first, so taking simply the first
// action would fail here.
TEST_F(PlayerHandOverTest, EnqueueThreeRunsTheDesktopActionOnTheTemporaryPlaylist) {
  Install({{"fake.desktop",
            FakeDesktopFile(
                m_player.string() + " --play %F",
                "Actions=Next;Enqueue;\n\n[Desktop Action Next]\nName=Next\nExec=" + m_player.string() +
                    " --next\n\n[Desktop Action Enqueue]\nName=Add to queue\nExec=" + m_player.string() +
                    " --action-enqueue %U\n")}},
          true);
  Send(PlayerKind::Enqueue, {Music("c.mp3"), Music("a.mp3"), Music("b.mp3")}, "Play", "enqueue");
  EXPECT_EQ(AwaitRecord(),
            (std::vector<std::string>{"fakeplayer", "--action-enqueue", "file://" + PrivatePlaylist()}));
  // The playlist keeps the order of the selection, c, a, b, and is not sorted.
  EXPECT_EQ(ReadFile(PrivatePlaylist()),
            Music("c.mp3") + "\n" + Music("a.mp3") + "\n" + Music("b.mp3") + "\n");
  EXPECT_FALSE(fs::exists(Messages()));
}

// Here the id "queue-it" has nothing in common with the verb, so a match can come only from the
// Name line, "Add To List".
TEST_F(PlayerHandOverTest, DesktopActionIsFoundByItsNameInAnyCase) {
  Install({{"fake.desktop",
            FakeDesktopFile(m_player.string() + " --play %F",
                            "Actions=queue-it;\n\n[Desktop Action queue-it]\nName=Add To List\nExec=" +
                                m_player.string() + " --add %f\n")}},
          true);
  Send(PlayerKind::Enqueue, {Music("a.mp3")}, "Play", "add to list");
  EXPECT_EQ(AwaitRecord(), (std::vector<std::string>{"fakeplayer", "--add", Music("a.mp3")}));
}

// The entry offers no action, so the switch has to come from the program's name; that is why the
// script is copied to a file called audacious. The target arrives as a plain path even though Exec
// says %U.
TEST_F(PlayerHandOverTest, KnownPlayerGetsItsEnqueueSwitch) {
  fs::path audacious = m_root / "bin" / "audacious";
  fs::copy_file(m_player, audacious);
  Install({{"audacious.desktop", FakeDesktopFile(audacious.string() + " %U")}}, true);
  Send(PlayerKind::Enqueue, {Music("a.mp3"), Music("b.mp3")});
  EXPECT_EQ(AwaitRecord(), (std::vector<std::string>{"audacious", "-e", PrivatePlaylist()}));
}

// The verb contains %f and %u, which makes it a command line in its own right, so no desktop file
// is installed.
TEST_F(PlayerHandOverTest, CommandLineVerbRunsWithoutAnyAssociationAndNoShell) {
  // A program name with a blank, quoted as desktop entries quote, and a file name no shell
  // should ever see.
  fs::path spaced = m_root / "bin" / "my player";
  fs::copy_file(m_player, spaced);
  // If a shell expanded this name, the touch would leave a file "pwned" in the current folder,
  // which is looked for below. The name also has a blank, a semicolon and quotes, and must still
  // arrive as one argument.
  std::string hostile = (m_root / "music" / "$(touch pwned); 'x'.mp3").string();
  WriteFile(hostile, "x");
  Install({}, false);
  Send(PlayerKind::Play, {hostile}, "\"" + spaced.string() + "\" --cmd %f --uri=%u");
  std::vector<std::string> record = AwaitRecord();
  // The size is asserted first because the lines below index the record. The four lines are the
  // program, --cmd, the path and the --uri word.
  ASSERT_EQ(record.size(), 4u);
  EXPECT_EQ(record[0], "my player");
  EXPECT_EQ(record[1], "--cmd");
  EXPECT_EQ(record[2], hostile);
  // Only the beginning is compared, as the rest is the address form of the name, with its special
  // characters escaped.
  EXPECT_EQ(record[3].rfind("--uri=file://", 0), 0u) << record[3];
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
  EXPECT_FALSE(fs::exists(Messages()));
}

// The message depends on the kind and, for Play, on the count: one file gives the association
// text, several give the M3U text. Enqueue names its verb whatever the count.
TEST_F(PlayerHandOverTest, MissingAssociationOrVerbShowsTheKindsMessage) {
  struct Case {
    bool installed;
    PlayerKind kind;
    std::size_t files;
    std::string verb;
    std::string message;
  };
  const std::vector<Case> cases{
      {false, PlayerKind::Play, 1, "Play",
       "No association found between 'MP3' files and a player, \nor command 'Play' not supported."},
      {false, PlayerKind::Play, 2, "Play",
       "For multiple selections, your player should accept 'M3U' file type. "},
      {false, PlayerKind::Enqueue, 3, "Enqueue", "Your player doesn't support the command : 'Enqueue'."},
      {true, PlayerKind::Enqueue, 1, "Frobnicate", "Your player doesn't support the command : 'Frobnicate'."},
      {true, PlayerKind::Enqueue, 2, "Enqueue", "Your player doesn't support the command : 'Enqueue'."},
  };
  const std::vector<std::string> all{Music("a.mp3"), Music("b.mp3"), Music("c.mp3")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::error_code ec;
    // The cases share one folder, so an entry installed by an earlier case has to go, and so do
    // the messages, because the reporter appends to them.
    fs::remove_all(m_root / "data", ec);
    fs::remove(Messages(), ec);
    // The installed player offers no action and is no known player.
    Install(c.installed
                ? std::vector<CDesktopFile>{{"fake.desktop", FakeDesktopFile(m_player.string() + " %F")}}
                : std::vector<CDesktopFile>{},
            c.installed);
    // Takes the first files of the list, so a count of 2 gives a.mp3 and b.mp3.
    std::vector<std::string> files(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.files));
    // The case's verb goes into the slot of its own kind; the other slot keeps its usual word.
    Send(c.kind, files, c.kind == PlayerKind::Play ? c.verb : "Play",
         c.kind == PlayerKind::Enqueue ? c.verb : "Enqueue");
    // The whole file is compared, so a second message or a question would fail the case too.
    EXPECT_EQ(ReadFile(Messages()), "warning: " + c.message + "\n");
    EXPECT_TRUE(PlayerStayedSilent());
  }
}

}  // namespace
