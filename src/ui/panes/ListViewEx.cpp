/*
 * Shows one model in four styles through two stacked Qt views, a tree view for details and a list
 * view for the other three, with one selection model between them, so rows picked in one style
 * stay picked in the next. SetModel sets up that sharing, and SelectionModel has nothing to return
 * before it. Input reaching either view goes to virtual hooks on the owner, which derived panes
 * override. In details, drawRow fills the row's highlight, has the delegate draw each cell and
 * adds the focus frame last; both ask the owner's RowHighlighted, which depends on the focus, so
 * focus changes repaint the view.
 */
#include "ui/panes/ListViewEx.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedLayout>

namespace {

constexpr int kLabelMargin = 2;  // each side of the first column's text
constexpr int kCellMargin = 6;   // each side of the other columns' texts
constexpr int kSmallIcon = 16;
constexpr int kLargeIcon = 32;

// The keypad modifier is not among those excluded, so Enter on the numeric keypad, which carries
// it, counts as well.
bool IsPlainEnter(const QKeyEvent* event) {
  return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
}

}  // namespace

// --- CFullRowDelegate ---------------------------------------------------------------------------

CFullRowDelegate::CFullRowDelegate(CListViewEx& owner) : QStyledItemDelegate(&owner), m_owner(owner) {}

void CFullRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const bool selected = opt.state & QStyle::State_Selected;
  // Selected and highlighted differ: a selected row of a pane without the focus is drawn plain
  // unless the owner shows its selection always.
  const bool highlighted = m_owner.RowHighlighted(selected);
  QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();

  if (!m_owner.GetFullRowSelection()) {
    // Qt's own drawing, with the highlight and the focus mark on the first column only.
    if (index.column() > 0 || !highlighted) opt.state &= ~QStyle::State_Selected;
    // drawRow draws cells one by one, so a focus state left on a later column would put a second
    // focus mark in the row.
    if (index.column() > 0) opt.state &= ~QStyle::State_HasFocus;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    return;
  }

  painter->save();
  const QPalette& palette = opt.palette;
  // The Active group is named outright so that the highlight keeps its colour when the window is
  // inactive.
  if (highlighted) painter->fillRect(opt.rect, palette.brush(QPalette::Active, QPalette::Highlight));

  QRect label = opt.rect;
  int margin = kCellMargin;
  if (index.column() == 0) {
    margin = kLabelMargin;
    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    if (!icon.isNull()) {
      const QRect iconRect(opt.rect.left() + kLabelMargin,
                           opt.rect.top() + (opt.rect.height() - kSmallIcon) / 2, kSmallIcon, kSmallIcon);
      icon.paint(painter, iconRect, Qt::AlignCenter, highlighted ? QIcon::Selected : QIcon::Normal);
      // QRect::right() is the last pixel inside, hence the + 1. In a cell starting at 0 the icon
      // covers 2 to 17, the label starts at 20 and its text, after the margin, at 22.
      label.setLeft(iconRect.right() + 1 + kLabelMargin);
    }
  }

  const QString text = index.data(Qt::DisplayRole).toString();
  // ShortenText takes the margins of both sides as one number: a column 100 wide with margin 6
  // leaves 88 for the text.
  const QString shown = CListViewEx::ShortenText(text, opt.fontMetrics, label.width(), 2 * margin);
  Qt::Alignment align = Qt::AlignLeft;
  if (shown.size() == text.size()) {
    const QVariant wanted = index.data(Qt::TextAlignmentRole);
    // Only the horizontal part of the model's alignment is used; the vertical centring is added
    // when the text is drawn.
    if (wanted.isValid()) align = Qt::Alignment(wanted.toInt()) & Qt::AlignHorizontal_Mask;
  }
  QColor colour = highlighted ? palette.color(QPalette::Active, QPalette::HighlightedText)
                              : palette.color(QPalette::Active, QPalette::Text);
  const QVariant foreground = index.data(Qt::ForegroundRole);
  // The model's own text colour applies to plain rows only, since it might not be readable on the
  // highlight.
  if (!highlighted && foreground.canConvert<QBrush>()) colour = foreground.value<QBrush>().color();
  painter->setPen(colour);
  painter->setFont(opt.font);
  const QRect textRect = label.adjusted(margin, 0, -margin, 0);
  painter->drawText(textRect, int(align | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextDontClip, shown);
  painter->restore();
}

// --- COwnedItemView ----------------------------------------------------------------------------

