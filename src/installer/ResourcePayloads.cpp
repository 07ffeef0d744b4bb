/*
 * Hands out embedded files as views into byte arrays that it loads once and keeps.
 */
#include "installer/ResourcePayloads.h"

#include <QFile>

std::optional<std::span<const std::uint8_t>> CResourcePayloads::Find(std::string_view resource,
                                                                     Language language) const {
  const QString name = QString::fromUtf8(resource.data(), static_cast<qsizetype>(resource.size()));
  // The language's own copy is tried first, then the common one, so a file without variants needs
  // a single resource.
  const QString candidates[] = {
      m_prefix + QLatin1Char('/') + QString::number(static_cast<int>(language)) + QLatin1Char('/') + name,
      m_prefix + QLatin1Char('/') + name};
  // Find is const yet fills the map, so the lock covers both lookup and loading.
  std::lock_guard lock(m_mutex);
  for (const QString& path : candidates) {
    auto it = m_loaded.find(path);
    if (it == m_loaded.end()) {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) continue;
      // Map nodes do not move when others are added and nothing is erased, so spans handed out
      // earlier stay valid as long as this object lives.
      it = m_loaded.emplace(path, file.readAll()).first;
    }
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(it->second.constData()),
                                         static_cast<std::size_t>(it->second.size()));
  }
  return std::nullopt;
}
