#include "resources/StringTable.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/TextLines.h"
#include "resources/EmbeddedResources.h"

namespace {

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      char n = text[i + 1];
      if (n == 'n') {
        out += '\n';
        ++i;
        continue;
      }
      if (n == 't') {
        out += '\t';
        ++i;
        continue;
      }
      if (n == '\\') {
        out += '\\';
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// A width or precision of more digits than this is refused: the text is cut to the output buffer
// anyway, and a plug-in's "%2000000000f" would keep the formatter busy for seconds at each call.
constexpr std::size_t kMaxFormatFieldDigits = 3;

// Skips the digits at format[i]; false when there are more than kMaxFormatFieldDigits.
bool SkipFieldDigits(std::string_view format, std::size_t& i) {
  const std::size_t first = i;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
  return i - first <= kMaxFormatFieldDigits;
}

// Returns the conversion letter of the single conversion in `format` (and its position in *at),
// or 0 when there is not exactly one, or its width or precision is out of all proportion.
char SingleConversion(std::string_view format, std::size_t* at = nullptr) {
  char found = 0;
  int count = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
    if (!SkipFieldDigits(format, i)) return 0;
    if (i < format.size() && format[i] == '.') {
      ++i;
      if (!SkipFieldDigits(format, i)) return 0;
    }
    if (i >= format.size()) return 0;
    found = format[i];
    if (at != nullptr) *at = i;
    ++count;
  }
  return count == 1 ? found : '\0';
}

}  // namespace

std::size_t CStringTable::Parse(std::string_view data) {
  std::size_t added = 0;
  std::size_t pos = 0;
  // Editors on the plug-in authors' side often save UTF-8 with a byte order mark; left in place it
  // would hide the first line's number and lose that text.
  if (data.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  ForEachLine(data.substr(pos), [&](std::string_view line) {
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits == 0 || digits > 9 || digits >= line.size() || line[digits] != '\t') return;
    int id = std::atoi(std::string(line.substr(0, digits)).c_str());
    if (m_texts.emplace(id, Unescape(line.substr(digits + 1))).second) ++added;
  });
  return added;
}

std::string CStringTable::Get(int id) const {
  const std::string* text = Find(id);
  return text != nullptr ? *text : std::string();
}

const std::string* CStringTable::Find(int id) const {
  auto it = m_texts.find(id);
  return it != m_texts.end() ? &it->second : nullptr;
}

void CStringTable::Set(int id, std::string text) {
  m_texts[id] = std::move(text);
}

Language LanguageFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      return (value[0] == 'f' && value[1] == 'r') ? Language::French : Language::English;
    }
  }
  return Language::English;
}

CStringTable BuiltInStringTable(Language language) {
  CStringTable table;
  table.Parse(EmbeddedResource(language == Language::French ? "strings/1036.txt" : "strings/1033.txt"));
  return table;
}

std::string ReplaceArg1(std::string_view text, std::string_view arg) {
  std::string out;
  out.reserve(text.size() + arg.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '1') {
      out += arg;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string ReplaceArgs(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
      if (n < args.size()) out += *(args.begin() + n);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string FormatDouble(std::string_view format, double value) {
  std::string fmt(format);
  char conv = SingleConversion(format);
  if (conv != 'f' && conv != 'e' && conv != 'g' && conv != 'F' && conv != 'E' && conv != 'G') fmt = "%g";
  char buffer[512];
  int n = std::snprintf(buffer, sizeof buffer, fmt.c_str(), value);
  if (n < 0) return {};
  return std::string(buffer, static_cast<std::size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

std::string FormatInt(std::string_view format, long long value) {
  std::string fmt(format);
  std::size_t at = 0;
  char conv = SingleConversion(format, &at);
  // The table's formats say "%d"; the value is passed as long long, so the length is added here.
  if (conv == 'd' || conv == 'i' || conv == 'u') {
    fmt.insert(at, "ll");
  } else {
    fmt = "%lld";
  }
  char buffer[512];
  int n = std::snprintf(buffer, sizeof buffer, fmt.c_str(), value);
  if (n < 0) return {};
  return std::string(buffer, static_cast<std::size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}
