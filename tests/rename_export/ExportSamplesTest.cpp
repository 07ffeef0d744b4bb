// The two shipped export definitions, checked as a user meets their output: the CSV read back by
// Python's csv module, the HTML page opened by a real browser (headless Chromium).
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "audio/AudioFile.h"
#include "platform/Paths.h"
#include "rename_export/ExpandTemplate.h"
#include "rename_export/Export.h"
#include "rename_export/RecordFixture.h"
#include "resources/EmbeddedResources.h"
#include "support/Files.h"
#include "support/TempFolder.h"

using test_support::CTempFolder;
using test_support::ReadFile;
using test_support::WriteFile;

namespace {

// Ends in "/" so that a file name can be appended directly. The definitions are read from the
// source tree, which lets them be compared with the embedded copies.
const std::string kSamplesFolder = std::string(MELODROME_SOURCE_DIR) + "/resources/";

// Runs `command` through the shell; its standard output, and its exit status in `status`.
std::string RunCommand(const std::string& command, int& status) {
  std::string out;
  // Stays -1 when the shell can't be started, so a caller that expects 0 fails instead of taking
  // empty output for a result.
  status = -1;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  // pclose waits for the command and gives its status in the form waitpid uses, where an exit code
  // of 1 reads as 256. Compare it with 0 and not with a particular exit code.
  status = ::pclose(pipe);
  return out;
}

bool HaveProgram(const std::string& name) {
  int status = 0;
  // The shell's own `command -v` succeeds when it can find the name. The name goes in unquoted, so
  // pass a plain program name.
  RunCommand("command -v " + name + " >/dev/null 2>&1", status);
  return status == 0;
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  // Nothing is special to the shell inside single quotes except the quote itself, which has to
  // close the text, add an escaped quote and open it again: l'été becomes 'l'\''été'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Empty parts in the middle are kept, but a separator at the very end adds none: "a\nb\n" gives
// two parts, and empty text gives none. A row whose last field is empty would therefore come back
// one part short.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// Records with the characters a CSV or HTML reader could trip on: quotes, commas, semicolons,
// line breaks, apostrophes, accented letters, angle brackets of the default texts, a blank in the
// folder, and names of variables and markers, which a definition with Escape writes as they are.
// With `folder`, the files are made there, each in a folder of its own, so a link can open them.
struct CSampleRecords {
  // Declared first, so it exists before the records it makes and is destroyed after them.
  CRecordFixture fixture;
  std::vector<std::unique_ptr<CMp3File>> owned;
  std::vector<const CAudioFile*> records;

  explicit CSampleRecords(const std::string& folder = "") {
    struct Row {
      const char* folder;
      const char* fileName;
      const char* artist;
      const char* title;
      const char* album;
      const char* comment;
    };
    const Row rows[] = {
        {"folder", "01 - Intro.mp3", "Daziz Vazaz", "Rapp payback", "Soul syndrome", "Comment"},
        {"folder", "02, l'été #1.mp3", "Zoé & Co", "Hello, world", "Vol. 1, 2", "a;b"},
        {"with space", "03 \"live\" 100% ?.mp3", "The \"Band\"", "Say \"hi\"; bye", "\"", "\"\""},
        {"Ça; va", "04;a,b\nc.mp3", "A;B,C", "Two\nlines", "CR\r\nLF", "trailing\n"},
        {"folder", "05 @TITLE@CR.mp3", "@ARTIST", "@TAB and @CR", " blank ", ", \""},
    };
    for (const Row& row : rows) {
      auto record = fixture.Mp3(row.fileName, row.artist, row.title, row.album);
      record->m_strComment = row.comment;
      record->m_strLocation = (folder.empty() ? std::string("/music") : folder) + "/" + row.folder;
      owned.push_back(std::move(record));
    }
    auto undefined = fixture.Mp3("06 Ωmega.mp3", "<Undefined>", "", "<Undefined>", "");
    undefined->m_strLocation = (folder.empty() ? std::string("/music") : folder) + "/with space";
    undefined->m_nGenre = 148;
    owned.push_back(std::move(undefined));
    for (const auto& record : owned) {
      records.push_back(record.get());
      if (folder.empty()) continue;
      std::filesystem::create_directories(std::string(record->m_strLocation));
      WriteFile(record->GetFilePath(), "ID3");
    }
  }
};

TEST(ExportSamplesTest, SamplesHaveTheirCommentBlockAndSection) {
  for (const char* name : {"CSV sample.edf", "HTML sample.edf"}) {
    SCOPED_TRACE(name);
    const std::string text = ReadFile(kSamplesFolder + name);
    ASSERT_FALSE(text.empty());
    // The embedded copy must match the shipped file byte for byte, so editing a sample without
    // rebuilding the resources fails here.
    EXPECT_EQ(EmbeddedResource(name), text);

    // CR LF line ends throughout.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "line end at byte " << i;
      }
    }
    // A comment block naming every variable and the two markers, an empty line, then
    // the section.
    const std::size_t section = text.find("\r\n\r\n[Export parameter]\r\n");
    ASSERT_NE(section, std::string::npos);
    // Adding 2 keeps the line end of the last comment line but not the empty line after it, which
    // would fail the check for ";" below.
    const std::string comments = text.substr(0, section + 2);
    for (const std::string& line : Split(comments, '\n')) EXPECT_EQ(line.substr(0, 1), ";") << line;
    for (int id = kFirstFieldId; id <= kLastFieldId; ++id) {
      const std::string variable(FieldExportVariable(id));
      // The space after the name keeps a variable from being found as the start of a longer one.
      EXPECT_NE(comments.find(";   " + variable + " "), std::string::npos) << variable;
    }
    EXPECT_NE(comments.find(";   @CR "), std::string::npos);
    EXPECT_NE(comments.find(";   @TAB "), std::string::npos);
  }
}

