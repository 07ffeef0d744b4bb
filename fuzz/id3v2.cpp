// ID3v2 tags of any bytes, as a file without ID3v1 tag is read: the texts come out as valid
// UTF-8 whatever the tag holds, and the same whether the bytes are held in memory or read a piece
// at a time from a source that holds nothing. The first byte picks the code page of encoding 0.
// The tag's picture, as the properties sheet reads it, is no larger than the tag.

#include "FuzzSupport.h"
#include "audio/Id3v2Picture.h"
#include "audio/Id3v2Tag.h"
#include "audio/MpegStream.h"
#include "platform/TextCodec.h"

using namespace fuzz_support;

namespace {

// Reads serve what is asked, but nothing is held: every window is a read of its own.
class CReadOnlySource final : public IByteSource {
public:
  explicit CReadOnlySource(std::span<const std::uint8_t> data) : m_memory(data) {}
  std::uint64_t Size() const override { return m_memory.Size(); }
  std::ptrdiff_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    return m_memory.ReadAt(offset, buffer);
  }

private:
  CMemorySource m_memory;
};

bool IsValidUtf8(const std::string& text) {
  return ValidUtf8(text) == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const CTextCodec codecs[] = {CTextCodec("windows-1252"), CTextCodec("windows-1251"),
                                      CTextCodec("ISO-8859-2")};
  if (size == 0) return 0;
  const CTextCodec& codec = codecs[data[0] % std::size(codecs)];
  const std::span<const std::uint8_t> tag(data + 1, size - 1);

  CMemorySource memory(tag);
  CId3v2Texts held;
  const bool read = ReadId3v2Texts(memory, codec, held);
  CReadOnlySource pieces(tag);
  CId3v2Texts piecewise;
  Require(ReadId3v2Texts(pieces, codec, piecewise) == read, "a tag is one whatever serves its bytes");
  Require(held == piecewise, "the texts do not depend on how the bytes are served");
  for (const std::string* text :
       {&held.strTitle, &held.strArtist, &held.strAlbum, &held.strDate, &held.strComment, &held.strTrack})
    Require(IsValidUtf8(*text), "every text is valid UTF-8");
  Require(held.nGenre <= 148, "the genre is a table index or 148");
  Require(held.nTrack >= 0 && held.nTrack <= 65535, "the track fits its 16 bits");
  auto digit = [&](std::size_t i) { return held.strDate[i] >= '0' && held.strDate[i] <= '9'; };
  Require(held.strDate.size() <= 4 || !(digit(0) && digit(1) && digit(2) && digit(3)),
          "a date that begins with a year is the year");

  if (const std::optional<CId3v2Picture> picture = FindId3v2Picture(tag)) {
    Require(!picture->strData.empty(), "a picture has bytes");
    Require(picture->strData.size() + picture->strMimeType.size() <= tag.size(),
            "a picture holds no more than its tag");
  }
  return 0;
}
