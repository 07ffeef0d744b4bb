#include "audio/AudioFile.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "audio/GenreTable.h"
#include "audio/Id3v1Tag.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "resources/StringTable.h"

namespace {

constexpr std::array<std::string_view, 15> kExportVariables = {
    "",      "@FILENAME", "@ARTIST", "@TITLE",   "@LOCATION",  "@SIZE", "@ALBUM", "@GENRE",
    "@DATE", "@COMMENT",  "@TIME",   "@BITRATE", "@FREQUENCY", "@MODE", "@LAYER"};

constexpr std::string_view kNotAssigned = "Not assigned";
constexpr std::string_view kInvalidChars = "\\/*?\"<>|";

int Sign(int v) {
  return (v > 0) - (v < 0);
}

}  // namespace

std::string_view FieldExportVariable(int id) {
  if (id < kFirstFieldId || id > kLastFieldId) return {};
  return kExportVariables[static_cast<std::size_t>(id)];
}

namespace {

// The string table's text `id`, held once for every record that shows it.
CRecordText ConstantText(const CStringTable& strings, int id) {
  const std::string* text = strings.Find(id);
  return text ? CRecordText::Constant(*text) : CRecordText();
}

}  // namespace

CAudioFile::CAudioFile(const CAudioOptions& options)
    : m_strArtist(ConstantText(options.Strings(), kStringUndefined)),
      m_strAlbum(m_strArtist),
      m_pOptions(&options) {}

std::unique_ptr<CAudioFile> CAudioFile::CopyOf(const CAudioFile& other) {
  auto copy = std::make_unique<CAudioFile>(other.Options());
  copy->Copy(other);
  return copy;
}

int CAudioFile::Load(const std::string&, const std::string&, const std::string&) {
  return 1;
}

int CAudioFile::WriteTag(const CTagValues&) {
  return 1;
}

std::string CAudioFile::GetExtension() const {
  return {};
}

std::string CAudioFile::GetGenreName() const {
  return {};
}

void CAudioFile::SetGenre(std::uint8_t, const std::string&) {}

std::uint8_t CAudioFile::GetGenreIndex() const {
  return 0;
}

std::unique_ptr<CAudioFile> CAudioFile::Clone() const {
  return nullptr;
}

std::string CAudioFile::GetFieldText(int id) const {
  switch (id) {
    case 1:
      return m_strFileName;
    case 2:
      return m_strArtist;
    case 3:
      return m_strTitle;
    case 4:
      return m_strLocation;
    case 5:
      return FormatSize(m_nSize, Options().Strings());
    case 6:
      return m_strAlbum;
    case 7:
      return GetGenreName();
    case 8:
      return m_strDate;
    case 9:
      return m_strComment;
    case 10:
      return FormatTime(m_nTime);
    case 11:
      return m_strBitrate;
    case 12:
      return m_strFrequency;
    case 13:
      return m_strMode;
    case 14:
      return m_strLayer;
    default:
      return std::string(kNotAssigned);
  }
}

int CAudioFile::CompareByField(const CAudioFile& first, const CAudioFile& second, int signedFieldId) {
  // The absolute value is taken in 64 bits: -INT_MIN does not fit an int.
  const long long wide = signedFieldId;
  const long long k = wide < 0 ? -wide : wide;
  const int r = signedFieldId < 0 ? -1 : 1;
  if (k == 0 || k > kLastFieldId) return 0;
  switch (k) {
    case 5:
      if (first.m_nSize < second.m_nSize) return r;
      if (first.m_nSize > second.m_nSize) return -r;
      return 0;
    case 10:
    case 11: {
      const std::int32_t a = k == 10 ? first.m_nTime : first.m_nBitrate;
      const std::int32_t b = k == 10 ? second.m_nTime : second.m_nBitrate;
      if (a < b) return -r;
      if (a > b) return r;
      return 0;
    }
    default: {
      const std::string a = first.GetFieldText(static_cast<int>(k));
      const std::string b = second.GetFieldText(static_cast<int>(k));
      // strcmp order: unsigned bytes, so UTF-8 compares by code point. A zero byte inside a
      // text (never in a file name, rarely in a tag) counts as a byte like any other.
      return Sign(a.compare(b)) * r;
    }
  }
}

std::string CAudioFile::FormatSize(int size, const CStringTable& strings) {
  return FormatDouble(strings.Get(kStringSizeFormat), size * 0.001);
}

