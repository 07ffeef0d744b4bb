#pragma once

#include <array>

#include "ui/dialogs/OptionPage.h"

class QCheckBox;
class QRadioButton;

inline constexpr int kOptionPage1Dialog = 140;
enum : int {
  IDC_ROWS_FULL_ROW = 1013,
  IDC_ROWS_PLAY = 1016,
  IDC_ROWS_ENQUEUE = 1017,
  IDC_ROWS_PROPERTIES = 1018,
};

// COptionPage1, "Lignes": the action of Enter and of a double click in the main file list
// ("DoubleClickAction": 0 play, 1 enqueue, 2 properties) and full-row selection.
class COptionPage1 : public COptionPage {
public:
  COptionPage1(const COptionSheetContext& context, QWidget* parent = nullptr);
  void Load(const COptionValues& values) override;
  void Store(COptionValues& values) const override;

  // The radio button of action 0, 1 or 2.
  QRadioButton* ActionButton(int action) const { return m_actions.at(static_cast<std::size_t>(action)); }
  QCheckBox* FullRowBox() const { return m_pFullRow; }

private:
  std::array<QRadioButton*, 3> m_actions{};
  QCheckBox* m_pFullRow;
};
