#include "audio/TagWrite.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "audio/AudioOptions.h"
#include "audio/GenreTable.h"
#include "audio/Id3v2Edit.h"
#include "audio/Id3v2Tag.h"
#include "audio/Mp3File.h"
#include "platform/FileIo.h"
#include "resources/StringTable.h"
#include "support/Files.h"
#include "support/Mp3Bytes.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

using namespace test_support;

namespace {

const std::string kFixtures = std::string(MELODROME_SOURCE_DIR) + "/tests/audio/fixtures/id3v2";
const std::string kFixtureTool = std::string(MELODROME_SOURCE_DIR) + "/tools/make-id3v2-fixtures.py";

// The texts a record shows, the genre as shown ("<Undefined>" for none).
struct CFields {
  std::string title, artist, album, date, comment, genre;
  bool operator==(const CFields&) const = default;
  static CFields Failed(std::string why) {
    CFields f;
    f.title = std::move(why);
    return f;
  }
};

std::ostream& operator<<(std::ostream& out, const CFields& f) {
  return out << "[" << f.title << "|" << f.artist << "|" << f.album << "|" << f.date << "|" << f.comment
             << "|" << f.genre << "]";
}

// The program's own English texts: the messages are among them.
const CStringTable& Strings() {
  static const CStringTable strings = BuiltInStringTable(Language::English);
  return strings;
}

std::string Undefined() {
  return Strings().Get(kStringUndefined);
}

// A genre name as the record shows it: the table's spelling of a name it holds in any case.
std::string ShownGenre(const std::string& name) {
  if (name.empty()) return Undefined();
  const std::uint8_t index = GenreIndexFromNameAnyCase(name);
  return index == kNoGenre ? name : std::string(GenreName(index));
}

CFields ProgramFields(const std::string& path, const CAudioOptions& options) {
  const std::filesystem::path p(path);
  CMp3File record(options);
  if (record.Load(p.parent_path().string(), p.filename().string(), "") != 1)
    return CFields::Failed("load failed");
  return {record.m_strTitle, record.m_strArtist,  record.m_strAlbum,
          record.m_strDate,  record.m_strComment, record.GetGenreName()};
}

std::string Utf8(const TagLib::String& text) {
  return text.to8Bit(true);
}

int ProgramTrack(const std::string& path, const CAudioOptions& options) {
  const std::filesystem::path p(path);
  CMp3File record(options);
  return record.Load(p.parent_path().string(), p.filename().string(), "") == 1 ? record.Track() : -1;
}

// TagLib's track of the file: the ID3v2 tag's where it gives one, else the ID3v1 tag's.
int TagLibTrack(const std::string& path) {
  TagLib::MPEG::File file(path.c_str(), false);
  return file.isValid() && file.tag() ? static_cast<int>(file.tag()->track()) : -1;
}

// What TagLib reads in the file, taken as the record takes its fields: from the ID3v2 frames
// where they give a text (the first value of a frame), else from the ID3v1 tag.
CFields TagLibFields(const std::string& path) {
  TagLib::MPEG::File file(path.c_str(), false);
  if (!file.isValid()) return CFields::Failed("TagLib cannot open it");
  CFields f;
  std::uint8_t genre = kNoGenre;
  std::string genreName;
  if (TagLib::ID3v2::Tag* v2 = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr) {
    const auto first = [&](const char* id) -> std::string {
      const TagLib::ID3v2::FrameList& frames = v2->frameList(id);
      if (frames.isEmpty()) return {};
      auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frames.front());
      return text && !text->fieldList().isEmpty() ? Utf8(text->fieldList().front()) : std::string();
    };
    f.title = first("TIT2");
    f.artist = first("TPE1");
    f.album = first("TALB");
    f.date = first("TDRC");
    if (f.date.empty()) f.date = first("TDRL");
    if (f.date.size() > 4) f.date.resize(4);
    const TagLib::ID3v2::FrameList& comments = v2->frameList("COMM");
    for (auto it = comments.begin(); it != comments.end(); ++it) {
      auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(*it);
      if (comment == nullptr) continue;
      if (comment->description().isEmpty()) {
        f.comment = Utf8(comment->text());
        break;
      }
      if (it == comments.begin()) f.comment = Utf8(comment->text());
    }
    const TagLib::ID3v2::FrameList& genres = v2->frameList("TCON");
    if (!genres.isEmpty()) {
      if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(genres.front())) {
        std::string joined;
        for (const TagLib::String& value : text->fieldList())
          joined += (joined.empty() ? "" : std::string(1, '\0')) + Utf8(value);
        genre = GenreFromId3v2(joined, genreName);
      }
    }
  }
  if (TagLib::ID3v1::Tag* v1 = file.hasID3v1Tag() ? file.ID3v1Tag() : nullptr) {
    // The fields without the blanks they were filled with, as the record reads them.
    const auto v1Text = [](const TagLib::String& text) { return Utf8(text.stripWhiteSpace()); };
    if (f.title.empty()) f.title = v1Text(v1->title());
    if (f.artist.empty()) f.artist = v1Text(v1->artist());
    if (f.album.empty()) f.album = v1Text(v1->album());
    if (f.date.empty() && v1->year() != 0) f.date = std::to_string(v1->year());
    if (f.comment.empty()) f.comment = v1Text(v1->comment());
    if (genre == kNoGenre && genreName.empty() && v1->genreNumber() < kNoGenre)
      genre = static_cast<std::uint8_t>(v1->genreNumber());
  }
  // The record's defaults for what neither tag gives; an ID3v1 tag's empty field is read as it is.
  if (!file.hasID3v1Tag()) {
    if (f.artist.empty()) f.artist = Undefined();
    if (f.album.empty()) f.album = Undefined();
  }
  f.genre = !genreName.empty() ? genreName : genre < kNoGenre ? std::string(GenreName(genre)) : Undefined();
  return f;
}