std::string CAudioFile::FormatTime(int seconds) {
  const int h = seconds / 3600;
  const int m = seconds / 60 - h * 60;
  const int s = seconds % 60;
  char text[48];
  if (h != 0)
    std::snprintf(text, sizeof text, "%d:%02d:%02d", h, m, s);
  else
    std::snprintf(text, sizeof text, "%d:%02d", m, s);
  return text;
}

std::string CAudioFile::PathKey() const {
  return JoinPath(m_strLocation, m_strFileName);
}

bool CAudioFile::IsUnder(std::string_view base) const {
  return IsUnderFolder(m_strLocation, base);
}

std::string CAudioFile::GetFilePath() const {
  return JoinPath(m_strLocation, m_strFileName);
}

std::string CAudioFile::GetEntryPath() const {
  if (!m_strLocation.empty()) {
    if (m_strLocation.starts_with("http://")) return m_strLocation + "/" + m_strFileName;
    return JoinPath(m_strLocation, m_strFileName);
  }
  if (!m_strAltLocation.empty()) return JoinPath(m_strAltLocation, m_strFileName);
  return m_strFileName;
}

std::string CAudioFile::GetEntryPath(std::string_view playlistFolder, bool relative) const {
  std::string path = GetEntryPath();
  if (!relative || playlistFolder.empty()) return path;
  // Only an entry that really lies below the folder loses it; any other keeps its full path
  // rather than losing characters it does not have.
  std::string prefix(playlistFolder);
  if (prefix.back() != '/') prefix.push_back('/');
  if (path.size() > prefix.size() && path.starts_with(prefix)) return path.substr(prefix.size());
  return path;
}

std::string CAudioFile::GetDisplayName() const {
  return m_strTitle + " (" + m_strArtist + ")";
}

std::string CAudioFile::RemoveInvalidChars(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name)
    if (kInvalidChars.find(c) == std::string_view::npos) out.push_back(c);
  return out;
}

bool CAudioFile::IsOnDisk() const {
  // A record without a folder, or a stream entry, has no file here: a relative path would
  // reach into whatever the current folder is.
  return !m_strLocation.empty() && m_strLocation.find("://") == std::string::npos;
}

bool CAudioFile::Rename(const std::string& newName) {
  if (!IsOnDisk()) return false;
  std::string name = RemoveInvalidChars(newName);
  // A name that is empty, "." or "..", or that a system call would cut at a zero byte, names no
  // file in this folder.
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) return false;
  if (name == m_strFileName) return true;
  if (!RenameNoReplace(GetFilePath(), JoinPath(m_strLocation, name))) return false;
  m_strFileName = name;
  return true;
}

bool CAudioFile::Delete() {
  if (m_strFileName.empty() || !IsOnDisk()) return false;
  return DeleteFile(GetFilePath());
}

void CAudioFile::SetArtistAlbumGenre(const std::string& artist, const std::string& album,
                                     const std::string& genreName) {
  CTagValues values;
  values.SetArtist(artist);
  values.SetAlbum(album);
  values.SetGenre(GenreIndexFromName(genreName), genreName);
  WriteTag(values);
}

void CAudioFile::Copy(const CAudioFile& other) {
  if (&other == this) return;
  m_nBitrate = other.m_nBitrate;
  m_nGenre = other.m_nGenre;
  m_nSize = other.m_nSize;
  m_nTime = other.m_nTime;
  m_strAlbum = other.m_strAlbum;
  m_strArtist = other.m_strArtist;
  m_strBitrate = other.m_strBitrate;
  m_strComment = other.m_strComment;
  m_strFrequency = other.m_strFrequency;
  m_strLayer = other.m_strLayer;
  m_strLocation = other.m_strLocation;
  m_strMode = other.m_strMode;
  m_strFileName = other.m_strFileName;
  m_strTitle = other.m_strTitle;
  m_strDate = other.m_strDate;
}

void CAudioFile::SetNotAvailable(const std::string& fallbackFolder) {
  const CRecordText text = ConstantText(Options().Strings(), kStringNonAvailable);
  m_strTitle = m_strArtist = m_strAlbum = m_strDate = m_strComment = text;
  m_strLayer = m_strMode = m_strBitrate = m_strFrequency = text;
  m_nGenre = kNoGenre;
  m_nBitrate = -1;
  m_nSize = 0;
  m_strAltLocation = fallbackFolder;
}
