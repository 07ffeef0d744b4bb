#pragma once

#include <QCollator>
#include <QString>

// The order in which a person reads the names of a list sorted "alphabetically, without regard to
// case" (the tree's siblings, the genre list): the collation of the user's locale, ignoring case,
// so that "Édith Piaf" stands among the E's. The C locale has no collation of its own; the neutral
// English one stands in. Byte-wise orders (index keys, the file list's columns) do not use it.
class CReadingOrder {
public:
  CReadingOrder();
  // Whether `a` comes before `b`.
  bool operator()(const QString& a, const QString& b) const { return m_collator.compare(a, b) < 0; }

private:
  QCollator m_collator;
};
