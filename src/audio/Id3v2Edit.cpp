#include "audio/Id3v2Edit.h"

#include <taglib/commentsframe.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "audio/GenreTable.h"
#include "audio/Id3v2Tag.h"
#include "audio/MpegStream.h"
#include "platform/TextCodec.h"

namespace {

using CBytes = std::span<const std::uint8_t>;

constexpr std::size_t kHeaderSize = 10;
constexpr std::uint8_t kUnsynchronisedTag = 0x80;
constexpr std::uint8_t kExtendedHeader = 0x40;
constexpr std::uint8_t kFooter = 0x10;

std::uint32_t BigEndian(CBytes b) {
  std::uint32_t v = 0;
  for (std::uint8_t byte : b) v = (v << 8) | byte;
  return v;
}

bool SyncSafe(CBytes b, std::uint32_t& value) {
  value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (b[i] & 0x80) return false;
    value = (value << 7) | b[i];
  }
  return true;
}

void AppendSyncSafe(std::string& out, std::uint32_t value) {
  for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<char>((value >> shift) & 0x7F));
}

CBytes AsBytes(std::string_view text) {
  return CBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

bool ValidFrameId(CBytes id) {
  return std::all_of(id.begin(), id.end(),
                     [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// ---- Taking a 2.3 or 2.4 tag apart into its frames.

struct CFrame {
  std::size_t nOffset = 0;
  std::size_t nLength = 0;  // header included
  std::array<char, 4> id{};
};

struct CFrames {
  std::vector<CFrame> frames;
  std::size_t nTail = 0;  // where the frames end: padding, or bytes no frame walk reads
};

// The frames of `tag` from `pos`, as a reader walks them: 2.4 sizes are sync-safe, but some
// writers put plain integers there, which is taken when only it lands on a frame, padding or
// the end (the reader's own rule).
CFrames WalkFrames(CBytes tag, int version, std::size_t pos) {
  CFrames out;
  const std::size_t end = tag.size();
  const auto lands = [&](std::uint64_t at) {
    if (at == end) return true;
    if (at > end) return false;
    if (tag[at] == 0) return true;
    return end - at >= 4 && ValidFrameId(tag.subspan(at, 4));
  };
  while (end - pos >= kHeaderSize && tag[pos] != 0 && ValidFrameId(tag.subspan(pos, 4))) {
    const CBytes h = tag.subspan(pos, kHeaderSize);
    std::uint64_t size = BigEndian(h.subspan(4, 4));
    std::uint32_t safe = 0;
    if (version == 4 && SyncSafe(h.subspan(4), safe) && safe != size) {
      const std::uint64_t body = pos + kHeaderSize;
      if (lands(body + safe) || !lands(body + size)) size = safe;
    }
    if (size > end - pos - kHeaderSize) break;  // a frame cut short stays in the tail
    CFrame frame;
    frame.nOffset = pos;
    frame.nLength = kHeaderSize + static_cast<std::size_t>(size);
    std::copy(h.begin(), h.begin() + 4, frame.id.begin());
    out.frames.push_back(frame);
    pos += frame.nLength;
  }
  out.nTail = pos;
  return out;
}

// ---- What each frame is to an edit.

enum class Kind { None, Title, Artist, Album, Date, Comment, Genre, Track };

bool IdIs(const std::array<char, 4>& id, std::string_view name) {
  return std::string_view(id.data(), 4) == name;
}

// Whether a COMM frame (its bytes, header included) has no description: the comment the record
// shows and an edit replaces. A frame that cannot be read plainly (compressed, encrypted) is kept.
bool IsPlainComment(CBytes frame, int version) {
  const std::uint8_t format = frame[9];
  CBytes body = frame.subspan(kHeaderSize);
  std::vector<std::uint8_t> resynchronised;
  if (version == 3) {
    if (format & 0xC0) return false;
    if (format & 0x20) body = body.subspan(std::min<std::size_t>(1, body.size()));
  } else {
    if (format & 0x0C) return false;
    if (format & 0x40) body = body.subspan(std::min<std::size_t>(1, body.size()));
    if (format & 0x01) body = body.subspan(std::min<std::size_t>(4, body.size()));
    if (format & 0x02) {
      for (std::size_t i = 0; i < body.size(); ++i) {
        resynchronised.push_back(body[i]);
        if (body[i] == 0xFF && i + 1 < body.size() && body[i + 1] == 0) ++i;
      }
      body = resynchronised;
    }
  }
  if (body.size() < 4) return !body.empty();  // no language even: nothing describes it
  const bool wide = body[0] == 1 || body[0] == 2;
  const CBytes description = body.subspan(4);
  if (description.empty()) return true;
  if (!wide) return description[0] == 0;
  // A UTF-16 description may be a lone byte order mark.
  if (description.size() >= 2 && description[0] == 0 && description[1] == 0) return true;
  return description.size() >= 4 &&
         ((description[0] == 0xFF && description[1] == 0xFE) ||
          (description[0] == 0xFE && description[1] == 0xFF)) &&
         description[2] == 0 && description[3] == 0;
}

Kind KindOf(const CFrame& frame, CBytes tag, int version) {
  const auto& id = frame.id;
  if (IdIs(id, "TIT2")) return Kind::Title;
  if (IdIs(id, "TPE1")) return Kind::Artist;
  if (IdIs(id, "TALB")) return Kind::Album;
  if (IdIs(id, "TDRC") || IdIs(id, "TYER")) return Kind::Date;
  if (IdIs(id, "TCON")) return Kind::Genre;
  if (IdIs(id, "TRCK")) return Kind::Track;
  if (IdIs(id, "COMM") && IsPlainComment(tag.subspan(frame.nOffset, frame.nLength), version))
    return Kind::Comment;
  return Kind::None;
}

bool Edits(const CId3v2Edit& edit, Kind kind) {
  switch (kind) {
    case Kind::Title:
      return !edit.strTitle.empty();
    case Kind::Artist:
      return !edit.strArtist.empty();
    case Kind::Album:
      return !edit.strAlbum.empty();
    case Kind::Date:
      return !edit.strDate.empty();
    case Kind::Comment:
      return !edit.strComment.empty();
    case Kind::Genre:
      return edit.genre.has_value();
    case Kind::Track:
      return edit.track.has_value();
    default:
      return false;
  }
}

// ---- The new frames, rendered by TagLib.

TagLib::String Utf8(const std::string& text) {
  return TagLib::String(text, TagLib::String::UTF8);
}

// UTF-8 where the version has it; in 2.3 Latin-1 only for ASCII, as a reader may take Latin-1
// text for its own code page, else UTF-16.
TagLib::String::Type EncodingFor(const std::string& text, int version) {
  if (version == 4) return TagLib::String::UTF8;
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
  return ascii ? TagLib::String::Latin1 : TagLib::String::UTF16;
}

void AddText(TagLib::ID3v2::Tag& tag, const char* id, const std::string& text, int version) {
  auto frame = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(TagLib::ByteVector(id),
                                                                        EncodingFor(text, version));
  frame->setText(Utf8(text));
  tag.addFrame(frame.release());
}

// The TRCK text of track `track` (not 0) replacing `old` (the old frame's text, or empty): the
// total after its "/" is kept.
std::string TrackText(int track, std::string_view old) {
  std::string text = std::to_string(track);
  const std::size_t slash = old.find('/');
  if (slash == std::string_view::npos) return text;
  std::string_view total = old.substr(slash + 1);
  while (!total.empty() && total.front() == ' ') total.remove_prefix(1);
  while (!total.empty() && (total.back() == ' ' || total.back() == '\0')) total.remove_suffix(1);
  if (!total.empty() && std::all_of(total.begin(), total.end(), [](char c) { return c >= '0' && c <= '9'; }))
    text += "/" + std::string(total);
  return text;
}

// Puts the frames of `edit` into `tag`, in the order of the kinds. `language`: the language of
// the comment replaced, else "eng"; `oldTrack` the text of the TRCK frame replaced.
void AddEditedFrames(TagLib::ID3v2::Tag& tag, const CId3v2Edit& edit, int version,
                     const std::string& language, std::string_view oldTrack) {
  if (!edit.strTitle.empty()) AddText(tag, "TIT2", edit.strTitle, version);
  if (!edit.strArtist.empty()) AddText(tag, "TPE1", edit.strArtist, version);
  if (!edit.strAlbum.empty()) AddText(tag, "TALB", edit.strAlbum, version);
  if (edit.track && *edit.track > 0) AddText(tag, "TRCK", TrackText(*edit.track, oldTrack), version);
  // The year alone in 2.3 (TYER), where TagLib would turn a recording time into TYER and TDAT.
  if (!edit.strDate.empty()) AddText(tag, version == 4 ? "TDRC" : "TYER", edit.strDate, version);
  if (!edit.strComment.empty()) {
    auto frame = std::make_unique<TagLib::ID3v2::CommentsFrame>(EncodingFor(edit.strComment, version));
    frame->setLanguage(TagLib::ByteVector(language.data(), 3));
    frame->setText(Utf8(edit.strComment));
    tag.addFrame(frame.release());
  }
  if (edit.genre && !edit.genre->empty()) AddText(tag, "TCON", *edit.genre, version);
}

// The frames of a tag TagLib rendered, header and padding left out.
std::string FramesOf(const TagLib::ByteVector& rendered, int version) {
  const CBytes bytes(reinterpret_cast<const std::uint8_t*>(rendered.data()), rendered.size());
  if (bytes.size() < kHeaderSize) return {};
  const CFrames walk = WalkFrames(bytes, version, kHeaderSize);
  return std::string(rendered.data() + kHeaderSize, walk.nTail - kHeaderSize);
}

std::string Header(int version, std::size_t bodySize) {
  std::string header = "ID3";
  header.push_back(static_cast<char>(version));
  header.push_back('\0');
  header.push_back('\0');  // no unsynchronisation, extended header, experimental mark or footer
  AppendSyncSafe(header, static_cast<std::uint32_t>(bodySize));
  return header;
}

// ---- Whole tags.

// A tag of version 2.3 or 2.4 taken apart: the kept frames in place, each edited kind's new
// frame where its first old frame stood (else after the others), the bytes after the frames
// (padding, or what no walk reads) kept behind them unless they are only zeros.
std::optional<CId3v2Rendered> Splice(CBytes tag, int version, std::uint8_t flags, const CId3v2Edit& edit,
                                     std::string_view oldTrack) {
  std::size_t start = kHeaderSize;
  if (flags & kExtendedHeader) {
    // Dropped: its CRC and padding size would no longer hold.
    if (tag.size() < kHeaderSize + 4) return std::nullopt;
    const CBytes size = tag.subspan(kHeaderSize, 4);
    std::uint32_t length = 0;
    if (version == 3) {
      length = BigEndian(size) + 4;
    } else if (!SyncSafe(size, length) || length < 6) {
      return std::nullopt;
    }
    if (length > tag.size() - kHeaderSize) return std::nullopt;
    start += length;
  }
  std::size_t end = tag.size();
  if (version == 4 && (flags & kFooter)) end = end >= kHeaderSize * 2 ? end - kHeaderSize : kHeaderSize;
  const CBytes body = tag.first(end);
  const CFrames walk = WalkFrames(body, version, start);

  std::string language = "eng";
  for (const CFrame& frame : walk.frames) {
    if (KindOf(frame, body, version) == Kind::Comment && frame.nLength >= kHeaderSize + 4) {
      const CBytes lang = body.subspan(frame.nOffset + kHeaderSize + 1, 3);
      if (std::all_of(lang.begin(), lang.end(), [](std::uint8_t c) { return c >= 0x20 && c < 0x7F; }))
        language.assign(reinterpret_cast<const char*>(lang.data()), 3);
      break;
    }
  }
  TagLib::ID3v2::Tag fresh;
  AddEditedFrames(fresh, edit, version, language, oldTrack);
  const std::string rendered =
      FramesOf(fresh.render(version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4), version);
  const CBytes newBytes = AsBytes(rendered);
  const CFrames newWalk = WalkFrames(newBytes, version, 0);
  std::vector<std::pair<Kind, std::string_view>> newFrames;
  for (const CFrame& frame : newWalk.frames)
    newFrames.emplace_back(KindOf(frame, newBytes, version),
                           std::string_view(rendered).substr(frame.nOffset, frame.nLength));

  std::string out = Header(version, 0);
  std::array<bool, 8> placed{};
  const auto place = [&](Kind kind) {
    if (placed[static_cast<std::size_t>(kind)]) return;
    placed[static_cast<std::size_t>(kind)] = true;
    for (const auto& [newKind, bytes] : newFrames)
      if (newKind == kind) out += bytes;
  };
  for (const CFrame& frame : walk.frames) {
    const Kind kind = KindOf(frame, body, version);
    if (Edits(edit, kind)) {
      place(kind);
    } else {
      out.append(reinterpret_cast<const char*>(body.data() + frame.nOffset), frame.nLength);
    }
  }
  for (Kind kind :
       {Kind::Title, Kind::Artist, Kind::Album, Kind::Track, Kind::Date, Kind::Comment, Kind::Genre})
    if (Edits(edit, kind)) place(kind);
  const CBytes tail = body.subspan(walk.nTail);
  if (std::any_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b != 0; }))
    out.append(reinterpret_cast<const char*>(tail.data()), tail.size());
  const std::string header = Header(version, out.size() - kHeaderSize);
  std::copy(header.begin(), header.end(), out.begin());
  return CId3v2Rendered{std::move(out), version};
}

// A tag TagLib reads and renders whole: version 2.2, or one unsynchronised as a whole.
std::optional<CId3v2Rendered> RenderWhole(CBytes tag, const CId3v2Edit& edit, int version,
                                          std::string_view oldTrack) {
  TagLib::ByteVector data(reinterpret_cast<const char*>(tag.data()), static_cast<unsigned int>(tag.size()));
  TagLib::ByteVectorStream stream(data);
  TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
  TagLib::ID3v2::Tag* read = file.isValid() ? file.ID3v2Tag() : nullptr;
  if (read == nullptr) return std::nullopt;
  std::string language = "eng";
  const auto removeAll = [&](const char* id) { read->removeFrames(TagLib::ByteVector(id)); };
  if (!edit.strTitle.empty()) removeAll("TIT2");
  if (!edit.strArtist.empty()) removeAll("TPE1");
  if (!edit.strAlbum.empty()) removeAll("TALB");
  if (!edit.strDate.empty()) {
    removeAll("TDRC");
    removeAll("TYER");
  }
  if (edit.genre) removeAll("TCON");
  if (edit.track) removeAll("TRCK");
  if (!edit.strComment.empty()) {
    const TagLib::ID3v2::FrameList comments = read->frameList("COMM");
    for (TagLib::ID3v2::Frame* frame : comments) {
      auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame);
      if (comment == nullptr || !comment->description().isEmpty()) continue;
      if (comment->language().size() == 3) language = std::string(comment->language().data(), 3);
      read->removeFrame(frame);
    }
  }
  AddEditedFrames(*read, edit, version, language, oldTrack);
  std::string frames = FramesOf(read->render(version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4), version);
  return CId3v2Rendered{Header(version, frames.size()) + frames, version};
}

// Whether `rendered` reads back, with the program's own reader, as `edit` says.
bool ReadsAsEdited(const CId3v2Rendered& rendered, const CId3v2Edit& edit) {
  CMemorySource source(AsBytes(rendered.strBytes));
  CId3v2Texts texts;
  // UTF-8 and UTF-16 only are written, but 2.3 ASCII is Latin-1: any code page reads it alike.
  // One codec for every write: making one builds its tables.
  static const CTextCodec codec;
  if (!ReadId3v2Texts(source, codec, texts)) return false;
  // The reader takes the year of a date that begins with one.
  const auto year = [](const std::string& date) {
    const bool dated = date.size() > 4 && std::all_of(date.begin(), date.begin() + 4,
                                                      [](char c) { return c >= '0' && c <= '9'; });
    return dated ? date.substr(0, 4) : date;
  };
  if (!edit.strTitle.empty() && texts.strTitle != edit.strTitle) return false;
  if (!edit.strArtist.empty() && texts.strArtist != edit.strArtist) return false;
  if (!edit.strAlbum.empty() && texts.strAlbum != edit.strAlbum) return false;
  if (!edit.strDate.empty() && texts.strDate != year(edit.strDate)) return false;
  if (!edit.strComment.empty() && texts.strComment != edit.strComment) return false;
  if (edit.genre) {
    std::string name;
    const std::uint8_t index = GenreFromId3v2(*edit.genre, name);
    if (texts.nGenre != index || texts.strGenre != name) return false;
  }
  if (edit.track && texts.nTrack != *edit.track) return false;
  return true;
}

}  // namespace

