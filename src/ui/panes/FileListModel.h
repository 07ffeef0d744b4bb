#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <vector>

#include "catalogue/Columns.h"

class CAudioFile;
class CStringTable;

// The rows of a file list: audio file records (not owned) in display order, one column per shown
// column descriptor. The four view styles of a list share one such model; the icon styles show
// its first column.
class CFileListModel : public QAbstractTableModel {
public:
  static constexpr int RecordRole = Qt::UserRole + 1;  // the row's CAudioFile*

  explicit CFileListModel(QObject* parent = nullptr);

  // The columns, left to right; the descriptors must outlive the model or the next call.
  void SetColumns(ShownColumns shown);
  const ShownColumns& Columns() const { return m_shown; }
  // The field number shown in `column`, 0 when there is no such column.
  int FieldOfColumn(int column) const;
  // The column that shows `field` (ignoring its sign), -1 when none does.
  int ColumnOfField(int field) const;

  // Replaces the rows with the first `maxRows` of `records`, in that order, then orders them by
  // `keys` (the two-level stable sort: numbers as numbers, texts in the locale's reading order
  // without regard to case). Selections are dropped.
  void SetRecords(const std::vector<CAudioFile*>& records, int maxRows, CSortKeys keys);
  void Clear();
  // Stable sort of the rows as they are, by one signed key; selections follow their rows.
  void SortByKey(int key);

  CAudioFile* Record(int row) const;
  const std::vector<CAudioFile*>& Records() const { return m_records; }
  // Tells the views that the records' texts changed (after a tag write).
  void RecordsChanged();

  // The image of every row (file image with its overlay), in the sizes the styles use.
  void SetFileIcon(QIcon icon);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
  Qt::Alignment ColumnAlignment(int column) const;

  std::vector<CAudioFile*> m_records;
  ShownColumns m_shown;
  QIcon m_fileIcon;
};
