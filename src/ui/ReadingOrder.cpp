/*
 * Sets up the collator behind the comparison; with numeric mode off, "Track 10" comes before
 * "Track 2".
 */
#include "ui/ReadingOrder.h"

#include <QLocale>

namespace {

QLocale ReadingLocale() {
  const QLocale user;
  return user.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : user;
}

}  // namespace

CReadingOrder::CReadingOrder() : m_collator(ReadingLocale()) {
  m_collator.setCaseSensitivity(Qt::CaseInsensitive);
  m_collator.setNumericMode(false);
}