std::int64_t Id3v2TagEnd(std::span<const std::uint8_t> header) {
  if (header.size() < kHeaderSize || header[0] != 'I' || header[1] != 'D' || header[2] != '3') return 0;
  std::uint32_t size = 0;
  if (header[3] < 2 || header[3] > 4 || header[4] == 0xFF || !SyncSafe(header.subspan(6), size)) return -1;
  const bool footer = header[3] == 4 && (header[5] & kFooter);
  return static_cast<std::int64_t>(kHeaderSize + size + (footer ? kHeaderSize : 0));
}

std::optional<CId3v2Rendered> EditId3v2Tag(std::span<const std::uint8_t> oldTag, const CId3v2Edit& edit,
                                           int newVersion) {
  newVersion = newVersion == 3 ? 3 : 4;
  std::optional<CId3v2Rendered> made;
  if (oldTag.empty()) {
    TagLib::ID3v2::Tag fresh;
    AddEditedFrames(fresh, edit, newVersion, "eng", {});
    const std::string frames =
        FramesOf(fresh.render(newVersion == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4), newVersion);
    made = CId3v2Rendered{Header(newVersion, frames.size()) + frames, newVersion};
  } else {
    const std::int64_t end = Id3v2TagEnd(oldTag);
    if (end <= 0 || static_cast<std::uint64_t>(end) != oldTag.size()) return std::nullopt;
    const int version = oldTag[3];
    const std::uint8_t flags = oldTag[5];
    if (version == 2 && (flags & 0x40)) return std::nullopt;  // compressed: no one reads it
    // The old track's text, for the total it may give.
    std::string oldTrack;
    if (edit.track && *edit.track > 0) {
      CMemorySource source(oldTag);
      CId3v2Texts texts;
      if (ReadId3v2Texts(source, CTextCodec(), texts)) oldTrack = texts.strTrack;
    }
    if (version == 2 || (flags & kUnsynchronisedTag))
      made = RenderWhole(oldTag, edit, version == 2 ? newVersion : version, oldTrack);
    else
      made = Splice(oldTag, version, flags, edit, oldTrack);
  }
  if (!made || !ReadsAsEdited(*made, edit)) return std::nullopt;
  return made;
}

std::string PadId3v2Tag(const CId3v2Rendered& rendered, std::size_t totalSize) {
  std::string out = rendered.strBytes;
  if (totalSize > out.size()) out.resize(totalSize, '\0');
  const std::string header = Header(rendered.nVersion, out.size() - kHeaderSize);
  std::copy(header.begin(), header.end(), out.begin());
  return out;
}
