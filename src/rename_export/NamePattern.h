#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/AudioFile.h"

class CTagValues;

// A pattern that reads tag values out of a file's name, the way the rename formats build names
// out of them: "%artist - %title", "%track. %title", "%album/%track %title". It is matched
// against the name without its extension; each "/" goes one folder up, so "%album/%track %title"
// takes the album from the name of the file's folder.
//
// The fields are named as the rename formats name them: %artist, %title, %album, %genre, %date
// (also %year), %track, and %comment, in English or in French (%artiste, %titre, %annee, %piste,
// %commentaire), in any case. %* stands for text that fills no field; %% is a "%". Everything
// else is text the name must hold as it stands.
//
// Where the text between two fields also occurs inside a value ("AC - DC - Live" read by
// "%artist - %title"), the earlier field takes the shortest text that lets the rest match: the
// name splits at the first separator ("AC" and "DC - Live"), as titles hold separators ("Song -
// Live", "Song - Remastered") far more often than artist names do. %track takes every digit that
// stands there, and digits only. Each value loses the blanks around it, and must hold more than
// blanks.
// Why a pattern was refused, and what it names (the field, or the two fields that touch).
struct CNamePatternError {
  enum class Kind : std::uint8_t {
    EmptyFolderPart,
    LonePercent,
    UnknownField,
    FieldTwice,
    FieldsTouch,
    NoField
  };
  Kind eKind = Kind::NoField;
  std::string strSubject;  // "%band"; "%artist"; "%artist%title"
  // The reason in English, for the command line.
  std::string Message() const;
};

// The fields a pattern may name, as the messages list them.
inline constexpr std::string_view kNamePatternFields =
    "%artist, %title, %album, %genre, %date, %track, %comment, %*";

class CNamePattern {
public:
  // The pattern of `text`, or nothing with the reason in `error`: an unknown field, a field named
  // twice, two fields with no text between them (after %track, which takes digits only, they
  // may touch), no field at all, an empty folder part ("a//b", "/a"), a "%" naming nothing.
  static std::optional<CNamePattern> Parse(std::string_view text, CNamePatternError& error);
  // The same with the English reason.
  static std::optional<CNamePattern> Parse(std::string_view text, std::string& error);

  // The values read out of a file named `name` (with its extension, which is left out: the text
  // after its last ".") in the folder `folder`; nothing when the pattern does not match.
  struct CValues {
    std::string strTitle, strArtist, strAlbum, strDate, strComment, strGenre;
    int nTrack = -1;  // -1: the pattern has no %track
  };
  std::optional<CValues> Match(std::string_view folder, std::string_view name) const;

  // The fields the pattern fills, in the order they appear.
  const std::vector<FieldId>& Fields() const { return m_fields; }
  const std::string& Text() const { return m_strText; }

private:
  struct CPart {
    bool bField = false;
    FieldId eField = FieldId::Title;  // with bField; FileName stands for %*
    std::string strText;              // without bField
  };
  using CSegment = std::vector<CPart>;
  bool MatchSegment(const CSegment& segment, std::string_view text, CValues& values) const;

  std::string m_strText;
  std::vector<CSegment> m_segments;  // the folders' parts, outermost first, then the name's
  std::vector<FieldId> m_fields;
};

// The tag values a write takes from `values`: each field the pattern filled; a genre of the table
// by its index (in any case), another as a name of its own.
CTagValues TagValuesOf(const CNamePattern::CValues& values);

// The text of `field` once `values` are written, as the record then shows it: the track in two
// digits ("07"), a genre of the table as the table spells it.
std::string ValueText(const CNamePattern::CValues& values, FieldId field);

// The name without its extension: the text before its last "." (all of it without one, or when
// the "." is its first character).
std::string_view NameWithoutExtension(std::string_view name);
