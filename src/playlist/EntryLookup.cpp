#include "playlist/EntryLookup.h"

#include <algorithm>
#include <functional>

#include "audio/AudioFile.h"

namespace {

// A path as the lookup hashes it: the part before its last "/" and the part after (no "/": an
// empty folder and the whole path).
struct CSplitPath {
  std::string_view m_folder;
  std::string_view m_name;
};

CSplitPath Split(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::uint64_t HashPart(std::string_view part) {
  return std::hash<std::string_view>()(part);
}

std::uint64_t Combine(std::uint64_t folder, std::uint64_t name) {
  return (folder * 0x9E3779B97F4A7C15ull) ^ (name + 0x632BE59BD9B4E019ull + (folder >> 7));
}

// Whether `path` is the path key of `record`: its folder and name joined by "/" (no "/" after a
// folder that ends with one, none without a folder).
bool IsKeyOf(std::string_view path, const CAudioFile& record) {
  const std::string_view folder = record.m_strLocation.View(), name = record.m_strFileName.View();
  const bool slash = !folder.empty() && folder.back() != '/';
  return path.size() == folder.size() + (slash ? 1 : 0) + name.size() && path.starts_with(folder) &&
         (!slash || path[folder.size()] == '/') && path.ends_with(name);
}

}  // namespace

void CEntryLookup::Reserve(std::size_t count) {
  std::size_t size = 16;
  while (size < 2 * count) size *= 2;
  if (size <= m_slots.size()) return;
  std::vector<CSlot> old = std::move(m_slots);
  m_slots.assign(size, CSlot());
  m_nSize = 0;
  for (const CSlot& slot : old) {
    if (slot.m_pRecord) Insert(slot.m_nHash, *slot.m_pRecord);
  }
}

void CEntryLookup::Grow() {
  Reserve(m_slots.empty() ? 8 : m_slots.size());
}

void CEntryLookup::Insert(std::uint64_t hash, const CAudioFile& record) {
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    CSlot& slot = m_slots[i];
    if (!slot.m_pRecord) {
      slot = CSlot{hash, &record};
      ++m_nSize;
      return;
    }
    // The earlier record of an equal key stays the one found.
    if (slot.m_nHash == hash && IsKeyOf(record.PathKey(), *slot.m_pRecord)) return;
  }
}

void CEntryLookup::WantOnly(const std::vector<std::string>& wanted) {
  m_bFiltered = true;
  std::vector<CWantedFolder> folders;
  std::string_view last;
  bool any = false;
  for (const std::string& key : wanted) {
    const std::string_view folder = Split(key).m_folder;
    // The entries of one playlist mostly share their folder: each run of them is hashed once.
    if (any && folder == last) continue;
    any = true;
    last = folder;
    folders.push_back(CWantedFolder{HashPart(folder), kNamed | kKeyFolder});
    for (std::size_t slash = folder.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = folder.rfind('/', slash - 1))
      folders.push_back(CWantedFolder{HashPart(folder.substr(0, slash)), kNamed});
    if (folder.starts_with('/')) folders.push_back(CWantedFolder{HashPart(std::string_view()), kNamed});
  }
  std::size_t size = 16;
  while (size < 2 * folders.size()) size *= 2;
  m_wantedFolders.assign(size, CWantedFolder());
  for (const CWantedFolder& folder : folders) {
    for (std::size_t i = folder.m_nHash & (size - 1);; i = (i + 1) & (size - 1)) {
      CWantedFolder& slot = m_wantedFolders[i];
      if (slot.m_nKinds == 0 || slot.m_nHash == folder.m_nHash) {
        slot.m_nHash = folder.m_nHash;
        slot.m_nKinds |= folder.m_nKinds;
        break;
      }
    }
  }
  // Nearly every wanted key is a record's: room for them from the start.
  Reserve(wanted.size());
}

unsigned CEntryLookup::WantedKinds(std::uint64_t folderHash) const {
  if (!m_bFiltered) return kNamed | kKeyFolder;
  const std::size_t mask = m_wantedFolders.size() - 1;
  for (std::size_t i = folderHash & mask;; i = (i + 1) & mask) {
    const CWantedFolder& slot = m_wantedFolders[i];
    if (slot.m_nKinds == 0) return 0;
    if (slot.m_nHash == folderHash) return slot.m_nKinds;
  }
}

bool CEntryLookup::WantedHash(const CAudioFile& record, CFolderRun& run, std::uint64_t& hash) const {
  const std::string_view folder = record.m_strLocation.View();
  if (!folder.empty()) {
    // The key is the folder without its own trailing "/" (the root's), a "/" and the name, so
    // that folder is the part of the key before one of its "/": the folder part of a wanted key
    // or a folder above it. The records of one folder come together and share its bytes: it is
    // hashed and looked for once for them, and the names of a folder no key can name are never
    // read.
    const std::string_view above = folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    if (above.data() != run.m_pFolder || above.size() != run.m_nSize) {
      run.m_pFolder = above.data();
      run.m_nSize = above.size();
      run.m_nHash = HashPart(above);
      run.m_nKinds = WantedKinds(run.m_nHash);
    }
    if (!(run.m_nKinds & kNamed)) return false;
    const std::string_view name = record.m_strFileName.View();
    if (name.find('/') == std::string_view::npos) {
      // The folder is the key's folder part.
      if (!(run.m_nKinds & kKeyFolder)) return false;
      hash = Combine(run.m_nHash, HashPart(name));
      return true;
    }
  }
  // The key's last "/" is not the one between folder and name: split the key itself.
  const std::string key = record.PathKey();
  const CSplitPath split = Split(key);
  const std::uint64_t folderHash = HashPart(split.m_folder);
  if (!(WantedKinds(folderHash) & kKeyFolder)) return false;
  hash = Combine(folderHash, HashPart(split.m_name));
  return true;
}

void CEntryLookup::AddHashed(std::uint64_t hash, const CAudioFile& record) {
  if (2 * (m_nSize + 1) > m_slots.size()) Grow();
  Insert(hash, record);
}

void CEntryLookup::Add(const CAudioFile& record) {
  std::uint64_t hash = 0;
  if (WantedHash(record, m_lastFolder, hash)) AddHashed(hash, record);
}

const CAudioFile* CEntryLookup::Find(std::string_view pathKey) const {
  if (m_slots.empty()) return nullptr;
  const CSplitPath split = Split(pathKey);
  const std::uint64_t hash = Combine(HashPart(split.m_folder), HashPart(split.m_name));
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const CSlot& slot = m_slots[i];
    if (!slot.m_pRecord) return nullptr;
    if (slot.m_nHash == hash && IsKeyOf(pathKey, *slot.m_pRecord)) return slot.m_pRecord;
  }
}
