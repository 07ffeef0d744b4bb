// ID3v1 tags through a code page, as tags are read and written: a tag block of any bytes parses,
// and texts of any bytes build a block whose texts, written again, read the same. Several code
// pages are tried.

#include <cstring>

#include "FuzzSupport.h"
#include "audio/Id3v1Tag.h"
#include "platform/TextCodec.h"

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const CTextCodec codecs[] = {CTextCodec("windows-1252"), CTextCodec("windows-1251"),
                                      CTextCodec("ISO-8859-2"), CTextCodec("windows-1253")};
  if (size == 0) return 0;
  const CTextCodec& codec = codecs[data[0] % std::size(codecs)];
  Require(codec.IsValid(), "the code pages are there");

  CId3v1Block block{};
  std::memcpy(block.data(), data + 1, std::min(size - 1, block.size()));
  ParseId3v1Tag(block, codec);

  std::string_view input = Bytes(data + 1, size - 1);
  CId3v1Fields fields;
  fields.strTitle = TakePart(input);
  fields.strArtist = TakePart(input);
  fields.strAlbum = TakePart(input);
  fields.strDate = TakePart(input);
  fields.strComment = TakePart(input);
  fields.nGenre = static_cast<std::uint8_t>(size);
  fields.nTrack = static_cast<int>(size % 300);  // the 1.1 form's byte, and numbers it cannot hold
  const CId3v1Block built = BuildId3v1Tag(fields, codec);
  const std::optional<CId3v1Fields> read = ParseId3v1Tag(built, codec);
  Require(read.has_value(), "a built tag is a tag");
  Require(read->nGenre == fields.nGenre, "the genre reads back");
  Require(read->nTrack == (fields.nTrack <= kId3v1MaxTrack ? fields.nTrack : 0), "the track reads back");
  // Writing what was read keeps it: the texts a tag shows survive being written again.
  const std::optional<CId3v1Fields> again = ParseId3v1Tag(BuildId3v1Tag(*read, codec), codec);
  Require(again.has_value(), "a rebuilt tag is a tag");
  Require(again->strTitle == read->strTitle && again->strArtist == read->strArtist &&
              again->strAlbum == read->strAlbum && again->strDate == read->strDate &&
              again->strComment == read->strComment && again->nTrack == read->nTrack,
          "the texts a built tag reads as read the same once written again");
  return 0;
}
