#pragma once

#include <QPixmap>

class QPainter;

// A bitmap drawn with the colour of its top-left pixel left unpainted (the marks of the
// owner-drawn lists). The mask is made on the first draw and kept.
class CTransparentBitmap {
public:
  CTransparentBitmap() = default;
  explicit CTransparentBitmap(QPixmap bitmap) : m_bitmap(std::move(bitmap)) {}

  bool IsNull() const { return m_bitmap.isNull(); }
  // Size in device-independent pixels.
  int Width() const;
  int Height() const;
  // Draws with the top-left corner at (x, y).
  void DrawTransparent(QPainter& painter, int x, int y);

private:
  QPixmap m_bitmap;
  QPixmap m_masked;  // the bitmap with the transparent colour cut out, made once
  bool m_bMaskMade = false;
};
