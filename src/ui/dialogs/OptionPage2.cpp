/*
 * Edits the order, visibility and alignment of the list columns on a private copy of the column
 * table. Load takes the copy and Store hands it back, so edits reach the caller's values only
 * through Store. The list rows are sorted by order value and each carries its index into the
 * table, which is how the handlers get from the selected row to the column they change. A change
 * of order or visibility reinserts the row, while an alignment change touches the table alone.
 */
#include "ui/dialogs/OptionPage2.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/ResourcePictures.h"
#include "ui/dialogs/DialogTexts.h"
#include "ui/dialogs/MarkedListBox.h"

namespace {
constexpr int kGroupOrder = 2000;
constexpr int kGroupAlignment = 2001;
// Must differ from CMarkedListBox::kMarkRole, which stores the mark on the same items.
constexpr int kColumnRole = Qt::UserRole;
}  // namespace

QPixmap LoadListMark(const IResourceModule* resources, qreal devicePixelRatio) {
  if (resources != nullptr) return LoadBitmap(*resources, kListMarkBitmap, devicePixelRatio);
  return LoadBitmap(CBuiltInResourceModule(LanguageFromEnvironment()), kListMarkBitmap, devicePixelRatio);
}

COptionPage2::COptionPage2(const COptionSheetContext& context, QWidget* parent)
    : COptionPage(context, LoadDialogTexts(context.resources, kOptionPage2Dialog), parent) {
  m_pList = new CMarkedListBox(LoadListMark(context.resources, qGuiApp->devicePixelRatio()),
                               context.highlight, this);
  m_pShow = new QCheckBox(Text(IDC_COLUMNS_SHOW), this);

  auto* order = new QGroupBox(Text(kGroupOrder), this);
  m_pUp = new QPushButton(Text(IDC_COLUMNS_UP), order);
  m_pDown = new QPushButton(Text(IDC_COLUMNS_DOWN), order);
  auto* orderLayout = new QVBoxLayout(order);
  orderLayout->addWidget(m_pUp);
  orderLayout->addWidget(m_pDown);

  auto* alignment = new QGroupBox(Text(kGroupAlignment), this);
  m_pLeft = new QRadioButton(Text(IDC_COLUMNS_LEFT), alignment);
  m_pCentred = new QRadioButton(Text(IDC_COLUMNS_CENTRED), alignment);
  m_pRight = new QRadioButton(Text(IDC_COLUMNS_RIGHT), alignment);
  auto* alignments = new QButtonGroup(this);
  // The button ids are the ColumnAlign values themselves, so the click handler can store the id
  // directly as the alignment.
  alignments->addButton(m_pLeft, static_cast<int>(ColumnAlign::Left));
  alignments->addButton(m_pRight, static_cast<int>(ColumnAlign::Right));
  alignments->addButton(m_pCentred, static_cast<int>(ColumnAlign::Centred));
  auto* alignmentLayout = new QVBoxLayout(alignment);
  alignmentLayout->addWidget(m_pLeft);
  alignmentLayout->addWidget(m_pCentred);
  alignmentLayout->addWidget(m_pRight);

  auto* side = new QVBoxLayout;
  side->addWidget(order);
  side->addWidget(alignment);
  side->addWidget(m_pShow);
  side->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_pList, 1);
  layout->addLayout(side);

  connect(m_pList, &QListWidget::currentRowChanged, this, [this] { ShowSelection(); });
  // idClicked answers to clicks and not to setChecked, so ShowSelection can tick a button without
  // writing to the table.
  connect(alignments, &QButtonGroup::idClicked, this, [this](int value) {
    if (const int column = ColumnAt(m_pList->currentRow()); column >= 0)
      m_columns[static_cast<std::size_t>(column)].m_nAlign = value;
  });
  connect(m_pShow, &QCheckBox::clicked, this, [this](bool checked) { SetShown(checked); });
  connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] {
    if (m_pList->currentRow() < 0) return;
    // setChecked does not emit clicked, so SetShown has to be called here explicitly.
    m_pShow->setChecked(!m_pShow->isChecked());
    SetShown(m_pShow->isChecked());
  });
  connect(m_pUp, &QPushButton::clicked, this, [this] { Move(-1); });
  connect(m_pDown, &QPushButton::clicked, this, [this] { Move(1); });
}