TEST(ExportSamplesTest, CsvSampleIsReadBackByACsvParser) {
  CExport exporter;
  exporter.ReadDefinition(kSamplesFolder + "CSV sample.edf");
  EXPECT_EQ(exporter.Name, "Exemple format CSV (texte:séparateur virgule)");
  EXPECT_EQ(exporter.Header, "");
  EXPECT_EQ(exporter.Footer, "");
  // The record line is stored inside one more pair of quotes, so reading gives the whole template.
  EXPECT_EQ(exporter.Record, CExport::BuiltInRecordTemplate());
  EXPECT_EQ(exporter.Escape, CExport::FieldEscape::Csv);

  const CSampleRecords samples;
  const CTempFolder folder;
  const std::string output = folder / "export.csv";
  ASSERT_TRUE(exporter.Export(output, samples.records, true));

  if (!HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed: the CSV output was not parsed";
  // Each row comes back as its field count and its fields, separated by the unit separator; the
  // rows by the record separator, since a field may hold a line break.
  const std::string script =
      "import csv, sys\n"
      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
      "    for row in csv.reader(f, strict=True):\n"
      "        sys.stdout.write(str(len(row)) + '\\x1f' + '\\x1f'.join(row) + '\\x1e')\n";
  WriteFile(folder / "read.py", script);
  int status = 0;
  const std::string parsed =
      RunCommand("python3 " + Quoted(folder / "read.py") + " " + Quoted(output), status);
  ASSERT_EQ(status, 0) << parsed;

  const std::vector<std::string> rows = Split(parsed, '\x1e');
  ASSERT_EQ(rows.size(), samples.records.size()) << parsed;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::vector<std::string> fields = Split(rows[i], '\x1f');
    ASSERT_EQ(fields.size(), 15u) << rows[i];
    EXPECT_EQ(fields[0], "14");
    for (int id = kFirstFieldId; id <= kLastClassicFieldId; ++id) {
      EXPECT_EQ(fields[static_cast<std::size_t>(id)], samples.records[i]->GetFieldText(id))
          << "row " << i << " field " << id;
    }
  }
}

