/*
 * Turns the built-in column table and the stored settings into column descriptors, picks and
 * orders those to display, and writes the user's changes back. LoadColumns fills the array, and
 * BuildShownColumns returns pointers into it, which SaveColumnWidths and SelectionText then walk
 * from left to right. SaveColumnSettings takes the whole array instead, so hidden columns are
 * stored too. The remaining functions work out sort keys after a heading click and add up records
 * for the status line; nothing here keeps state between calls.
 */
#include "catalogue/Columns.h"

#include "audio/AudioFile.h"
#include "audio/GenreTable.h"
#include "platform/Profile.h"
#include "resources/StringTable.h"

#include <cstdint>

namespace {

constexpr std::string_view kUserSettings = "User settings";

// Cuts `text` to at most `maxBytes` bytes without splitting a UTF-8 sequence.
std::string CutUtf8(std::string text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // text[end] is the first byte to be dropped. While it is a continuation byte the cut would fall
  // inside a character, so it moves back to that character's lead byte, which goes too: with a
  // limit of 99 and a two-byte letter at bytes 98 and 99, 98 bytes stay.
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

int ValidAlign(int align) {
  return align >= 0 && align <= 2 ? align : static_cast<int>(ColumnAlign::Left);
}

}  // namespace

std::string ColumnSection(int field) {
  return "Column" + std::to_string(field);
}

ColumnArray LoadColumns(const CProfile& settings, bool columnsSettings, const CStringTable& strings) {
  ColumnArray columns;
  for (std::size_t i = 0; i < kColumnTable.size(); ++i) {
    const ColumnTableRow& row = kColumnTable[i];
    CColumnInfo& column = columns[i];
    column.m_strHeading = CutUtf8(strings.Get(row.nHeadingString), kMaxHeadingBytes);
    column.m_nField = row.nField;
    const std::string section = ColumnSection(row.nField);
    column.m_nWidth = settings.GetInt(section, "Width", row.nWidth);
    // A stored width of 0 is kept; only negative values fall back.
    if (column.m_nWidth < 0) column.m_nWidth = row.nWidth;
    if (columnsSettings) {
      // Tested by row position, not by field number, so a column added later has to follow the
      // first 14 rows of the table. With no stored "Displayed", row 0 reads as hidden although the
      // table shows it.
      const bool classic = i < static_cast<std::size_t>(kClassicColumnCount);
      column.m_nAlign =
          ValidAlign(settings.GetInt(section, "Alignment", classic ? 0 : static_cast<int>(row.eAlign)));
      column.m_bShown = settings.GetInt(section, "Displayed", classic ? 0 : row.bShown) != 0;
      column.m_nOrder = settings.GetInt(section, "Order", classic ? 0 : row.nOrder);
    } else {
      column.m_nAlign = static_cast<int>(row.eAlign);
      column.m_bShown = row.bShown;
      column.m_nOrder = row.nOrder;
    }
  }
  return columns;
}

// The result points into `columns`, so that array must outlive it and stay where it is.
ShownColumns BuildShownColumns(const ColumnArray& columns, bool displayAll) {
  ShownColumns shown;
  for (const CColumnInfo& column : columns) {
    if (!column.m_bShown && !displayAll) continue;
    // After every entry whose order is less than or equal: equal orders keep table order.
    auto at = std::upper_bound(shown.begin(), shown.end(), column.m_nOrder,
                               [](int order, const CColumnInfo* other) { return order < other->m_nOrder; });
    shown.insert(at, &column);
  }
  return shown;
}

void SaveColumnSettings(const ColumnArray& columns, CProfile& settings) {
  for (const CColumnInfo& column : columns) {
    const std::string section = ColumnSection(column.m_nField);
    settings.SetInt(section, "Alignment", column.m_nAlign);
    settings.SetInt(section, "Displayed", column.m_bShown ? 1 : 0);
    settings.SetInt(section, "Order", column.m_nOrder);
  }
  // Without this flag LoadColumns ignores the three keys written above and takes the table's
  // values.
  settings.SetInt(kUserSettings, "ColumnsSettings", 1);
}

void SaveColumnWidths(const ShownColumns& shown, CProfile& settings) {
  for (const CColumnInfo* column : shown)
    settings.SetInt(ColumnSection(column->m_nField), "Width", column->m_nWidth);
}

// From keys (3, 0), a click on 6 gives (6, 3), the next (-6, 3), and a click on 1 then gives (1,
// -6): the former key keeps its direction as the secondary one.
CSortKeys ColumnClick(CSortKeys keys, int field) {
  const int primary = keys.m_nSortKey;
  if (field != primary && field != -primary) {
    keys.m_nSecondKey = primary;
    keys.m_nSortKey = field;
  } else {
    keys.m_nSortKey = -primary;
  }
  return keys;
}

std::string SelectionText(const std::vector<const CAudioFile*>& records, const ShownColumns& shown) {
  std::string text;
  for (const CAudioFile* record : records) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (i > 0) text += '\t';
      text += record->GetFieldText(shown[i]->m_nField);
    }
    text += '\n';
  }
  return text;
}

CSelectionStatus SelectionStatus(const std::vector<const CAudioFile*>& records, const CStringTable& strings) {
  CSelectionStatus status;
  long long size = 0;
  long long time = 0;
  for (const CAudioFile* record : records) {
    // Assigned rather than appended, so each record starts the text afresh; it is cleared below
    // when there are several.
    status.m_strDescription = record->m_strArtist + " - " + record->m_strTitle;
    if (!record->m_strAlbum.empty()) status.m_strDescription += " - Album : " + record->m_strAlbum;
    if (!record->m_strDate.empty()) status.m_strDescription += " - " + record->m_strDate;
    if (record->GetGenreIndex() != kNoGenre || !record->m_strGenre.empty())
      status.m_strDescription += " [ " + record->GetGenreName() + " ]";
    size += record->m_nSize;
    time += record->m_nTime;
  }
  if (records.size() == 1) status.m_strCount = strings.Get(132);
  if (records.size() > 1) {
    status.m_strDescription.clear();
    status.m_strCount = FormatInt(strings.Get(130), static_cast<long long>(records.size()));
  }
  // The sums are 64-bit but the formatters are given an int, so a larger total shows as INT32_MAX
  // instead of wrapping.
  const auto clamp = [](long long value) {
    return static_cast<int>(std::clamp<long long>(value, 0, INT32_MAX));
  };
  status.m_strSize = CAudioFile::FormatSize(clamp(size), strings);
  status.m_strTime = CAudioFile::FormatTime(clamp(time));
  return status;
}

CRecordTotals RecordTotals(std::span<CAudioFile* const> records, const CStringTable& strings) {
  long long size = 0;
  long long time = 0;
  for (const CAudioFile* record : records) {
    size += record->m_nSize;
    time += record->m_nTime;
  }
  CRecordTotals totals;
  totals.m_strCount = FormatInt(strings.Get(129), static_cast<long long>(records.size()));
  // The size goes from the 64-bit sum straight to double, so it needs no cap: 2,500,000 is
  // formatted as 2500.0.
  totals.m_strSize = FormatDouble(strings.Get(kStringSizeFormat), static_cast<double>(size) * 0.001);
  totals.m_strTime = CAudioFile::FormatTime(static_cast<int>(std::min<long long>(time, INT32_MAX)));
  return totals;
}
