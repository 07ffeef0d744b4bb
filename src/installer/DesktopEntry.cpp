/*
 * Builds the text of desktop entries and reads a URL back out of one. ApplicationEntryText joins
 * command words quoted by ExecArgument and sends its other variable values through
 * DesktopEntryString; LinkEntryUrl walks the lines of an existing entry and lets Unescaped reverse
 * the escapes. MarkTrusted works on a file already on disk, so it has to come after the entry is
 * written.
 */
#include "installer/DesktopEntry.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include "platform/FileIo.h"
#include "platform/TextLines.h"

namespace {

// A backslash that ends the value has no partner and is kept as it is. Before an unlisted
// character the backslash is dropped, so "\;" gives ";" and a doubled backslash gives a single
// one.
std::string Unescaped(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        out += value[i];
    }
  }
  return out;
}

void SetMetadata(GFile* file, const char* attribute, const char* value) {
  // Without a metadata daemon (gvfs) this fails, and there is nothing to tell then.
  g_file_set_attribute_string(file, attribute, value, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
}

}  // namespace

std::string DesktopEntryString(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == ' ' && i == 0)
      out += "\\s";
    else
      out += c;
  }
  return out;
}

std::string ExecArgument(std::string_view argument) {
  // The two layers go on in this order: a$b becomes "a\$b" here, then DesktopEntryString doubles
  // the backslash, which puts "a\\$b" in the file. The opening quote comes first, so a leading
  // space of the argument is not written as "\s".
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return DesktopEntryString(quoted);
}

std::string ApplicationEntryText(const CApplicationEntry& entry) {
  std::string exec;
  // Each word comes back fully escaped, so the joined text goes into the entry as it is; another
  // pass through DesktopEntryString would double its backslashes.
  for (const std::string& word : entry.m_command) {
    if (!exec.empty()) exec += ' ';
    exec += ExecArgument(word);
  }
  std::string text = "[Desktop Entry]\nType=Application\nName=" + DesktopEntryString(entry.m_strName) +
                     "\nExec=" + exec + "\n";
  if (!entry.m_strWorkingFolder.empty())
    text += "Path=" + DesktopEntryString(entry.m_strWorkingFolder) + "\n";
  if (!entry.m_strIcon.empty()) text += "Icon=" + DesktopEntryString(entry.m_strIcon) + "\n";
  text += "Terminal=false\nCategories=AudioVideo;Audio;\n";
  return text;
}

std::string LinkEntryUrl(std::string_view text) {
  bool inMainGroup = false;
  std::string url;
  ForEachLine(text, [&](std::string_view line) {
    if (line.starts_with('[')) {
      inMainGroup = line == "[Desktop Entry]";
      return true;
    }
    const std::size_t equals = line.find('=');
    if (!inMainGroup || equals == std::string_view::npos) return true;
    // The whole key must match: "URL =x" counts once its blanks are cut, "URL[fr]=x" does not.
    std::string_view key = line.substr(0, equals);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    if (key != "URL") return true;
    std::string_view value = line.substr(equals + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    url = Unescaped(value);
    return false;
  });
  return url;
}

std::string EntryNameOf(std::string_view fileName) {
  constexpr std::string_view kSuffix = ".desktop";
  if (fileName.ends_with(kSuffix)) fileName.remove_suffix(kSuffix.size());
  return std::string(fileName);
}

bool MarkTrusted(const std::string& path) {
  struct stat st {};
  // Execute bits follow the read bits, so nobody who cannot read the entry gains the right to run
  // it: 0644 becomes 0755, and 0600 becomes 0700.
  if (::stat(path.c_str(), &st) != 0 ||
      ::chmod(path.c_str(), (st.st_mode & 07777) | S_IXUSR | ((st.st_mode & S_IRGRP) ? S_IXGRP : 0) |
                                ((st.st_mode & S_IROTH) ? S_IXOTH : 0)) != 0) {
    return false;
  }
  std::string content;
  ReadWholeFile(path, content);
  GFile* file = g_file_new_for_path(path.c_str());
  SetMetadata(file, "metadata::trusted", "true");
  // The checksum covers the bytes as they are now; rewriting the entry later would leave it out of
  // date.
  gchar* sum =
      g_compute_checksum_for_string(G_CHECKSUM_SHA256, content.data(), static_cast<gssize>(content.size()));
  SetMetadata(file, "metadata::xfce-exe-checksum", sum);
  g_free(sum);
  g_object_unref(file);
  return true;
}
