/*
 * Scrolls a fixed list of text lines by moving one offset, m_nTop. The constructor gives each
 * entry an absolute line number, and the first paint fixes the geometry and starts the timer. From
 * then on each accepted tick lowers the offset and requests a paint, and the paint places every
 * line from the offset and clears the flag that holds back further ticks. Nothing moves before the
 * first paint.
 */
#include "ui/dialogs/CreditsScroller.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

#include "resources/StringTable.h"

CCreditsScroller::CCreditsScroller(std::span<const CCreditEntry> credits, const CStringTable& strings,
                                   QColor colour, QWidget* parent)
    : QWidget(parent), m_colour(colour) {
  setObjectName(QStringLiteral("creditsScroller"));
  // Each paint covers the whole window: nothing needs erasing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  int line = 0;
  for (const CCreditEntry& entry : credits) {
    line += entry.m_nAdvance;
    m_lines.push_back(
        {line, entry.m_eColumn, entry.m_bEmphasis, QString::fromStdString(CreditText(entry, strings))});
  }
  m_nTotalLines = line;
}

QSize CCreditsScroller::sizeHint() const {
  QFont semiBold = font();
  semiBold.setWeight(QFont::DemiBold);
  const QFontMetrics plain(font());
  const QFontMetrics bold(semiBold);
  int side = 0;
  int centre = 0;
  for (const CLine& line : m_lines) {
    const int width = (line.m_bEmphasis ? bold : plain).horizontalAdvance(line.m_strText);
    if (line.m_eColumn == CreditColumn::Centre) {
      centre = std::max(centre, width);
    } else {
      side = std::max(side, width);
    }
  }
  constexpr int kMargin = 16;
  // The side columns mirror each other, so the wider one counts twice. With side 100 and centre
  // 150 the width is max(2 * 110, 150) + 32 = 252.
  return {std::max(2 * (side + kColumnGap), centre) + 2 * kMargin, 12 * bold.height()};
}

void CCreditsScroller::paintEvent(QPaintEvent*) {
  m_bPaintPending = false;
  if (m_bFirstPaint) {
    // The window's size now is its size for good: a resize later is not followed.
    m_bFirstPaint = false;
    m_nWidth = width();
    m_nHeight = height();
    m_nTop = m_nHeight;
    m_font = font();
    m_semiBold = m_font;
    m_semiBold.setWeight(QFont::DemiBold);
    // Plain lines use the semi-bold height too, so all rows are evenly spaced.
    m_nLineHeight = QFontMetrics(m_semiBold).height();
    m_timer.start(kTickMs, this);
  }
  QPainter painter(this);
  // Uses the current rect(), not the stored size, because an opaque widget must fill all of itself
  // even after a resize.
  painter.fillRect(rect(), Qt::black);
  painter.setPen(m_colour);
  const int middle = m_nWidth / 2;
  m_drawn.clear();
  for (const CLine& line : m_lines) {
    const int y = m_nTop + line.m_nLine * m_nLineHeight;
    // Lines appear and vanish whole. With height 240 and line height 20, a line is drawn for y
    // from 1 to 219.
    if (y <= 0 || y >= m_nHeight - m_nLineHeight) continue;
    painter.setFont(line.m_bEmphasis ? m_semiBold : m_font);
    const int advance = painter.fontMetrics().horizontalAdvance(line.m_strText);
    // With the middle at 200 and a text 60 wide, Centre starts at 170, Right at 130 so that it
    // ends at 190, and Left at 210.
    int x = middle - advance / 2;
    if (line.m_eColumn == CreditColumn::Right) x = middle - kColumnGap - advance;
    if (line.m_eColumn == CreditColumn::Left) x = middle + kColumnGap;
    painter.drawText(QRect(x, y, advance + 1, m_nLineHeight),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line.m_strText);
    m_drawn << line.m_strText;
  }
  // Once the last line has gone over the top, the credits come up from the bottom again.
  if (m_nTop + m_nTotalLines * m_nLineHeight < 0) m_nTop = m_nHeight;
}

void CCreditsScroller::timerEvent(QTimerEvent* event) {
  // Timers other than the scroll timer are left to the base class.
  if (event->timerId() != m_timer.timerId()) {
    QWidget::timerEvent(event);
    return;
  }
  // A tick that finds the last one still unpainted is dropped.
  if (m_bPaintPending) return;
  --m_nTop;
  m_bPaintPending = true;
  update();
}