// What mutagen reads in each file (the fixture tool's own reading: the ID3v2 tag first, field by
// field), by one run of python3; a file mutagen cannot read gives no entry.
std::map<std::string, CFields> MutagenFields(const std::vector<std::string>& paths, std::string& error) {
  CTempFolder work("melodrome-mutagen");
  const std::string script = work.Path() + "/read.py";
  WriteFile(script,
            "import importlib.util, sys\n"
            "spec = importlib.util.spec_from_file_location('fixtures', sys.argv[1])\n"
            "tool = importlib.util.module_from_spec(spec)\n"
            "spec.loader.exec_module(tool)\n"
            "for path in sys.argv[2:]:\n"
            "    print('\\t'.join([path] + tool.expected(path)))\n");
  std::string command = "/usr/bin/python3 " + script + " " + kFixtureTool;
  for (const std::string& path : paths) command += " '" + path + "'";
  command += " 2>&1";
  std::map<std::string, CFields> out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    error = "python3 does not start";
    return out;
  }
  std::string text;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  if (::pclose(pipe) != 0) {
    error =
        "mutagen could not read the files (python3-mutagen, which scripts/install-deps installs):\n" + text;
    return out;
  }
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      parts.push_back(line.substr(start, tab - start));
    parts.push_back(line.substr(start));
    if (parts.size() != 7) continue;
    out[parts[0]] = {parts[1],
                     parts[2].empty() ? Undefined() : parts[2],
                     parts[3].empty() ? Undefined() : parts[3],
                     parts[4],
                     parts[5],
                     ShownGenre(parts[6])};
  }
  return out;
}

// ---- The bytes of a file's tags.

struct CLayout {
  std::size_t nTagEnd = 0;  // where the ID3v2 tag ends (0 without one)
  int nVersion = 0;
  std::vector<std::pair<std::string, std::string>> frames;  // id and raw bytes, in order
  bool bId3v1 = false;
  std::string audio;  // the bytes between the tags
};

bool PlainComment(const std::string& frame) {
  // Encoding, language, then a description that is empty (a terminator, or a lone mark).
  if (frame.size() < 14) return true;
  const std::string d = frame.substr(14);
  const bool wide = frame[10] == 1 || frame[10] == 2;
  if (!wide) return d.empty() || d[0] == '\0';
  return d.size() < 2 || (d[0] == '\0' && d[1] == '\0') || (d.size() >= 4 && d[2] == '\0' && d[3] == '\0');
}

CLayout LayoutOf(const std::string& bytes) {
  CLayout layout;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::int64_t end =
      Id3v2TagEnd(std::span<const std::uint8_t>(data, std::min<std::size_t>(10, bytes.size())));
  if (end > 0) {
    layout.nTagEnd = static_cast<std::size_t>(end);
    layout.nVersion = data[3];
    std::size_t pos = 10;
    while (pos + 10 <= layout.nTagEnd && data[pos] != 0) {
      std::uint32_t size = 0;
      for (int i = 4; i < 8; ++i)
        size = layout.nVersion == 4 ? (size << 7) | data[pos + i] : (size << 8) | data[pos + i];
      if (pos + 10 + size > layout.nTagEnd) break;
      layout.frames.emplace_back(bytes.substr(pos, 4), bytes.substr(pos, 10 + size));
      pos += 10 + size;
    }
  }
  layout.bId3v1 = bytes.size() >= 128 && bytes.compare(bytes.size() - 128, 3, "TAG") == 0;
  layout.audio = bytes.substr(layout.nTagEnd, bytes.size() - layout.nTagEnd - (layout.bId3v1 ? 128 : 0));
  return layout;
}

// ---- The edits.

