#include "rename_export/Export.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Profile.h"
#include "rename_export/ExpandTemplate.h"
#include "rename_export/ExportPath.h"
#include "rename_export/RecordFixture.h"
#include "settings/Settings.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

using test_support::CTempFolder;
using test_support::CUnprivilegedRun;
using test_support::ReadFile;
using test_support::RunUnprivileged;
using test_support::WriteFile;

namespace {

// Field texts by id for the template tests: "<id>" unless given.
std::string ExpandWith(const std::string& templateText, const std::map<int, std::string>& texts) {
  // The lookup tests whether an id is present, not whether its text is empty, so a case can insert
  // an empty text. The case with FILENAME inside a cut ARTIST depends on that.
  return ExpandTemplate(templateText, [&texts](int id) {
    const auto found = texts.find(id);
    return found != texts.end() ? found->second : "<" + std::to_string(id) + ">";
  });
}

// Pins the replacement order, because it decides what nested variables do. A file name (id 1)
// holding @TITLE is expanded further, since the pass for id 3 is still to come. A title holding
// @ARTIST stays as it is, since the pass for id 2 is over.
TEST(ExpandTemplateTest, ReplacesVariablesInIdOrder) {
  struct Case {
    const char* what;
    std::string templateText;
    std::map<int, std::string> texts;
    std::string expected;
  };
  // Two cases are worth tracing. In "xx@TIMESTAMP" the name @TIME matches as a prefix, giving <10>
  // with STAMP left behind. In "@A@FILENAMERTIST" the empty file name joins "@A" and "RTIST" into
  // @ARTIST, which the following pass for id 2 replaces by <2>.
  const Case cases[] = {
      {"empty", "", {}, ""},
      {"no variable", "plain text @ here", {}, "plain text @ here"},
      {"all fourteen",
       "@FILENAME@ARTIST@TITLE@LOCATION@SIZE@ALBUM@GENRE@DATE@COMMENT@TIME@BITRATE@FREQUENCY@MODE@LAYER",
       {},
       "<1><2><3><4><5><6><7><8><9><10><11><12><13><14>"},
      {"every occurrence", "@TITLE/@TITLE/@TITLE", {}, "<3>/<3>/<3>"},
      {"a lone @ at the end", "@ARTIST@", {}, "<2>@"},
      {"a cut variable", "@ARTIS", {}, "@ARTIS"},
      {"case-sensitive", "@artist @Artist", {}, "@artist @Artist"},
      {"longer name after a shorter one", "xx@TIMESTAMP", {}, "xx<10>STAMP"},
      {"file name holding a later variable", "@FILENAME", {{1, "a @TITLE b"}}, "a <3> b"},
      {"title holding an earlier variable", "@TITLE", {{3, "by @ARTIST"}}, "by @ARTIST"},
      {"inserted text not searched for itself", "@ARTIST", {{2, "@ARTIST@ARTIST"}}, "@ARTIST@ARTIST"},
      {"variable built across an insertion", "@A@FILENAMERTIST", {{1, ""}}, "<2>"},
      {"markers are left alone", "@CR@TAB", {}, "@CR@TAB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ExpandWith(c.templateText, c.texts), c.expected);
  }
}

// The callback may be costly, so it must run once per variable found, not once per occurrence.
// @DATE stands first and occurs twice, yet the calls are 6 (album) and then 8 (date): id order,
// without repeats.
TEST(ExpandTemplateTest, AsksOnlyForVariablesThatOccur) {
  std::vector<int> asked;
  ExpandTemplate("@DATE @ALBUM @DATE", [&asked](int id) {
    asked.push_back(id);
    return std::string("x");
  });
  EXPECT_EQ(asked, (std::vector<int>{6, 8}));
}

// Field texts come from files, so nested variables could multiply the output without limit. The
// expansion has to give up at a step that would pass the limit and still return the text reached
// so far.
TEST(ExpandTemplateTest, GrowthThroughNestedVariablesIsBounded) {
  // 200 file names, each holding 40 titles, each holding a 4000-byte folder full of albums: the
  // folder step would give 32 MB, the album step about 5 GB.
  std::string folder;
  while (folder.size() < 4000) folder += "@ALBUM/";
  // The sizes multiply from here: 40 titles make a 280-byte file name, and 200 of those with their
  // commas make 56,200 bytes. Replacing each 6-byte @TITLE by the 9-byte @LOCATION gives 80,200
  // bytes holding 8,000 folder variables. With a folder text of 4,004 bytes, the next step would
  // reach 32 MB.
  std::string fileName;
  for (int i = 0; i < 40; ++i) fileName += "@TITLE ";
  std::string templateText;
  for (int i = 0; i < 200; ++i) templateText += "@FILENAME,";
  const std::string text =
      ExpandWith(templateText + "@MODE", {{1, fileName}, {3, "@LOCATION"}, {4, folder}, {6, "album"}});
  // The title step must have run, while the folder step must not. The closing @MODE shows that
  // stopping ends the whole expansion: its own text is short and would fit, but no later id is
  // tried.
  EXPECT_LE(text.size(), kMaxExpandedTemplateBytes);
  EXPECT_NE(text.find(" @LOCATION "), std::string::npos);  // stopped before the folder step
  EXPECT_EQ(text.find("@TITLE"), std::string::npos);
  EXPECT_TRUE(text.ends_with("@MODE"));
}

// Here the texts come from a real record instead of a callback. The size text brings two leading
// spaces of its own, which together with the one in the template make the three before 3.5.
TEST(ExpandTemplateTest, UsesTheRecordsFieldTexts) {
  const CRecordFixture fixture;
  const auto record = fixture.Mp3("a.mp3", "X", "Y");
  EXPECT_EQ(ExpandTemplate(*record, "@ARTIST - @TITLE (@TIME, @GENRE) @SIZE"), "X - Y (1:05, Rock)   3.5 MB");
}

// The template ends without @CR because rendering adds the line end after each record. A new
// exporter must start with this template, so that it can export without any definition being read.
TEST(ExportTest, BuiltInRecordTemplate) {
  EXPECT_EQ(CExport::BuiltInRecordTemplate(),
            "\"@FILENAME\",\"@ARTIST\",\"@TITLE\",\"@LOCATION\",\"@SIZE\",\"@ALBUM\",\"@GENRE\",\"@DATE\","
            "\"@COMMENT\",\"@TIME\",\"@BITRATE\",\"@FREQUENCY\",\"@MODE\",\"@LAYER\"");
  const CExport exporter;
  EXPECT_EQ(exporter.Record, CExport::BuiltInRecordTemplate());
  EXPECT_TRUE(exporter.Name.empty() && exporter.Header.empty() && exporter.Footer.empty());
}

// Markers are plain, case-sensitive text replacements, with one pass for @CR and then one for
// @TAB. A match needs no word end, so "@CRLF" becomes a line feed followed by LF. In "@@CR@" the
// match starts at the second @, and the outer two remain.
TEST(ExportTest, ExpandMarkers) {
  const std::pair<std::string, std::string> cases[] = {
      {"a@CRb@TABc", "a\nb\tc"},
      {"@CR@CR@TAB@TAB", "\n\n\t\t"},
      {"@@CR@", "@\n@"},
      {"@C@TABR", "@C\tR"},  // the line feed pass runs first and finds nothing
      {"@CRTAB", "\nTAB"},   // no "@" left before TAB
      {"@cr @tab @CRLF", "@cr @tab \nLF"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) {
    // ExpandMarkers changes its argument in place, so each case works on a copy of its constant
    // input.
    std::string text = input;
    CExport::ExpandMarkers(text);
    EXPECT_EQ(text, expected) << input;
  }
}

TEST(ExportTest, WritesHeaderLinesAndFooter) {
  const CRecordFixture fixture;
  const CTempFolder folder;
  const auto a = fixture.Mp3("a.mp3", "X", "Y");
  // The list holds plain pointers and owns nothing: the record must stay alive until the last
  // export that uses it.
  const std::vector<const CAudioFile*> records = {a.get()};

  CExport exporter;
  const std::string path = folder / "out.txt";
  ASSERT_TRUE(exporter.Export(path, records, true));
  EXPECT_EQ(ReadFile(path),
            "\"a.mp3\",\"X\",\"Y\",\"/music/folder\",\"  3.5 MB\",\"Album\",\"Rock\",\"1999\",\"Comment\","
            "\"1:05\",\"128 kbit/s\",\"44.1 kHz\",\"Joint stereo\",\"MPEG 1 Layer III\"\n");

  // Header and footer expand markers but not variables; no line end is added to them.
  exporter.Header = "@ARTIST@CR";
  exporter.Record = "@TITLE@TAB@ARTIST";
  exporter.Footer = "end@TAB@TITLE";
  // This goes to the same path as the longer export above, so any byte left over from that one
  // would show in the comparison. The line feed after X is in neither template nor footer; it is
  // the one added per record.
  ASSERT_TRUE(exporter.Export(path, records, true));
  EXPECT_EQ(ReadFile(path), "@ARTIST\nY\tX\nend\t@TITLE");
  EXPECT_EQ(exporter.Render(records), "@ARTIST\nY\tX\nend\t@TITLE");
}

// Shows that markers are expanded after the field texts are in place. The title's @CR and @TAB
// therefore act like those of the template: the output breaks after </b>, and a tab stands before
// the line end that closes the record.
TEST(ExportTest, FieldTextsAreWrittenAsTheTemplateSays) {
  const CRecordFixture fixture;
  const CTempFolder folder;
  // A field holding a marker becomes a line break; quotes, commas and markup are written as they
  // are: the template is the user's own.
  const auto record = fixture.Mp3("odd.mp3", "Me, \"Myself\"", "<b>bold</b>@CRnext@TAB");
  CExport exporter;
  exporter.Record = "@ARTIST|@TITLE";
  const std::vector<const CAudioFile*> records = {record.get()};
  ASSERT_TRUE(exporter.Export(folder / "odd.txt", records, true));
  EXPECT_EQ(ReadFile(folder / "odd.txt"), "Me, \"Myself\"|<b>bold</b>\nnext\t\n");
}

TEST(ExportTest, AppendKeepsTheBytesAlreadyThere) {
  const CRecordFixture fixture;
  const CTempFolder folder;
  const std::string path = folder / "existing.txt";
  // The old content has no line end on purpose. The appended H must follow the last z directly, as
  // the export puts nothing between old and new text.
  const std::string existing(100, 'z');
  WriteFile(path, existing);

  const auto a = fixture.Mp3("a.mp3", "A", "1");
  const auto b = fixture.Mp3("b.mp3", "B", "2");
  const auto c = fixture.Mp3("c.mp3", "C", "3");
  const std::vector<const CAudioFile*> records = {a.get(), b.get(), c.get()};
  CExport exporter;
  exporter.Header = "H@CR";
  exporter.Record = "@ARTIST@TITLE";
  exporter.Footer = "F";
  // With false the file is kept and the whole rendering goes behind it, header and footer
  // included. With true, as further down, the same rendering replaces everything.
  ASSERT_TRUE(exporter.Export(path, records, false));
  EXPECT_EQ(ReadFile(path), existing + "H\nA1\nB2\nC3\nF");

  ASSERT_TRUE(exporter.Export(path, records, true));
  EXPECT_EQ(ReadFile(path), "H\nA1\nB2\nC3\nF");

  // Appending creates a missing file.
  ASSERT_TRUE(exporter.Export(folder / "new.txt", records, false));
  EXPECT_EQ(ReadFile(folder / "new.txt"), "H\nA1\nB2\nC3\nF");
}

// The line end belongs to the record, not to its text, so an empty template still gives one line
// per entry. The same record listed twice counts twice, and an empty list with empty header and
// footer gives no text at all.
TEST(ExportTest, EmptyRecordGivesOneLineEndPerFile) {
  const CRecordFixture fixture;
  const auto a = fixture.Mp3("a.mp3", "A", "1");
  const std::vector<const CAudioFile*> records = {a.get(), a.get()};
  CExport exporter;
  exporter.Record.clear();
  EXPECT_EQ(exporter.Render(records), "\n\n");
  EXPECT_EQ(exporter.Render({}), "");
}

// Each obstacle is tried with emptying and with appending, and both have to return false. The
// checks after the loop make sure that a failed attempt neither creates the missing folder nor
// changes the file standing in its way.
TEST(ExportTest, OutputThatCannotBeWrittenFails) {
  const CRecordFixture fixture;
  const CTempFolder folder;
  const auto a = fixture.Mp3("a.mp3", "A", "1");
  const std::vector<const CAudioFile*> records = {a.get()};
  const CExport exporter;

  WriteFile(folder / "plain", "x");
  // A blocking open of a FIFO for writing waits until somebody reads from it. With no reader here,
  // an export that opened it that way would hang the test run instead of failing.
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((folder / "dir").c_str(), 0700), 0);
  const std::string paths[] = {
      "",                          // empty "Filename"
      folder / "missing/out.txt",  // folder that does not exist
      folder / "plain/out.txt",    // a file where a folder should be
      folder / "dir",              // a folder
      folder / "fifo",             // a FIFO nobody reads: fails at once, never hangs
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(exporter.Export(path, records, true));
    EXPECT_FALSE(exporter.Export(path, records, false));
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
  EXPECT_EQ(ReadFile(folder / "plain"), "x");

  // A write that fails (a full disk) fails the export.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_FALSE(exporter.Export("/dev/full", records, true));
  }

  // A folder without write permission, tried by a user the mode binds (root may write anyway).
  ASSERT_EQ(::mkdir((folder / "locked").c_str(), 0500), 0);
  const CUnprivilegedRun locked = RunUnprivileged(folder.Path(), [&] {
    return std::string(exporter.Export(folder / "locked/out.txt", records, true) ? "written" : "refused");
  });
  // The skip comes after the other failure cases so that they are still checked where the run as
  // another user is not possible.
  if (!locked.bRan) GTEST_SKIP() << locked.strWhy;
  EXPECT_EQ(locked.strOutput, "refused");
  EXPECT_FALSE(std::filesystem::exists(folder / "locked/out.txt"));
}

// A disk that fills up part way (a file size limit stands for it) never leaves a cut file: an
// export that empties the file leaves the last one whole, an appended one cuts the file back to
// where it ended, and a new file is not made at all. Killed just before the new export replaces
// the old, the writer leaves the old one too.
TEST(ExportTest, AFailedExportLeavesTheFileAsItWas) {
  const CRecordFixture fixture;
  std::vector<std::unique_ptr<CMp3File>> owned;
  std::vector<const CAudioFile*> records;
  // A rendered line of these records takes about 153 bytes, so twenty make roughly 3 KB. That is
  // far beyond the 300-byte limit set below, which cuts the write part way: an append to the 100
  // existing bytes has room for just 200 more.
  for (int i = 0; i < 20; ++i) {
    // The pointer stored in records stays valid while owned grows, because growing moves the
    // unique_ptrs and not the records they point to.
    owned.push_back(fixture.Mp3("file" + std::to_string(i) + ".mp3", "Artist", "Title"));
    records.push_back(owned.back().get());
  }
  const std::string existing(100, 'z');
  struct Case {
    const char* name;
    bool truncate;
    bool exists;
    bool killed;  // stopped just before the rename instead of a full disk
  };
  for (const Case& c : {Case{"Emptied", true, true, false}, Case{"Appended", false, true, false},
                        Case{"NewEmptied", true, false, false}, Case{"NewAppended", false, false, false},
                        Case{"EmptiedKilled", true, true, true}}) {
    SCOPED_TRACE(c.name);
    const CTempFolder folder;
    const std::string path = folder / "out.txt";
    if (c.exists) {
      ASSERT_TRUE(WriteFile(path, existing));
    }
    // The export runs in a child process so that the size limit, the ignored signal, the hook and
    // the kill cannot affect the tests that follow.
    const pid_t pid = ::fork();
    // The child must leave through _exit: it skips destructors and exit handlers, so the temporary
    // folder and the test framework's state stay with the parent. Its exit code is turned round, 0
    // for an export that reported failure and 1 for one that claimed success.
    if (pid == 0) {
      if (c.killed) {
        SetAtomicWriteHookForTesting([](AtomicWriteStep step) {
          if (step == AtomicWriteStep::Named) ::raise(SIGKILL);
        });
      } else {
        ::signal(SIGXFSZ, SIG_IGN);
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored the write returns an error instead, as on a full disk, and the export gets the
        // chance to clean up and report it.
        const rlimit limit{300, 300};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::_exit(CExport().Export(path, records, c.truncate) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // If the hook were never reached, the child would exit normally and this check would fail, so
    // the killed case cannot pass without having got as far as the rename.
    if (c.killed)
      EXPECT_TRUE(WIFSIGNALED(status));
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the export reports its failure";
    EXPECT_EQ(std::filesystem::exists(path), c.exists);
    if (c.exists) {
      EXPECT_EQ(ReadFile(path), existing);
    }
    // A killed process cannot remove its temporary file, so the folder's content is compared just
    // for the runs that ended by themselves.
    if (!c.killed) {
      EXPECT_EQ(test_support::FolderEntries(folder.Path()),
                c.exists ? std::vector<std::string>{"out.txt"} : std::vector<std::string>{})
          << "no temporary is left";
    }
  }
}

// Format 0 takes the template from the definition file and format 1 the built-in one, even though
// a definition path is passed along. The last argument again chooses between emptying and
// appending.
TEST(ExportTest, ExportRecordsChoosesTheTemplate) {
  const CRecordFixture fixture;
  const CTempFolder folder;
  const auto a = fixture.Mp3("a.mp3", "A", "1");
  const std::vector<const CAudioFile*> records = {a.get()};
  WriteFile(folder / "def.edf", "[Export parameter]\nRecord=@ARTIST;@TITLE\n");

  ASSERT_TRUE(ExportRecords(folder / "out.txt", records, 0, folder / "def.edf", true));
  EXPECT_EQ(ReadFile(folder / "out.txt"), "A;1\n");
  ASSERT_TRUE(ExportRecords(folder / "out.txt", records, 0, folder / "def.edf", false));
  EXPECT_EQ(ReadFile(folder / "out.txt"), "A;1\nA;1\n");
  ASSERT_TRUE(ExportRecords(folder / "out.txt", records, 1, folder / "def.edf", true));
  // The first eight characters, the quoted file name and its comma, are enough to tell the
  // built-in template from the definition's "A;1".
  EXPECT_EQ(ReadFile(folder / "out.txt").substr(0, 8), "\"a.mp3\",");
  EXPECT_FALSE(ExportRecords(folder / "none/out.txt", records, 1, "", true));

  // This overload takes the same choices from the settings. Setting a definition file alone does
  // not select it: DefaultFormat has to be 0 as well.
  CExportSettings settings;  // defaults: built-in template, file emptied
  settings.DefinitionFile = folder / "def.edf";
  ASSERT_TRUE(ExportRecords(folder / "out.txt", records, settings));
  EXPECT_EQ(ReadFile(folder / "out.txt").substr(0, 8), "\"a.mp3\",");
  settings.DefaultFormat = 0;
  settings.ReinitFile = false;
  ASSERT_TRUE(ExportRecords(folder / "out.txt", records, settings));
  // The line feed in front of A;1 proves that the earlier line is still there, so ReinitFile set
  // to false appended.
  EXPECT_TRUE(ReadFile(folder / "out.txt").ends_with("\nA;1\n"));
}

// Section names match in any case, a Record key in another section is passed over, and spaces
// around a value are dropped. Double and single quotes both count as an enclosing pair. The Record
// value shows the cost: its first and last quote go, although they belong to different fields.
TEST(ExportDefinitionTest, ReadsTheFourValuesByTheProfileRules) {
  const CTempFolder folder;
  const std::string path = folder / "def.edf";
  WriteFile(path,
            "; comment\r\n"
            "[Other]\r\nRecord=wrong\r\n"
            "[export PARAMETER]\r\n"
            "Name = \"My export\" \r\n"
            "Header=\"<h1>\"\r\n"
            "Record=\"@FILENAME\",\"@LAYER\"\r\n"
            "Footer='@CR'\r\n");
  CExport exporter;
  exporter.ReadDefinition(path);
  EXPECT_EQ(exporter.Name, "My export");
  EXPECT_EQ(exporter.Header, "<h1>");
  // One pair of enclosing quotes is lost on reading.
  EXPECT_EQ(exporter.Record, "@FILENAME\",\"@LAYER");
  EXPECT_EQ(exporter.Footer, "@CR");

  // Each value is cut to 1999 bytes. The input of 2500 is well past that, and two keys are tried
  // to show that the limit applies per value.
  const std::string longValue(2500, 'r');
  WriteFile(path, "[Export parameter]\nRecord=" + longValue + "\nName=" + longValue + "\n");
  exporter.ReadDefinition(path);
  EXPECT_EQ(exporter.Record, longValue.substr(0, 1999));
  EXPECT_EQ(exporter.Name.size(), 1999u);
}

// A definition may ask for its field texts to be written as HTML; without the key (or with any
// other value) every byte of a field goes out as it is.
TEST(ExportDefinitionTest, EscapeKeyWritesFieldTextsAsHtml) {
  const CRecordFixture fixture;
  // The three fields together hold all five characters that HTML escaping replaces, plus the
  // two-byte é, which must pass through unchanged in both modes.
  const auto record = fixture.Mp3("l'été & <b>.mp3", "Zoé & \"Co\"", "<Undefined>");
  const std::vector<const CAudioFile*> records = {record.get()};
  const std::string raw = "<td>Zoé & \"Co\"</td><td><Undefined></td><a href=\"l'été & <b>.mp3\"></a>\n";
  const std::string html =
      "<td>Zoé &amp; &quot;Co&quot;</td><td>&lt;Undefined&gt;</td>"
      "<a href=\"l&#39;été &amp; &lt;b&gt;.mp3\"></a>\n";
  struct Case {
    const char* escapeLine;
    const std::string* expected;
  };
  // Key and value are both matched in any case, and the value may be quoted. A missing, empty or
  // unknown value means raw output.
  for (const Case& c : {Case{"", &raw}, Case{"Escape=html\n", &html}, Case{"escape = \"HTML\"\n", &html},
                        Case{"Escape=none\n", &raw}, Case{"Escape=\n", &raw}}) {
    SCOPED_TRACE(c.escapeLine);
    CExport exporter;
    // The markup of the template itself is the definition's own and is never escaped.
    exporter.ReadDefinition(CProfile(std::string("[Export parameter]\n") + c.escapeLine +
                                     "Header=<table>\n"
                                     "Record=<td>@ARTIST</td><td>@TITLE</td><a href=\"@FILENAME\"></a>\n"));
    // The header has no @CR, so the table tag and the first record share a line.
    EXPECT_EQ(exporter.Render(records), "<table>" + *c.expected);
  }
}

// With an Escape key the record template is read once: each variable becomes its field text
// written for the output, each marker of the template its character, and what was put in is not
// read again. For CSV the template's own quotes tell whether a variable lies inside a quoted field.
// Without the key every byte comes out as before, "@URL" included.
TEST(ExportDefinitionTest, EscapedTemplatesWriteEachTextForItsPlace) {
  const CRecordFixture fixture;
  const auto record = fixture.Mp3("Ça #1 %20?.mp3", "Say \"hi\", @TITLE", "two\nlines; <b>", "@CR&");
  const std::vector<const CAudioFile*> records = {record.get()};
  const std::string url = "file:///music/folder/%C3%87a%20%231%20%2520%3F.mp3";
  struct Case {
    const char* escape;
    std::string record;
    std::string expected;
  };
  const Case cases[] = {
      {"", "@ARTIST|@URL|@ALBUM", "Say \"hi\", two\nlines; <b>|@URL|\n&"},
      // Written as the CSV sample writes it: the profile reading drops a pair of quotes around
      // the whole value.
      {"csv", "\"\"@ARTIST\",\"@TITLE\"\"", "\"Say \"\"hi\"\", @TITLE\",\"two\nlines; <b>\""},
      // Outside the template's quotes a text that needs them gets them; a plain one does not.
      {"csv", "@ARTIST;@TITLE;@ALBUM;@DATE", "\"Say \"\"hi\"\", @TITLE\";\"two\nlines; <b>\";@CR&;1999"},
      {"csv", "@DATE@TAB@COMMENT", "1999\tComment"},
      // The template's own doubled quotes keep the field open.
      {"csv", "\"x \"\"@ALBUM\"\" y\";@DATE@CR", "\"x \"\"@CR&\"\" y\";1999\n"},
      {"csv", "@URL,\"@FILENAME\"", url + ",\"Ça #1 %20?.mp3\""},
      {"CSV", "@TI@ARTISTTLE", "@TI\"Say \"\"hi\"\", @TITLE\"TLE"},
      {"html", "<a href=\"@URL\">@ARTIST</a>@TAB@ALBUM",
       "<a href=\"" + url + "\">Say &quot;hi&quot;, @TITLE</a>\t@CR&amp;"},
      {"html", "<td>@TITLE</td>@CR@URLS", "<td>two\nlines; &lt;b&gt;</td>\n" + url + "S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.escape) + " " + c.record);
    CExport exporter;
    exporter.ReadDefinition(CProfile(std::string("[Export parameter]\n") +
                                     (*c.escape ? std::string("Escape=") + c.escape + "\n" : "") +
                                     "Record=" + c.record + "\n"));
    EXPECT_EQ(exporter.Render(records), c.expected + "\n");
  }
}

// "@URL" is the address a browser opens: a file's bytes percent-encoded after "file://", a web
// entry of a playlist as it was written, but never an address that runs a script in the page.
TEST(ExportTest, RecordUrlIsTheAddressOfTheFile) {
  const CRecordFixture fixture;
  struct Case {
    const char* location;
    const char* fileName;
    std::string expected;
  };
  const Case cases[] = {
      {"/music/with space", "l'été (#2) 50%?.mp3",
       "file:///music/with%20space/l%27%C3%A9t%C3%A9%20%28%232%29%2050%25%3F.mp3"},
      {"/", "root.mp3", "file:///root.mp3"},
      {"http://radio.example/live", "x.mp3", "http://radio.example/live/x.mp3"},
      {"", "HTTPS://radio.example/a b?x=1&y=2", "HTTPS://radio.example/a b?x=1&y=2"},
      {"", "JavaScript://%0aalert(1)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    auto record = fixture.Mp3(c.fileName, "A", "T");
    record->m_strLocation = c.location;
    const std::string url = CExport::RecordUrl(*record);
    if (c.expected.empty()) {
      EXPECT_TRUE(url.starts_with("file:///")) << url;
      EXPECT_TRUE(url.ends_with("/JavaScript%3A/%250aalert%281%29")) << url;
    } else {
      EXPECT_EQ(url, c.expected);
    }
  }
}

TEST(ExportDefinitionTest, BadDefinitionFilesGiveEmptyValues) {
  const CTempFolder folder;
  std::string binary;
  // As 131 is odd, each run of 256 steps yields every byte value once, so the 4096 bytes contain
  // null bytes, line ends, brackets and invalid UTF-8.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 7) % 256);
  WriteFile(folder / "binary.edf", binary);
  WriteFile(folder / "nosection.edf", "Name=x\nRecord=@ARTIST\n");
  // As with the output FIFO, a plain blocking open would wait, here for a writer.
  ASSERT_EQ(::mkfifo((folder / "fifo.edf").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((folder / "dir.edf").c_str(), 0700), 0);

  for (const char* name : {"binary.edf", "nosection.edf", "missing.edf", "fifo.edf", "dir.edf"}) {
    SCOPED_TRACE(name);
    CExport exporter;
    // The values are filled beforehand so that a read that gave up early and left them alone would
    // be noticed.
    exporter.Name = exporter.Header = exporter.Footer = "old";
    exporter.ReadDefinition(folder / name);
    EXPECT_EQ(exporter.Name, "");
    EXPECT_EQ(exporter.Header, "");
    EXPECT_EQ(exporter.Record, "");  // the built-in template is replaced too
    EXPECT_EQ(exporter.Footer, "");
  }

  // 10 MB of text with the section at its end is read whole.
  std::string big(10 * 1024 * 1024, 'a');
  // A line feed at index 80, 161, 242 and so on gives lines of 80 letters, so the size of the file
  // is tested and not one huge line.
  for (std::size_t i = 80; i < big.size(); i += 81) big[i] = '\n';
  big += "\n[Export parameter]\nRecord=found\n";
  WriteFile(folder / "big.edf", big);
  CExport exporter;
  exporter.ReadDefinition(folder / "big.edf");
  EXPECT_EQ(exporter.Record, "found");
}

TEST(ExportPathTest, AppendsTheChosenFiltersExtensionOnce) {
  struct Case {
    const char* entered;
    int filter;
    const char* expected;
  };
  const Case cases[] = {
      {"/tmp/list", 1, "/tmp/list.txt"},
      {"/tmp/list.txt", 1, "/tmp/list.txt"},
      {"/tmp/LIST.TXT", 1, "/tmp/LIST.TXT"},
      {"/tmp/list.Txt", 1, "/tmp/list.Txt"},
      {"/tmp/list.htm", 1, "/tmp/list.htm.txt"},
      {"/tmp/listtxt", 1, "/tmp/listtxt.txt"},
      {"/tmp/a.txt/list", 1, "/tmp/a.txt/list.txt"},
      {"/tmp/page", 2, "/tmp/page.htm"},
      {"/tmp/page.htm", 2, "/tmp/page.htm"},
      {"/tmp/page.HTM", 2, "/tmp/page.HTM"},
      {"/tmp/page.html", 2, "/tmp/page.html.htm"},
      {"/tmp/any.csv", 3, "/tmp/any.csv"},
      {"/tmp/any", 0, "/tmp/any"},
      {"/tmp/any", 9, "/tmp/any"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExportOutputPath(c.entered, c.filter), c.expected) << c.entered;
  EXPECT_EQ(ExportOutputPath("list", ExportFileFilter::Text), "list.txt");
}

// The text is a list of description and pattern pairs divided by "|". Positions start at 0 here,
// while ExportOutputPath counts the same filters from 1. A last description without a pattern is
// dropped, so the dangling example gives one filter.
TEST(ExportPathTest, ParsesTheFilterText) {
  const CRecordFixture fixture;
  const std::vector<CFileFilter> filters = ParseFilterText(fixture.Strings().Get(165));
  ASSERT_EQ(filters.size(), 3u);
  EXPECT_EQ(filters[0].Description, "Text file (*.txt)");
  EXPECT_EQ(filters[0].Pattern, "*.txt");
  EXPECT_EQ(filters[1].Pattern, "*.htm");
  EXPECT_EQ(filters[2].Description, "Other extension ");
  EXPECT_EQ(filters[2].Pattern, "*.*");
  EXPECT_TRUE(ParseFilterText("").empty());
  EXPECT_EQ(ParseFilterText("a|*.a|dangling").size(), 1u);
}

}  // namespace
