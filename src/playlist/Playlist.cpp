/*
 * Reads a playlist's file into owned records and writes them back. Loading runs from
 * ReadEntryTexts, which parses the file by type, through ResolveEntry, which clones a catalogue
 * record or makes a new one, to Append. Saving goes the other way: EntryPaths turns the records
 * into relative or absolute paths, which Save hands to the formatter of the type. List operations
 * find a record by its address, so a pointer serves only while its entry stays in the list. The
 * list of playlists at the end follows the same ownership pattern.
 */
#include "playlist/Playlist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "audio/WmaFile.h"
#include "platform/AtomicFile.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "resources/StringTable.h"

namespace {

// A `text` shorter than `prefix` simply compares unequal, because substr clamps the length.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Pass `a`, `b` and `c` in upper case: only the letters of `name` are folded. A name without a dot
// is compared whole, so "mp3" alone matches.
bool ExtensionIs(std::string_view name, char a, char b, char c) {
  std::size_t dot = name.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
  auto upper = [](char x) { return (x >= 'a' && x <= 'z') ? static_cast<char>(x - 'a' + 'A') : x; };
  return ext.size() == 3 && upper(ext[0]) == a && upper(ext[1]) == b && upper(ext[2]) == c;
}

}  // namespace

CPlaylist::CPlaylist(const CAudioOptions& options)
    : m_strFolder(options.Strings().Get(kStringNotSaved)), m_pOptions(&options) {}

CPlaylist::CPlaylist(const CAudioOptions& options, std::string fileName, std::string folder,
                     PlaylistType type)
    : m_strFileName(std::move(fileName)),
      m_strFolder(std::move(folder)),
      m_nType(static_cast<std::int32_t>(type)),
      m_pOptions(&options) {}

// The copy owns records of its own, so a record pointer taken from `other` is not found in it by
// IndexOf, Remove or the moves.
CPlaylist::CPlaylist(const CPlaylist& other)
    : m_strFileName(other.m_strFileName),
      m_strFolder(other.m_strFolder),
      m_nType(other.m_nType),
      m_pOptions(other.m_pOptions) {
  m_entries.reserve(other.m_entries.size());
  for (const auto& entry : other.m_entries) m_entries.push_back(CAudioFile::CopyOf(*entry));
}

std::unique_ptr<CPlaylist> CPlaylist::MakeWorkingPlaylist(const CAudioOptions& options) {
  auto playlist = std::make_unique<CPlaylist>(options);
  playlist->m_strFileName = options.Strings().Get(kStringWorkingPlaylist);
  return playlist;
}

std::string CPlaylist::GetFullPath() const {
  return JoinPath(m_strFolder, m_strFileName);
}

std::string CPlaylist::GetTitle() const {
  // "mix.old.m3u" gives "mix", and a name that starts with a dot gives an empty title.
  return m_strFileName.substr(0, m_strFileName.find('.'));
}

void CPlaylist::ReadEntries(const CEntryLookup& catalogue) {
  ResolveEntries(ReadEntryTexts(), catalogue);
}

std::vector<CEntryText> CPlaylist::ReadEntryTexts() const {
  std::vector<CEntryText> entries;
  const bool m3u = m_nType == static_cast<std::int32_t>(PlaylistType::M3u);
  if (!m3u && m_nType != static_cast<std::int32_t>(PlaylistType::Pls)) return entries;
  std::string text;
  if (!ReadWholeFile(GetFullPath(), text)) return entries;
  std::vector<std::string> values;
  if (m3u) {
    values = ParseM3uLines(text);
  } else {
    CProfile profile(text);
    values = ParsePlsValues(profile);
  }
  entries.reserve(values.size());
  for (const std::string& value : values) entries.push_back(SplitEntryText(value));
  return entries;
}

void CPlaylist::ResolveEntries(const std::vector<CEntryText>& entries, const CEntryLookup& catalogue) {
  // An entry that resolves to null is dropped by Append, so positions in the list can differ from
  // those in `entries`.
  for (const CEntryText& entry : entries) Append(ResolveEntry(entry, catalogue));
}