QRadioButton* COptionPage2::AlignButton(int alignment) const {
  switch (static_cast<ColumnAlign>(alignment)) {
    case ColumnAlign::Left:
      return m_pLeft;
    case ColumnAlign::Right:
      return m_pRight;
    case ColumnAlign::Centred:
      return m_pCentred;
  }
  // Reached for a number that matches none of the three; ShowSelection then falls back to the left
  // button.
  return nullptr;
}

void COptionPage2::Load(const COptionValues& values) {
  // The table must be in place before the rows are inserted, because InsertColumn reads the order
  // values from it.
  m_columns = values.columns;
  m_pList->clear();
  for (std::size_t column = 0; column < m_columns.size(); ++column) InsertColumn(static_cast<int>(column));
  m_pList->setCurrentRow(0);
  ShowSelection();
}

void COptionPage2::Store(COptionValues& values) const {
  values.columns = m_columns;
}

int COptionPage2::ColumnAt(int row) const {
  const QListWidgetItem* item = row >= 0 ? m_pList->item(row) : nullptr;
  return item != nullptr ? item->data(kColumnRole).toInt() : -1;
}

int COptionPage2::InsertColumn(int column) {
  const CColumnInfo& info = m_columns[static_cast<std::size_t>(column)];
  int row = 0;
  // Relies on the rows already being sorted. Equal values are passed over, so a new entry goes
  // after its equals: with 0, 2, 5 in the list, a column of order 2 lands in row 2.
  while (row < m_pList->count() &&
         m_columns[static_cast<std::size_t>(ColumnAt(row))].m_nOrder <= info.m_nOrder)
    ++row;
  QListWidgetItem* item = m_pList->InsertEntry(row, QString::fromStdString(info.m_strHeading), info.m_bShown);
  // ColumnAt depends on this index; without it the row would read as column 0.
  item->setData(kColumnRole, column);
  return row;
}

void COptionPage2::ReinsertSelected() {
  const int row = m_pList->currentRow();
  const int column = ColumnAt(row);
  if (column < 0) return;
  // Keeps the removal from announcing a passing selection, which would make ShowSelection load
  // another column into the controls.
  const QSignalBlocker quiet(m_pList);
  // takeItem hands ownership to the caller, so the entry is deleted here. It must be gone before
  // InsertColumn scans the list, or the column would be compared with itself.
  delete m_pList->takeItem(row);
  m_pList->setCurrentRow(InsertColumn(column));
}

void COptionPage2::ShowSelection() {
  const int column = ColumnAt(m_pList->currentRow());
  if (column < 0) return;
  const CColumnInfo& info = m_columns[static_cast<std::size_t>(column)];
  m_pShow->setChecked(info.m_bShown);
  // An alignment outside the three ticks "Gauche", as the list draws it.
  QRadioButton* button = AlignButton(info.m_nAlign);
  (button != nullptr ? button : m_pLeft)->setChecked(true);
}

void COptionPage2::SetShown(bool shown) {
  const int column = ColumnAt(m_pList->currentRow());
  if (column < 0) return;
  m_columns[static_cast<std::size_t>(column)].m_bShown = shown;
  ReinsertSelected();
}

void COptionPage2::Move(int step) {
  const int row = m_pList->currentRow();
  const int neighbour = row + step;
  if (row < 0 || neighbour < 0 || neighbour >= m_pList->count()) return;
  // Moving row 2 down with orders 2 and 3 gives it 3 and its neighbour 2. Reinserting the moved
  // entry then places it after the neighbour, in row 3, and no other row has to be touched.
  m_columns[static_cast<std::size_t>(ColumnAt(row))].m_nOrder += step;
  m_columns[static_cast<std::size_t>(ColumnAt(neighbour))].m_nOrder -= step;
  ReinsertSelected();
}
