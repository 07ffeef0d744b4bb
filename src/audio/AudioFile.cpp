#include "audio/AudioFile.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "audio/GenreTable.h"
#include "audio/Id3v1Tag.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "resources/StringTable.h"

namespace {

constexpr std::array<std::string_view, 16> kExportVariables = {
    "",      "@FILENAME", "@ARTIST", "@TITLE",   "@LOCATION",  "@SIZE", "@ALBUM", "@GENRE",
    "@DATE", "@COMMENT",  "@TIME",   "@BITRATE", "@FREQUENCY", "@MODE", "@LAYER", "@TRACK"};

constexpr std::string_view kNotAssigned = "Not assigned";
constexpr std::string_view kInvalidChars = "\\/*?\"<>|";

int Sign(int v) {
  return (v > 0) - (v < 0);
}

}  // namespace

// ---- Where records live.
//
// Each record is preceded by a word naming the block of records it was made in, or null for a
// record with a heap block of its own; the word is followed by padding to the alignment the heap
// gives, so that a record lies as a record of the heap would.

namespace {

constexpr std::size_t kRecordHeader = alignof(std::max_align_t);
static_assert(kRecordHeader >= sizeof(void*));
// About four hundred records a block: small enough to come from the heap of the thread that makes
// them, reused from one catalogue to the next, rather than from mappings of their own.
constexpr std::size_t kRecordBlockBytes = 64 * 1024;

}  // namespace

struct CRecordBlocks::CBlock {
  // The records made in the block and not yet deleted, and one for the maker while it fills it.
  std::atomic<std::size_t> m_nHeld{1};

  void Release() {
    if (m_nHeld.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      this->~CBlock();
      ::operator delete(static_cast<void*>(this));
    }
  }
};

CRecordBlocks::~CRecordBlocks() {
  if (m_pBlock) m_pBlock->Release();
}

CRecordBlocks::CRecordBlocks(CRecordBlocks&& other) noexcept
    : m_pBlock(std::exchange(other.m_pBlock, nullptr)),
      m_pNext(std::exchange(other.m_pNext, nullptr)),
      m_nLeft(std::exchange(other.m_nLeft, 0)) {}

void* CRecordBlocks::Allocate(std::size_t size) {
  const std::size_t need = kRecordHeader + (size + kRecordHeader - 1) / kRecordHeader * kRecordHeader;
  if (need > m_nLeft) {
    // Far larger than any record: a block holds hundreds.
    static_assert(sizeof(CBlock) <= kRecordHeader);
    if (need > kRecordBlockBytes - kRecordHeader) throw std::bad_alloc();
    void* bytes = ::operator new(kRecordBlockBytes);
    CBlock* block = new (bytes) CBlock;
    if (m_pBlock) m_pBlock->Release();
    m_pBlock = block;
    m_pNext = static_cast<char*>(bytes) + kRecordHeader;
    m_nLeft = kRecordBlockBytes - kRecordHeader;
  }
  char* header = m_pNext;
  m_pNext += need;
  m_nLeft -= need;
  m_pBlock->m_nHeld.fetch_add(1, std::memory_order_relaxed);
  std::memcpy(header, &m_pBlock, sizeof m_pBlock);  // NOLINT(bugprone-sizeof-expression): the pointer
  return header + kRecordHeader;
}

// Not inlined: the compiler would then see the heap's allocation reach the class's deallocation,
// and take them for a mismatched pair.
[[gnu::noinline]] void* CAudioFile::operator new(std::size_t size) {
  char* header = static_cast<char*>(::operator new(kRecordHeader + size));
  const CRecordBlocks::CBlock* none = nullptr;
  std::memcpy(header, &none, sizeof none);  // NOLINT(bugprone-sizeof-expression): the pointer
  return header + kRecordHeader;
}

[[gnu::noinline]] void* CAudioFile::operator new(std::size_t size, CRecordBlocks& blocks) {
  return blocks.Allocate(size);
}

void CAudioFile::operator delete(void* record, std::size_t size) noexcept {
  char* header = static_cast<char*>(record) - kRecordHeader;
  CRecordBlocks::CBlock* block = nullptr;
  std::memcpy(&block, header, sizeof block);  // NOLINT(bugprone-sizeof-expression): the pointer
  if (!block) {
    ::operator delete(header, kRecordHeader + size);
    return;
  }
#if defined(__SANITIZE_ADDRESS__)
  // The block may live on: a record used after its deletion is still caught.
  ASAN_POISON_MEMORY_REGION(record, size);
#endif
  block->Release();
}

void CAudioFile::operator delete(void* record, CRecordBlocks&) noexcept {
  operator delete(record, sizeof(CAudioFile));
}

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
    case 15:
      return FormatTrack(Track());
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
    case 11:
    case 15: {
      const std::int32_t a = k == 10 ? first.m_nTime : k == 11 ? first.m_nBitrate : first.Track();
      const std::int32_t b = k == 10 ? second.m_nTime : k == 11 ? second.m_nBitrate : second.Track();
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

bool CAudioFile::ComparesNumbers(int signedFieldId) {
  return signedFieldId == 5 || signedFieldId == -5 || signedFieldId == 10 || signedFieldId == -10 ||
         signedFieldId == 11 || signedFieldId == -11 || signedFieldId == 15 || signedFieldId == -15;
}

std::string CAudioFile::FormatTrack(int track) {
  if (track <= 0) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%02d", track);
  return text;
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
    // Joined as it was split: a URL keeps every "/" it was written with.
    if (IsUrlFolder(m_strLocation)) return m_strLocation + "/" + m_strFileName;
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
  return !m_strLocation.empty() && m_strLocation.find("://") == std::string::npos &&
         !IsUrlFolder(m_strLocation);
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
  SetTrack(other.Track());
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
