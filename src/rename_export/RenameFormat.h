#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CAudioFile;
class CProfile;
class CStringTable;
class ISettingsStore;

// A rename format: a named recipe that builds a file name from up to three field texts of a
// record, two literal separators, a case rule and an optional replacement of spaces by "_".
// Stored in the settings file, one section "Format%d" per format (n counted from 1).
// Its many public members are the design's: the format's fields and its operations.
class CRenameFormat {
public:
  // ConvertCase values; any other value leaves the text unchanged, as Unchanged does.
  static constexpr int kLowerCase = 1;
  static constexpr int kUpperCase = 2;
  static constexpr int kInitialCapitals = 3;
  static constexpr int kUnchanged = 4;

  CRenameFormat() = default;
  virtual ~CRenameFormat() = default;
  CRenameFormat(const CRenameFormat&) = default;
  CRenameFormat& operator=(const CRenameFormat&) = default;

  // True while the format sits at the default position of the list being shown; never stored.
  bool IsDefault = false;
  std::string Name;
  int ConvertCase = kLowerCase;
  // Replace every space of the built stem (field texts and separators) by "_".
  bool Underscores = false;
  // Placed after the first, respectively the second, field part, whether or not that part exists.
  std::string Separator1;
  std::string Separator2;
  // Field ids of the record's GetFieldText (1 to 14); 0 = no part.
  int Field1 = 0;
  int Field2 = 0;
  int Field3 = 0;

  // Copies every field but IsDefault.
  void CopyFrom(const CRenameFormat& other);

  // "Format%d" of n.
  static std::string SectionName(int n);
  // Reads the format from section "Format<n>": keys "Name", "Field1", "Field2", "Field3",
  // "Separator1", "Separator2", "Underscores", "ConvertCase"; absent keys give the defaults.
  // Always true.
  bool Load(const CProfile& settings, int n);
  // Writes the format into section "Format<n>", in the key order above; the separators are
  // enclosed in double quotes so their leading and trailing spaces survive reading. Always true.
  bool Save(CProfile& settings, int n) const;

  // The new file name for `record`: field part 1, Separator1, field part 2, Separator2, field
  // part 3 (each part ConvertText of the field text, when its field is not 0), spaces replaced by
  // "_" when Underscores is set, then the record's GetExtension unconverted. No disk access;
  // characters file names cannot hold are left for the record's Rename to remove.
  std::string BuildName(const CAudioFile& record) const;

  // `text` under ConvertCase: 1 lower case, 2 upper case, 3 InitialCapitals, anything else
  // unchanged. Works per Unicode character on UTF-8; invalid bytes are kept.
  std::string ConvertText(std::string_view text) const;
  // The first character and every character after a space upper-cased, all others lower-cased;
  // only the space starts a word ("rock'n'roll" gives "Rock'n'roll").
  static std::string InitialCapitals(std::string_view text);
};

// An owning, ordered list of formats.
using CRenameFormatList = std::vector<std::unique_ptr<CRenameFormat>>;

// Section "User settings", keys "FormatCount" and "DefaultFormat".
inline constexpr std::string_view kRenameFormatsSection = "User settings";
// A count beyond this in the settings file is taken as this many formats, so a damaged
// "FormatCount" cannot make the program build millions of empty formats.
inline constexpr int kMaxRenameFormats = 1000;

// "FormatCount" formats (default 0; negative gives none), from sections Format1 onwards.
// Sections beyond the count are ignored; a section within the count that is missing gives a
// format with the defaults.
CRenameFormatList LoadRenameFormats(const CProfile& settings);
// Saves format i (from 0) into section i + 1 for every format in order, then writes
// "FormatCount". Sections of a longer earlier list beyond the new count stay in the file.
void SaveRenameFormats(CProfile& settings, const CRenameFormatList& formats);

// "DefaultFormat": the 0-based position of the default format, -1 for none; 0 when absent.
int ReadDefaultFormatPosition(const CProfile& settings);
void WriteDefaultFormatPosition(CProfile& settings, int position);
// The same on the settings store (settings/SettingsStore.h): the list is read from the store's
// settings, and saved with one replacement of the settings file. Saving returns false when the
// file could not be written (the store then keeps the values in memory).
CRenameFormatList LoadRenameFormats(const ISettingsStore& store);
bool SaveRenameFormats(ISettingsStore& store, const CRenameFormatList& formats);
int ReadDefaultFormatPosition(const ISettingsStore& store);

// The formats of settings that hold none (a first start): "Artist - Title", "Artist - Album -
// Title" and "Album - Title", named by the headings of `strings` (106, 107, 105; the English ones
// where a table lacks them), the tag texts taken as they are.
CRenameFormatList BuiltInRenameFormats(const CStringTable& strings);
// Whether `settings` hold a list of formats of their own, even an empty one: a "FormatCount", or
// a section "Format1" (a list written by hand without its count, which reads as no format).
bool HoldsRenameFormats(const CProfile& settings);
// The list the programs offer: the stored one, or the built-in formats where the settings hold
// none.
CRenameFormatList LoadRenameFormats(const CProfile& settings, const CStringTable& strings);
CRenameFormatList LoadRenameFormats(const ISettingsStore& store, const CStringTable& strings);

// Sets IsDefault of the format at `position` and clears it on every other one.
void MarkDefaultFormat(CRenameFormatList& formats, int position);
