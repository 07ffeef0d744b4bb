#pragma once

#include <memory>

#include "ui/dialogs/OptionPage.h"

class CAudioOptions;
class CMarkedListBox;
class CMp3File;
class CRenameFormatDialog;
class QCheckBox;
class QLabel;
class QPushButton;

inline constexpr int kOptionPage5Dialog = 179;
enum : int {
  IDC_FORMATS_DEFAULT = 1019,
  IDC_FORMATS_PREVIEW = 1057,
  IDC_FORMATS_LIST = 1058,
  IDC_FORMATS_ADD = 1059,
  IDC_FORMATS_MODIFY = 1060,
  IDC_FORMATS_DELETE = 1061,
};

// COptionPage5, "Renommage": the rename formats, the default one marked, added, modified and
// deleted through the format definition dialog, with the preview of the selected format on a
// sample record. The default position is a position, not a format: deleting a format above it
// makes the next one the default, and a position past the end marks none.
class COptionPage5 : public COptionPage {
public:
  COptionPage5(const COptionSheetContext& context, QWidget* parent = nullptr);
  ~COptionPage5() override;
  void Load(const COptionValues& values) override;
  void Store(COptionValues& values) const override;

  CMarkedListBox* List() const { return m_pList; }
  QPushButton* Button(int controlId) const;
  QCheckBox* DefaultBox() const { return m_pDefault; }
  QLabel* Preview() const { return m_pPreview; }
  int DefaultPosition() const { return m_nDefault; }
  const CMp3File& Sample() const { return *m_pSample; }

private:
  // Refills the list from the formats (each one's mark from the default position), the last
  // entry selected, and shows its details.
  void ShowList();
  void ShowDetails();
  void Select(int row);
  CRenameFormat* Selected() const;
  // Runs the format dialog on `format`; true for OK.
  bool EditFormat(CRenameFormat& format);
  void Add();
  void Modify();
  void Delete();
  void SetDefault(bool on);

  CRenameFormatList m_formats;
  int m_nDefault = 0;
  std::unique_ptr<CAudioOptions> m_pSampleOptions;
  std::unique_ptr<CMp3File> m_pSample;
  CMarkedListBox* m_pList;
  QPushButton* m_pAdd;
  QPushButton* m_pModify;
  QPushButton* m_pDelete;
  QCheckBox* m_pDefault;
  QLabel* m_pPreview;
};
