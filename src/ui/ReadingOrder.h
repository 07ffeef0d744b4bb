#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

// The order in which a person reads the names of a list sorted "alphabetically, without regard to
// case" (the tree's siblings, the genre list, the file list's text columns): the collation of the
// user's locale, ignoring case, so that "Édith Piaf" stands among the E's. The C locale has no
// collation of its own; the neutral English one stands in. Byte-wise orders (index keys) do not
// use it.
class CReadingOrder {
public:
  CReadingOrder();
  // Whether `a` comes before `b`.
  bool operator()(const QString& a, const QString& b) const { return m_collator.compare(a, b) < 0; }

  // The positions 0 to count - 1 in the reading order of `text(position)`, ascending or descending;
  // positions of equal texts keep their order either way. Each text is turned into its collation
  // key once: comparing keys is a byte comparison, where the collator itself would work through
  // both texts again for each of the n log n comparisons of a sort.
  template <class Text>
  std::vector<std::size_t> StableOrder(std::size_t count, Text text, bool descending = false) const {
    std::vector<QCollatorSortKey> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) keys.push_back(m_collator.sortKey(text(i)));
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&keys, descending](std::size_t a, std::size_t b) {
      const int c = keys[a].compare(keys[b]);
      return descending ? c > 0 : c < 0;
    });
    return order;
  }

private:
  QCollator m_collator;
};
