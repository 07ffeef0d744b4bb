#include "playlist/PlaylistFormat.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/Paths.h"
#include "platform/Profile.h"

namespace {

constexpr std::string_view kPlsSection = "playlist";
constexpr std::string_view kPlsCount = "NumberOfEntries";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "file:///a/b%20c.mp3" as "/a/b c.mp3"; "file://localhost/..." too. Empty when not such a URI.
std::string LocalPathOfFileUri(std::string_view text) {
  constexpr std::string_view kScheme = "file://";
  if (text.size() < kScheme.size() || !EqualsAsciiNoCase(text.substr(0, kScheme.size()), kScheme)) return {};
  std::string_view rest = text.substr(kScheme.size());
  if (rest.substr(0, 9) == "localhost") rest.remove_prefix(9);
  if (rest.empty() || rest.front() != '/') return {};
  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    int hi = 0, lo = 0;
    if (rest[i] == '%' && i + 2 < rest.size() && (hi = HexValue(rest[i + 1])) >= 0 &&
        (lo = HexValue(rest[i + 2])) >= 0) {
      char c = static_cast<char>(hi * 16 + lo);
      if (c == '\0') return {};
      path += c;
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

// The index N of a key "FileN" written as "File%d" would write it (no sign, no leading zero);
// 0 for any other key.
long long PlsFileIndex(std::string_view key) {
  if (key.size() < 5 || !EqualsAsciiNoCase(key.substr(0, 4), "file")) return 0;
  std::string_view digits = key.substr(4);
  if (digits.front() == '0' || digits.size() > 10) return 0;
  long long value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return value;
}

}  // namespace

bool HasPlaylistAudioExtension(std::string_view text) {
  std::size_t dot = text.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? text : text.substr(dot + 1);
  return EqualsAsciiNoCase(ext, "mp3") || EqualsAsciiNoCase(ext, "wma");
}

CEntryText SplitEntryText(std::string_view text) {
  CEntryText entry;
  std::string local = LocalPathOfFileUri(text);
  if (!local.empty()) {
    text = local;
  } else if (IsUrl(text)) {
    // A backslash is a character of a URL, not a separator: folder + "/" + file is the text.
    std::size_t slash = text.rfind('/');  // always found, in the "://" at worst
    entry.strFolder = std::string(text.substr(0, slash));
    entry.strFile = std::string(text.substr(slash + 1));
    return entry;
  }
  std::size_t sep = text.find_last_of("\\/");
  if (sep == std::string_view::npos) {
    entry.strFile = std::string(text);
    return entry;
  }
  entry.strFile = std::string(text.substr(sep + 1));
  entry.strFolder = sep == 0 ? std::string("/") : std::string(text.substr(0, sep));
  std::replace(entry.strFolder.begin(), entry.strFolder.end(), '\\', '/');
  return entry;
}

std::vector<std::string> ParseM3uLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  // Files saved as UTF-8 by some editors start with a byte order mark; it belongs to no path.
  if (text.starts_with(kUtf8ByteOrderMark)) pos = kUtf8ByteOrderMark.size();
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    if (line.find('\0') != std::string_view::npos) continue;
    if (HasPlaylistAudioExtension(line)) lines.emplace_back(line);
  }
  return lines;
}

std::vector<std::string> ParsePlsValues(const CProfile& profile) {
  int count = profile.GetInt(kPlsSection, kPlsCount, 0);
  if (count <= 0) return {};
  std::vector<std::pair<long long, std::string>> found;
  for (const std::string& key : profile.Keys(kPlsSection)) {
    long long index = PlsFileIndex(key);
    if (index < 1 || index > count) continue;
    std::string value = profile.GetString(kPlsSection, key, "", kPlsMaxValueChars);
    if (!value.empty()) found.emplace_back(index, std::move(value));
  }
  // A key met twice in other letter cases reads the same first value; keep it once.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> values;
  values.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (i == 0 || found[i].first != found[i - 1].first) values.push_back(std::move(found[i].second));
  }
  return values;
}

std::string FormatM3u(const std::vector<std::string>& paths) {
  std::string text;
  // The reader takes a byte order mark at the start for the editor's, not the path's: a first
  // path that begins with those bytes keeps them behind a mark of its own.
  if (!paths.empty() && paths.front().starts_with(kUtf8ByteOrderMark)) text = kUtf8ByteOrderMark;
  for (const std::string& path : paths) {
    text += path;
    text += '\n';
  }
  return text;
}

void FormatPls(CProfile& profile, const std::vector<std::string>& paths) {
  profile.SetInt(kPlsSection, kPlsCount, static_cast<int>(paths.size()));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    profile.SetString(kPlsSection, "File" + std::to_string(i + 1), paths[i]);
  }
}
