#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <span>
#include <vector>

#include "resources/Credits.h"

class CStringTable;

// The about box's scrolling credits: the table's lines rise one pixel every 20 milliseconds in
// the credits colour on black, starting below the bottom edge and starting again there once the
// last line has passed the top. Sizes, columns and fonts are taken at the first paint; a paint
// slower than a tick never lets ticks pile up: the text moves one pixel per paint at most.
class CCreditsScroller final : public QWidget {
  Q_OBJECT
public:
  CCreditsScroller(std::span<const CCreditEntry> credits, const CStringTable& strings, QColor colour,
                   QWidget* parent = nullptr);

  // The y of the first line's top when its line number is 0; the window's height at the first
  // paint, then one pixel less each tick.
  int TopOffset() const { return m_nTop; }
  int LineHeight() const { return m_nLineHeight; }
  // The line number of the last entry (the sum of every advance).
  int TotalLines() const { return m_nTotalLines; }
  bool IsScrolling() const { return m_timer.isActive(); }
  int TimerId() const { return m_timer.timerId(); }
  // The texts drawn by the last paint, top to bottom.
  const QStringList& DrawnTexts() const { return m_drawn; }
  // Wide enough for the longest text of each column, a dozen lines high.
  QSize sizeHint() const override;

  static constexpr int kTickMs = 20;
  // Each column position is this far from the middle.
  static constexpr int kColumnGap = 10;

protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

private:
  struct CLine {
    int m_nLine;
    CreditColumn m_eColumn;
    bool m_bEmphasis;
    QString m_strText;
  };

  std::vector<CLine> m_lines;
  int m_nTotalLines = 0;
  QColor m_colour;
  QFont m_font;
  QFont m_semiBold;
  int m_nLineHeight = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nTop = 0;
  bool m_bFirstPaint = true;
  bool m_bPaintPending = false;
  QBasicTimer m_timer;
  QStringList m_drawn;
};