bool CPlaylist::RefreshEntries(const std::unordered_set<std::string>& paths, const CEntryLookup& catalogue) {
  bool refreshed = false;
  for (std::unique_ptr<CAudioFile>& entry : m_entries) {
    if (IsUrlFolder(entry->m_strLocation) || !paths.contains(entry->GetEntryPath())) continue;
    std::unique_ptr<CAudioFile> now =
        ResolveEntry(CEntryText{entry->m_strLocation.str(), entry->m_strFileName.str()}, catalogue);
    // When nothing can be resolved the old record stays. Otherwise the assignment below deletes
    // it, and pointers to it held elsewhere become invalid.
    if (!now) continue;
    entry = std::move(now);
    refreshed = true;
  }
  return refreshed;
}

bool CPlaylist::EntryFolder(const CEntryText& entry, std::string& folder) const {
  folder = entry.strFolder;
  if (IsUrlFolder(folder)) return false;
  // The empty case has to come first, since front() must not be called on an empty string. With
  // the playlist in "/music", an empty folder gives "/music" and "sub" gives "/music/sub".
  if (folder.empty()) {
    folder = m_strFolder;
  } else if (folder.front() != '/') {
    folder = JoinPath(m_strFolder, folder);
  }
  return true;
}

std::string CPlaylist::EntryKey(const CEntryText& entry) const {
  std::string folder;
  // This must build the key just as ResolveEntry does. A lookup filtered by these keys may hold no
  // record for a different one, and the entry would then be missed.
  return EntryFolder(entry, folder) ? JoinPath(folder, entry.strFile) : std::string();
}

std::unique_ptr<CAudioFile> CPlaylist::ResolveEntry(const CEntryText& entry,
                                                    const CEntryLookup& catalogue) const {
  std::string folder;
  const std::string& file = entry.strFile;
  // `folder` is filled in even when this is false, and the branches by extension below use it.
  if (EntryFolder(entry, folder)) {
    if (const CAudioFile* known = catalogue.Find(JoinPath(folder, file))) {
      std::unique_ptr<CAudioFile> clone = known->Clone();
      // Clone may give null; the plain copy then keeps the entry in the list.
      return clone ? std::move(clone) : CAudioFile::CopyOf(*known);
    }
  }

  if (ExtensionIs(file, 'M', 'P', '3')) {
    auto record = std::make_unique<CMp3File>(*m_pOptions);
    // A file that cannot be read stays in the list, "Non available".
    record->Load(folder, file, m_strFolder);
    return record;
  }
  if (ExtensionIs(file, 'W', 'M', 'A')) {
    // Nothing is read from such a file, so the playlist names it itself.
    auto record = std::make_unique<CWmaFile>(*m_pOptions);
    record->m_strLocation = folder;
    record->m_strFileName = file;
    return record;
  }
  return nullptr;
}

std::vector<std::string> CPlaylist::EntryPaths() const {
  bool relative = UsesRelativePaths();
  std::string prefix = JoinPath(m_strFolder, "");
  std::vector<std::string> paths;
  paths.reserve(m_entries.size());
  for (const auto& entry : m_entries) {
    std::string path = entry->GetEntryPath();
    // One entry outside the playlist's folder makes every path absolute. Otherwise
    // "/music/sub/a.mp3" in a playlist of "/music" becomes "sub/a.mp3", which EntryFolder joins
    // again on reading.
    if (relative && StartsWith(path, prefix)) path.erase(0, prefix.size());
    paths.push_back(std::move(path));
  }
  return paths;
}

int CPlaylist::Save() const {
  if (m_nType == static_cast<std::int32_t>(PlaylistType::M3u)) {
    // Replaced whole, so a failed write (a full disk) never leaves half a playlist behind.
    return ReplaceFileAtomically(GetFullPath(), FormatM3u(EntryPaths())) ? 1 : 0;
  }
  if (m_nType == static_cast<std::int32_t>(PlaylistType::Pls)) {
    CProfile profile;
    // A file that exists but cannot be read is not replaced: its other content would be lost.
    if (!CProfile::TryLoad(GetFullPath(), profile)) return 0;
    // Only the count and File1 to FileN are set. After shrinking from five entries to three, File4
    // and File5 can remain, but the reader skips indexes above the count.
    FormatPls(profile, EntryPaths());
    return profile.Save(GetFullPath()) ? 1 : 0;
  }
  return 0;
}