struct CEdit {
  const char* what;
  CTagValues values;
  std::vector<std::string> frames;  // the frame ids the edit replaces ("COMM" for the plain one)
};

CTagValues Values(std::string title, std::string artist, std::string album, std::string date,
                  std::string comment, std::uint8_t genre = kNoGenre, std::string genreName = {}) {
  CTagValues v;
  v.SetTitle(std::move(title));
  v.SetArtist(std::move(artist));
  v.SetAlbum(std::move(album));
  v.SetDate(std::move(date));
  v.SetComment(std::move(comment));
  v.SetGenre(genre, std::move(genreName));
  return v;
}

const std::vector<CEdit>& Edits() {
  static const std::vector<CEdit> edits = {
      {"one field", Values("", "", "Another album", "", ""), {"TALB"}},
      {"every field",
       Values("Every title", "Every artist", "Every album", "2024", "Every comment", 8, "Jazz"),
       {"TIT2", "TPE1", "TALB", "TDRC", "TYER", "COMM", "TCON"}},
      {"texts no code page holds",
       Values("Ωμέγα και Άλφα", "Θεοδωράκης", "東京の夜", "", "Жанна и ☃"),
       {"TIT2", "TPE1", "TALB", "COMM"}},
      {"a title of sixty characters",
       Values("A title of sixty characters, twice what ID3v1 could hold...", "", "", "", ""),
       {"TIT2"}},
      {"a genre of the table", Values("", "", "", "", "", 17, "Rock"), {"TCON"}},
      {"a genre outside the table",
       Values("", "", "", "", "", GenreIndexFromName("Schlager"), "Schlager"),
       {"TCON"}},
  };
  return edits;
}

// What the record shows after `edit` over what it showed before.
CFields Edited(CFields before, const CTagValues& v) {
  if (!v.m_strTitle.empty()) before.title = v.m_strTitle;
  if (!v.m_strArtist.empty()) before.artist = v.m_strArtist;
  if (!v.m_strAlbum.empty()) before.album = v.m_strAlbum;
  if (!v.m_strDate.empty()) before.date = v.m_strDate;
  if (!v.m_strComment.empty()) before.comment = v.m_strComment;
  if (!v.m_strGenre.empty()) before.genre = v.m_strGenre;
  return before;
}

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kFixtures))
    if (entry.path().extension() == ".mp3") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Every file the taggers of the field write, with every kind of edit: afterwards the program,
// TagLib and mutagen all read the edited texts whole and the others as they were; every frame
// not edited is there byte for byte, in its order; the tag keeps its version; the audio bytes are
// those of before; a file without ID3v2 tag gets one only for texts its ID3v1 tag cannot hold.
TEST(TagWriteFixtures, EveryEditReadsBackEverywhere) {
  CTempFolder dir("melodrome-tag-write");
  const CAudioOptions options(Strings());
  CAudioOptions v1only(Strings());
  v1only.SetWriteId3v2(false);
  struct CCase {
    std::string path, fixture, edit;
    CFields expected;
    CLayout before;
    std::vector<std::string> replaced;
    bool fitsId3v1;
  };
  std::vector<CCase> cases;
  const std::vector<std::string> fixtures = FixtureNames();
  ASSERT_GE(fixtures.size(), 15u);
  for (const std::string& fixture : fixtures) {
    for (std::size_t e = 0; e < Edits().size(); ++e) {
      const CEdit& edit = Edits()[e];
      const std::string path = dir.Path() + "/" + std::to_string(e) + "-" + fixture;
      std::filesystem::copy_file(kFixtures + "/" + fixture, path);
      const CLayout before = LayoutOf(ReadFile(path));
      const CFields shown = ProgramFields(path, options);
      const std::filesystem::path p(path);
      CMp3File record(options);
      ASSERT_EQ(record.Load(p.parent_path().string(), p.filename().string(), ""), 1);
      const CTagWriteResult result = record.WriteTagReporting(edit.values);
      ASSERT_TRUE(result.Ok()) << fixture << ", " << edit.what << ": "
                               << TagWriteMessage(result, path, Strings());
      const CFields expected = Edited(shown, edit.values);
      EXPECT_EQ(CFields({record.m_strTitle, record.m_strArtist, record.m_strAlbum, record.m_strDate,
                         record.m_strComment, record.GetGenreName()}),
                expected)
          << fixture << ", " << edit.what << ": the record after the write";
      cases.push_back({path, fixture, edit.what, expected, before, edit.frames,
                       TagValuesNotHeld(edit.values, v1only).empty()});
    }
  }

  std::vector<std::string> paths;
  for (const CCase& c : cases) paths.push_back(c.path);
  std::string mutagenError;
  const std::map<std::string, CFields> mutagen = MutagenFields(paths, mutagenError);
  ASSERT_TRUE(mutagenError.empty()) << mutagenError;
  for (const CCase& c : cases) {
    const std::string what = c.fixture + ", " + c.edit;
    EXPECT_EQ(ProgramFields(c.path, options), c.expected) << what << ": the program";
    EXPECT_EQ(TagLibFields(c.path), c.expected) << what << ": TagLib";
    const auto read = mutagen.find(c.path);
    ASSERT_NE(read, mutagen.end()) << what << ": mutagen";
    EXPECT_EQ(read->second, c.expected) << what << ": mutagen";

    const CLayout after = LayoutOf(ReadFile(c.path));
    EXPECT_EQ(after.audio, c.before.audio) << what << ": the audio bytes";
    EXPECT_TRUE(after.bId3v1) << what;
    if (c.before.nTagEnd == 0) {
      EXPECT_EQ(after.nTagEnd != 0, !c.fitsId3v1) << what << ": an ID3v2 tag only for what ID3v1 cannot hold";
      if (after.nTagEnd != 0) {
        EXPECT_EQ(after.nVersion, 4) << what;
      }
      continue;
    }
    EXPECT_EQ(after.nVersion, c.before.nVersion) << what << ": the version";
    const auto kept = [&](const CLayout& layout) {
      std::vector<std::string> frames;
      for (const auto& [id, bytes] : layout.frames) {
        const bool replaced = std::find(c.replaced.begin(), c.replaced.end(), id) != c.replaced.end() &&
                              (id != "COMM" || PlainComment(bytes));
        if (!replaced) frames.push_back(bytes);
      }
      return frames;
    };
    EXPECT_EQ(kept(after), kept(c.before)) << what << ": the frames not edited, byte for byte";
  }
}

