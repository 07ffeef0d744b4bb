#include "rename_export/Export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

#include "audio/AudioFile.h"
#include "platform/AtomicFile.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "rename_export/ExpandTemplate.h"
#include "settings/Settings.h"

namespace {

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  std::size_t found = text.find(what);
  if (found == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (found != std::string::npos) {
    out.append(text, from, found - from);
    out += with;
    from = found + what.size();
    found = text.find(what, from);
  }
  out.append(text, from, std::string::npos);
  text.swap(out);
}

using Sink = std::function<bool(std::string_view)>;

// The export's output in order, handed to `sink` piece by piece; stops at the first refusal.
bool Produce(const CExport& exporter, std::span<const CAudioFile* const> records, const Sink& sink) {
  if (!exporter.Header.empty()) {
    std::string header = exporter.Header;
    CExport::ExpandMarkers(header);
    if (!sink(header)) return false;
  }
  for (const CAudioFile* record : records) {
    if (record == nullptr) continue;
    std::string line;
    if (exporter.Escape == CExport::FieldEscape::None) {
      line = ExpandTemplate(*record, exporter.Record);
      // After the variables, so a field text holding "@CR" also becomes a line break.
      CExport::ExpandMarkers(line);
    } else {
      line = CExport::ExpandEscapedRecord(exporter.Record, *record, exporter.Escape);
    }
    line += '\n';
    if (!sink(line)) return false;
  }
  if (!exporter.Footer.empty()) {
    std::string footer = exporter.Footer;
    CExport::ExpandMarkers(footer);
    if (!sink(footer)) return false;
  }
  return true;
}

}  // namespace

const std::string& CExport::BuiltInRecordTemplate() {
  static const std::string text = [] {
    std::string t;
    for (int id = kFirstFieldId; id <= kLastClassicFieldId; ++id) {
      if (!t.empty()) t += ',';
      t += '"';
      t += FieldExportVariable(id);
      t += '"';
    }
    return t;
  }();
  return text;
}

void CExport::ReadDefinition(const std::string& path) {
  // Only a regular file is read: a FIFO or device named as a definition file must neither block
  // the program nor feed it without end. One larger than any definition reads as empty.
  std::string text;
  if (!ReadWholeFile(path, text, kDefinitionMaxFileBytes)) text.clear();
  ReadDefinition(CProfile(std::move(text)));
}

void CExport::ReadDefinition(const CProfile& definition) {
  Name = definition.GetString(kDefinitionSection, "Name", "", kDefinitionMaxChars);
  Header = definition.GetString(kDefinitionSection, "Header", "", kDefinitionMaxChars);
  Record = definition.GetString(kDefinitionSection, "Record", "", kDefinitionMaxChars);
  Footer = definition.GetString(kDefinitionSection, "Footer", "", kDefinitionMaxChars);
  std::string escape = definition.GetString(kDefinitionSection, "Escape", "", kDefinitionMaxChars);
  for (char& c : escape) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  Escape = escape == "html" ? FieldEscape::Html : escape == "csv" ? FieldEscape::Csv : FieldEscape::None;
}

