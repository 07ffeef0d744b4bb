#include "audio/Id3v2Tag.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/AudioOptions.h"
#include "audio/GenreTable.h"
#include "audio/Mp3BatchLoader.h"
#include "audio/Mp3File.h"
#include "audio/MpegStream.h"
#include "platform/Directory.h"
#include "platform/TextCodec.h"
#include "support/Files.h"
#include "support/Mp3Bytes.h"
#include "support/RecordStrings.h"
#include "support/TempFolder.h"

using namespace test_support;
using namespace std::string_literals;

std::ostream& operator<<(std::ostream& out, const CId3v2Texts& t) {
  return out << "[" << t.strTitle << "|" << t.strArtist << "|" << t.strAlbum << "|" << t.strDate << "|"
             << t.strComment << "|" << int{t.nGenre} << "|" << t.strGenre << "|" << t.nTrack << "|"
             << t.strTrack << "]";
}

namespace {

const std::string kFixtures = std::string(MELODROME_SOURCE_DIR) + "/tests/audio/fixtures/id3v2";

// A source over a tag's bytes that remembers how much was read from it.
class CCountingSource final : public IByteSource {
public:
  // Keeps a view, not a copy: the bytes must live as long as the source, which is why the tests
  // give it named strings.
  explicit CCountingSource(std::string_view bytes)
      : m_memory(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               bytes.size())) {}
  std::uint64_t Size() const override { return m_memory.Size(); }
  std::ptrdiff_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    const std::ptrdiff_t got = m_memory.ReadAt(offset, buffer);
    // A failed read returns a negative count, which would wrap the unsigned total, so it adds
    // nothing.
    m_nRead += got > 0 ? static_cast<std::size_t>(got) : 0;
    return got;
  }
  std::size_t BytesRead() const { return m_nRead; }

private:
  CMemorySource m_memory;
  std::size_t m_nRead = 0;
};

CId3v2Texts Read(std::string_view tag, const CTextCodec& codec = CTextCodec()) {
  CCountingSource source(tag);
  // Starts from the defaults, so a field the tag does not give compares as empty, or as 148 for
  // the genre.
  CId3v2Texts texts;
  EXPECT_TRUE(ReadId3v2Texts(source, codec, texts));
  return texts;
}

// A frame's body in UTF-16 big-endian with the mark FE FF.
std::string Utf16Be(std::string_view ascii) {
  std::string out("\xFE\xFF", 2);
  // Each letter becomes a zero byte and itself, so "Big" reads FE FF 00 42 00 69 00 67. This holds
  // for ASCII alone.
  for (char c : ascii) out += std::string{'\0', c};
  return out;
}

// A comment frame's body: the language, the description and its terminator, the text.
std::string Comment(std::uint8_t encoding, std::string_view description, std::string_view text) {
  // The UTF-16 encodings, 1 and 2, end a text with two zero bytes, the others with one.
  const std::string terminator(encoding == 1 || encoding == 2 ? 2 : 1, '\0');
  return Id3v2Text(encoding, "eng" + std::string(description) + terminator + std::string(text));
}

// The texts a record shows: the defaults where the tags give nothing; the genre as shown.
struct CShown {
  std::string title, artist, album, date, comment, genre;
  bool operator==(const CShown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CShown& s) {
  return out << "[" << s.title << "|" << s.artist << "|" << s.album << "|" << s.date << "|" << s.comment
             << "|" << s.genre << "]";
}

CShown Shown(const CAudioFile& record) {
  return {record.m_strTitle, record.m_strArtist,  record.m_strAlbum,
          record.m_strDate,  record.m_strComment, record.GetGenreName()};
}

// The genre a record shows for a name mutagen reads: the genre table's spelling of a name it
// holds in any letter case ("SynthPop" is "Synthpop"), any other name as it is.
std::string ShownGenre(const std::string& name, const std::string& undefined) {
  if (name.empty()) return undefined;
  const std::uint8_t index = GenreIndexFromNameAnyCase(name);
  return index == kNoGenre ? name : std::string(GenreName(index));
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, '\t')) parts.push_back(part);
  // getline reports no last field when the line ends in a tab, so a file with an empty genre would
  // come out one column short.
  if (!line.empty() && line.back() == '\t') parts.push_back("");
  return parts;
}

}  // namespace

