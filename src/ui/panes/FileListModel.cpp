/*
 * Holds a file list's rows as record pointers and makes their texts, alignment and icon only when
 * a view asks. Sorting first works out an order of row numbers and then moves the pointers by it.
 * New records or columns reset the model, whereas sorting the present rows is announced as a
 * layout change, with the views' persistent indexes moved to the new rows.
 */
#include "ui/panes/FileListModel.h"

#include <QFile>

#include "audio/AudioFile.h"
#include "ui/ReadingOrder.h"

namespace {

// The two kinds of bytes need different decoders: a file name in the system's encoding could be
// garbled if read as UTF-8.
QString FieldText(const CAudioFile& record, int field) {
  const std::string text = record.GetFieldText(field);
  // Names and folders are the file system's bytes, every other text is UTF-8.
  if (field == static_cast<int>(FieldId::FileName) || field == static_cast<int>(FieldId::Location))
    return QFile::decodeName(QByteArray::fromStdString(text));
  return QString::fromStdString(text);
}

// The rows of `records` in their order by one signed key, stably (ties keep their order, in
// both directions): numbers as numbers, texts as people read them, as the tree orders its nodes.
std::vector<std::size_t> SortedRows(const std::vector<CAudioFile*>& records, int key) {
  // Text keys are split into field and direction: -3 sorts by field 3, descending. Number keys
  // keep their sign and go to the comparison below.
  if (key != 0 && !CAudioFile::ComparesNumbers(key)) {
    const int field = key < 0 ? -key : key;
    return CReadingOrder().StableOrder(
        records.size(), [&](std::size_t row) { return FieldText(*records[row], field); }, key < 0);
  }
  // Row numbers are sorted instead of the records, so that a caller can also tell where each old
  // row went.
  std::vector<std::size_t> order(records.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  StableSortByKey(order, key, [&records](std::size_t a, std::size_t b, int k) {
    return CAudioFile::CompareByField(*records[a], *records[b], k);
  });
  return order;
}

void SortRecords(std::vector<CAudioFile*>& records, int key) {
  if (key == 0) return;
  const std::vector<std::size_t> order = SortedRows(records, key);
  // order[row] is the old row that belongs at `row`: the order 2, 0, 1 turns A, B, C into C, A, B.
  std::vector<CAudioFile*> sorted(records.size());
  for (std::size_t row = 0; row < order.size(); ++row) sorted[row] = records[order[row]];
  records = std::move(sorted);
}

}  // namespace

CFileListModel::CFileListModel(QObject* parent) : QAbstractTableModel(parent) {}

// The reset makes the views ask again for the column count and headings.
void CFileListModel::SetColumns(ShownColumns shown) {
  beginResetModel();
  m_shown = std::move(shown);
  endResetModel();
}

int CFileListModel::FieldOfColumn(int column) const {
  if (column < 0 || column >= static_cast<int>(m_shown.size())) return 0;
  return m_shown[static_cast<std::size_t>(column)]->m_nField;
}

int CFileListModel::ColumnOfField(int field) const {
  const int wanted = field < 0 ? -field : field;
  for (std::size_t i = 0; i < m_shown.size(); ++i)
    if (m_shown[i]->m_nField == wanted) return static_cast<int>(i);
  return -1;
}

void CFileListModel::SetRecords(const std::vector<CAudioFile*>& records, int maxRows, CSortKeys keys) {
  beginResetModel();
  // A negative limit counts as 0 before the cast, which would otherwise turn it into a huge
  // number. The cut comes before the sort, so the rows kept are the first of the source, not the
  // first in sorted order.
  const std::size_t count = std::min(records.size(), static_cast<std::size_t>(std::max(maxRows, 0)));
  m_records.assign(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(count));
  // By the secondary key, then again by the primary one: ties of the primary key keep the
  // secondary order, remaining ties the source's.
  SortRecords(m_records, keys.m_nSecondKey);
  SortRecords(m_records, keys.m_nSortKey);
  endResetModel();
}

void CFileListModel::Clear() {
  beginResetModel();
  m_records.clear();
  endResetModel();
}

void CFileListModel::SortByKey(int key) {
  if (key == 0 || m_records.empty()) return;
  // This must come before the rows move: views and selections prepare for the change here, for
  // instance by storing persistent indexes.
  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const std::vector<std::size_t> order = SortedRows(m_records, key);
  std::vector<CAudioFile*> sorted(m_records.size());
  std::vector<int> newRowOf(m_records.size());
  for (std::size_t row = 0; row < order.size(); ++row) {
    sorted[row] = m_records[order[row]];
    // The inverse of `order`: with 2, 0, 1, old row 2 goes to 0, old row 0 to 1 and old row 1 to
    // 2.
    newRowOf[order[row]] = static_cast<int>(row);
  }
  m_records = std::move(sorted);
  // These indexes still carry the old row numbers although the records have moved, so each can be
  // looked up in newRowOf. Its column stays the same.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& index : before)
    after.push_back(createIndex(newRowOf[static_cast<std::size_t>(index.row())], index.column()));
  changePersistentIndexList(before, after);
  Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Null for a row out of range, including the -1 of an invalid index; data() relies on this.
CAudioFile* CFileListModel::Record(int row) const {
  if (row < 0 || row >= static_cast<int>(m_records.size())) return nullptr;
  return m_records[static_cast<std::size_t>(row)];
}

void CFileListModel::RecordsChanged() {
  // Without a row or a column there is no valid corner index to announce.
  if (m_records.empty() || m_shown.empty()) return;
  Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void CFileListModel::SetFileIcon(QIcon icon) {
  m_fileIcon = std::move(icon);
  // Only the first column shows the icon, so the other cells need no repaint.
  if (!m_records.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

int CFileListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells of a table have no children.
  return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

int CFileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

Qt::Alignment CFileListModel::ColumnAlignment(int column) const {
  // The first column stays left-aligned whatever its descriptor says, as the list control did.
  if (column <= 0 || column >= static_cast<int>(m_shown.size())) return Qt::AlignLeft | Qt::AlignVCenter;
  switch (static_cast<ColumnAlign>(m_shown[static_cast<std::size_t>(column)]->m_nAlign)) {
    case ColumnAlign::Right:
      return Qt::AlignRight | Qt::AlignVCenter;
    case ColumnAlign::Centred:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case ColumnAlign::Left:
      break;
  }
  // Reached by Left and by a descriptor value that matches none of the cases.
  return Qt::AlignLeft | Qt::AlignVCenter;
}

QVariant CFileListModel::data(const QModelIndex& index, int role) const {
  const CAudioFile* record = Record(index.row());
  if (!record || index.column() < 0 || index.column() >= columnCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return FieldText(*record, FieldOfColumn(index.column()));
    case Qt::TextAlignmentRole:
      // Qt's alignment role is passed as a plain int in the variant.
      return static_cast<int>(ColumnAlignment(index.column()));
    case Qt::DecorationRole:
      if (index.column() == 0 && !m_fileIcon.isNull()) return m_fileIcon;
      return {};
    case RecordRole:
      // Stored as void*, so a reader must take out a void* and cast it to CAudioFile*; asking the
      // variant for another pointer type would give null.
      return QVariant::fromValue(static_cast<void*>(const_cast<CAudioFile*>(record)));
    default:
      return {};
  }
}

QVariant CFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Row headers get no text, as only the horizontal header is served.
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole)
    return QString::fromStdString(m_shown[static_cast<std::size_t>(section)]->m_strHeading);
  if (role == Qt::TextAlignmentRole) return static_cast<int>(ColumnAlignment(section));
  return {};
}

// Rows can be dragged out, but nothing can be dropped on them or edited. The last flag spares
// views from asking for children.
Qt::ItemFlags CFileListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}
