/*
 * Reads are answered from a profile held in memory, while a write becomes a change function that
 * Update runs on memory first and then on the stored text. WriteInt passes through WriteString, so
 * a number gets the same name check and failure result as a text. The memory store takes the same
 * path, with a second profile in place of the disk.
 */
#include "settings/SettingsStore.h"

#include "platform/Paths.h"

CIniSettingsStore::CIniSettingsStore(std::string path) : m_path(std::move(path)) {
  Reload();
}

void CIniSettingsStore::Reload() {
  m_profile = CProfile::Load(m_path);
}

std::string CIniSettingsStore::ReadString(std::string_view section, std::string_view key,
                                          std::string_view defaultValue) const {
  return m_profile.GetString(section, key, defaultValue);
}

int CIniSettingsStore::ReadInt(std::string_view section, std::string_view key, int defaultValue) const {
  return m_profile.GetInt(section, key, defaultValue);
}

bool CIniSettingsStore::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // Refused before Update, so memory stays unchanged too, unlike after a failed save.
  if (!CProfile::IsWritableName(section, key)) return false;
  return Update([&](CProfile& profile) { profile.SetString(section, key, value); });
}

bool CIniSettingsStore::WriteInt(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool CIniSettingsStore::Update(const std::function<void(CProfile&)>& change) {
  change(m_profile);
  CProfile file;
  // The order matters: an empty path stops before any folder is made, and a failed load stops
  // before Save could replace the file with this change alone.
  if (m_path.empty() || !CreateFolders(ParentFolder(m_path)) || !CProfile::TryLoad(m_path, file))
    return false;
  // Values another program wrote stay in `file`; m_profile gets them only at the next Reload.
  change(file);
  return file.Save(m_path);
}

std::string CMemorySettingsStore::ReadString(std::string_view section, std::string_view key,
                                             std::string_view defaultValue) const {
  return m_profile.GetString(section, key, defaultValue);
}

int CMemorySettingsStore::ReadInt(std::string_view section, std::string_view key, int defaultValue) const {
  return m_profile.GetInt(section, key, defaultValue);
}

bool CMemorySettingsStore::WriteString(std::string_view section, std::string_view key,
                                       std::string_view value) {
  if (!CProfile::IsWritableName(section, key)) return false;
  return Update([&](CProfile& profile) { profile.SetString(section, key, value); });
}

bool CMemorySettingsStore::WriteInt(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool CMemorySettingsStore::Update(const std::function<void(CProfile&)>& change) {
  change(m_profile);
  // Memory has already changed here; m_file and the count have not.
  if (!m_bWritable) return false;
  change(m_file);
  ++m_nWrites;
  return true;
}