// Files made by lame, eyeD3, ffmpeg and mutagen (tools/make-id3v2-fixtures.py) show, field by
// field, what mutagen reads in them, the ID3v2 tag first; loaded alone or in a batch, the
// records agree.
TEST(Id3v2Fixtures, ReadAsMutagenReadsThem) {
  std::ifstream list(kFixtures + "/expected.tsv");
  ASSERT_TRUE(list) << kFixtures;
  const CStringTable strings = RecordStrings();
  const CAudioOptions options(strings);
  const std::string undefined = strings.Get(kStringUndefined);
  std::vector<CFoundFile> files;
  std::vector<CShown> expected;
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = SplitTabs(line);
    ASSERT_EQ(f.size(), 7u) << line;
    files.push_back(CFoundFile{f[0], kFixtures});
    expected.push_back({f[1], f[2].empty() ? undefined : f[2], f[3].empty() ? undefined : f[3], f[4], f[5],
                        ShownGenre(f[6], undefined)});
  }
  ASSERT_FALSE(files.empty());
  for (std::size_t i = 0; i < files.size(); ++i) {
    CMp3File record(options);
    ASSERT_EQ(record.Load(kFixtures, files[i].m_strName, ""), 1) << files[i].m_strName;
    EXPECT_EQ(Shown(record), expected[i]) << files[i].m_strName;
    EXPECT_EQ(record.m_strLayer, "MPEG-2 Layer III") << files[i].m_strName;
  }
  if (auto loader = CMp3BatchLoader::Create()) {
    std::vector<std::unique_ptr<CAudioFile>> records;
    loader->Load(options, files, records);
    ASSERT_EQ(records.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      ASSERT_TRUE(records[i]) << files[i].m_strName;
      EXPECT_EQ(Shown(*records[i]), expected[i]) << files[i].m_strName;
    }
  }
}

// With "ReadID3v2" off, a file without ID3v1 tag shows the defaults, as the program always did;
// one with both tags shows its ID3v1 texts, cut to their fields.
TEST(Id3v2Fixtures, ReadId3v2OffGivesTheId3v1TextsOnly) {
  const CStringTable strings = RecordStrings();
  CAudioOptions options(strings);
  options.SetReadId3v2(false);
  const std::string undefined = strings.Get(kStringUndefined);
  CMp3File v2only(options), both(options);
  ASSERT_EQ(v2only.Load(kFixtures, "eyed3-v24-utf8.mp3", ""), 1);
  EXPECT_EQ(Shown(v2only), (CShown{"", undefined, undefined, "", "", undefined}));
  ASSERT_EQ(both.Load(kFixtures, "lame-add-id3v2.mp3", ""), 1);
  EXPECT_EQ(Shown(both),
            (CShown{"A title much longer than thirt", "Both Tags", "Album", "1987", "Short", "Pop"}));
}