TEST(ExportSamplesTest, HtmlSampleOpensInABrowser) {
  CExport exporter;
  exporter.ReadDefinition(kSamplesFolder + "HTML sample.edf");
  EXPECT_EQ(exporter.Name, "Exemple HTML");

  const CTempFolder folder;
  const CSampleRecords samples(folder / "music");
  const std::string output = folder / "export.htm";
  ASSERT_TRUE(exporter.Export(output, samples.records, true));
  const std::string page = ReadFile(output);
  EXPECT_NE(page.find("<title>Melodrome - Exemple d'export HTML</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>Exemple d'export HTML de Melodrome</h1>"), std::string::npos);
  EXPECT_NE(page.find("<tr>\n\t<th>ARTIST</th>\n\t<th>TITLE</th>\n\t<th>ALBUM</th>\n\t<th>TIME</th>\n</tr>"),
            std::string::npos);
  const std::string first = FileUrl(folder / "music/folder/01 - Intro.mp3");
  EXPECT_NE(page.find("\n<tr>\n\t<td>Daziz Vazaz</td>\n\t<td><a href=\"" + first +
                      "\">Rapp payback</a></td>\n\t<td>Soul syndrome</td>\n\t<td>1:05</td>\n</tr>"),
            std::string::npos);
  EXPECT_TRUE(first.ends_with("/music/folder/01%20-%20Intro.mp3")) << first;
  EXPECT_TRUE(page.ends_with("</tr>\n</table>\n</body>\n</html>\n"));
  // Field texts are written as HTML, so a browser shows "<Undefined>" and "&" instead of taking
  // them for markup; a link holds the file's address, percent-encoded.
  EXPECT_EQ(exporter.Escape, CExport::FieldEscape::Html);
  EXPECT_NE(page.find("\t<td>Zoé &amp; Co</td>\n"), std::string::npos);
  EXPECT_NE(page.find("\t<td>&lt;Undefined&gt;</td>\n"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"" + FileUrl(folder / "music/folder/02, l'été #1.mp3") + "\">"),
            std::string::npos);
  EXPECT_EQ(page.find("<Undefined>"), std::string::npos);

  std::string browser;
  for (const char* name : {"chromium", "chromium-browser"}) {
    if (HaveProgram(name)) {
      browser = name;
      break;
    }
  }
  if (browser.empty()) GTEST_SKIP() << "Chromium is not installed: the HTML output was not rendered";
  if (!HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed: the rendered page was not checked";

  std::string command = "timeout 120 " + browser +
                        " --headless --disable-gpu --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --hide-scrollbars --window-size=800,600"
                        " --user-data-dir=" +
                        Quoted(folder / "profile");
  if (::geteuid() == 0) command += " --no-sandbox";

  // The DOM the browser built: one header row and one row per file, each of four cells, and a
  // link per file whose text is the title.
  int status = 0;
  const std::string dom =
      RunCommand(command + " --dump-dom " + Quoted(FileUrl(output)) + " 2>/dev/null", status);
  ASSERT_EQ(status, 0);
  WriteFile(folder / "dom.html", dom);
  const std::string countScript =
      "import sys\n"
      "from html.parser import HTMLParser\n"
      "from urllib.parse import urljoin\n"
      "class P(HTMLParser):\n"
      "    def __init__(self):\n"
      "        super().__init__(); self.rows = []; self.links = []; self.title = ''; self.inTitle = False\n"
      "        self.inLink = False\n"
      "    def handle_starttag(self, tag, attrs):\n"
      "        if tag == 'tr': self.rows.append(0)\n"
      "        if tag in ('td', 'th') and self.rows: self.rows[-1] += 1\n"
      "        if tag == 'a': self.links.append([dict(attrs).get('href', ''), '']); self.inLink = True\n"
      "        self.inTitle = tag == 'title'\n"
      "    def handle_data(self, data):\n"
      "        if self.inTitle: self.title += data\n"
      "        if self.inLink: self.links[-1][1] += data\n"
      "    def handle_endtag(self, tag):\n"
      "        self.inTitle = False; self.inLink = False\n"
      "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
      "out = [p.title, ' '.join(map(str, p.rows))]\n"
      "out += [text + '\\x1f' + urljoin(sys.argv[2], href) for href, text in p.links]\n"
      "sys.stdout.write('\\x1e'.join(out))\n";
  WriteFile(folder / "dom.py", countScript);
  const std::vector<std::string> facts =
      Split(RunCommand("python3 " + Quoted(folder / "dom.py") + " " + Quoted(folder / "dom.html") + " " +
                           Quoted(FileUrl(output)),
                       status),
            '\x1e');
  ASSERT_EQ(facts.size(), 2 + samples.records.size()) << dom;
  EXPECT_EQ(facts[0], "Melodrome - Exemple d'export HTML");
  EXPECT_EQ(facts[1], "4 4 4 4 4 4 4");
  for (std::size_t i = 0; i < samples.records.size(); ++i) {
    const CAudioFile& record = *samples.records[i];
    const std::vector<std::string> link = Split(facts[2 + i], '\x1f');
    ASSERT_EQ(link.size(), 2u) << facts[2 + i];
    EXPECT_EQ(link[0], record.GetFieldText(3)) << "row " << i;
    const std::string& href = link[1];
    EXPECT_EQ(href, CExport::RecordUrl(record)) << "row " << i;
    // Each link, as the page resolves it, opened by the browser: the file is there, so it shows
    // the player of an audio document; an address that missed the file gives an empty page.
    const std::string opened = RunCommand(command + " --dump-dom " + Quoted(href) + " 2>/dev/null", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(opened.find("<source src=\"" + href + "\" type=\"audio/mpeg\">"), std::string::npos)
        << record.GetFilePath() << " from " << href << ": " << opened;
  }

  // The rendered page: black background, white text.
  const std::string png = folder / "page.png";
  RunCommand(command + " --screenshot=" + Quoted(png) + " " + Quoted(FileUrl(output)) + " >/dev/null 2>&1",
             status);
  ASSERT_EQ(status, 0);
  const std::string image = ReadFile(png);
  ASSERT_GT(image.size(), 8u);
  ASSERT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // A small PNG decoder (8-bit RGB or RGBA, not interlaced, as Chromium writes them) that counts
  // black and white pixels.
  const std::string pixelScript =
      "import struct, sys, zlib\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "pos, idat = 8, b''\n"
      "while pos < len(data):\n"
      "    length, kind = struct.unpack('>I4s', data[pos:pos + 8])\n"
      "    body = data[pos + 8:pos + 8 + length]\n"
      "    if kind == b'IHDR': w, h, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)\n"
      "    if kind == b'IDAT': idat += body\n"
      "    pos += 12 + length\n"
      "assert depth == 8 and colour in (2, 6) and interlace == 0\n"
      "bpp = 3 if colour == 2 else 4\n"
      "raw, stride, prev, black, white = zlib.decompress(idat), w * bpp, bytearray(w * bpp), 0, 0\n"
      "for y in range(h):\n"
      "    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])\n"
      "    for i in range(stride):\n"
      "        a = line[i - bpp] if i >= bpp else 0\n"
      "        b = prev[i]\n"
      "        c = prev[i - bpp] if i >= bpp else 0\n"
      "        if f == 1: line[i] = (line[i] + a) & 255\n"
      "        elif f == 2: line[i] = (line[i] + b) & 255\n"
      "        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255\n"
      "        elif f == 4:\n"
      "            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)\n"
      "            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255\n"
      "    for x in range(0, stride, bpp):\n"
      "        px = line[x:x + 3]\n"
      "        if max(px) < 16: black += 1\n"
      "        elif min(px) > 239: white += 1\n"
      "    prev = line\n"
      "print(w, h, black * 100 // (w * h), white)\n";
  WriteFile(folder / "pixels.py", pixelScript);
  const std::vector<std::string> measures =
      Split(RunCommand("python3 " + Quoted(folder / "pixels.py") + " " + Quoted(png), status), ' ');
  ASSERT_EQ(status, 0);
  ASSERT_EQ(measures.size(), 4u);
  EXPECT_EQ(measures[0], "800");
  EXPECT_EQ(measures[1], "600");
  EXPECT_GE(std::stoi(measures[2]), 80) << "percent of black pixels";
  EXPECT_GT(std::stoi(measures[3]), 100) << "white pixels (the text)";
}

}  // namespace
