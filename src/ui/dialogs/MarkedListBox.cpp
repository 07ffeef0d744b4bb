/*
 * Shows a single-selection list in which an entry can carry a small picture before its text.
 * InsertEntry stores the mark in the item, and the delegate reads it back through kMarkRole and
 * paints the whole row itself, taking the picture and highlight colour from the list. Painting and
 * size hint reserve the same space for the picture, so they have to change together.
 */
#include "ui/dialogs/MarkedListBox.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionFocusRect>

CMarkedListBox::CMarkedListBox(QPixmap mark, QColor highlight, QWidget* parent)
    : QListWidget(parent), m_mark(std::move(mark)), m_highlight(highlight) {
  setItemDelegate(new CMarkedListDelegate(*this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Suits the delegate, whose row height depends on the font and the mark but not on the text.
  setUniformItemSizes(true);
  QPalette colours = palette();
  // The delegate fills unselected rows with white, so the area below the last row has to match
  // under any theme.
  colours.setColor(QPalette::Base, Qt::white);
  setPalette(colours);
}

QListWidgetItem* CMarkedListBox::InsertEntry(int row, const QString& text, bool marked) {
  auto* item = new QListWidgetItem(text);
  SetMarked(item, marked);
  // A negative row appends: in a list of 3 entries, -1 becomes 3.
  insertItem(row < 0 ? count() : row, item);
  return item;
}

void CMarkedListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const bool selected = option.state.testFlag(QStyle::State_Selected);
  const QRect rect = option.rect;
  // The view uses one painter for many rows, so pen and font are put back at the end.
  painter->save();
  painter->fillRect(rect, selected ? m_list.Highlight() : QColor(Qt::white));
  CTransparentBitmap& mark = m_list.Mark();
  // The width is reserved in every row, marked or not, which keeps the texts aligned. A null
  // picture takes none, and the text then starts after the gap alone.
  const int markWidth = mark.IsNull() ? 0 : mark.Width();
  if (index.data(CMarkedListBox::kMarkRole).toBool() && !mark.IsNull())
    mark.DrawTransparent(*painter, rect.left(), rect.top() + (rect.height() - mark.Height()) / 2);
  painter->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
  painter->setFont(option.font);
  const QRect textRect = rect.adjusted(markWidth + CMarkedListBox::kTextGap, 0, 0, 0);
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
  if (option.state.testFlag(QStyle::State_HasFocus)) {
    QStyleOptionFocusRect focus;
    // Copies only the base part (state, palette, direction), as the two options are different
    // derived types; the rectangle and background are set after it so that they hold.
    focus.QStyleOption::operator=(option);
    focus.rect = rect;
    focus.backgroundColor = selected ? m_list.Highlight() : QColor(Qt::white);
    // The option may come without a widget; the application's style then draws the frame.
    QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
  }
  painter->restore();
}

QSize CMarkedListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QFontMetrics metrics(option.font);
  CTransparentBitmap& mark = m_list.Mark();
  const int markWidth = mark.IsNull() ? 0 : mark.Width();
  // The taller of text and picture decides, so neither is cut: a 13 pixel font with a 16 pixel
  // mark gives 16.
  const int height = std::max(metrics.height(), mark.IsNull() ? 0 : mark.Height());
  return {markWidth + CMarkedListBox::kTextGap +
              metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 4,
          height};
}