// Hand-made tags for what the taggers above do not write: version 2.2, unsynchronisation of the
// whole tag (2.3) and of frames (2.4), data length indicators, extended headers, 2.4 sizes written
// as plain integers, frames that no one can read, and tags cut short.
TEST(Id3v2Tag, LayoutsOfEveryVersion) {
  const std::string texts3 =
      Id3v2Frame("TIT2", Id3v2Text(0, "Title")) + Id3v2Frame("TPE1", Id3v2Text(0, "Artist"));
  // Unsynchronisation puts a zero after every FF: here inside the title's text, and the FF FE
  // of a UTF-16 mark, so that the sizes of the frames and of the tag no longer agree.
  const std::string raw23 = Id3v2Frame("TIT2", Id3v2Text(0, "\xFF\xFF")) +
                            Id3v2Frame("TPE1", Id3v2Text(1, Utf16Le("Unsync"))) +
                            Id3v2Frame("TALB", Id3v2Text(0, "After"));
  auto unsynchronise = [](std::string_view data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
      out += data[i];
      if (static_cast<unsigned char>(data[i]) == 0xFF &&
          (i + 1 == data.size() || (static_cast<unsigned char>(data[i + 1]) & 0xE0) == 0xE0 ||
           data[i + 1] == 0))
        out += '\0';
    }
    return out;
  };
  // UTF-8 "ÿ", then the bytes FF FE, which are not UTF-8 and read as Latin-1.
  const std::string unsync24 = unsynchronise("\x03\xC3\xBF\xFF\xFE tail");
  const std::string long24 = std::string(300, 'c');
  // A plain size of 305 (00 00 01 31) read as sync-safe is 177: inside the comment's text.
  auto plainFrame24 = [](std::string_view id, std::string_view body) {
    std::string frame(id);
    frame += BigEndian32(static_cast<std::uint32_t>(body.size())) + std::string(2, '\0');
    return frame + std::string(body);
  };

  const struct {
    const char* what;
    std::string tag;
    CId3v2Texts texts;
  } cases[] = {
      {"2.2 frames",
       Id3v2TagBytes(
           2,
           Id3v2Frame("TT2", Id3v2Text(0, "T22"), 2) + Id3v2Frame("TP1", Id3v2Text(1, Utf16Le("A22")), 2) +
               Id3v2Frame("TAL", Id3v2Text(0, "Al22"), 2) + Id3v2Frame("TYE", Id3v2Text(0, "1984"), 2) +
               Id3v2Frame("COM", Comment(0, "", "C22"), 2) + Id3v2Frame("TCO", Id3v2Text(0, "(8)"), 2),
           16),
       {"T22", "A22", "Al22", "1984", "C22", 8, "", 0, ""}},
      {"2.3 unsynchronised as a whole",
       Id3v2TagBytes(3, unsynchronise(raw23), 8, 0x80),
       {"ÿÿ", "Unsync", "After", "", "", 148, "", 0, ""}},
      {"2.4 frame unsynchronised, with a data length",
       Id3v2TagBytes(4, Id3v2Frame("TIT2", SyncSafe(10) + unsync24, 4, 0x0003) +
                            Id3v2Frame("TALB", Id3v2Text(3, "Next"), 4)),
       {"ÿÿþ tail", "", "Next", "", "", 148, "", 0, ""}},
      {"2.4 unsynchronised in the header only",
       Id3v2TagBytes(4, Id3v2Frame("TIT2", unsync24, 4), 0, 0x80),
       {"ÿÿþ tail", "", "", "", "", 148, "", 0, ""}},
      {"2.3 extended header with a checksum",
       Id3v2TagBytes(3, BigEndian32(10) + std::string("\x80\0\0\0\0\0\x12\x34\x56\x78", 10) + texts3, 0,
                     0x40),
       {"Title", "Artist", "", "", "", 148, "", 0, ""}},
      {"2.4 extended header",
       Id3v2TagBytes(4, SyncSafe(6) + std::string("\x01\x00", 2) + Id3v2Frame("TIT2", Id3v2Text(3, "Ext"), 4),
                     0, 0x40),
       {"Ext", "", "", "", "", 148, "", 0, ""}},
      {"2.4 sizes as plain integers",
       Id3v2TagBytes(4,
                     plainFrame24("COMM", Comment(0, "", long24)) +
                         plainFrame24("TIT2", Id3v2Text(0, "Plain")) +
                         Id3v2Frame("TCON", Id3v2Text(0, "Rock"), 4),
                     20),
       {"Plain", "", "", "", long24, 17, "", 0, ""}},
      {"2.4 sync-safe sizes where the plain reading also lands (on padding)",
       Id3v2TagBytes(
           4, Id3v2Frame("COMM", Comment(0, "", long24), 4) + Id3v2Frame("TIT2", Id3v2Text(0, "Safe"), 4),
           400),
       {"Safe", "", "", "", long24, 148, "", 0, ""}},
      {"compressed, encrypted and grouped frames",
       Id3v2TagBytes(3, Id3v2Frame("TIT2", "\0\0\0\x10xyz", 3, 0x0080) +
                            Id3v2Frame("TPE1",
                                       "\x01"
                                       "crypt",
                                       3, 0x0040) +
                            Id3v2Frame("TALB", "\x07" + Id3v2Text(0, "Grouped"), 3, 0x0020) +
                            Id3v2Frame("TIT2", Id3v2Text(0, "Readable"), 3)),
       {"Readable", "", "Grouped", "", "", 148, "", 0, ""}},
      {"2.4 compressed and grouped frames",
       Id3v2TagBytes(4, Id3v2Frame("TIT2", "zz", 4, 0x0009) +
                            Id3v2Frame("TALB", "\x07" + Id3v2Text(0, "G4"), 4, 0x0040)),
       {"", "", "G4", "", "", 148, "", 0, ""}},
      {"cut in a frame: the frames before it stay",
       Id3v2TagBytes(3, texts3 + Id3v2Frame("TALB", Id3v2Text(0, "Album")))
           .substr(0, 10 + texts3.size() + 12),
       {"Title", "Artist", "", "", "", 148, "", 0, ""}},
      {"a frame longer than its tag",
       Id3v2TagBytes(3, Id3v2Frame("TIT2", Id3v2Text(0, "Kept")) +
                            Id3v2Frame("TPE1", Id3v2Text(0, "Long")).substr(0, 14)),
       {"Kept", "", "", "", "", 148, "", 0, ""}},
      {"junk after the frames",
       Id3v2TagBytes(3, texts3 + "\x01junk" + Id3v2Frame("TALB", Id3v2Text(0, "Hidden"))),
       {"Title", "Artist", "", "", "", 148, "", 0, ""}},
      {"empty frames give nothing",
       Id3v2TagBytes(3, Id3v2Frame("TIT2", "") + Id3v2Frame("TPE1", Id3v2Text(0, "")) +
                            Id3v2Frame("TALB", Id3v2Text(0, "Album"))),
       {"", "", "Album", "", "", 148, "", 0, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.tag), c.texts) << c.what;
}

