#pragma once

#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>

class CTransparentBitmap;

// Draws the compact browser's rows: the current level's icon at the row's left and top, the text
// 5 pixels into the text rectangle (which starts 2 pixels right of the icon), white on the
// highlight colour when selected and black on white otherwise, with a focus rectangle around the
// text rectangle on the row that has the focus. A row without item data is drawn the usual way.
class CTuneletRowDelegate final : public QStyledItemDelegate {
public:
  // `icon` (not owned, may change between paints) is the level's icon; `font` the rows' font.
  CTuneletRowDelegate(const QFont& font, QColor highlight, QObject* parent = nullptr);

  void SetIcon(CTransparentBitmap* icon) { m_pIcon = icon; }
  // The larger of the text height and the icon's height, fixed when the list is made.
  void SetRowHeight(int height) { m_nRowHeight = height; }
  int RowHeight() const { return m_nRowHeight; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  static constexpr int kIconGap = 2;     // between the icon and the text rectangle
  static constexpr int kTextIndent = 5;  // from the text rectangle's left to the text

private:
  QFont m_font;
  QColor m_highlight;
  CTransparentBitmap* m_pIcon = nullptr;
  int m_nRowHeight = 16;
};
