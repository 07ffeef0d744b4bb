// Tag edits of ID3v2 tags of any bytes, as a tag write takes a file's tag apart: a tag that can
// be edited gives a tag that reads back as the edit says (EditId3v2Tag checks that itself), whose
// header gives its own size, and which reads the same with padding after it. The first byte picks
// the edit and the version of a new tag; the rest is the tag, as far as its header says.

#include "FuzzSupport.h"
#include "audio/Id3v2Edit.h"
#include "audio/Id3v2Tag.h"
#include "audio/MpegStream.h"
#include "platform/TextCodec.h"

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const CTextCodec codec;
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  std::span<const std::uint8_t> tag(data + 1, size - 1);
  const std::int64_t end = Id3v2TagEnd(tag.first(std::min<std::size_t>(10, tag.size())));
  if (end < 0 || static_cast<std::uint64_t>(end) > tag.size()) return 0;
  tag = tag.first(static_cast<std::size_t>(end));

  CId3v2Edit edit;
  if (pick & 1) edit.strTitle = "Ωμέγα και Άλφα";
  if (pick & 2) edit.strArtist = "Artist";
  if (pick & 4) edit.strAlbum = std::string(300, 'a');
  if (pick & 8) edit.strDate = "2024";
  if (pick & 16) edit.strComment = "A comment";
  if (pick & 32) edit.genre = (pick & 64) ? "Schlager" : "Rock";
  const int version = (pick & 128) ? 3 : 4;
  const std::optional<CId3v2Rendered> made = EditId3v2Tag(tag, edit, version);
  if (!made) return 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(made->strBytes.data());
  Require(
      Id3v2TagEnd(std::span<const std::uint8_t>(bytes, std::min<std::size_t>(10, made->strBytes.size()))) ==
          static_cast<std::int64_t>(made->strBytes.size()),
      "the new tag's header gives its size");
  const std::string padded = PadId3v2Tag(*made, made->strBytes.size() + 100);
  CMemorySource plain(std::span<const std::uint8_t>(bytes, made->strBytes.size()));
  CMemorySource withPadding(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(padded.data()), padded.size()));
  CId3v2Texts a, b;
  Require(ReadId3v2Texts(plain, codec, a) && ReadId3v2Texts(withPadding, codec, b), "the new tag is a tag");
  Require(a == b, "padding changes nothing");
  if (!edit.strTitle.empty()) Require(a.strTitle == edit.strTitle, "the title is the one written");
  return 0;
}
