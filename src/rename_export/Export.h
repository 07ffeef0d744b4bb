#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

class CAudioFile;
class CProfile;
struct CExportSettings;

// The export engine: one line per audio file record, expanded from a record template, framed by
// an optional header and footer. Used as a local object for one export or one reading of a
// definition file.
class CExport {
public:
  // The fourteen export variables in field-id order, each in double quotes, joined by commas:
  // "@FILENAME","@ARTIST",...,"@LAYER".
  static const std::string& BuiltInRecordTemplate();

  // The section of a definition file (".edf") that holds its four values.
  static constexpr std::string_view kDefinitionSection = "Export parameter";
  // A definition value longer than this is cut.
  static constexpr std::size_t kDefinitionMaxChars = 1999;
  // The largest definition file read; a larger one is no definition and reads as empty.
  static constexpr std::size_t kDefinitionMaxFileBytes = 64u << 20;

  // The display name of a definition ("Name" of the definition file).
  std::string Name;
  // Written once before the first line; its markers are expanded, its variables are not.
  std::string Header;
  // Expanded once per record: variables first, then markers (in one reading with Escape); a line
  // feed is added.
  std::string Record = BuiltInRecordTemplate();
  // Written once after the last line; its markers are expanded, its variables are not.
  std::string Footer;
  // How the field texts are written into the record lines. A definition asks with the key
  // "Escape" of its section: "html" (any case) writes them as HTML, "csv" as CSV fields (RFC
  // 4180); without it (or with another value) the texts go in as they are, and the template is
  // expanded by ExpandTemplate and then its markers, quirks and all, as definitions written for
  // that rely on. With Html or Csv the record template is read once from left to right (see
  // ExpandEscapedRecord), the variable "@URL" stands for the file's address, and a text put in
  // is never searched again: a title holding "@ARTIST" or "@CR" comes out as it is.
  enum class FieldEscape : int { None = 0, Html = 1, Csv = 2 };
  FieldEscape Escape = FieldEscape::None;

  // The variable that stands for the file's address (RecordUrl) in a definition with Escape.
  static constexpr std::string_view kUrlVariable = "@URL";

  // Sets the four values from the file at `path` (section "Export parameter", keys "Name",
  // "Header", "Record", "Footer"), by the profile reading rules with values cut at 1999
  // characters, and Escape from the key "Escape". Nothing fails: a missing, unreadable or non-regular file, a
  // missing section or a missing key gives empty values (an empty Record, not the built-in one).
  void ReadDefinition(const std::string& path);
  // The same from a definition already read.
  void ReadDefinition(const CProfile& definition);

  // Writes the header, one line per record in list order, and the footer to `outputPath`. With
  // `truncate` the file is replaced whole (ReplaceFileAtomically) once the export is complete;
  // without it the file is created when missing and everything is written after its existing
  // bytes. Lines end with a line feed. Returns false (errno telling why) when the file cannot be
  // opened or a write fails; the file is then as it was before: the old one whole, an appended
  // file cut back to its old length, a file the export would have made not there.
  bool Export(const std::string& outputPath, std::span<const CAudioFile* const> records, bool truncate) const;

  // The text the export writes, for the same records (header, lines, footer).
  std::string Render(std::span<const CAudioFile* const> records) const;

  // Replaces every "@CR" by a line feed, then every "@TAB" by a tab.
  static void ExpandMarkers(std::string& text);
  // `text` with "&", "<", ">", '"' and "'" written as HTML character references.
  static std::string EscapeHtml(std::string_view text);
  // `text` as it goes into a CSV line. Inside a double-quoted field of the template
  // (`insideQuotes`) each '"' is doubled. Elsewhere a text holding a '"', a comma, a semicolon,
  // a tab or a line break is written as a quoted field of its own, its quotes doubled; any other
  // text goes in as it is.
  static std::string EscapeCsv(std::string_view text, bool insideQuotes);
  // The record line (without its line end) of a template read with Html or Csv escaping: one
  // reading from left to right, where each variable (the fourteen and "@URL") is replaced by
  // its escaped text and each marker by its character; a text put in is not searched again.
  // For CSV, whether a variable lies inside a quoted field is told by the double quotes of the
  // template before it: after an odd count it is inside. Past kMaxExpandedTemplateBytes the rest
  // of the template is copied as it stands.
  static std::string ExpandEscapedRecord(std::string_view templateText, const CAudioFile& record,
                                         FieldEscape escape);
  // The text of "@URL" for the record, before any escaping: the "file://" address of its file
  // (FileUrl of its absolute path), or a playlist's web entry ("scheme://...") as written, unless
  // its scheme runs scripts ("javascript", "vbscript", "data"), which gets the file address.
  static std::string RecordUrl(const CAudioFile& record);
};

// Steps 3 and 4 of the Export command: the built-in template, or with `defaultFormat` 0 the
// definition file `definitionFile`; then the export to `outputPath`, emptying the file first when
// `reinitFile` is set. The caller shows string 164 on success and nothing on failure.
bool ExportRecords(const std::string& outputPath, std::span<const CAudioFile* const> records,
                   int defaultFormat, const std::string& definitionFile, bool reinitFile);
// The same with the "Export" settings ("DefaultFormat", "DefinitionFile", "ReinitFile").
bool ExportRecords(const std::string& outputPath, std::span<const CAudioFile* const> records,
                   const CExportSettings& settings);
