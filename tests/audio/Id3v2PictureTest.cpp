/*
 * Checks the search for a cover picture in ID3v2 tags of versions 2.2, 2.3 and 2.4. Small helpers
 * assemble picture frames byte by byte, the shared test support wraps them into tags, and Find
 * passes the result to the search in memory. One table runs through the frame layouts and the
 * kinds of damage, and another test cuts a tag at each possible length. The last tests read whole
 * files, among them fixtures written by other programs, and check the names of image formats.
 */
#include "audio/Id3v2Picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Mp3Bytes.h"
#include "support/TempFolder.h"

using namespace test_support;
using namespace std::string_literals;

namespace {

// An absolute path from the build's setting, so the fixtures are found whatever folder the tests
// are started in.
const std::string kFixtures = std::string(MELODROME_SOURCE_DIR) + "/tests/audio/fixtures/id3v2";

// An APIC body: encoding, MIME type, picture type, description and its terminator, the bytes.
std::string Apic(std::uint8_t type, std::string_view data, std::string_view mime = "image/jpeg",
                 std::uint8_t encoding = 0, std::string_view description = "") {
  // Encodings 1 and 2 are the UTF-16 ones, whose texts end in two zero bytes. The MIME type before
  // the picture type ends in a single zero regardless of the encoding.
  const std::string terminator(encoding == 1 || encoding == 2 ? 2 : 1, '\0');
  return static_cast<char>(encoding) + std::string(mime) + '\0' + static_cast<char>(type) +
         std::string(description) + terminator + std::string(data);
}

// A PIC body (2.2): encoding, three letters of image format, picture type, description, bytes.
std::string Pic(std::uint8_t type, std::string_view format, std::string_view data) {
  // The second zero ends an empty description. It takes one byte because the encoding written
  // first is 0.
  return '\0' + std::string(format) + static_cast<char>(type) + '\0' + std::string(data);
}

// Every FF gets a 00 after it, as an unsynchronising writer does (enough for these bytes).
std::string Unsynchronise(std::string_view bytes) {
  // For example, FF D8 FF E0 becomes FF 00 D8 FF 00 E0.
  std::string out;
  for (char c : bytes) {
    out += c;
    if (static_cast<unsigned char>(c) == 0xFF) out += '\0';
  }
  return out;
}

// The span is valid only while the string lives. One caller passes a temporary string, so the
// picture returned has to hold its own bytes.
std::optional<CId3v2Picture> Find(const std::string& tag) {
  return FindId3v2Picture(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(tag.data()), tag.size()));
}

// The space after E0 also ends the hex escape; without it the "f" would be read as another hex
// digit. The same holds for the "b" in kBack.
const std::string kJpeg = "\xFF\xD8\xFF\xE0 front"s;
const std::string kBack = "\xFF\xD8\xFF\xE0 back"s;
const std::string kPng = "\x89PNG\r\n\x1A\n"s;

// When found is false the last three values are not looked at.
struct CPictureCase {
  const char* name;
  std::string tag;
  bool found;
  std::string mime;
  int type;
  std::string data;
};

}  // namespace

