#pragma once

#include <cstddef>
#include <span>
#include <vector>

class CAudioFile;

// An ordered list of record pointers: the document's catalogue in search order, and the records
// under each index node. It never owns or deletes a record: the records of the catalogue belong
// to the catalogue (CCatalogue::ApplyFileChanges deletes those of files gone), playlist entries to their
// playlist.
class CMp3FileList {
public:
  using iterator = std::vector<CAudioFile*>::const_iterator;

  // Appends `record`; returns its index.
  std::size_t Add(CAudioFile* record) {
    m_items.push_back(record);
    return m_items.size() - 1;
  }
  // Removes the first occurrence of `record` (by identity); false when it is absent.
  bool Remove(const CAudioFile* record);
  // Exchanges `record` with its predecessor; false (nothing changed) when it is first or absent.
  bool MoveUp(const CAudioFile* record);
  // Exchanges `record` with its successor; false (nothing changed) when it is last or absent.
  bool MoveDown(const CAudioFile* record);
  // Exchanges the records at two positions; out-of-range positions change nothing.
  void Swap(std::size_t i, std::size_t j);
  // The index of the first occurrence of `record`, or -1.
  std::ptrdiff_t IndexOf(const CAudioFile* record) const;

  std::size_t GetCount() const { return m_items.size(); }
  std::size_t size() const { return m_items.size(); }
  bool empty() const { return m_items.empty(); }
  CAudioFile* operator[](std::size_t i) const { return m_items[i]; }
  CAudioFile* GetAt(std::size_t i) const { return m_items[i]; }
  iterator begin() const { return m_items.begin(); }
  iterator end() const { return m_items.end(); }
  std::span<CAudioFile* const> Span() const { return m_items; }
  void RemoveAll() { m_items.clear(); }
  void Reserve(std::size_t n) { m_items.reserve(n); }
  // Appends `count` empty places, each to be filled (Fill) before the list is read again: a long
  // run of records is listed on several threads at once, each filling places of its own.
  void AppendPlaces(std::size_t count) { m_items.resize(m_items.size() + count, nullptr); }
  void Fill(std::size_t i, CAudioFile* record) { m_items[i] = record; }
  // Releases memory the list holds beyond its records.
  void Compact() { m_items.shrink_to_fit(); }

private:
  std::vector<CAudioFile*> m_items;
};
