/*
 * Edits a list of record pointers: removal and the one-step moves first find the record by pointer
 * identity through IndexOf, so each costs a linear search.
 */
#include "catalogue/Mp3FileList.h"

#include <algorithm>
#include <utility>

std::ptrdiff_t CMp3FileList::IndexOf(const CAudioFile* record) const {
  auto it = std::find(m_items.begin(), m_items.end(), record);
  return it == m_items.end() ? -1 : it - m_items.begin();
}

bool CMp3FileList::Remove(const CAudioFile* record) {
  std::ptrdiff_t i = IndexOf(record);
  if (i < 0) return false;
  m_items.erase(m_items.begin() + i);
  return true;
}

bool CMp3FileList::MoveUp(const CAudioFile* record) {
  std::ptrdiff_t i = IndexOf(record);
  if (i <= 0) return false;
  std::swap(m_items[i], m_items[i - 1]);
  return true;
}

bool CMp3FileList::MoveDown(const CAudioFile* record) {
  std::ptrdiff_t i = IndexOf(record);
  // Adding 1 to i, rather than subtracting from the size, avoids unsigned wrap-around. With 3
  // items, i = 2 gives 3 >= 3 and nothing moves.
  if (i < 0 || static_cast<std::size_t>(i) + 1 >= m_items.size()) return false;
  std::swap(m_items[i], m_items[i + 1]);
  return true;
}

void CMp3FileList::Swap(std::size_t i, std::size_t j) {
  if (i >= m_items.size() || j >= m_items.size()) return;
  std::swap(m_items[i], m_items[j]);
}
