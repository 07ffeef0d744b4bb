#pragma once

#include "ui/dialogs/OptionPage.h"

class CMarkedListBox;
class QCheckBox;
class QPushButton;
class QRadioButton;

inline constexpr int kOptionPage2Dialog = 142;
inline constexpr int kListMarkBitmap = 171;
enum : int {
  IDC_COLUMNS_SHOW = 1019,
  IDC_COLUMNS_LIST = 1023,
  IDC_COLUMNS_CENTRED = 1025,
  IDC_COLUMNS_LEFT = 1026,
  IDC_COLUMNS_RIGHT = 1027,
  IDC_COLUMNS_UP = 1028,
  IDC_COLUMNS_DOWN = 1029,
};

// COptionPage2, "Colonnes": the main file list's columns by their order values, marked when
// shown; "Monter" and "Descendre" swap order values with the neighbour, the alignment buttons and
// "Afficher" (or a double click) change the selected column at once.
class COptionPage2 : public COptionPage {
public:
  COptionPage2(const COptionSheetContext& context, QWidget* parent = nullptr);
  void Load(const COptionValues& values) override;
  void Store(COptionValues& values) const override;

  CMarkedListBox* List() const { return m_pList; }
  QCheckBox* ShowBox() const { return m_pShow; }
  // The radio button of alignment 0 left, 1 right, 2 centred.
  QRadioButton* AlignButton(int alignment) const;
  QPushButton* UpButton() const { return m_pUp; }
  QPushButton* DownButton() const { return m_pDown; }

private:
  // The descriptor (index into the table) that `row` of the list shows; -1 for none.
  int ColumnAt(int row) const;
  // Inserts the entry of `column` before the first entry whose order value is greater.
  int InsertColumn(int column);
  // Takes the selected entry out and inserts it again by its order value, still selected.
  void ReinsertSelected();
  void ShowSelection();
  void SetShown(bool shown);
  void Move(int step);

  ColumnArray m_columns;
  CMarkedListBox* m_pList;
  QCheckBox* m_pShow;
  QRadioButton* m_pLeft;
  QRadioButton* m_pCentred;
  QRadioButton* m_pRight;
  QPushButton* m_pUp;
  QPushButton* m_pDown;
};

// The list mark of pages 2 and 5 (bitmap 171) from `resources`, or the program's own.
QPixmap LoadListMark(const IResourceModule* resources, qreal devicePixelRatio);