template <class TView>
COwnedItemView<TView>::COwnedItemView(CListViewEx& owner) : TView(&owner), m_owner(owner) {}

template <class TView>
void COwnedItemView<TView>::keyPressEvent(QKeyEvent* event) {
  // A hook that returns true swallows the key; on false Qt's own handling, such as moving the
  // current row, still runs.
  if (!m_owner.OnKeyPress(event)) TView::keyPressEvent(event);
}

template <class TView>
void COwnedItemView<TView>::startDrag(Qt::DropActions) {
  // The base method is not called, so Qt starts no drag of its own and the hook has to build the
  // whole drag.
  m_owner.OnStartDrag();
}

template <class TView>
void COwnedItemView<TView>::contextMenuEvent(QContextMenuEvent* event) {
  // From the keyboard the menu opens under the current row, where the eyes are, rather than
  // wherever the mouse pointer was left.
  QPoint at = event->globalPos();
  const QModelIndex current = this->currentIndex();
  if (event->reason() != QContextMenuEvent::Mouse && current.isValid())
    at = this->viewport()->mapToGlobal(this->visualRect(current).bottomLeft());
  m_owner.OnContextMenu(at);
}

template <class TView>
void COwnedItemView<TView>::mouseDoubleClickEvent(QMouseEvent* event) {
  // The hook runs before Qt's handling and without a look at what lies under the pointer, so an
  // override must cope with an empty selection.
  m_owner.OnActivate();
  TView::mouseDoubleClickEvent(event);
}

// The members are defined in this file and the header declares these two instantiations extern, so
// a third view type needs a line in both places.
template class COwnedItemView<QTreeView>;
template class COwnedItemView<QListView>;

// --- CDetailsView -------------------------------------------------------------------------------

CDetailsView::CDetailsView(CListViewEx& owner) : COwnedItemView(owner) {
  // With no decoration, no expanding and no indentation the tree looks like a flat table.
  setRootIsDecorated(false);
  setItemsExpandable(false);
  // Lets Qt measure one row and use its height for the rest, which matters in long lists.
  setUniformRowHeights(true);
  setIndentation(0);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setAllColumnsShowFocus(true);
  setTextElideMode(Qt::ElideRight);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  // Without this the header does not emit sectionClicked, on which OnHeaderClicked depends.
  header()->setSectionsClickable(true);
  header()->setHighlightSections(false);
}

void CDetailsView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  QHeaderView* head = header();
  QItemSelectionModel* selection = selectionModel();
  const bool full = m_owner.GetFullRowSelection();
  const bool rowSelected = selection && selection->isSelected(index.siblingAtColumn(0));
  const bool highlighted = m_owner.RowHighlighted(rowSelected);

  int left = 0;
  int right = 0;
  bool first = true;
  // Finds the left and right ends of the visible columns in viewport coordinates, which go
  // negative when scrolled sideways. Columns of 120 and 80 scrolled by 50 give left -50 and right
  // 150.
  for (int visual = 0; visual < head->count(); ++visual) {
    const int logical = head->logicalIndex(visual);
    if (head->isSectionHidden(logical)) continue;
    const int x = head->sectionViewportPosition(logical);
    if (first) left = x;
    first = false;
    right = x + head->sectionSize(logical);
  }
  QRect highlight(left, option.rect.top(), right - left, option.rect.height());
  // Only ever widens. In a viewport 300 wide a highlight from -50 to 149 is stretched to 299, the
  // last pixel; one that already reaches past the edge keeps its width.
  if (full && m_owner.GetHighlightToClientWidth() && highlight.right() < viewport()->width() - 1)
    highlight.setRight(viewport()->width() - 1);
  if (full && highlighted)
    painter->fillRect(highlight, palette().brush(QPalette::Active, QPalette::Highlight));

  // Compares rows, not indexes, because the current index may lie in another column.
  const bool isCurrent = currentIndex().isValid() && currentIndex().row() == index.row();
  const bool focused = m_owner.ViewHasFocus();
  for (int visual = 0; visual < head->count(); ++visual) {
    const int logical = head->logicalIndex(visual);
    if (head->isSectionHidden(logical)) continue;
    QStyleOptionViewItem cell = option;
    cell.rect = QRect(head->sectionViewportPosition(logical), option.rect.top(), head->sectionSize(logical),
                      option.rect.height());
    if (!cell.rect.intersects(option.rect.united(highlight))) continue;
    const QModelIndex cellIndex = index.siblingAtColumn(logical);
    // The incoming state describes the row as a whole, so both flags are cleared and then set
    // again for each cell.
    cell.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    if (selection && selection->isSelected(cellIndex)) cell.state |= QStyle::State_Selected;
    if (!full && isCurrent && focused && logical == head->logicalIndex(0))
      cell.state |= QStyle::State_HasFocus;
    cell.features |= QStyleOptionViewItem::HasDisplay;
    itemDelegateForIndex(cellIndex)->paint(painter, cell, cellIndex);
  }

  // Drawn after the cells, which would otherwise paint over the frame.
  if (full && isCurrent && focused) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = highlight;
    // Some styles draw the focus frame only when the last focus change is marked as coming from
    // the keyboard.
    focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
    focus.backgroundColor = highlighted ? palette().color(QPalette::Active, QPalette::Highlight)
                                        : palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
  }
}

