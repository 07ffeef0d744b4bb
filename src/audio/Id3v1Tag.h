#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

class CTextCodec;

// The values handed to WriteTag. An empty text, the genre index 148 or the track -1 means: keep
// the record's current value. The track 0 clears it.
class CTagValues {
public:
  std::string m_strTitle;
  std::string m_strArtist;
  std::string m_strAlbum;
  std::string m_strDate;
  std::string m_strComment;
  std::string m_strGenre;       // genre name (Windows Media records would take it)
  std::uint8_t m_nGenre = 148;  // genre index
  int m_nTrack = -1;            // track number: -1 kept, 0 none, 1 to 65535

  void SetTitle(std::string text) { m_strTitle = std::move(text); }
  void SetArtist(std::string text) { m_strArtist = std::move(text); }
  void SetAlbum(std::string text) { m_strAlbum = std::move(text); }
  void SetDate(std::string text) { m_strDate = std::move(text); }
  void SetComment(std::string text) { m_strComment = std::move(text); }
  void SetGenre(std::uint8_t index, std::string name) {
    m_nGenre = index;
    m_strGenre = std::move(name);
  }
  void SetTrack(int track) { m_nTrack = track; }
};

// The ID3v1 block: the last 128 bytes of the file when they begin with "TAG".
//   0 "TAG", 3 title (30), 33 artist (30), 63 album (30), 93 year (4), 97 comment (30), 127 genre.
// Version 1.1 holds a track number in the comment's last two bytes: a zero byte at 125, the
// track at 126; its comment is then 28 bytes.
inline constexpr std::size_t kId3v1Size = 128;
inline constexpr std::size_t kId3v1TextLength = 30;
inline constexpr std::size_t kId3v1DateLength = 4;
inline constexpr std::size_t kId3v1CommentWithTrack = 28;
inline constexpr int kId3v1MaxTrack = 255;
using CId3v1Block = std::array<std::uint8_t, kId3v1Size>;

// The values of a tag block, as UTF-8.
struct CId3v1Fields {
  std::string strTitle;
  std::string strArtist;
  std::string strAlbum;
  std::string strDate;
  std::string strComment;
  std::uint8_t nGenre = 148;
  int nTrack = 0;  // the 1.1 form's track; 0 for none
};

// Whether `block` begins with "TAG".
bool HasId3v1Tag(std::span<const std::uint8_t, kId3v1Size> block);

// The fields of `block`, or nothing when it is not a tag. Each text ends at its first zero byte
// or its full length, loses its trailing white space (space, \t \n \v \f \r) and is decoded with
// `codec`; the genre byte is kept whatever its value.
std::optional<CId3v1Fields> ParseId3v1Tag(std::span<const std::uint8_t, kId3v1Size> block,
                                          const CTextCodec& codec);
// The same values straight into the caller's strings.
// False, with nothing changed, when `block` is not a tag.
bool ParseId3v1Tag(std::span<const std::uint8_t, kId3v1Size> block, const CTextCodec& codec,
                   std::string& title, std::string& artist, std::string& album, std::string& date,
                   std::string& comment, std::uint8_t& genre);

// The track number of the 1.1 form of `block` (a zero byte at 125, the number at 126), 0 for none;
// 0 too when `block` is not a tag.
int Id3v1Track(std::span<const std::uint8_t, kId3v1Size> block);

// The block for `fields`: each text encoded with `codec`, cut to its field at a character
// boundary and filled with spaces. A track of 1 to 255 makes it of the 1.1 form, its comment
// then cut to 28 bytes; any other track is left out.
CId3v1Block BuildId3v1Tag(const CId3v1Fields& fields, const CTextCodec& codec);
