/*
 * Feeds strings to the functions that read and write playlist text and compares the results with
 * expected values; no file is opened and no audio record is built. Entry text passes through two
 * stages: the M3U or PLS reader yields it line by line, then SplitEntryText divides one line into
 * folder and file. The writers go the other way, and some of their output is fed back to the
 * readers to show that the two agree. PLS text travels inside a CProfile, so a save can change
 * some keys and leave the rest.
 */
#include "playlist/PlaylistFormat.h"

#include <gtest/gtest.h>

#include "platform/Profile.h"

namespace {

using Lines = std::vector<std::string>;

TEST(PlaylistFormat, AudioExtensionIsMp3OrWmaInAnyCase) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"a.mp3", true},    {"A.MP3", true},  {"b.Wma", true}, {"dir.x/c.mP3", true},
      {"a.mp3 ", false},  {"a.mp4", false}, {"", false},     {"mp3", true},  // no dot: the whole text
      {"#EXTM3U", false}, {"a.m3u", false}, {"a.", false},   {".wma", true},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(HasPlaylistAudioExtension(text), expected) << text;
}

TEST(PlaylistFormat, EntryTextIsSplitAtTheLastSeparatorOfEitherKind) {
  const std::vector<std::pair<std::string, CEntryText>> cases{
      {"a.mp3", {"", "a.mp3"}},
      {"rock/b.mp3", {"rock", "b.mp3"}},
      {"ROCK\\b.mp3", {"ROCK", "b.mp3"}},
      {"..\\other\\c.mp3", {"../other", "c.mp3"}},
      {"C:\\MUSIC\\a.mp3", {"C:/MUSIC", "a.mp3"}},
      {"/music/rock/a.mp3", {"/music/rock", "a.mp3"}},
      {"/a.mp3", {"/", "a.mp3"}},
      {"http://server/dir/song.mp3", {"http://server/dir", "song.mp3"}},
      {"http://server/dir\\song.mp3", {"http://server", "dir\\song.mp3"}},
      {"HTTPS://Radio.Example/Live/X.MP3", {"HTTPS://Radio.Example/Live", "X.MP3"}},
      {"rtsp://srv/a//b.mp3", {"rtsp://srv/a/", "b.mp3"}},
      {"http://host.mp3", {"http:/", "host.mp3"}},
      {"http:foo.mp3", {"", "http:foo.mp3"}},
      {"http:\\sub\\foo.mp3", {"http:/sub", "foo.mp3"}},                // not a URL: a folder named "http:"
      {"file://server/share/x.mp3", {"file://server/share", "x.mp3"}},  // another machine's: a URL
      {"file:///music/a%20b%C3%A9.mp3", {"/music", "a b\xC3\xA9.mp3"}},
      {"file://localhost/music/x.mp3", {"/music", "x.mp3"}},
      {"file:///music/bad%00.mp3", {"file:///music", "bad%00.mp3"}},  // a NUL escape: left as text
  };
  for (const auto& [text, expected] : cases) {
    CEntryText got = SplitEntryText(text);
    EXPECT_EQ(got, expected) << text << " -> " << got.strFolder << " | " << got.strFile;
  }
}

TEST(PlaylistFormat, M3uKeepsOnlyAudioLinesWhateverTheLineEnds) {
  const std::string text =
      "#EXTM3U\r\n"
      "#EXTINF:123,Artist - Title\r\n"
      "a.mp3\r\n"
      "\r\n"
      "#EXTINF:5,comment ending in song.mp3\n"
      "rock\\B.WMA\n"
      "trailing.mp3 \n"
      "video.avi\n"
      "http://server/live\n"
      "http://server/dir/song.mp3\n"
      "mac1.mp3\rmac2.mp3\r"
      "last.mp3";
  // The extension alone decides, so a comment line ending in .mp3 stays in, while "trailing.mp3 "
  // drops out because its last space is not trimmed. The final line counts although nothing ends
  // it.
  EXPECT_EQ(ParseM3uLines(text), (Lines{"a.mp3", "#EXTINF:5,comment ending in song.mp3", "rock\\B.WMA",
                                        "http://server/dir/song.mp3", "mac1.mp3", "mac2.mp3", "last.mp3"}));
}