void CDetailsView::focusInEvent(QFocusEvent* event) {
  QTreeView::focusInEvent(event);
  // The highlight of every selected row depends on the focus, so the whole viewport is repainted,
  // here and when the focus leaves.
  viewport()->update();
  m_owner.OnFocusIn();
}

void CDetailsView::focusOutEvent(QFocusEvent* event) {
  QTreeView::focusOutEvent(event);
  viewport()->update();
}

// --- CIconsView ---------------------------------------------------------------------------------

CIconsView::CIconsView(CListViewEx& owner) : COwnedItemView(owner) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The styles share one selection of whole rows: an item picked here is its row in details.
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(true);
  setWrapping(true);
}

// --- CListViewEx --------------------------------------------------------------------------------

CListViewEx::CListViewEx(QWidget* parent) : QWidget(parent) {
  m_pDetails = new CDetailsView(*this);
  m_pIcons = new CIconsView(*this);
  m_pDelegate = new CFullRowDelegate(*this);
  // Only the details view gets the delegate; the icon view keeps Qt's default one.
  m_pDetails->setItemDelegate(m_pDelegate);
  m_pStack = new QStackedLayout(this);
  m_pStack->setContentsMargins(0, 0, 0, 0);
  m_pStack->addWidget(m_pDetails);
  m_pStack->addWidget(m_pIcons);
  connect(m_pDetails->header(), &QHeaderView::sectionClicked, this,
          [this](int section) { OnHeaderClicked(section); });
  SetFullRowSelection(true);
  SetViewStyle(ListViewStyle::Details);
}

CListViewEx::~CListViewEx() = default;

void CListViewEx::SetModel(QAbstractItemModel* model) {
  // Must be read first: setModel gives each view a new selection model and does not delete the one
  // it replaces.
  QItemSelectionModel* old = m_pDetails->selectionModel();
  m_pDetails->setModel(model);
  m_pIcons->setModel(model);
  m_pIcons->setModelColumn(0);
  QItemSelectionModel* shared = m_pDetails->selectionModel();
  QItemSelectionModel* unused = m_pIcons->selectionModel();
  // The details view's selection model serves both views, which leaves the icon view's new one and
  // the previous shared one without a user. The comparisons keep a model still in use from being
  // deleted.
  m_pIcons->setSelectionModel(shared);
  if (unused && unused != shared) unused->deleteLater();
  if (old && old != shared) old->deleteLater();
  connect(shared, &QItemSelectionModel::selectionChanged, this, [this] { OnSelectionChanged(); });
}

bool CListViewEx::SetFullRowSelection(bool on) {
  const bool changed = on != m_bFullRowSelection;
  m_bFullRowSelection = on;
  m_pDetails->setAllColumnsShowFocus(on);
  if (changed && m_eStyle == ListViewStyle::Details) m_pDetails->viewport()->update();
  return changed;
}

void CListViewEx::SetHighlightToClientWidth(bool on) {
  m_bHighlightToClientWidth = on;
  m_pDetails->viewport()->update();
}

void CListViewEx::SetShowSelectionAlways(bool on) {
  m_bShowSelectionAlways = on;
  CurrentView()->viewport()->update();
}

