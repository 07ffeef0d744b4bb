#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CAudioFile;
class CProfile;
class CStringTable;

// One column of a file list. Columns are named by the record field they show (the field ids of
// CAudioFile::GetFieldText); a pane owns fifteen of them, one per row of kColumnTable.
struct CColumnInfo {
  std::string m_strHeading;  // at most kMaxHeadingBytes bytes
  int m_nField = 0;
  int m_nOrder = 0;  // shown columns are displayed by ascending order value
  bool m_bShown = false;
  int m_nAlign = 0;  // a ColumnAlign value
  int m_nWidth = 0;  // pixels
};

enum class ColumnAlign : int { Left = 0, Right = 1, Centred = 2 };

inline constexpr int kColumnCount = 15;
// The columns of the first versions: their settings read as they always did. A column added since
// takes the table's values for the keys its section lacks, so that settings written before it
// existed show it as the table says (hidden, after the others).
inline constexpr int kClassicColumnCount = 14;
inline constexpr std::size_t kMaxHeadingBytes = 99;

struct ColumnTableRow {
  int nHeadingString;
  int nField;
  int nOrder;
  ColumnAlign eAlign;
  int nWidth;
  bool bShown;
};

// The built-in column table; its row order is the order of every column array.
inline constexpr std::array<ColumnTableRow, kColumnCount> kColumnTable{{
    {103, 1, 1, ColumnAlign::Left, 150, true},        // File
    {105, 3, 2, ColumnAlign::Left, 150, true},        // Title
    {107, 6, 3, ColumnAlign::Left, 150, true},        // Album
    {106, 2, 4, ColumnAlign::Left, 100, true},        // Artist
    {104, 4, 5, ColumnAlign::Left, 150, false},       // Location
    {122, 5, 6, ColumnAlign::Right, 65, false},       // Size
    {108, 8, 7, ColumnAlign::Centred, 50, true},      // Date
    {109, 7, 8, ColumnAlign::Left, 100, true},        // Genre
    {110, 9, 9, ColumnAlign::Left, 150, false},       // Comment
    {137, 10, 10, ColumnAlign::Right, 50, true},      // Time
    {141, 14, 11, ColumnAlign::Left, 150, false},     // MPEG/Layer
    {138, 11, 12, ColumnAlign::Right, 70, false},     // Bitrate
    {139, 12, 13, ColumnAlign::Right, 80, false},     // Frequency
    {140, 13, 14, ColumnAlign::Centred, 100, false},  // Mode
    {142, 15, 15, ColumnAlign::Right, 50, false}      // Track
}};

using ColumnArray = std::array<CColumnInfo, kColumnCount>;
using ShownColumns = std::vector<const CColumnInfo*>;

// "Column%d" of a field number: the settings section of that column.
std::string ColumnSection(int field);

// The descriptors in table order: the heading from `strings`; "Width" from the column's section
// (table width by default; a negative value also gives the table width); then, when
// `columnsSettings` ("ColumnsSettings" of "User settings") is true, "Alignment", "Displayed" and
// "Order" from the section with default 0 each (the table's value for a column added since the
// first versions), else the table's values. An alignment outside 0 to 2 reads as left.
ColumnArray LoadColumns(const CProfile& settings, bool columnsSettings, const CStringTable& strings);

// The columns on screen, left to right: every shown descriptor (every descriptor with
// `displayAll`), ordered by ascending order value; equal order values keep table order.
ShownColumns BuildShownColumns(const ColumnArray& columns, bool displayAll);

// Writes "Alignment", "Displayed" and "Order" of every descriptor, in table order, then
// "ColumnsSettings" = 1 in "User settings".
void SaveColumnSettings(const ColumnArray& columns, CProfile& settings);

// Writes "Width" of each given column, left to right.
void SaveColumnWidths(const ShownColumns& shown, CProfile& settings);

// The two sort keys of a file list: signed field numbers, negative for the reverse order, 0 none.
struct CSortKeys {
  int m_nSortKey = 0;
  int m_nSecondKey = 0;
  bool operator==(const CSortKeys&) const = default;
};

// The keys after a click on the heading of the column showing `field`: a new column becomes the
// ascending primary key and the former primary key the secondary one; the primary column again
// reverses the primary key and keeps the secondary one.
CSortKeys ColumnClick(CSortKeys keys, int field);

// Stable sort of `items` by `compare(a, b, key)` (-1, 0 or 1, as CAudioFile::CompareByField).
// A key of 0 leaves the order as it is.
template <class T, class Compare>
void StableSortByKey(std::vector<T>& items, int key, Compare compare) {
  if (key == 0) return;
  std::stable_sort(items.begin(), items.end(),
                   [&](const T& a, const T& b) { return compare(a, b, key) < 0; });
}

// The two-level order of a refill: by the secondary key, then again by the primary key, so ties
// of the primary key keep the secondary order and remaining ties the source order.
template <class T, class Compare>
void SortTwoLevel(std::vector<T>& items, CSortKeys keys, Compare compare) {
  StableSortByKey(items, keys.m_nSecondKey, compare);
  StableSortByKey(items, keys.m_nSortKey, compare);
}

// The copied text of `records` (top to bottom): per record the texts of the shown columns, left to
// right, separated by a tab, each row ended by a line feed (the last one too).
std::string SelectionText(const std::vector<const CAudioFile*>& records, const ShownColumns& shown);

// The status line texts of a selection.
struct CSelectionStatus {
  std::string
      m_strDescription;    // pane 1: "artist - title[ - Album : album][ - date][ [ genre ]]" of one file
  std::string m_strCount;  // pane 3: string 132 for one file, 130 with the count for more, else empty
  std::string m_strSize;   // pane 4: FormatSize of the summed sizes
  std::string m_strTime;   // pane 5: FormatTime of the summed durations
};
CSelectionStatus SelectionStatus(const std::vector<const CAudioFile*>& records, const CStringTable& strings);

// The status line texts of a list of records: a tree node's, or what a filter found.
struct CRecordTotals {
  std::string m_strCount;  // string 129 with the count
  std::string m_strSize;   // the summed sizes by string 131
  std::string m_strTime;   // FormatTime of the summed durations
};
// Summed wide: a large catalogue's total size overflows a 32-bit count of kilobytes.
CRecordTotals RecordTotals(std::span<CAudioFile* const> records, const CStringTable& strings);