void CPlaylist::Shuffle() {
  std::size_t n = m_entries.size();
  for (std::size_t i = 0; i < n; ++i) {
    // An empty list never gets here, so `n` is not zero in the division. Only the owning pointers
    // are swapped, so record addresses stay valid.
    std::size_t j = static_cast<std::size_t>(std::rand()) % n;
    if (i != j) std::swap(m_entries[i], m_entries[j]);
  }
}

void CPlaylist::RemoveAllEntries() {
  m_entries.clear();
}

int CPlaylist::DeleteFile() const {
  // The "::" selects the global function; without it the name would mean this member.
  return ::DeleteFile(GetFullPath()) ? 1 : 0;
}

bool CPlaylist::IsUnder(std::string_view base) const {
  return IsUnderFolder(m_strFolder, base);
}

bool CPlaylist::UsesRelativePaths() const {
  for (const auto& entry : m_entries) {
    const std::string& folder = entry->m_strLocation;
    if (folder != m_strFolder && !IsUnderFolder(folder, m_strFolder)) return false;
  }
  return true;
}

CAudioFile* CPlaylist::GetAt(std::size_t index) const {
  return index < m_entries.size() ? m_entries[index].get() : nullptr;
}

std::size_t CPlaylist::IndexOf(const CAudioFile* record) const {
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].get() == record) return i;
  }
  return m_entries.size();
}

void CPlaylist::Append(std::unique_ptr<CAudioFile> record) {
  // Other methods, such as EntryPaths, dereference entries without a check, so null must be kept
  // out here.
  if (record) m_entries.push_back(std::move(record));
}

bool CPlaylist::Remove(const CAudioFile* record) {
  std::size_t index = IndexOf(record);
  if (index >= m_entries.size()) return false;
  m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool CPlaylist::MoveUp(const CAudioFile* record) {
  std::size_t index = IndexOf(record);
  // In an empty list IndexOf gives 0, which the first test catches; a record not found gives the
  // size, which the second catches.
  if (index == 0 || index >= m_entries.size()) return false;
  return Swap(index, index - 1);
}

bool CPlaylist::MoveDown(const CAudioFile* record) {
  std::size_t index = IndexOf(record);
  // With three entries, the last gives 2 + 1 and a missing record 3 + 1, so one test refuses both.
  if (index + 1 >= m_entries.size()) return false;
  return Swap(index, index + 1);
}

bool CPlaylist::Swap(std::size_t first, std::size_t second) {
  if (first >= m_entries.size() || second >= m_entries.size()) return false;
  std::swap(m_entries[first], m_entries[second]);
  return true;
}

CPlaylist* CPlaylistList::GetAt(std::size_t index) const {
  return index < m_playlists.size() ? m_playlists[index].get() : nullptr;
}

std::size_t CPlaylistList::IndexOf(const CPlaylist* playlist) const {
  for (std::size_t i = 0; i < m_playlists.size(); ++i) {
    if (m_playlists[i].get() == playlist) return i;
  }
  return m_playlists.size();
}

CPlaylist* CPlaylistList::Add(std::unique_ptr<CPlaylist> playlist) {
  if (!playlist) return nullptr;
  m_playlists.push_back(std::move(playlist));
  // The pointer stays valid while the vector grows, because only the owning pointers move. It ends
  // with the playlist's removal and destruction.
  return m_playlists.back().get();
}

std::unique_ptr<CPlaylist> CPlaylistList::RemoveAt(std::size_t index) {
  if (index >= m_playlists.size()) return nullptr;
  // Ownership is taken before the erase, which would otherwise destroy the playlist along with its
  // slot.
  std::unique_ptr<CPlaylist> playlist = std::move(m_playlists[index]);
  m_playlists.erase(m_playlists.begin() + static_cast<std::ptrdiff_t>(index));
  return playlist;
}
