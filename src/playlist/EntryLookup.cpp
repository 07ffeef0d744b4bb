#include "playlist/EntryLookup.h"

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

void CEntryLookup::Add(const CAudioFile& record) {
  if (2 * (m_nSize + 1) > m_slots.size()) Grow();
  const std::string_view folder = record.m_strLocation.View(), name = record.m_strFileName.View();
  std::uint64_t hash;
  if (name.find('/') != std::string_view::npos || folder.empty()) {
    // The key's last "/" is not the one between folder and name: split the key itself.
    const std::string key = record.PathKey();
    const CSplitPath split = Split(key);
    hash = Combine(HashPart(split.m_folder), HashPart(split.m_name));
  } else {
    // The key's folder part is the folder without its own trailing "/" (the root's).
    const std::string_view folderPart = folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    if (folderPart.data() != m_pLastFolder || folderPart.size() != m_nLastFolderSize) {
      m_pLastFolder = folderPart.data();
      m_nLastFolderSize = folderPart.size();
      m_nLastFolderHash = HashPart(folderPart);
    }
    hash = Combine(m_nLastFolderHash, HashPart(name));
  }
  Insert(hash, record);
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