// Our own reader, which the search uses, reads every fixture as TagLib does, the track number too.
TEST(TagWriteFixtures, OurReaderReadsAsTagLib) {
  const CAudioOptions options(Strings());
  for (const std::string& fixture : FixtureNames()) {
    const std::string path = kFixtures + "/" + fixture;
    EXPECT_EQ(ProgramFields(path, options), TagLibFields(path)) << fixture;
    EXPECT_EQ(ProgramTrack(path, options), TagLibTrack(path)) << fixture;
  }
}

// A track edit reaches both tags on every fixture: TRCK (keeping the total of "3/12", removed
// for 0) and the ID3v1.1 byte (0 for a track it cannot hold); the program and TagLib read the
// new track; every frame but TRCK, and the audio, stay as they were. An edit of another field
// keeps the track, the ID3v1.1 byte included.
TEST(TagWriteFixtures, TrackEditsReachBothTags) {
  CTempFolder dir("melodrome-tag-write");
  const CAudioOptions options(Strings());
  const struct {
    const char* what;
    int track;  // -1: a title edit
  } edits[] = {{"set 7", 7}, {"set 300", 300}, {"cleared", 0}, {"a title edit", -1}};
  for (const std::string& fixture : FixtureNames()) {
    for (const auto& edit : edits) {
      const std::string what = fixture + ", " + edit.what;
      const std::string path = dir.Path() + "/" + std::to_string(edit.track + 1) + "-" + fixture;
      std::filesystem::copy_file(kFixtures + "/" + fixture, path);
      const CLayout before = LayoutOf(ReadFile(path));
      const int trackBefore = ProgramTrack(path, options);
      std::string totalBefore;
      for (const auto& [id, bytes] : before.frames)
        if (id == "TRCK" && bytes.find('/') != std::string::npos)
          totalBefore = bytes.substr(bytes.find('/'), bytes.find_last_not_of('\0') + 1 - bytes.find('/'));
      const std::filesystem::path p(path);
      CMp3File record(options);
      ASSERT_EQ(record.Load(p.parent_path().string(), p.filename().string(), ""), 1);
      CTagValues values;
      if (edit.track >= 0)
        values.SetTrack(edit.track);
      else
        values.SetTitle("Retitled");
      const CTagWriteResult result = record.WriteTagReporting(values);
      ASSERT_TRUE(result.Ok()) << what << ": " << TagWriteMessage(result, path, Strings());
      const int expected = edit.track >= 0 ? edit.track : trackBefore;
      EXPECT_EQ(record.Track(), expected) << what << ": the record";
      EXPECT_EQ(ProgramTrack(path, options), expected) << what << ": the program";
      EXPECT_EQ(TagLibTrack(path), expected) << what << ": TagLib";

      const CLayout after = LayoutOf(ReadFile(path));
      EXPECT_EQ(after.audio, before.audio) << what;
      const std::string bytes = ReadFile(path);
      const std::string v1 = bytes.substr(bytes.size() - 128);
      ASSERT_EQ(v1.substr(0, 3), "TAG") << what;
      const int v1Track = expected <= 255 ? expected : 0;
      if (edit.track >= 0 || v1Track != 0) {
        EXPECT_EQ(v1[125] == '\0' && v1[126] != '\0' ? static_cast<unsigned char>(v1[126]) : 0, v1Track)
            << what << ": the ID3v1.1 byte";
      }
      std::vector<std::string> trck, others, othersBefore;
      for (const auto& [id, frame] : after.frames) (id == "TRCK" ? trck : others).push_back(frame);
      for (const auto& [id, frame] : before.frames)
        if (id != "TRCK" && (edit.track >= 0 || id != "TIT2")) othersBefore.push_back(frame);
      if (edit.track < 0)
        others.erase(std::remove_if(others.begin(), others.end(),
                                    [](const std::string& frame) { return frame.starts_with("TIT2"); }),
                     others.end());
      if (before.nTagEnd != 0) {
        EXPECT_EQ(others, othersBefore) << what << ": the other frames, byte for byte";
      }
      if (edit.track == 0) {
        EXPECT_TRUE(trck.empty()) << what;
      } else if (edit.track > 0 && after.nTagEnd != 0) {
        ASSERT_EQ(trck.size(), 1u) << what;
        EXPECT_TRUE(trck[0].ends_with(std::to_string(edit.track) + totalBefore)) << what << ": " << trck[0];
      }
      // A file without ID3v2 tag gets one only for a track its ID3v1 tag cannot hold.
      if (before.nTagEnd == 0) {
        EXPECT_EQ(after.nTagEnd != 0, edit.track > 255) << what;
      }
    }
  }
}