TEST(Id3v2Picture, FindsTheFrontCoverElseTheFirstPicture) {
  // A frame that is no picture, which the search has to step over by its size.
  const std::string title = Id3v2Frame("TIT2", Id3v2Text(0, "Song"));
  // Type 3 is the front cover and wins even when it comes later; otherwise the first usable
  // picture in tag order is taken. Frames that cannot be used, such as a compressed one, are
  // passed over without ending the search. The extended header case puts ten bytes before the
  // first frame, because its stated size of 6 leaves out the size field's own four. The grouped
  // frame has one extra byte, 07, before its body.
  const std::vector<CPictureCase> cases = {
      {"front cover after another picture",
       Id3v2TagBytes(3, title + Id3v2Frame("APIC", Apic(4, kBack)) + Id3v2Frame("APIC", Apic(3, kJpeg)), 64),
       true, "image/jpeg", 3, kJpeg},
      {"only other types: the first",
       Id3v2TagBytes(3, Id3v2Frame("APIC", Apic(4, kBack)) + Id3v2Frame("APIC", Apic(0, kPng, "image/png"))),
       true, "image/jpeg", 4, kBack},
      {"2.4, UTF-16 description",
       Id3v2TagBytes(4, Id3v2Frame("APIC",
                                   Apic(3, kPng, "image/png", 1,
                                        "\xFF\xFE"
                                        "F\0r\0"s),
                                   4)),
       true, "image/png", 3, kPng},
      {"2.4 frame size written plain",
       [&] {
         // 242 bytes of data make the body 256 long: 1 for the encoding, 11 for the MIME type, 1
         // for the picture type and 1 for the empty description.
         std::string frame = Id3v2Frame("APIC", Apic(3, std::string(242, 'x')), 4);
         // Version 2.4 stores sizes with 7 bits a byte, but here 256 is written plain as 00 00 01
         // 00, which read the 2.4 way means 128. After 256 bytes the title frame follows, while
         // after 128 there are only x bytes.
         frame.replace(4, 4, BigEndian32(static_cast<std::uint32_t>(frame.size() - 10)));
         return Id3v2TagBytes(4, frame + title);
       }(),
       true, "image/jpeg", 3, std::string(242, 'x')},
      {"2.4 frame unsynchronised, with a data length",
       Id3v2TagBytes(4,
                     [&] {
                       // The data length gives the size before zeros were inserted: the body has
                       // 24 bytes and, with two FF in the picture, 26 once unsynchronised. The
                       // flags 0x0003 announce both the inserted zeros and the length field, which
                       // must be skipped before the body is read.
                       const std::string body = Apic(3, kJpeg);
                       return Id3v2Frame(
                           "APIC", BigEndian32(static_cast<std::uint32_t>(body.size())) + Unsynchronise(body),
                           4, 0x0003);
                     }()),
       true, "image/jpeg", 3, kJpeg},
      {"2.3 tag unsynchronised as a whole",
       Id3v2TagBytes(3, Unsynchronise(Id3v2Frame("APIC", Apic(3, kJpeg))), 0, 0x80), true, "image/jpeg", 3,
       kJpeg},
      {"2.3 extended header",
       Id3v2TagBytes(3, BigEndian32(6) + std::string(6, '\0') + Id3v2Frame("APIC", Apic(3, kJpeg)), 0, 0x40),
       true, "image/jpeg", 3, kJpeg},
      {"2.3 grouped frame", Id3v2TagBytes(3, Id3v2Frame("APIC", "\x07" + Apic(3, kJpeg), 3, 0x0020)), true,
       "image/jpeg", 3, kJpeg},
      {"2.2 PIC",
       Id3v2TagBytes(2,
                     Id3v2Frame("TT2", Id3v2Text(0, "Song"), 2) + Id3v2Frame("PIC", Pic(3, "JPG", kJpeg), 2)),
       true, "image/jpeg", 3, kJpeg},
      {"2.2 PIC in PNG", Id3v2TagBytes(2, Id3v2Frame("PIC", Pic(0, "PNG", kPng), 2)), true, "image/png", 0,
       kPng},
      {"a damaged picture is handed on as it is",
       Id3v2TagBytes(3, Id3v2Frame("APIC", Apic(3, "\xFF\xD8 junk"))), true, "image/jpeg", 3,
       "\xFF\xD8 junk"},
      {"none", Id3v2TagBytes(3, title, 100), false, "", 0, ""},
      {"APIC in a 2.2 tag is no picture", Id3v2TagBytes(2, Id3v2Frame("APIC", Apic(3, kJpeg), 2)), false, "",
       0, ""},
      {"compressed frame passed over",
       Id3v2TagBytes(3, Id3v2Frame("APIC", Apic(3, kJpeg), 3, 0x0080) + Id3v2Frame("APIC", Apic(4, kBack))),
       true, "image/jpeg", 4, kBack},
      {"a link is no picture", Id3v2TagBytes(3, Id3v2Frame("APIC", Apic(3, "http://x/y.jpg", "-->"))), false,
       "", 0, ""},
      {"no bytes after the description", Id3v2TagBytes(3, Id3v2Frame("APIC", Apic(3, ""))), false, "", 0, ""},
      {"description without terminator", Id3v2TagBytes(3, Id3v2Frame("APIC", "\x01image/png\0\x03\xFF\xFE"s)),
       false, "", 0, ""},
      {"frame cut short", Id3v2TagBytes(3, Id3v2Frame("APIC", Apic(3, kJpeg))).substr(0, 30), false, "", 0,
       ""},
      {"no tag", "TAG" + std::string(125, '\0'), false, "", 0, ""},
      {"version 5", "ID3\x05\0\0\0\0\0\x20"s + Id3v2Frame("APIC", Apic(3, kJpeg)), false, "", 0, ""},
  };
  for (const CPictureCase& c : cases) {
    // Names the case in a failure message; the table is one test, and a failed ASSERT below ends
    // it for the remaining cases.
    SCOPED_TRACE(c.name);
    const std::optional<CId3v2Picture> picture = Find(c.tag);
    ASSERT_EQ(picture.has_value(), c.found);
    if (!picture) continue;
    EXPECT_EQ(picture->strMimeType, c.mime);
    EXPECT_EQ(picture->nType, c.type);
    EXPECT_EQ(picture->strData, c.data);
  }
}

