#pragma once

#include <QListView>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWidget>

#include "ui/frame/Pane.h"

class QStackedLayout;
class QItemSelectionModel;
class QAbstractItemModel;

class CListViewEx;

// Draws the cells of the details view by the full-row rules: with full-row selection the whole
// row is highlighted and each column text that does not fit ends in "..." and is then drawn
// left-aligned; without it the row is drawn as Qt's own list draws it, with only the first column
// highlighted.
class CFullRowDelegate : public QStyledItemDelegate {
public:
  explicit CFullRowDelegate(CListViewEx& owner);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  CListViewEx& m_owner;
};

// One of the owner's views (TView: QTreeView or QListView, the two instantiated in
// ListViewEx.cpp). Keys, drags, the context menu and double clicks go to the owner's hooks, the
// same in every style.
template <class TView>
class COwnedItemView : public TView {
public:
  explicit COwnedItemView(CListViewEx& owner);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

  CListViewEx& m_owner;
};
extern template class COwnedItemView<QTreeView>;
extern template class COwnedItemView<QListView>;

// The details view: a flat tree view whose selected rows are highlighted up to the pane's right
// edge, with one focus rectangle around the whole row.
class CDetailsView : public COwnedItemView<QTreeView> {
public:
  explicit CDetailsView(CListViewEx& owner);

protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

// The icon and list styles over the same model and selection.
class CIconsView : public COwnedItemView<QListView> {
public:
  explicit CIconsView(CListViewEx& owner);
};

// The base of every list pane: one model shown in the four view styles (a details view, and a
// list view for the icon and list styles) that share one selection, with full-row selection that
// can be switched at run time. Derived panes react to the user through the virtual hooks.
class CListViewEx : public QWidget {
public:
  explicit CListViewEx(QWidget* parent = nullptr);
  ~CListViewEx() override;

  // Shows `model` (not owned) in every style; the selection is shared.
  void SetModel(QAbstractItemModel* model);

  // Switches full-row drawing; returns whether it changed.
  bool SetFullRowSelection(bool on);
  bool GetFullRowSelection() const { return m_bFullRowSelection; }
  // The highlight of a selected row runs to the pane's right edge (on at construction).
  void SetHighlightToClientWidth(bool on);
  bool GetHighlightToClientWidth() const { return m_bHighlightToClientWidth; }
  // A selected row stays highlighted while the pane does not have the focus (off at
  // construction; the frame turns it on with every view style).
  void SetShowSelectionAlways(bool on);
  bool GetShowSelectionAlways() const { return m_bShowSelectionAlways; }

  void SetViewStyle(ListViewStyle style);
  ListViewStyle GetViewStyle() const { return m_eStyle; }

  QTreeView* DetailsView() const { return m_pDetails; }
  QListView* IconsView() const { return m_pIcons; }
  // The view of the current style.
  QAbstractItemView* CurrentView() const;
  QItemSelectionModel* SelectionModel() const;
  // Rows of the selected items, top to bottom.
  QList<int> SelectedRows() const;
  // Whether the view of the current style has the keyboard focus.
  bool ViewHasFocus() const;

  // "..." shortening of a cell text: `text` when it fits in `width` with `margin`, else the
  // longest start of it that fits with "..." appended (at least one character is kept).
  static QString ShortenText(const QString& text, const QFontMetrics& metrics, int width, int margin);

  // A row is highlighted when it is selected and the pane has the focus or shows its selection
  // always.
  bool RowHighlighted(bool selected) const;

protected:
  // Enter pressed or a double click in any style.
  virtual void OnActivate() {}
  // A key press the views did not handle otherwise; true when the pane took it.
  virtual bool OnKeyPress(QKeyEvent* event);
  virtual void OnContextMenu(const QPoint& globalPos);
  virtual void OnStartDrag() {}
  virtual void OnHeaderClicked(int section);
  virtual void OnSelectionChanged() {}
  // The current style's view got the focus.
  virtual void OnFocusIn() {}

  void setFocusProxyToCurrent();

private:
  template <class>
  friend class COwnedItemView;
  friend class CDetailsView;

  CDetailsView* m_pDetails = nullptr;
  CIconsView* m_pIcons = nullptr;
  QStackedLayout* m_pStack = nullptr;
  CFullRowDelegate* m_pDelegate = nullptr;
  ListViewStyle m_eStyle = ListViewStyle::Details;
  bool m_bFullRowSelection = false;
  bool m_bHighlightToClientWidth = true;
  bool m_bShowSelectionAlways = false;
};