// With only ID3v1 tags written, a track the byte cannot hold, or a typed comment too long to
// stand beside a track, is refused before anything is written; a comment kept is cut to its 28
// bytes. With ID3v2 tags written, that comment stays whole in the ID3v2 tag made for it.
TEST(TagWrite, TracksAndTheCommentsBesideThem) {
  CTempFolder dir("melodrome-tag-write");
  CAudioOptions v1only(Strings());
  v1only.SetWriteId3v2(false);
  const CAudioOptions both(Strings());
  const std::string thirty = "A comment of exactly 30 bytes.";
  ASSERT_EQ(thirty.size(), 30u);
  const auto make = [&](const std::string& name, const std::string& comment) {
    const std::string path = dir.Path() + "/" + name;
    WriteFile(path, ReadFile(kFixtures + "/none.mp3") + Id3v1Block("T", "A", "B", "2001", comment, 17, ' '));
    return path;
  };
  const auto write = [&](const std::string& path, const CTagValues& values, const CAudioOptions& options) {
    const std::filesystem::path p(path);
    CMp3File record(options);
    EXPECT_EQ(record.Load(p.parent_path().string(), p.filename().string(), ""), 1);
    return record.WriteTagReporting(values);
  };
  CTagValues big;
  big.SetTrack(300);
  CTagValues typed;
  typed.SetTrack(3);
  typed.SetComment(thirty);
  CTagValues track;
  track.SetTrack(3);
  for (const CTagValues* refused : {&big, &typed}) {
    const std::string path = make("refused.mp3", "");
    const std::string original = ReadFile(path);
    const CTagWriteResult result = write(path, *refused, v1only);
    EXPECT_EQ(result.eError, TagWriteError::NotHeld);
    EXPECT_FALSE(TagValuesNotHeld(*refused, v1only).empty());
    EXPECT_EQ(ReadFile(path), original);
    std::filesystem::remove(path);
  }
  EXPECT_TRUE(TagValuesNotHeld(big, both).empty());

  std::string path = make("cut.mp3", thirty);
  ASSERT_TRUE(write(path, track, v1only).Ok());
  EXPECT_EQ(ProgramFields(path, v1only).comment, thirty.substr(0, 28));
  EXPECT_EQ(ProgramTrack(path, v1only), 3);
  EXPECT_EQ(LayoutOf(ReadFile(path)).nTagEnd, 0u);

  path = make("whole.mp3", thirty);
  ASSERT_TRUE(write(path, track, both).Ok());
  EXPECT_EQ(ProgramFields(path, both).comment, thirty);
  EXPECT_EQ(TagLibFields(path).comment, thirty);
  EXPECT_EQ(ProgramTrack(path, both), 3);
  EXPECT_NE(LayoutOf(ReadFile(path)).nTagEnd, 0u);
  const std::string bytes = ReadFile(path);
  EXPECT_EQ(bytes.substr(bytes.size() - 128 + 97, 28), thirty.substr(0, 28));
  EXPECT_EQ(bytes[bytes.size() - 3], '\0');
  EXPECT_EQ(bytes[bytes.size() - 2], '\3');
}

