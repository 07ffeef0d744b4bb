#pragma once

#include "ui/dialogs/OptionPage.h"

class QLineEdit;

inline constexpr int kOptionPage3Dialog = 152;
enum : int { IDC_FAVOURITES = 1031 };

// COptionPage3, "Adresses favorites": the folders searched for the address "*", separated by
// semicolons; no validation.
class COptionPage3 : public COptionPage {
public:
  COptionPage3(const COptionSheetContext& context, QWidget* parent = nullptr);
  void Load(const COptionValues& values) override;
  void Store(COptionValues& values) const override;

  QLineEdit* Edit() const { return m_pEdit; }

private:
  QLineEdit* m_pEdit;
  std::string m_strLoaded;
  QString m_shown;
};
