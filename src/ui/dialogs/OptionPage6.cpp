/*
 * Edits the export settings: two pairs of radio buttons, an output path and a definition file.
 * Load fills the widgets and keeps the paths as bytes beside them, since turning a path into text
 * may lose bytes. Browse replaces the kept definition path and the name shown for it, and Store
 * writes everything back. ApplyEnabling follows the radio buttons and only greys widgets out; it
 * has no effect on what Store saves.
 */
#include "ui/dialogs/OptionPage6.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "rename_export/Export.h"
#include "ui/FileFilters.h"
#include "ui/dialogs/DialogTexts.h"

namespace {

constexpr int kGroupFile = 2000;
constexpr int kGroupFormat = 2001;

// Decodes with the file name encoding of the platform, the counterpart of the encodeName calls
// below. Settings that are not paths use fromStdString, which expects UTF-8.
QString PathText(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

}  // namespace

COptionPage6::COptionPage6(const COptionSheetContext& context, QWidget* parent)
    : COptionPage(context, LoadDialogTexts(context.resources, kOptionPage6Dialog), parent) {
  auto* file = new QGroupBox(Text(kGroupFile), this);
  m_pAsk = new QRadioButton(Text(IDC_EXPORT_ASK), file);
  m_pUseFile = new QRadioButton(Text(IDC_EXPORT_USE_FILE), file);
  m_pFile = new QLineEdit(file);
  m_pReinit = new QCheckBox(Text(IDC_EXPORT_REINIT), file);
  // Each group is exclusive, so one button of a pair tells the state of both; Store therefore asks
  // only m_pAsk and m_pBuiltIn.
  auto* fileChoice = new QButtonGroup(this);
  fileChoice->addButton(m_pAsk);
  fileChoice->addButton(m_pUseFile);
  auto* fileLayout = new QGridLayout(file);
  fileLayout->addWidget(m_pAsk, 0, 0, 1, 2);
  fileLayout->addWidget(m_pUseFile, 1, 0);
  fileLayout->addWidget(m_pFile, 1, 1);
  fileLayout->addWidget(m_pReinit, 2, 0, 1, 2);
  fileLayout->setColumnStretch(1, 1);

  auto* format = new QGroupBox(Text(kGroupFormat), this);
  m_pBuiltIn = new QRadioButton(Text(IDC_EXPORT_BUILT_IN), format);
  m_pCustom = new QRadioButton(Text(IDC_EXPORT_CUSTOM), format);
  m_pName = new QLineEdit(format);
  m_pBrowse = new QPushButton(Text(IDC_EXPORT_BROWSE), format);
  auto* formatChoice = new QButtonGroup(this);
  formatChoice->addButton(m_pBuiltIn);
  formatChoice->addButton(m_pCustom);
  auto* formatLayout = new QGridLayout(format);
  formatLayout->addWidget(m_pBuiltIn, 0, 0, 1, 3);
  formatLayout->addWidget(m_pCustom, 1, 0);
  formatLayout->addWidget(m_pName, 1, 1);
  formatLayout->addWidget(m_pBrowse, 1, 2);
  formatLayout->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(file);
  layout->addWidget(format);
  layout->addStretch(1);

  // clicked is not emitted by setChecked, so Load has to call ApplyEnabling itself.
  for (QRadioButton* radio : {m_pAsk, m_pUseFile, m_pBuiltIn, m_pCustom})
    connect(radio, &QRadioButton::clicked, this, &COptionPage6::ApplyEnabling);
  connect(m_pBrowse, &QPushButton::clicked, this, &COptionPage6::Browse);
}

// Null for an id that is not one of the four radio buttons.
QRadioButton* COptionPage6::Radio(int controlId) const {
  switch (controlId) {
    case IDC_EXPORT_ASK:
      return m_pAsk;
    case IDC_EXPORT_USE_FILE:
      return m_pUseFile;
    case IDC_EXPORT_BUILT_IN:
      return m_pBuiltIn;
    case IDC_EXPORT_CUSTOM:
      return m_pCustom;
    default:
      return nullptr;
  }
}

void COptionPage6::Load(const COptionValues& values) {
  const CExportSettings& e = values.settings.Export;
  // The definition path has no widget of its own; it is held here and goes back unchanged unless
  // Browse picks another file.
  m_strDefinitionFile = e.DefinitionFile;
  m_strLoadedFile = e.Filename;
  // Kept for Store, which compares the box with it to tell whether the path was edited.
  m_shownFile = PathText(e.Filename);
  m_pFile->setText(m_shownFile);
  m_pName->setText(QString::fromStdString(e.DefinitionName));
  m_pReinit->setChecked(e.ReinitFile);
  (e.ChooseFile ? m_pAsk : m_pUseFile)->setChecked(true);
  (e.DefaultFormat != 0 ? m_pBuiltIn : m_pCustom)->setChecked(true);
  ApplyEnabling();
}

void COptionPage6::Store(COptionValues& values) const {
  CExportSettings& e = values.settings.Export;
  e.ChooseFile = m_pAsk->isChecked();
  // Stored as 0 or 1 only, while Load takes any nonzero value as built-in: a 2 comes back as 1.
  e.DefaultFormat = m_pBuiltIn->isChecked() ? 1 : 0;
  // A path left as it was shown keeps its bytes, even those that are not text.
  e.Filename =
      m_pFile->text() == m_shownFile ? m_strLoadedFile : QFile::encodeName(m_pFile->text()).toStdString();
  e.ReinitFile = m_pReinit->isChecked();
  // Only a label: the definition file stays the one chosen with "Parcourir".
  e.DefinitionName = m_pName->text().toStdString();
  e.DefinitionFile = m_strDefinitionFile;
}

// A disabled box keeps its text, so switching a choice back and forth loses nothing.
void COptionPage6::ApplyEnabling() {
  m_pFile->setEnabled(m_pUseFile->isChecked());
  m_pName->setEnabled(m_pCustom->isChecked());
  m_pBrowse->setEnabled(m_pCustom->isChecked());
}

void COptionPage6::Browse() {
  QFileDialog dialog(this, DialogText(Strings(), kStringDefinitionDialogTitle), QDir::currentPath());
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(
      QtFileFilters(TextOr(Strings(), kStringDefinitionFilter, "Export Definition File (*.edf)|*.edf|")));
  // Cancelling leaves both the kept path and the shown name as they were.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // An absolute path keeps its meaning if the working directory changes later. It stays in the
  // page until Store.
  m_strDefinitionFile =
      QFile::encodeName(QFileInfo(dialog.selectedFiles().front()).absoluteFilePath()).toStdString();
  // A temporary object, read only to get the name to show; the settings keep the path and that
  // name, not the contents.
  CExport definition;
  definition.ReadDefinition(m_strDefinitionFile);
  m_pName->setText(QString::fromStdString(definition.Name));
}