// A new tag has the version the options give; the ID3v1 tag of a genre outside the table says
// "none" (255), as it does for a file that has no genre, instead of the 148 earlier versions wrote.
TEST(TagWrite, NewTagsAndGenreBytes) {
  CTempFolder dir("melodrome-tag-write");
  for (const int version : {3, 4}) {
    CAudioOptions options(Strings());
    options.SetId3v2Version(version);
    const std::string path = dir.Path() + "/none" + std::to_string(version) + ".mp3";
    std::filesystem::copy_file(kFixtures + "/none.mp3", path);
    CMp3File record(options);
    ASSERT_EQ(record.Load(dir.Path(), std::filesystem::path(path).filename().string(), ""), 1);
    ASSERT_EQ(record.WriteTag(Values("", "", "", "", "", 0, "Schlager")), 1);
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes[3], version);
    EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 255);
    EXPECT_EQ(record.GetGenreName(), "Schlager");
    EXPECT_EQ(TagLibFields(path).genre, "Schlager");
    // Now a genre of the table, in the tag made: the ID3v2 frame and the ID3v1 byte agree.
    ASSERT_EQ(record.WriteTag(Values("", "", "", "", "", 80, "Folk")), 1);
    EXPECT_EQ(static_cast<unsigned char>(ReadFile(path).back()), 80);
    EXPECT_EQ(ProgramFields(path, options).genre, "Folk");
  }
  // A file without genre written for another field: 255, not 148.
  CAudioOptions options(Strings());
  const std::string path = dir.Path() + "/title.mp3";
  std::filesystem::copy_file(kFixtures + "/none.mp3", path);
  CMp3File record(options);
  ASSERT_EQ(record.Load(dir.Path(), "title.mp3", ""), 1);
  ASSERT_EQ(record.WriteTag(Values("Plain", "", "", "", "")), 1);
  EXPECT_EQ(static_cast<unsigned char>(ReadFile(path).back()), 255);
  EXPECT_EQ(LayoutOf(ReadFile(path)).nTagEnd, 0u) << "a text ID3v1 holds makes no ID3v2 tag";
}

// With "WriteID3v2" off only the ID3v1 tag is written, as the first design did: the ID3v2 tag
// stays as it was, and a text that ID3v1 cannot hold is refused before anything is written.
// With "ReadID3v2" off too, the record shows the ID3v1 texts alone.
TEST(TagWrite, Id3v1OnlyAsDesigned) {
  CTempFolder dir("melodrome-tag-write");
  CAudioOptions options(Strings());
  options.SetWriteId3v2(false);
  options.SetReadId3v2(false);
  const std::string path = dir.Path() + "/greek.mp3";
  std::filesystem::copy_file(kFixtures + "/mutagen-v24-greek-cover.mp3", path);
  const std::string original = ReadFile(path);
  CMp3File record(options);
  ASSERT_EQ(record.Load(dir.Path(), "greek.mp3", ""), 1);
  EXPECT_EQ(record.m_strTitle, "");
  const CTagWriteResult refused = record.WriteTagReporting(Values("", "", "Νέο", "", ""));
  EXPECT_EQ(refused.eError, TagWriteError::NotHeld);
  EXPECT_EQ(ReadFile(path), original);
  EXPECT_NE(TagWriteMessage(refused, path, Strings()).find(Strings().Get(107)), std::string::npos);

  ASSERT_EQ(record.WriteTag(Values("", "", "Plain album", "", "")), 1);
  const std::string bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), original.size() + 128);
  EXPECT_EQ(bytes.substr(0, original.size()), original) << "the ID3v2 tag and the audio untouched";
  EXPECT_EQ(record.m_strAlbum, "Plain album");
  EXPECT_EQ(record.m_strTitle, "") << "the ID3v1 title: empty, as it is read";
  EXPECT_EQ(TagLibFields(path).album, "Άξιον Εστί") << "TagLib reads the ID3v2 album first";
}

