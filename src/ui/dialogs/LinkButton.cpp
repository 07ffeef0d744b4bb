/*
 * Draws a link as a button. LinkFont serves both the size hint and the painting, so the two
 * measure the text alike; clicks, keys and focus come from QAbstractButton.
 */
#include "ui/dialogs/LinkButton.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

CLinkButton::CLinkButton(const QString& address, QColor colour, QWidget* parent)
    : QAbstractButton(parent), m_colour(colour) {
  setText(address);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // The tooltip gives the full address even when the painted one is shortened.
  setToolTip(address);
}

QFont CLinkButton::LinkFont() const {
  QFont link = font();
  link.setUnderline(true);
  return link;
}

QSize CLinkButton::sizeHint() const {
  const QFontMetrics metrics(LinkFont());
  // The 8 matches what paintEvent takes off before it shortens: a text 200 wide asks for 208 and
  // is then drawn whole.
  return {metrics.horizontalAdvance(text()) + 8, metrics.height() + 4};
}

void CLinkButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFont link = LinkFont();
  painter.setFont(link);
  painter.setPen(m_colour);
  // An address longer than the button keeps its start and its end.
  const QFontMetrics metrics(link);
  const QString shown = metrics.elidedText(text(), Qt::ElideMiddle, width() - 8);
  const QRect line(0, 2, width(), metrics.height());
  painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    const int textWidth = metrics.horizontalAdvance(shown);
    // Leaves 2 pixels on each side of the text: at width 208 with text 200 the frame starts at 2
    // and is 204 wide.
    focus.rect = QRect((width() - textWidth) / 2 - 2, 1, textWidth + 4, metrics.height() + 2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}