TEST(PlaylistFormat, M3uBadBytesAndSizes) {
  using namespace std::string_literals;
  // NUL bytes: such a line names no file; invalid UTF-8 is kept byte for byte.
  EXPECT_EQ(ParseM3uLines("a\0b.mp3\n\xff\xfe.mp3\n"s), Lines{"\xff\xfe.mp3"});
  // The mark is dropped at the start of the text and not later: on the second line the same three
  // bytes belong to the name.
  EXPECT_EQ(ParseM3uLines("\xEF\xBB\xBF/m/a.mp3\n\xEF\xBB\xBF.mp3\n"),
            (Lines{"/m/a.mp3", "\xEF\xBB\xBF.mp3"}));
  EXPECT_TRUE(ParseM3uLines("").empty());
  EXPECT_TRUE(ParseM3uLines("\n\r\n\r").empty());

  // 1048576 letters and the extension make one line, which must come back uncut; PLS values, by
  // contrast, have a limit.
  std::string longLine(1 << 20, 'x');
  longLine += ".mp3";
  EXPECT_EQ(ParseM3uLines(longLine + "\n"), Lines{longLine});

  std::string many;
  for (int i = 0; i < 100000; ++i) many += "song" + std::to_string(i) + ".mp3\n";
  Lines lines = ParseM3uLines(many);
  ASSERT_EQ(lines.size(), 100000u);
  EXPECT_EQ(lines.back(), "song99999.mp3");
}

TEST(PlaylistFormat, PlsValuesFollowNumberOfEntries) {
  struct Case {
    std::string text;
    Lines values;
  };
  const std::string long300 = std::string(296, 'p') + ".mp3";
  // NumberOfEntries is an upper bound on the numbers taken: holes and empty values are skipped,
  // and File3 is ignored when the count is 2. Values come in number order, so File10, File2, File1
  // under a count of 2147483647 give a, b, j. File01 and File+2 do not count as numbered keys, and
  // the first of two equal keys wins.
  const std::vector<Case> cases{
      {"[playlist]\nNumberOfEntries=3\nFile1=a.mp3\nFile3=c.mp3\n", {"a.mp3", "c.mp3"}},
      {"[playlist]\nNumberOfEntries=0\nFile1=a.mp3\n", {}},
      {"[other]\nNumberOfEntries=1\nFile1=a.mp3\n", {}},
      {"", {}},
      {"[PlayList]\nNUMBEROFENTRIES=2\nfile2=b.mp3\nFILE1=a.mp3\n", {"a.mp3", "b.mp3"}},
      {"[playlist]\nNumberOfEntries=-5\nFile1=a.mp3\n", {}},
      {"[playlist]\nNumberOfEntries=abc\nFile1=a.mp3\n", {}},
      {"[playlist]\nNumberOfEntries=\nFile1=a.mp3\n", {}},
      {"[playlist]\nNumberOfEntries=2\nFile1=a.mp3\nFile2=b.mp3\nFile3=beyond.mp3\n", {"a.mp3", "b.mp3"}},
      {"[playlist]\nNumberOfEntries=2147483647\nFile10=j.mp3\nFile2=b.mp3\nFile1=a.mp3\n",
       {"a.mp3", "b.mp3", "j.mp3"}},
      {"[playlist]\nNumberOfEntries=3\nFile01=x.mp3\nFile+2=y.mp3\nFile=z.mp3\nFile3=\nFile2=b.mp3\n",
       {"b.mp3"}},
      {"[playlist]\nNumberOfEntries=2\nFile1=first.mp3\nfile1=second.mp3\n", {"first.mp3"}},
      {"[playlist]\nNumberOfEntries=1\nFile1=" + long300 + "\n", {long300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParsePlsValues(CProfile(c.text)), c.values);
  }

  // The cut takes the extension with it and the value is still returned, so the PLS reader does
  // not filter by extension as the M3U reader does.
  std::string huge(5000, 'q');
  Lines cut = ParsePlsValues(CProfile("[playlist]\nNumberOfEntries=1\nFile1=" + huge + ".mp3\n"));
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0], std::string(kPlsMaxValueChars, 'q'));
}