// Failures leave the file as it was and say why: a file without write permission, one locked
// by another writer, a disk without room (here a limit on file sizes), a folder that takes no
// copy of a file whose tag outgrew its room.
TEST(TagWrite, FailuresLeaveTheFileAsItWas) {
  CTempFolder dir("melodrome-tag-write");
  const CAudioOptions options(Strings());
  const std::string grow = std::string(3000, 'g');  // more than any fixture's padding
  const auto copy = [&](const std::string& name) {
    const std::string path = dir.Path() + "/" + name;
    std::filesystem::copy_file(kFixtures + "/mutagen-v24-greek-cover.mp3", path,
                               std::filesystem::copy_options::overwrite_existing);
    return path;
  };
  const auto write = [&](const std::string& path, const CTagValues& values) {
    return WriteMp3Tags(path, values, CId3v1Fields{}, options);
  };

  std::string path = copy("ro.mp3");
  ::chmod(path.c_str(), 0444);
  std::string original = ReadFile(path);
  EXPECT_EQ(write(path, Values("New", "", "", "", "")).eError, TagWriteError::ReadOnly);
  EXPECT_EQ(ReadFile(path), original);

  path = copy("locked.mp3");
  original = ReadFile(path);
  {
    CFileHandle other = OpenRegularFile(path, O_RDONLY);
    ASSERT_EQ(::flock(other.Get(), LOCK_EX), 0);
    SetTagLockWaitForTesting(50);
    const CTagWriteResult locked = write(path, Values("New", "", "", "", ""));
    SetTagLockWaitForTesting(5000);
    EXPECT_EQ(locked.eError, TagWriteError::Locked);
    EXPECT_NE(TagWriteMessage(locked, "locked.mp3", Strings()).find("locked.mp3"), std::string::npos);
  }
  EXPECT_EQ(ReadFile(path), original);

  // Full: the file may not grow past its size, in place (the appended ID3v1 tag) nor as a copy.
  for (const bool grows : {false, true}) {
    path = copy("full.mp3");
    if (!grows) {
      // Without its ID3v1 tag, which the write then appends.
      std::filesystem::resize_file(path, std::filesystem::file_size(path) - 128);
    }
    original = ReadFile(path);
    const pid_t child = ::fork();
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{original.size(), original.size()};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      const CTagWriteResult result = write(path, Values(grows ? grow : "T", "", "", "", ""));
      ::_exit(static_cast<int>(result.eError));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(TagWriteError::DiskFull)) << "grows: " << grows;
    EXPECT_EQ(ReadFile(path), original) << "grows: " << grows;
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 3u) << "no copy left behind";
  }

  // A folder that cannot be written takes no copy: a tag that fits is still written in place.
  path = copy("folder.mp3");
  original = ReadFile(path);
  const std::string folder = dir.Path();
  std::string why;
  const std::vector<std::string> seen = RunCasesUnprivileged(
      folder, 2,
      [&](std::size_t i) {
        ::chmod(folder.c_str(), 0555);
        const CTagWriteResult result = write(path, Values(i == 0 ? grow : "Fits", "", "", "", ""));
        return std::to_string(static_cast<int>(result.eError));
      },
      why);
  if (seen.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(seen[0], std::to_string(static_cast<int>(TagWriteError::FolderReadOnly)));
  EXPECT_EQ(seen[1], "0");
  EXPECT_EQ(ProgramFields(path, options).title, "Fits");
}