TEST(Id3v2Picture, ReadsEveryCutOfATagWithoutFault) {
  const std::string tag =
      Id3v2TagBytes(4,
                    Id3v2Frame("TIT2", Id3v2Text(3, "Song"), 4) +
                        Id3v2Frame("APIC", Apic(3, kJpeg, "image/jpeg", 1, "\xFF\xFE"s), 4),
                    16, 0x80);
  // Runs from the empty string to the whole tag, both included.
  for (std::size_t n = 0; n <= tag.size(); ++n) {
    const std::optional<CId3v2Picture> picture = Find(tag.substr(0, n));
    if (picture) {
      // A cut may yield no picture or the complete one, never a shortened one. Cuts that fall in
      // the 16 bytes of padding still leave the frame whole.
      EXPECT_EQ(picture->strData, kJpeg);
    }
  }
}

TEST(Id3v2Picture, ReadsTheCoversOfFilesOtherTaggersWrote) {
  const struct {
    const char* file;
    bool found;
  } cases[] = {
      {"eyed3-v23-utf16-cover.mp3", true},
      {"eyed3-v24-utf16-cover.mp3", true},
      {"mutagen-v24-values.mp3", true},  // a PNG signature and zeros: no picture to draw, still the frame's
      {"mutagen-v24-greek-cover.mp3", true},
      {"mutagen-v23-cover.mp3", false},  // covered by a genre reference only
      {"eyed3-v24-utf8.mp3", false},
      {"lame-id3v1-only.mp3", false},
      {"none.mp3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Goes through the file reader and not Find, so locating and loading the tag is covered as
    // well.
    const std::optional<CId3v2Picture> picture = ReadMp3Picture(kFixtures + "/" + c.file);
    ASSERT_EQ(picture.has_value(), c.found);
    if (!picture) continue;
    EXPECT_EQ(picture->strMimeType, "image/png");
    EXPECT_EQ(picture->nType, kPictureFrontCover);
    // Only the signature is compared, which leaves the rest of each fixture's image data out of
    // the test.
    EXPECT_TRUE(picture->strData.starts_with("\x89PNG"));
  }
}

TEST(Id3v2Picture, ReadsNothingFromWhatIsNoFile) {
  CTempFolder folder;
  EXPECT_FALSE(ReadMp3Picture(folder / "missing.mp3"));
  EXPECT_FALSE(ReadMp3Picture(folder.Path()));
  // Three bytes match the marker but are fewer than the ten of a tag header.
  EXPECT_FALSE(ReadMp3Picture(folder.Write("short.mp3", "ID3")));
  // A tag that claims more than the file holds gives what the file holds.
  const std::string tag = Id3v2TagBytes(3, Id3v2Frame("APIC", Apic(3, kJpeg)), 5000);
  // The frame ends at byte 44: 10 of tag header, 10 of frame header and 24 of body. Cutting at 200
  // therefore removes only padding, though the header still announces more than 5000 bytes.
  const std::optional<CId3v2Picture> picture = ReadMp3Picture(folder.Write("cut.mp3", tag.substr(0, 200)));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->strData, kJpeg);
}

TEST(Id3v2Picture, NamesTheImageFormatsOfVersion22) {
  EXPECT_EQ(MimeTypeOfImageFormat("JPG"), "image/jpeg");
  // The letters are matched without regard to case. Version 2.2 stores such a three-letter format
  // where later versions store a MIME type.
  EXPECT_EQ(MimeTypeOfImageFormat("jpg"), "image/jpeg");
  EXPECT_EQ(MimeTypeOfImageFormat("PNG"), "image/png");
  EXPECT_EQ(MimeTypeOfImageFormat("GIF"), "image/gif");
}
