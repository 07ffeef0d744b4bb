/*
 * Converts between a 128-byte ID3v1 block and its text, genre and track values, working on memory
 * alone. Reading checks the "TAG" mark, then cuts, trims and decodes each field at its fixed
 * offset; building encodes the same fields at the same offsets. The codec given to both decides
 * the bytes, so a block should be read with the encoding it was built with.
 */
#include "audio/Id3v1Tag.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/TextCodec.h"

bool HasId3v1Tag(std::span<const std::uint8_t, kId3v1Size> block) {
  return block[0] == 'T' && block[1] == 'A' && block[2] == 'G';
}

static void ReadField(std::span<const std::uint8_t, kId3v1Size> block, std::size_t offset, std::size_t length,
                      const CTextCodec& codec, std::string& out) {
  const auto* begin = reinterpret_cast<const char*>(block.data() + offset);
  // A text that fills its field has no terminator, so the search is bounded by `length`. Bytes
  // after a zero are ignored: "Abba", two spaces, a zero and leftovers give n = 6, then 4 after
  // trimming.
  const void* zero = std::memchr(begin, 0, length);
  std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - begin) : length;
  // Trailing blanks are the writer's filling; leading ones belong to the value.
  while (n > 0 && (begin[n - 1] == ' ' || (begin[n - 1] >= '\t' && begin[n - 1] <= '\r'))) --n;
  codec.Decode(std::string_view(begin, n), out);
}

std::optional<CId3v1Fields> ParseId3v1Tag(std::span<const std::uint8_t, kId3v1Size> block,
                                          const CTextCodec& codec) {
  CId3v1Fields fields;
  if (!ParseId3v1Tag(block, codec, fields.strTitle, fields.strArtist, fields.strAlbum, fields.strDate,
                     fields.strComment, fields.nGenre))
    return std::nullopt;
  // Read separately because the overload above has no track parameter.
  fields.nTrack = Id3v1Track(block);
  return fields;
}

int Id3v1Track(std::span<const std::uint8_t, kId3v1Size> block) {
  // A comment filled with spaces has 0x20 at 125 and so gives no track.
  return HasId3v1Tag(block) && block[125] == 0 ? block[126] : 0;
}

bool ParseId3v1Tag(std::span<const std::uint8_t, kId3v1Size> block, const CTextCodec& codec,
                   std::string& title, std::string& artist, std::string& album, std::string& date,
                   std::string& comment, std::uint8_t& genre) {
  if (!HasId3v1Tag(block)) return false;
  ReadField(block, 3, kId3v1TextLength, codec, title);
  ReadField(block, 33, kId3v1TextLength, codec, artist);
  ReadField(block, 63, kId3v1TextLength, codec, album);
  ReadField(block, 93, kId3v1DateLength, codec, date);
  // Reading all 30 bytes suits both forms: in 1.1 the zero at 125 ends the text before the track
  // byte.
  ReadField(block, 97, kId3v1TextLength, codec, comment);
  genre = block[127];
  return true;
}

static void WriteField(CId3v1Block& block, std::size_t offset, std::size_t length, const std::string& value,
                       const CTextCodec& codec) {
  // `bytes` must not exceed `length`, or the copy would run into the next field. Four bytes at
  // offset 33 take 33 to 36, and spaces fill 37 to 62.
  std::string bytes = codec.Encode(value, length);
  std::memcpy(block.data() + offset, bytes.data(), bytes.size());
  std::fill(block.begin() + static_cast<std::ptrdiff_t>(offset + bytes.size()),
            block.begin() + static_cast<std::ptrdiff_t>(offset + length), static_cast<std::uint8_t>(' '));
}

CId3v1Block BuildId3v1Tag(const CId3v1Fields& fields, const CTextCodec& codec) {
  CId3v1Block block{};
  block[0] = 'T';
  block[1] = 'A';
  block[2] = 'G';
  WriteField(block, 3, kId3v1TextLength, fields.strTitle, codec);
  WriteField(block, 33, kId3v1TextLength, fields.strArtist, codec);
  WriteField(block, 63, kId3v1TextLength, fields.strAlbum, codec);
  WriteField(block, 93, kId3v1DateLength, fields.strDate, codec);
  // Track 7 shortens the comment to bytes 97 to 124; 0, -1 or 300 leaves it all 30.
  if (fields.nTrack > 0 && fields.nTrack <= kId3v1MaxTrack) {
    WriteField(block, 97, kId3v1CommentWithTrack, fields.strComment, codec);
    block[125] = 0;
    block[126] = static_cast<std::uint8_t>(fields.nTrack);
  } else {
    WriteField(block, 97, kId3v1TextLength, fields.strComment, codec);
  }
  block[127] = fields.nGenre;
  return block;
}
