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
    const QImage image = m_bitmap.toImage();
    const QColor key = image.pixelColor(0, 0);
    m_masked = m_bitmap;
    // Exactly the key colour (alpha aside) becomes transparent, whatever the other corners hold.
    m_masked.setMask(QBitmap::fromImage(image.convertToFormat(QImage::Format_RGB32)
                                            .createMaskFromColor(key.rgb() | 0xFF000000u, Qt::MaskOutColor)));
    m_bMaskMade = true;
  }
  painter.drawPixmap(x, y, m_masked);
}
