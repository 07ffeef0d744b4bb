#include "playlist/EntryLookup.h"

#include "audio/AudioFile.h"

void CEntryLookup::Add(const CAudioFile& record) {
  m_records.emplace(record.m_strPathKey, &record);
}

const CAudioFile* CEntryLookup::Find(std::string_view pathKey) const {
  auto it = m_records.find(pathKey);
  return it != m_records.end() ? it->second : nullptr;
}