void CListViewEx::SetViewStyle(ListViewStyle style) {
  // Must come before m_eStyle changes, since ViewHasFocus asks the view of the current style, and
  // switching the stack hides the view that had the focus.
  const bool hadFocus = ViewHasFocus();
  m_eStyle = style;
  switch (style) {
    case ListViewStyle::Details:
      break;
    case ListViewStyle::SmallIcons:
      m_pIcons->setViewMode(QListView::ListMode);
      m_pIcons->setFlow(QListView::LeftToRight);
      m_pIcons->setIconSize(QSize(kSmallIcon, kSmallIcon));
      // An empty size turns the grid off, which undoes the fixed cells that LargeIcons may have
      // set before.
      m_pIcons->setGridSize(QSize());
      m_pIcons->setWordWrap(false);
      break;
    case ListViewStyle::LargeIcons:
      m_pIcons->setViewMode(QListView::IconMode);
      m_pIcons->setFlow(QListView::LeftToRight);
      m_pIcons->setIconSize(QSize(kLargeIcon, kLargeIcon));
      m_pIcons->setGridSize(QSize(100, 72));
      m_pIcons->setWordWrap(true);
      m_pIcons->setTextElideMode(Qt::ElideRight);
      break;
    case ListViewStyle::List:
      m_pIcons->setViewMode(QListView::ListMode);
      // Fills a column from top to bottom before starting the next, unlike SmallIcons, which fills
      // rows.
      m_pIcons->setFlow(QListView::TopToBottom);
      m_pIcons->setIconSize(QSize(kSmallIcon, kSmallIcon));
      m_pIcons->setGridSize(QSize());
      m_pIcons->setWordWrap(false);
      break;
  }
  if (style != ListViewStyle::Details) {
    // setViewMode resets these.
    m_pIcons->setMovement(QListView::Static);
    m_pIcons->setWrapping(true);
    m_pIcons->setResizeMode(QListView::Adjust);
  }
  m_pStack->setCurrentWidget(CurrentView());
  setFocusProxyToCurrent();
  if (hadFocus) CurrentView()->setFocus();
}

void CListViewEx::setFocusProxyToCurrent() {
  // Focus given to the pane thus lands on the visible view, the one ViewHasFocus tests.
  setFocusProxy(CurrentView());
}

QAbstractItemView* CListViewEx::CurrentView() const {
  if (m_eStyle == ListViewStyle::Details) return m_pDetails;
  return m_pIcons;
}

QItemSelectionModel* CListViewEx::SelectionModel() const {
  return m_pDetails->selectionModel();
}

QList<int> CListViewEx::SelectedRows() const {
  QList<int> rows;
  QItemSelectionModel* selection = SelectionModel();
  if (!selection) return rows;
  // A row counts as soon as one of its cells is selected (selectedRows wants every column).
  for (const QItemSelectionRange& range : selection->selection()) {
    if (range.parent().isValid()) continue;
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  }
  // Ranges can share rows: 2 to 4 in one column and 4 to 5 in another give 2, 3, 4, 4, 5. unique
  // drops only neighbouring duplicates, so the sort has to come first.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

bool CListViewEx::ViewHasFocus() const {
  return CurrentView()->hasFocus();
}

bool CListViewEx::RowHighlighted(bool selected) const {
  return selected && (m_bShowSelectionAlways || ViewHasFocus());
}

QString CListViewEx::ShortenText(const QString& text, const QFontMetrics& metrics, int width, int margin) {
  if (text.isEmpty() || metrics.horizontalAdvance(text) + margin <= width) return text;
  static const QString kDots = QStringLiteral("...");
  // Can be negative in a very narrow column; then no start fits and the search ends at one
  // character.
  const int room = width - margin - metrics.horizontalAdvance(kDots);
  // The widths of the starts of a text grow with their length, so the longest start that fits
  // is found by halving instead of cutting one character at a time.
  int low = 1;  // at least one character stays
  // The whole text is known not to fit. A text of one character gives 0 here, so the loop is
  // skipped and that character is kept.
  int high = text.size() - 1;
  while (low < high) {
    // Rounds up, or low = 4 and high = 5 would give 4 for ever. With 10 pixels a character, 8
    // characters and room 43, mid runs 4 (fits), 6 and 5 (too wide), so 4 are kept.
    const int mid = (low + high + 1) / 2;
    if (metrics.horizontalAdvance(text.left(mid)) <= room)
      low = mid;
    else
      high = mid - 1;
  }
  int keep = low;
  // Where more than one unit is kept, a cut inside a surrogate pair moves back by one unit, so
  // that no half character stands before the dots.
  if (keep > 1 && keep < text.size() && text.at(keep).isLowSurrogate()) --keep;
  return text.left(keep) + kDots;
}

bool CListViewEx::OnKeyPress(QKeyEvent* event) {
  // Enter acts, and then gets the list's own handling too.
  if (IsPlainEnter(event)) OnActivate();
  return false;
}

void CListViewEx::OnContextMenu(const QPoint&) {}

void CListViewEx::OnHeaderClicked(int) {}
