#pragma once

#include "ui/dialogs/OptionPage.h"

class QCheckBox;

inline constexpr int kOptionPage7Dialog = 185;
enum : int {
  IDC_FILES_M3U = 1019,
  IDC_FILES_PLS = 1020,
  IDC_FILES_MP3 = 1076,
  IDC_FILES_WMA = 1077,
};

// COptionPage7, "Fichiers": the kinds of files a search collects. The WMA box shows the setting
// and cannot change it: no data is read from such files.
class COptionPage7 : public COptionPage {
public:
  COptionPage7(const COptionSheetContext& context, QWidget* parent = nullptr);
  void Load(const COptionValues& values) override;
  void Store(COptionValues& values) const override;

  QCheckBox* Box(int controlId) const;

private:
  QCheckBox* m_pMp3;
  QCheckBox* m_pWma;
  QCheckBox* m_pM3u;
  QCheckBox* m_pPls;
};
