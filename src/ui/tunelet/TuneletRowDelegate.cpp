/*
 * Paints and measures list rows as an icon at the left and one line of text on a white or
 * highlighted background, for items that carry data under Qt::UserRole. The icon and the row
 * height are shared by all such rows, so changing the icon calls for a repaint of the view.
 */
#include "ui/tunelet/TuneletRowDelegate.h"

#include <QPainter>
#include <QPen>

#include "ui/frame/TransparentBitmap.h"

CTuneletRowDelegate::CTuneletRowDelegate(const QFont& font, QColor highlight, QObject* parent)
    : QStyledItemDelegate(parent), m_font(font), m_highlight(highlight) {}

void CTuneletRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  if (!index.data(Qt::UserRole).isValid()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const QRect row = option.rect;
  const int iconWidth = m_pIcon != nullptr ? m_pIcon->Width() : 0;
  QRect text = row;
  text.setLeft(row.left() + iconWidth + kIconGap);
  const bool selected = option.state & QStyle::State_Selected;

  painter->save();
  painter->setFont(m_font);
  // Only the part right of the icon is filled, so the highlight does not run behind the icon.
  painter->fillRect(text, selected ? m_highlight : QColor(Qt::white));
  if (m_pIcon != nullptr) m_pIcon->DrawTransparent(*painter, row.left(), row.top());
  if (option.state & QStyle::State_HasFocus) {
    // A dotted rectangle in the text's colour, as list boxes mark their focus row, whatever the
    // style draws for focus (which may not show on the highlight colour).
    QPen dots(selected ? QColor(Qt::white) : QColor(Qt::black));
    dots.setStyle(Qt::DotLine);
    // Width 0 is a cosmetic pen, one pixel wide under any scaling.
    dots.setWidth(0);
    painter->setPen(dots);
    // An outlined rectangle covers one pixel more than its size each way, so it is shrunk by one
    // to stay inside the row.
    painter->drawRect(text.adjusted(0, 0, -1, -1));
  }
  painter->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
  painter->drawText(text.adjusted(kTextIndent, 0, 0, 0),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
  painter->restore();
}

QSize CTuneletRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!index.data(Qt::UserRole).isValid()) return QStyledItemDelegate::sizeHint(option, index);
  return {option.rect.width(), m_nRowHeight};
}
