#include "ui/frame/TransparentBitmap.h"

#include <QPainter>

int CTransparentBitmap::Width() const {
  return static_cast<int>(m_bitmap.deviceIndependentSize().width());
}

int CTransparentBitmap::Height() const {
  return static_cast<int>(m_bitmap.deviceIndependentSize().height());
}

void CTransparentBitmap::DrawTransparent(QPainter& painter, int x, int y) {
  if (m_bitmap.isNull()) return;
  if (!m_bMaskMade) {
    QImage image = m_bitmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // Exactly the top-left colour becomes transparent, whatever the other corners hold.
    const QRgb corner = image.pixel(0, 0);
    const QRgb key = corner | 0xFF000000u;
    // A picture whose corner is already transparent carries its own transparency: keying black
    // (the colour of its transparent pixels) would also cut out its black ones.
    for (int row = 0; qAlpha(corner) != 0 && row < image.height(); ++row) {
      QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(row));
      for (int column = 0; column < image.width(); ++column) {
        if ((line[column] | 0xFF000000u) == key) line[column] = 0;
      }
    }
    m_masked = QPixmap::fromImage(image);
    m_masked.setDevicePixelRatio(m_bitmap.devicePixelRatio());
    m_bMaskMade = true;
  }
  painter.drawPixmap(x, y, m_masked);
}
