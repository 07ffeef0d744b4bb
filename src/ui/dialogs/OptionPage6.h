#pragma once

#include "ui/dialogs/OptionPage.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

inline constexpr int kOptionPage6Dialog = 181;
inline constexpr int kStringDefinitionDialogTitle = 163;  // "Choose export definition file"
inline constexpr int kStringDefinitionFilter = 226;       // "Export Definition File (*.edf)|*.edf|"
enum : int {
  IDC_EXPORT_REINIT = 1019,
  IDC_EXPORT_ASK = 1064,
  IDC_EXPORT_USE_FILE = 1065,
  IDC_EXPORT_FILE = 1066,
  IDC_EXPORT_BUILT_IN = 1067,
  IDC_EXPORT_BROWSE = 1068,
  IDC_EXPORT_CUSTOM = 1069,
  IDC_EXPORT_DEFINITION_NAME = 1070,
};

// COptionPage6, "Export": where an export goes (asked each time, or one file), whether that file
// is emptied first, and the record template (the built-in one, or a definition file chosen with
// "Parcourir", whose name is shown).
class COptionPage6 : public COptionPage {
public:
  COptionPage6(const COptionSheetContext& context, QWidget* parent = nullptr);
  void Load(const COptionValues& values) override;
  void Store(COptionValues& values) const override;

  QRadioButton* Radio(int controlId) const;
  QLineEdit* FileEdit() const { return m_pFile; }
  QLineEdit* NameEdit() const { return m_pName; }
  QCheckBox* ReinitBox() const { return m_pReinit; }
  QPushButton* BrowseButton() const { return m_pBrowse; }
  const std::string& DefinitionFile() const { return m_strDefinitionFile; }

private:
  // The file box only with "Utiliser le fichier", the name box and "Parcourir" only with
  // "Format personnalisé".
  void ApplyEnabling();
  void Browse();

  std::string m_strDefinitionFile;
  std::string m_strLoadedFile;  // the output file as loaded, and the text it was shown as
  QString m_shownFile;
  QRadioButton* m_pAsk;
  QRadioButton* m_pUseFile;
  QLineEdit* m_pFile;
  QCheckBox* m_pReinit;
  QRadioButton* m_pBuiltIn;
  QRadioButton* m_pCustom;
  QLineEdit* m_pName;
  QPushButton* m_pBrowse;
};
