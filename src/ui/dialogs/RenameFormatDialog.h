#pragma once

#include <QDialog>

#include <array>

class CAudioFile;
class CRenameFormat;
class CStringTable;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

inline constexpr int kRenameFormatDialog = 178;

// Control numbers of dialog 178.
enum : int {
  IDC_FORMAT_UNDERSCORES = 1019,
  IDC_FORMAT_FIELD1 = 1047,
  IDC_FORMAT_FIELD2 = 1048,
  IDC_FORMAT_FIELD3 = 1049,
  IDC_FORMAT_SEPARATOR1 = 1050,
  IDC_FORMAT_SEPARATOR2 = 1051,
  IDC_FORMAT_NAME = 1052,
  IDC_FORMAT_LOWER = 1053,
  IDC_FORMAT_UPPER = 1054,
  IDC_FORMAT_INITIALS = 1055,
  IDC_FORMAT_UNCHANGED = 1056,
  IDC_FORMAT_PREVIEW = 1057,
};

// The choices of the field lists, by position: no part, then the field numbers of "Artist",
// "Title", "Album", "Genre", "Date" and "Track" (two digits: "07"), with the string of each
// entry's text.
struct CFormatFieldChoice {
  int nField;
  int nString;  // 0: the empty entry
};
inline constexpr std::array<CFormatFieldChoice, 7> kFormatFieldChoices{
    {{0, 0}, {2, 106}, {3, 105}, {6, 107}, {7, 109}, {8, 108}, {15, 142}}};

// CRenameFormatDialog: edits one rename format. Every change of a control is written into the
// format at once (the caller keeps or drops the change by OK or Cancel), and every change but one
// of the name shows the sample record's new name under the format in the preview, which starts
// empty.
class CRenameFormatDialog : public QDialog {
public:
  // `dialogTexts`: the texts of dialog 178; `strings`: the entry texts and the buttons' texts.
  CRenameFormatDialog(const CStringTable& dialogTexts, const CStringTable& strings,
                      QWidget* parent = nullptr);

  // Both must be set before exec and outlive the dialog; neither is owned.
  void SetFormat(CRenameFormat* format) { m_pFormat = format; }
  void SetSample(const CAudioFile* sample) { m_pSample = sample; }

  // Puts the format into the controls, then runs the dialog modally.
  int exec() override;

  QLineEdit* NameEdit() const { return m_pName; }
  QComboBox* FieldList(int index) const { return m_fields[static_cast<std::size_t>(index)]; }
  QLineEdit* SeparatorEdit(int index) const { return m_separators[static_cast<std::size_t>(index)]; }
  QCheckBox* UnderscoresBox() const { return m_pUnderscores; }
  // The case rule's radio button for ConvertCase `rule` (1 to 4).
  QRadioButton* CaseButton(int rule) const { return m_cases[static_cast<std::size_t>(rule - 1)]; }
  QLabel* Preview() const { return m_pPreview; }

private:
  void FillControls();
  void ShowPreview();

  CRenameFormat* m_pFormat = nullptr;
  const CAudioFile* m_pSample = nullptr;
  bool m_bFilling = false;

  QLineEdit* m_pName;
  std::array<QComboBox*, 3> m_fields{};
  std::array<QLineEdit*, 2> m_separators{};
  QCheckBox* m_pUnderscores;
  QButtonGroup* m_pCaseGroup;
  std::array<QRadioButton*, 4> m_cases{};
  QLabel* m_pPreview;
};
