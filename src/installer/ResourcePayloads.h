#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <mutex>

#include "installer/Installation.h"

// The embedded files as Qt resources under `prefix`: "<prefix>/NAME", or "<prefix>/1036/NAME"
// for a file that differs by language (the user guide).
class CResourcePayloads final : public IPayloadSource {
public:
  explicit CResourcePayloads(QString prefix = QStringLiteral(":/FILE")) : m_prefix(std::move(prefix)) {}
  std::optional<std::span<const std::uint8_t>> Find(std::string_view resource,
                                                    Language language) const override;

private:
  QString m_prefix;
  mutable std::mutex m_mutex;
  mutable std::map<QString, QByteArray> m_loaded;  // kept, as the installation holds spans into them
};