// A write stopped at any moment (the process killed) leaves the file with its old tags or its
// new ones, whole, as every reader reads them; never a mix within a tag, never a file cut short.
// Both kinds of write: a tag that outgrows its room (a new copy, renamed over the file) and one
// that fits (in place: the writer here goes on writing two titles in turn until it is killed).
TEST(TagWrite, AKillAtAnyMomentLeavesOldOrNewTags) {
  CTempFolder dir("melodrome-tag-kill");
  const CAudioOptions options(Strings());
  // Large enough that a copy takes a while: two megabytes of audio behind the fixture's tag.
  const std::string source = ReadFile(kFixtures + "/eyed3-v24-utf16-cover.mp3");
  const CLayout layout = LayoutOf(source);
  std::string large = source.substr(0, layout.nTagEnd);
  while (large.size() < 2 * 1024 * 1024) large += layout.audio;
  large += source.substr(source.size() - (layout.bId3v1 ? 128 : 0));
  const auto id3v2Of = [](const std::string& bytes) { return bytes.substr(0, LayoutOf(bytes).nTagEnd); };
  const auto id3v1Of = [](const std::string& bytes) { return bytes.substr(bytes.size() - 128); };

  const struct {
    const char* what;
    std::vector<CTagValues> writes;  // written in turn, the last again and again
    bool repeat;
  } cases[] = {
      {"outgrows", {Values(std::string(4000, 't'), "Κάποιος", "", "", "")}, false},
      {"fits", {Values("Short one", "", "", "", ""), Values("Short two", "", "", "", "")}, true},
  };
  std::mt19937 random(12345);
  for (const auto& c : cases) {
    // The files each write gives without a stop, and the time one takes.
    std::vector<std::string> states{large};
    const std::string donePath = dir.Path() + "/done.mp3";
    auto took = std::chrono::steady_clock::duration::zero();
    for (const CTagValues& values : c.writes) {
      WriteFile(donePath, large);
      const auto start = std::chrono::steady_clock::now();
      ASSERT_TRUE(WriteMp3Tags(donePath, values, CId3v1Fields{}, options).Ok()) << c.what;
      took = std::max(took, std::chrono::steady_clock::now() - start);
      states.push_back(ReadFile(donePath));
    }
    const std::string path = dir.Path() + "/killed.mp3";
    // The stops fall over the first writes: the start of the child, then some writes' time.
    const long span =
        std::chrono::duration_cast<std::chrono::microseconds>(took).count() * (c.repeat ? 20 : 2) + 1000;
    int changed = 0;
    for (int round = 0; round < 40; ++round) {
      WriteFile(path, large);
      const pid_t child = ::fork();
      if (child == 0) {
        for (std::size_t i = 0;; ++i) {
          WriteMp3Tags(path, c.writes[i % c.writes.size()], CId3v1Fields{}, options);
          if (!c.repeat) ::_exit(0);
        }
      }
      ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<long>(0, span)(random)));
      ::kill(child, SIGKILL);
      int status = 0;
      ::waitpid(child, &status, 0);
      const std::string now = ReadFile(path);
      const std::string where = std::string(c.what) + ", round " + std::to_string(round);
      EXPECT_EQ(LayoutOf(now).audio, LayoutOf(large).audio) << where;
      const auto known = [&](const std::string& part, auto partOf) {
        return std::any_of(states.begin(), states.end(),
                           [&](const std::string& s) { return partOf(s) == part; });
      };
      EXPECT_TRUE(known(id3v2Of(now), id3v2Of)) << where << ": the ID3v2 tag is one that was written whole";
      EXPECT_TRUE(known(id3v1Of(now), id3v1Of)) << where << ": the ID3v1 tag is one that was written whole";
      // A copy is renamed over the file with both tags: nothing between.
      if (!c.repeat) {
        EXPECT_TRUE(now == states[0] || now == states[1]) << where;
      }
      changed += now != large ? 1 : 0;
      EXPECT_NE(TagLibFields(path).title, "TagLib cannot open it") << where;
      EXPECT_NE(ProgramFields(path, options).title, "load failed") << where;
      for (const std::string& name : FolderEntries(dir.Path()))
        if (name != "done.mp3" && name != "killed.mp3") std::filesystem::remove(dir.Path() + "/" + name);
    }
    EXPECT_GT(changed, 0) << c.what << ": no write was ever stopped after it began";
    // What every stop may leave reads in mutagen too.
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < states.size(); ++i) {
      paths.push_back(dir.Path() + "/state" + std::to_string(i) + ".mp3");
      WriteFile(paths.back(), states[i]);
    }
    std::string error;
    EXPECT_EQ(MutagenFields(paths, error).size(), states.size()) << error;
    for (const std::string& state : paths) std::filesystem::remove(state);
  }
}

// Tags whose frames cannot be taken apart as they stand are read and rendered whole by TagLib:
// version 2.2 (which TagLib cannot write: the new tag has the version given for new tags) and a
// 2.3 tag unsynchronised as a whole (it stays 2.3). The texts not edited survive, the edit reads
// back everywhere.
TEST(TagWrite, TagsRenderedWhole) {
  using namespace test_support;
  CTempFolder dir("melodrome-tag-write");
  const CAudioOptions options(Strings());
  const std::string v22 = Id3v2TagBytes(2, Id3v2Frame("TT2", Id3v2Text(0, "Old title"), 2) +
                                               Id3v2Frame("TP1", Id3v2Text(1, Utf16Le("Kept artist")), 2));
  // No byte of these frames needs unsynchronising: the flag alone makes the tag one to render whole.
  const std::string v23 = Id3v2TagBytes(
      3, Id3v2Frame("TIT2", Id3v2Text(0, "Old title")) + Id3v2Frame("TPE1", Id3v2Text(0, "Kept artist")), 0,
      0x80);
  const struct {
    const char* what;
    std::string tag;
    int version;
  } cases[] = {{"2.2", v22, 4}, {"2.3 unsynchronised", v23, 3}};
  for (const auto& c : cases) {
    const std::string path = dir.Path() + "/whole.mp3";
    WriteFile(path, c.tag + MpegFrames(8) + Id3v1Block("Old title", "Kept artist"));
    const std::string audio = LayoutOf(ReadFile(path)).audio;
    ASSERT_TRUE(WriteMp3Tags(path, Values("A new title, longer than ID3v1 holds it", "", "", "", ""),
                             CId3v1Fields{}, options)
                    .Ok())
        << c.what;
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes[3], c.version) << c.what;
    EXPECT_EQ(static_cast<unsigned char>(bytes[5]), 0) << c.what << ": no unsynchronisation left";
    EXPECT_EQ(LayoutOf(bytes).audio, audio) << c.what;
    const CFields program = ProgramFields(path, options);
    EXPECT_EQ(program.title, "A new title, longer than ID3v1 holds it") << c.what;
    EXPECT_EQ(program.artist, "Kept artist") << c.what;
    EXPECT_EQ(TagLibFields(path), program) << c.what;
  }
}
