#pragma once

#include <QColor>
#include <QListWidget>
#include <QStyledItemDelegate>

#include "ui/frame/TransparentBitmap.h"

// The owner-drawn lists of the options sheet (the columns, the rename formats): one line of text
// per entry, a mark bitmap at the left of the marked ones (bitmap 171, its top-left colour
// transparent), white on the highlight colour when selected and black on white otherwise, with a
// focus rectangle around the focused entry.
class CMarkedListBox : public QListWidget {
public:
  static constexpr int kMarkRole = Qt::UserRole + 100;  // bool: the entry carries the mark
  static constexpr int kTextGap = 5;                    // pixels between the mark's room and the text

  // `mark` may be null: the room for the mark is then zero pixels wide.
  CMarkedListBox(QPixmap mark, QColor highlight, QWidget* parent = nullptr);

  // Adds an entry at `row` (-1 for the end) and returns it.
  QListWidgetItem* InsertEntry(int row, const QString& text, bool marked);
  static void SetMarked(QListWidgetItem* item, bool marked) { item->setData(kMarkRole, marked); }
  static bool IsMarked(const QListWidgetItem* item) { return item->data(kMarkRole).toBool(); }

  QColor Highlight() const { return m_highlight; }
  CTransparentBitmap& Mark() { return m_mark; }

private:
  CTransparentBitmap m_mark;
  QColor m_highlight;
};

class CMarkedListDelegate : public QStyledItemDelegate {
public:
  explicit CMarkedListDelegate(CMarkedListBox& list) : QStyledItemDelegate(&list), m_list(list) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  CMarkedListBox& m_list;
};