// The texts of each frame: the encodings, the first of several values, the year, the comment
// without description, the genre's number; the first frame of a kind wins.
TEST(Id3v2Tag, TextsOfTheFrames) {
  const CTextCodec cyrillic("windows-1251");
  const struct {
    const char* what;
    std::string frames;
    CId3v2Texts texts;
    const CTextCodec* codec = nullptr;
  } cases[] = {
      {"encoding 0 through the code page",
       Id3v2Frame("TIT2", Id3v2Text(0, "\xC6\xE0\xED\xED\xE0")),
       {"Жанна", "", "", "", "", 148, "", 0, ""},
       &cyrillic},
      {"encoding 0 in windows-1252",
       Id3v2Frame("TIT2", Id3v2Text(0, "Caf\xE9 \x80")),
       {"Café €", "", "", "", "", 148, "", 0, ""}},
      {"UTF-16 both ways and UTF-16BE",
       Id3v2Frame("TIT2", Id3v2Text(1, Utf16Be("Big"))) +
           Id3v2Frame("TPE1", Id3v2Text(1, Utf16Le("Little"))) +
           Id3v2Frame("TALB", Id3v2Text(2, Utf16Be("NoMark").substr(2))),
       {"Big", "Little", "NoMark", "", "", 148, "", 0, ""}},
      {"UTF-16 pairs, halves and an odd byte",
       Id3v2Frame("TIT2", Id3v2Text(1, std::string("\xFF\xFE\x3C\xD8\xB5\xDF\x3D\xD8!\0x", 11))),
       {"🎵\xEF\xBF\xBD!", "", "", "", "", 148, "", 0, ""}},
      {"UTF-8, with a mark, and bytes that are not UTF-8",
       Id3v2Frame("TIT2", Id3v2Text(3, "\xEF\xBB\xBFMark")) +
           Id3v2Frame("TPE1", Id3v2Text(3, "Bj\xF6rk \xC3\xA9")),
       {"Mark", "Björk é", "", "", "", 148, "", 0, ""}},
      {"the first value, the first frame",
       Id3v2Frame("TPE1", Id3v2Text(3, std::string("One\0Two\0", 8))) +
           Id3v2Frame("TPE1", Id3v2Text(0, "Later")) +
           Id3v2Frame("TALB", Id3v2Text(1, Utf16Le("A") + std::string("\0\0", 2) + Utf16Le("B"))),
       {"", "One", "A", "", "", 148, "", 0, ""}},
      {"2.3 separators stay",
       Id3v2Frame("TPE1", Id3v2Text(0, "AC/DC")),
       {"", "AC/DC", "", "", "", 148, "", 0, ""}},
      {"the year of a date",
       Id3v2Frame("TDRC", Id3v2Text(0, "2001-05-03T10:00")),
       {"", "", "", "2001", "", 148, "", 0, ""}},
      {"a recording year wins over a release year, wherever it stands",
       Id3v2Frame("TDRL", Id3v2Text(0, "1990")) + Id3v2Frame("TYER", Id3v2Text(0, "1989")),
       {"", "", "", "1989", "", 148, "", 0, ""}},
      {"only a release year",
       Id3v2Frame("TDRL", Id3v2Text(0, "1990-01-01")),
       {"", "", "", "1990", "", 148, "", 0, ""}},
      {"a short year as it is",
       Id3v2Frame("TYER", Id3v2Text(0, "99")),
       {"", "", "", "99", "", 148, "", 0, ""}},
      {"the comment without description",
       Id3v2Frame("COMM", Comment(0, "iTunNORM", " 0000044E")) +
           Id3v2Frame("COMM", Comment(1, Utf16Le(""), Utf16Le("Mine"))) +
           Id3v2Frame("COMM", Comment(0, "", "Second plain")),
       {"", "", "", "", "Mine", 148, "", 0, ""}},
      {"only described comments: the first",
       Id3v2Frame("COMM", Comment(1, Utf16Le("d1"), Utf16Le("First"))) +
           Id3v2Frame("COMM", Comment(0, "d2", "Second")),
       {"", "", "", "", "First", 148, "", 0, ""}},
      {"a comment cut in its language",
       Id3v2Frame("COMM", Id3v2Text(0, "en")),
       {"", "", "", "", "", 148, "", 0, ""}},
      {"an unknown encoding gives nothing",
       Id3v2Frame("TIT2", Id3v2Text(4, "Four")) + Id3v2Frame("TIT2", Id3v2Text(0, "Zero")),
       {"Zero", "", "", "", "", 148, "", 0, ""}},
      {"a genre name",
       Id3v2Frame("TCON", Id3v2Text(1, Utf16Le("Synthpop"))),
       {"", "", "", "", "", 147, "", 0, ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(Id3v2TagBytes(3, c.frames, 4), c.codec ? *c.codec : CTextCodec()), c.texts) << c.what;
  }
}

// The track number of a TRCK text: its first number, whatever follows; none for a text that
// begins with no number or with one no track field holds.
TEST(Id3v2Tag, TrackForms) {
  const std::pair<const char*, int> cases[] = {
      {"3", 3},     {"03/12", 3},
      {"", 0},      {"x", 0},
      {"12/", 12},  {" 7", 7},
      {"007", 7},   {"/12", 0},
      {"0", 0},     {"4 of 10", 4},
      {"A1", 0},    {"65535", 65535},
      {"65536", 0}, {"99999999999999999999", 0},
      {"-3", 0},    {"\t9/", 9},
  };
  for (const auto& [text, track] : cases) EXPECT_EQ(TrackFromText(text), track) << "'" << text << "'";
}

// TRCK (TRK in 2.2) in each encoding, as the first of its values; the first frame wins, even
// one that gives no number.
TEST(Id3v2Tag, TrackFrames) {
  const struct {
    const char* what;
    std::string tag;
    int track;
    std::string text;
  } cases[] = {
      {"2.3 Latin-1", Id3v2TagBytes(3, Id3v2Frame("TRCK", Id3v2Text(0, "03/12"))), 3, "03/12"},
      {"2.3 UTF-16", Id3v2TagBytes(3, Id3v2Frame("TRCK", Id3v2Text(1, Utf16Le("11/12")))), 11, "11/12"},
      {"2.4 UTF-8, two values", Id3v2TagBytes(4, Id3v2Frame("TRCK", Id3v2Text(3, "5\0006"s), 4), 8), 5, "5"},
      {"2.2", Id3v2TagBytes(2, Id3v2Frame("TRK", Id3v2Text(0, "12/"), 2)), 12, "12/"},
      {"no number", Id3v2TagBytes(3, Id3v2Frame("TRCK", Id3v2Text(0, "x"))), 0, "x"},
      {"the first frame",
       Id3v2TagBytes(3, Id3v2Frame("TRCK", Id3v2Text(0, "")) + Id3v2Frame("TRCK", Id3v2Text(0, "8"))), 0, ""},
      {"none", Id3v2TagBytes(3, Id3v2Frame("TIT2", Id3v2Text(0, "T"))), 0, ""},
  };
  for (const auto& c : cases) {
    const CId3v2Texts texts = Read(c.tag);
    EXPECT_EQ(texts.nTrack, c.track) << c.what;
    EXPECT_EQ(texts.strTrack, c.text) << c.what;
  }
}

// A name outside the genre table is given back as the genre text; one the table holds, in any
// letter case, is its index.
TEST(Id3v2Tag, GenreForms) {
  const struct {
    std::string text;
    int genre;
    std::string name;
  } cases[] = {
      {"(17)", 17, ""},
      {"(17)Rock", 17, ""},
      {"17", 17, ""},
      {"Rock", 17, ""},
      {"rock", 17, ""},
      {"SYNTHPOP", 147, ""},
      {"Blues", 0, ""},
      {"(0)", 0, ""},
      {"147", 147, ""},
      {"148", 148, ""},
      {"(200)Rock", 148, ""},
      {"(RX)(17)", 17, ""},
      {"(CR)Pop", 13, ""},
      {"(RX)", 148, ""},
      {"((Rock)", 148, "(Rock)"},
      {"(Live)", 148, "(Live)"},
      {"Post-Rock", 148, "Post-Rock"},
      {"Schlager", 148, "Schlager"},
      {"Éntekhno", 148, "Éntekhno"},
      {"", 148, ""},
      {"RX\0Rock"s, 17, ""},
      {"Foo\0Rock"s, 148, "Foo"},
      {"CR\0(9)"s, 9, ""},
      {" Rock", 148, " Rock"},
      {"(1234)", 148, "(1234)"},
      {"(", 148, "("},
      {"(17", 148, "(17"},
  };
  for (const auto& c : cases) {
    std::string name = "stale";
    EXPECT_EQ(GenreFromId3v2(c.text, name), c.genre) << c.text;
    EXPECT_EQ(name, c.name) << c.text;
    EXPECT_EQ(GenreFromId3v2(c.text), c.genre) << c.text;
  }
}

TEST(Id3v2Tag, NotATag) {
  const std::string frames = Id3v2Frame("TIT2", Id3v2Text(0, "T"));
  std::string badSize = Id3v2TagBytes(3, frames);
  // Bytes 6 to 9 hold the sync-safe size, in which the top bit of a byte must be clear.
  badSize[8] = '\x80';
  std::string badRevision = Id3v2TagBytes(3, frames);
  // Byte 4 is the revision, which may not be FF.
  badRevision[4] = '\xFF';
  // Also versions outside 2 to 4, a wrong mark, a header one byte short of its ten, and a 2.2 tag
  // whose flag 0x40 means compression, not an extended header.
  const std::string cases[] = {Id3v2TagBytes(5, frames),
                               Id3v2TagBytes(1, frames),
                               badSize,
                               badRevision,
                               "ID2" + Id3v2TagBytes(3, frames).substr(3),
                               Id3v2TagBytes(3, frames).substr(0, 9),
                               Id3v2TagBytes(2, Id3v2Frame("TT2", Id3v2Text(0, "T"), 2), 0, 0x40),
                               ""};
  for (const std::string& tag : cases) {
    CCountingSource source(tag);
    CId3v2Texts texts;
    // A sentinel: a refusal must leave the caller's texts as they were.
    texts.strTitle = "kept";
    EXPECT_FALSE(ReadId3v2Texts(source, CTextCodec(), texts)) << tag.size();
    EXPECT_EQ(texts.strTitle, "kept");
  }
}

// A picture before the texts is skipped by its header: of 200 KB, a few KB are read. A picture
// after them is not reached at all once every text is found.
TEST(Id3v2Tag, PicturesAreSkippedNotRead) {
  const std::string picture =
      Id3v2Frame("APIC", std::string("\0image/png\0\3\0", 14) + std::string(200000, 'p'));
  const std::string texts = Id3v2Frame("TIT2", Id3v2Text(0, "T")) + Id3v2Frame("TPE1", Id3v2Text(0, "A")) +
                            Id3v2Frame("TALB", Id3v2Text(0, "B")) + Id3v2Frame("TYER", Id3v2Text(0, "2000")) +
                            Id3v2Frame("TCON", Id3v2Text(0, "(1)")) +
                            Id3v2Frame("COMM", Comment(0, "", "C")) + Id3v2Frame("TRCK", Id3v2Text(0, "2/9"));
  const CId3v2Texts want{"T", "A", "B", "2000", "C", 1, "", 2, "2/9"};
  for (const std::string& tag : {Id3v2TagBytes(3, picture + texts, 100),
                                 Id3v2TagBytes(3, texts + picture + Id3v2Frame("TIT2", Id3v2Text(0, "X")))}) {
    CCountingSource source(tag);
    CId3v2Texts got;
    ASSERT_TRUE(ReadId3v2Texts(source, CTextCodec(), got));
    EXPECT_EQ(got, want);
    EXPECT_LT(source.BytesRead(), 20000u);
  }
  // A text frame as large as a picture is read only in part.
  const std::string huge = Id3v2TagBytes(3, Id3v2Frame("COMM", Comment(0, "", std::string(300000, 'x'))));
  CCountingSource source(huge);
  CId3v2Texts got;
  ASSERT_TRUE(ReadId3v2Texts(source, CTextCodec(), got));
  EXPECT_EQ(got.strComment, std::string(kId3v2MaxTextFrame - 5, 'x'));
  EXPECT_LT(source.BytesRead(), 2 * kId3v2MaxTextFrame);
}

// Every cut of a tag reads without reading past its end, and keeps the frames it holds whole.
TEST(Id3v2Tag, EveryCutOfATag) {
  // Each body is shorter than 128 bytes, so its size reads the same plainly and sync-safe, and the
  // same frames serve both versions.
  const std::string frames = Id3v2Frame("TIT2", Id3v2Text(1, Utf16Le("Title"))) +
                             Id3v2Frame("TPE1", Id3v2Text(0, "Artist"), 4) +
                             Id3v2Frame("TALB", Id3v2Text(3, "Album"), 4);
  for (int version : {3, 4}) {
    for (std::uint8_t flags : {0x00, 0x80}) {  // also unsynchronised, though nothing needed it
      const std::string tag = Id3v2TagBytes(version, frames, 10, flags);
      for (std::size_t length = 0; length <= tag.size(); ++length) {
        const std::string cut = tag.substr(0, length);
        CCountingSource source(cut);
        CId3v2Texts texts;
        const bool read = ReadId3v2Texts(source, CTextCodec(), texts);
        // The ten header bytes alone make a tag, even when nothing of its frames is left.
        EXPECT_EQ(read, length >= 10) << length;
        // From here on the cut falls in the padding, so the last frame is whole.
        if (length >= 10 + frames.size()) {
          EXPECT_EQ(texts.strAlbum, "Album") << version << " " << length;
        }
        // The title frame takes 23 bytes: a header of 10, the encoding, the mark and five letters
        // of two bytes. Cut anywhere inside it, it must give nothing, not half a title.
        if (length < 10 + 23) {
          EXPECT_EQ(texts.strTitle, "") << version << " " << length;
        }
      }
    }
  }
}

// The inputs the fuzz target was seeded with, and every input it ever found, read without fault.
TEST(Id3v2Tag, FuzzSeedsRead) {
  const std::filesystem::path seeds = std::string(MELODROME_SOURCE_DIR) + "/fuzz/seeds/id3v2";
  std::size_t count = 0;
  // A seed needs at least its code page byte, since substr(1) throws on an empty string.
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    // The target's first byte picks a code page; the tag follows.
    const std::string bytes = ReadFile(entry.path()).substr(1);
    CCountingSource source(bytes);
    CId3v2Texts texts;
    // The result is not checked, because a seed need not be a valid tag; the point is to get
    // through it.
    ReadId3v2Texts(source, CTextCodec(), texts);
    ++count;
  }
  // Keeps an empty folder from passing as a success.
  EXPECT_GT(count, 0u);
}