std::string CExport::EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string CExport::EscapeCsv(std::string_view text, bool insideQuotes) {
  const bool quote = !insideQuotes && text.find_first_of("\",;\t\r\n") != std::string_view::npos;
  std::string out;
  out.reserve(text.size() + 2);
  if (quote) out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

std::string CExport::RecordUrl(const CAudioFile& record) {
  std::string path = record.GetEntryPath();
  // A web entry of a playlist is already an address. A scheme that runs code in the page
  // ("javascript://%0a...") is no address to click: such an entry gets the file address of its
  // text, which opens nothing.
  if (IsUrl(path)) {
    std::string scheme = path.substr(0, path.find(':'));
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (scheme != "javascript" && scheme != "vbscript" && scheme != "data") return path;
  }
  if (path.empty() || path.front() != '/') path = AbsolutePath(path);
  return FileUrl(path);
}

std::string CExport::ExpandEscapedRecord(std::string_view templateText, const CAudioFile& record,
                                         FieldEscape escape) {
  // What a template can name at an "@": no name is the beginning of another, so the first that
  // matches is the one. Field ids 1 to 15, then the address and the two markers.
  constexpr int kUrl = 0, kLineBreak = -1, kTab = -2;
  struct CName {
    std::string_view text;
    int id;
  };
  static const std::vector<CName> names = [] {
    std::vector<CName> all;
    for (int id = kFirstFieldId; id <= kLastFieldId; ++id) all.push_back({FieldExportVariable(id), id});
    all.push_back({kUrlVariable, kUrl});
    all.push_back({"@CR", kLineBreak});
    all.push_back({"@TAB", kTab});
    return all;
  }();

  std::string line;
  line.reserve(templateText.size());
  bool insideQuotes = false;
  std::size_t from = 0;
  for (std::size_t at = templateText.find('@'); at != std::string_view::npos;
       at = templateText.find('@', at)) {
    const auto name = std::find_if(names.begin(), names.end(), [&](const CName& n) {
      return templateText.substr(at).starts_with(n.text);
    });
    if (name == names.end()) {
      ++at;
      continue;
    }
    const std::string_view literal = templateText.substr(from, at - from);
    if (std::count(literal.begin(), literal.end(), '"') % 2 != 0) insideQuotes = !insideQuotes;
    line += literal;
    if (name->id == kLineBreak) {
      line += '\n';
    } else if (name->id == kTab) {
      line += '\t';
    } else {
      const std::string text = name->id == kUrl ? RecordUrl(record) : record.GetFieldText(name->id);
      line += escape == FieldEscape::Csv ? EscapeCsv(text, insideQuotes) : EscapeHtml(text);
    }
    at += name->text.size();
    from = at;
    if (line.size() > kMaxExpandedTemplateBytes) break;
  }
  line += templateText.substr(from);
  return line;
}

void CExport::ExpandMarkers(std::string& text) {
  ReplaceAll(text, "@CR", "\n");
  ReplaceAll(text, "@TAB", "\t");
}

std::string CExport::Render(std::span<const CAudioFile* const> records) const {
  std::string out;
  Produce(*this, records, [&out](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

bool CExport::Export(const std::string& outputPath, std::span<const CAudioFile* const> records,
                     bool truncate) const {
  if (outputPath.empty()) {
    errno = ENOENT;
    return false;
  }
  struct stat existing {};
  const bool regular = ::stat(outputPath.c_str(), &existing) != 0 || S_ISREG(existing.st_mode);
  // Written whole, a file emptied at each export is replaced only once it is complete: a full
  // disk or a crash leaves the last export as it was. A device or FIFO is written as before.
  if (truncate && regular) return ReplaceFileAtomically(outputPath, Render(records));

  // O_NONBLOCK only for the open: a FIFO without a reader then fails at once instead of hanging
  // the program. A file that this export creates is removed again when the export fails.
  const int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | (truncate ? O_TRUNC : O_APPEND);
  bool created = false;
  int fd = ::open(outputPath.c_str(), flags | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    created = true;
  } else if (errno == EEXIST) {
    fd = ::open(outputPath.c_str(), flags, 0666);
  }
  if (fd < 0) return false;
  struct stat before {};
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0 || ::fstat(fd, &before) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }

  constexpr std::size_t kFlushAt = 64 * 1024;
  std::string buffer;
  bool ok = Produce(*this, records, [&](std::string_view piece) {
    buffer += piece;
    if (buffer.size() < kFlushAt) return true;
    const bool written = WriteAll(fd, buffer);
    buffer.clear();
    return written;
  });
  if (ok) ok = WriteAll(fd, buffer);
  // A write the disk refuses later (a full disk over the network) shows here, not at the close.
  if (ok && S_ISREG(before.st_mode)) ok = ::fsync(fd) == 0;
  const int error = errno;
  if (!ok && S_ISREG(before.st_mode)) {
    // Appended bytes that did not all reach the file are taken back: the file ends where it
    // ended before this export.
    if (created)
      ::unlink(outputPath.c_str());
    else
      (void)::ftruncate(fd, before.st_size);
  }
  if (::close(fd) != 0 && ok) return false;
  errno = error;
  return ok;
}

bool ExportRecords(const std::string& outputPath, std::span<const CAudioFile* const> records,
                   int defaultFormat, const std::string& definitionFile, bool reinitFile) {
  CExport exporter;
  if (defaultFormat == 0) exporter.ReadDefinition(definitionFile);
  return exporter.Export(outputPath, records, reinitFile);
}

bool ExportRecords(const std::string& outputPath, std::span<const CAudioFile* const> records,
                   const CExportSettings& settings) {
  return ExportRecords(outputPath, records, settings.DefaultFormat, settings.DefinitionFile,
                       settings.ReinitFile);
}