TEST(PlaylistFormat, TruncatedFilesDegradeCleanly) {
  const std::string m3u =
      "#EXTM3U\r\n#EXTINF:1,x\r\nrock\\a.mp3\r\nhttp://s/d/b.mp3\r\nfile:///m/c%20d.wma\r\n";
  const std::string pls =
      "[playlist]\r\nNumberOfEntries=3\r\nFile1=rock\\a.mp3\r\nFile2=\"http://s/d/b.mp3\"\r\nFile3=/m/"
      "c.wma\r\n";
  // Tries each prefix, from no text up to the whole file, so the cut falls inside names, escapes
  // and line ends in turn.
  for (std::size_t n = 0; n <= m3u.size(); ++n) {
    for (const std::string& line : ParseM3uLines(m3u.substr(0, n))) {
      EXPECT_TRUE(HasPlaylistAudioExtension(line));
      SplitEntryText(line);
    }
  }
  for (std::size_t n = 0; n <= pls.size(); ++n) {
    Lines values = ParsePlsValues(CProfile(pls.substr(0, n)));
    EXPECT_LE(values.size(), 3u);
    // Half an entry such as "rock\a" reaches the splitter here; the result is not compared, the
    // call just has to return.
    for (const std::string& value : values) SplitEntryText(value);
  }
  EXPECT_EQ(ParsePlsValues(CProfile(pls)), (Lines{"rock\\a.mp3", "http://s/d/b.mp3", "/m/c.wma"}));
}

TEST(PlaylistFormat, WritersGiveTheExactText) {
  EXPECT_EQ(FormatM3u({}), "");
  EXPECT_EQ(FormatM3u({"a.mp3", "rock/b.mp3"}), "a.mp3\nrock/b.mp3\n");
  // A first path beginning with the bytes of a byte order mark reads back whole.
  const std::string mark = "\xEF\xBB\xBF";
  const Lines marked{mark + "a.mp3", "b.mp3"};
  // One mark is written in front and the reader removes one, which leaves the path's own three
  // bytes.
  EXPECT_EQ(FormatM3u(marked), mark + mark + "a.mp3\nb.mp3\n");
  EXPECT_EQ(ParseM3uLines(FormatM3u(marked)), marked);

  CProfile fresh;
  FormatPls(fresh, {"a.mp3", "b.mp3", "/x/c.mp3"});
  EXPECT_EQ(fresh.Text(), "[playlist]\nNumberOfEntries=3\nFile1=a.mp3\nFile2=b.mp3\nFile3=/x/c.mp3\n");
  CProfile empty;
  FormatPls(empty, {});
  EXPECT_EQ(empty.Text(), "[playlist]\nNumberOfEntries=0\n");

  // Re-saving a longer list in place: keys replaced where they stand, the rest kept.
  CProfile longer(
      "; made elsewhere\r\n[playlist]\r\nFile1=1.mp3\r\nTitle1=One\r\nFile2=2.mp3\r\nFile3=3.mp3\r\n"
      "File4=4.mp3\r\nFile5=5.mp3\r\nNumberOfEntries=5\r\nVersion=2\r\n");
  // File4 and File5 stay in the text, but the count falls from 5 to 3, so a reader stops before
  // them.
  FormatPls(longer, {"x.mp3", "y.mp3", "z.mp3"});
  EXPECT_EQ(longer.Text(),
            "; made elsewhere\r\n[playlist]\r\nFile1=x.mp3\r\nTitle1=One\r\nFile2=y.mp3\r\nFile3=z.mp3\r\n"
            "File4=4.mp3\r\nFile5=5.mp3\r\nNumberOfEntries=3\r\nVersion=2\r\n");
  EXPECT_EQ(ParsePlsValues(longer), (Lines{"x.mp3", "y.mp3", "z.mp3"}));
}

}  // namespace
