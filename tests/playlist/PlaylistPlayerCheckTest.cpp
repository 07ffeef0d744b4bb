// The playlists we write must open in the players of this desktop: each written file is read back
// by the playlist parser that Totem and Rhythmbox use (totem-pl-parser, through Debian's Python
// bindings). The test is skipped, saying why, where that parser is not installed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "playlist/Playlist.h"
#include "resources/StringTable.h"
#include "support/Records.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

using test_support::CTempFolder;

namespace {

constexpr const char* kPython = "/usr/bin/python3";  // Debian's, where python3-gi lives

constexpr const char* kParserScript = R"(import sys
try:
    import gi
    gi.require_version('TotemPlParser', '1.0')
    from gi.repository import TotemPlParser, Gio
except Exception as error:
    print('totem-pl-parser is not available:', error)
    sys.exit(77)
parser = TotemPlParser.Parser()
entries = []
parser.connect('entry-parsed', lambda p, uri, meta: entries.append(uri))
result = parser.parse(Gio.File.new_for_path(sys.argv[1]).get_uri(), False)
if result != TotemPlParser.ParserResult.SUCCESS:
    print('parse failed:', result)
    sys.exit(1)
for uri in entries:
    print(Gio.File.new_for_uri(uri).get_path() if uri.startswith('file:') else uri)
)";

struct CParsed {
  int status = -1;  // exit status of the parser, 77 when it is absent
  std::vector<std::string> lines;
};

CParsed ParseWithTotem(const fs::path& script, const fs::path& playlist, const fs::path& output) {
  CParsed parsed;
  pid_t pid = ::fork();
  if (pid == 0) {
    std::FILE* out = std::freopen(output.c_str(), "w", stdout);
    if (out == nullptr) ::_exit(2);
    ::execl(kPython, kPython, script.c_str(), playlist.c_str(), static_cast<char*>(nullptr));
    ::_exit(77);  // no Python: the parser is absent as well
  }
  if (pid < 0) return parsed;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return parsed;
  parsed.status = WEXITSTATUS(status);
  std::ifstream in(output);
  for (std::string line; std::getline(in, line);) parsed.lines.push_back(line);
  return parsed;
}

class PlaylistPlayerCheck : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    m_root = m_temp.Path();
    m_music = (m_root / "music").string();
    fs::create_directories(m_root / "music" / "sub dir");
    std::ofstream(m_root / "parse.py") << kParserScript;
    m_strings.Set(111, "<Undefined>");
    m_strings.Set(176, "< Not saved >");
  }

  std::unique_ptr<CAudioFile> Record(const std::string& folder, const std::string& name) {
    return test_support::RecordAt(m_options, folder, name);
  }

  // Saves `playlist` and has the parser read it; the test is skipped when the parser is absent.
  std::vector<std::string> SaveAndParse(const CPlaylist& playlist) {
    playlist.Save();
    CParsed parsed = ParseWithTotem(m_root / "parse.py", playlist.GetFullPath(), m_root / "parsed.txt");
    if (parsed.status == 77) {
      m_skipReason = parsed.lines.empty() ? "python3 is not available" : parsed.lines.front();
      return {};
    }
    EXPECT_EQ(parsed.status, 0);
    return parsed.lines;
  }

  CTempFolder m_temp{"melodrome-plcheck"};
  fs::path m_root;
  std::string m_music;
  std::string m_skipReason;
  CStringTable m_strings;
  CAudioOptions m_options{m_strings};
};

TEST_F(PlaylistPlayerCheck, WrittenM3uAndPlsOpenInTotemPlParser) {
  const std::vector<std::string> relative{m_music + "/a.mp3", m_music + "/sub dir/b \xC3\xA9t\xC3\xA9.mp3"};
  for (PlaylistType type : {PlaylistType::M3u, PlaylistType::Pls}) {
    SCOPED_TRACE(static_cast<int>(type));
    const char* name = type == PlaylistType::M3u ? "relative.m3u" : "relative.pls";
    CPlaylist playlist(m_options, name, m_music, type);
    playlist.Append(Record(m_music, "a.mp3"));
    playlist.Append(Record(m_music + "/sub dir", "b \xC3\xA9t\xC3\xA9.mp3"));
    ASSERT_TRUE(playlist.UsesRelativePaths());
    std::vector<std::string> parsed = SaveAndParse(playlist);
    if (!m_skipReason.empty()) GTEST_SKIP() << m_skipReason;
    EXPECT_EQ(parsed, relative);

    // An entry elsewhere and a stream make every line absolute; the parser reads them the same.
    const char* absoluteName = type == PlaylistType::M3u ? "absolute.m3u" : "absolute.pls";
    CPlaylist absolute(m_options, absoluteName, m_music, type);
    absolute.Append(Record(m_music, "a.mp3"));
    absolute.Append(Record(m_root.string() + "/elsewhere", "c.mp3"));
    absolute.Append(Record("http://radio.example/dir", "song.mp3"));
    EXPECT_EQ(SaveAndParse(absolute),
              (std::vector<std::string>{m_music + "/a.mp3", m_root.string() + "/elsewhere/c.mp3",
                                        "http://radio.example/dir/song.mp3"}));
  }
}

}  // namespace
