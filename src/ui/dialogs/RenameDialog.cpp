#include "ui/dialogs/RenameDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "audio/AudioFile.h"
#include "platform/Profile.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"
#include "ui/dialogs/DialogTexts.h"

namespace {

constexpr int kGroupNewName = 2000;

QString FileNameText(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

}  // namespace

CRenameDialog::CRenameDialog(const CStringTable& dialogTexts, const CStringTable& strings,
                             IReporter& reporter, const CProfile& settings, int defaultPosition,
                             QWidget* parent)
    : QDialog(parent),
      m_strings(strings),
      m_reporter(reporter),
      m_settings(settings),
      m_nDefaultPosition(defaultPosition) {
  setWindowTitle(DialogText(dialogTexts, 0));
  m_pFree = new QRadioButton(DialogText(dialogTexts, IDC_RENAME_FREE), this);
  m_pFormat = new QRadioButton(DialogText(dialogTexts, IDC_RENAME_FORMAT), this);
  m_pList = new QComboBox(this);
  m_pList->setMinimumContentsLength(24);
  auto* group = new QGroupBox(DialogText(dialogTexts, kGroupNewName), this);
  m_pName = new QLineEdit(group);
  m_pName->setMinimumWidth(m_pName->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 30);
  (new QVBoxLayout(group))->addWidget(m_pName);
  QDialogButtonBox* buttons = MakeOkCancelButtons(strings, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CRenameDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* modes = new QGridLayout;
  modes->addWidget(m_pFree, 0, 0);
  modes->addWidget(m_pFormat, 1, 0);
  modes->addWidget(m_pList, 1, 1);
  modes->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(modes);
  layout->addWidget(group);
  layout->addWidget(buttons);

  connect(m_pFree, &QRadioButton::clicked, this, [this] {
    SetFreeNameMode();
    m_pName->setFocus(Qt::OtherFocusReason);
  });
  connect(m_pFormat, &QRadioButton::clicked, this, &CRenameDialog::ShowFormatName);
  connect(m_pList, &QComboBox::activated, this, &CRenameDialog::ShowFormatName);
}

int CRenameDialog::exec() {
  if (!Open()) {
    reject();
    return QDialog::Rejected;
  }
  return QDialog::exec();
}

bool CRenameDialog::Open() {
  m_shownName = FileNameText(m_strNewName);
  m_pName->setText(m_shownName);
  m_formats = LoadRenameFormats(m_settings, m_strings);
  if (!m_formats.empty()) {
    for (const auto& format : m_formats) m_pList->addItem(QString::fromStdString(format->Name));
    // No entry is selected when the default position names no loaded format.
    m_pList->setCurrentIndex(
        m_nDefaultPosition >= 0 && m_nDefaultPosition < m_pList->count() ? m_nDefaultPosition : -1);
    if (m_bSingle) {
      SetFreeNameMode();
    } else {
      m_pFree->setEnabled(false);
      SetFormatMode();
    }
  } else if (m_bSingle) {
    m_pList->setEnabled(false);
    m_pFormat->setEnabled(false);
    SetFreeNameMode();
  } else {
    m_reporter.ShowMessage(m_strings.Get(kStringNoRenameFormat), IReporter::Icon::Warning);
    return false;
  }
  if (m_nMode == 0) {
    m_pName->setFocus(Qt::OtherFocusReason);
    m_pName->selectAll();
  } else {
    m_pList->setFocus(Qt::OtherFocusReason);
  }
  return true;
}

void CRenameDialog::SetFreeNameMode() {
  m_pFree->setChecked(true);
  m_pFormat->setChecked(false);
  m_pName->setEnabled(true);
  m_nMode = 0;
}

void CRenameDialog::SetFormatMode() {
  m_pFree->setChecked(false);
  m_pFormat->setChecked(true);
  m_pName->setEnabled(false);
  m_nMode = 1;
}

const CRenameFormat* CRenameDialog::SelectedFormat() const {
  const int index = m_pList->currentIndex();
  return index >= 0 && static_cast<std::size_t>(index) < m_formats.size()
             ? m_formats[static_cast<std::size_t>(index)].get()
             : nullptr;
}

void CRenameDialog::ShowFormatName() {
  if (const CRenameFormat* format = SelectedFormat(); format != nullptr && m_pPreview != nullptr)
    m_pName->setText(QString::fromStdString(format->BuildName(*m_pPreview)));
  SetFormatMode();
}

void CRenameDialog::accept() {
  m_bFormatChosen = false;
  if (const CRenameFormat* format = SelectedFormat(); m_nMode == 1 && format != nullptr) {
    m_chosen.CopyFrom(*format);
    m_bFormatChosen = true;
  }
  // A name the user left as it was keeps its bytes, even those that are not text.
  if (m_pName->text() != m_shownName) m_strNewName = QFile::encodeName(m_pName->text()).toStdString();
  QDialog::accept();
}

std::optional<CRenameReport> RunRenameCommand(QWidget* parent, const std::vector<CAudioFile*>& records,
                                              const CProfile& settings, int defaultPosition,
                                              const CStringTable& strings, IReporter& reporter,
                                              const IResourceModule* resources) {
  if (records.empty()) return std::nullopt;
  CRenameDialog dialog(LoadDialogTexts(resources, kRenameDialog), strings, reporter, settings,
                       defaultPosition, parent);
  dialog.SetPreviewRecord(records.front());
  dialog.SetSingle(records.size() == 1);
  // With several files the box stays empty until a format is picked.
  if (records.size() == 1) dialog.SetNewName(records.front()->m_strFileName);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  if (dialog.FormatChosen()) {
    const CRenameFormat& format = dialog.ChosenFormat();
    return RenameRecords(records, [&format](const CAudioFile& record) { return format.BuildName(record); });
  }
  // Several files with no format: the box is empty and nothing is to be renamed.
  if (records.size() > 1 && dialog.NewName().empty()) return CRenameReport{};
  const std::string name = dialog.NewName();
  return RenameRecords({records.front()}, [&name](const CAudioFile&) { return name; });
}

std::string RenameStatusText(const CRenameReport& report, const CStringTable& strings) {
  if (!report.m_kept.empty()) {
    return ReplaceArgs(TextOr(strings, kStringFilesKeptNames, "%1 of %2 not renamed"),
                       {std::to_string(report.m_kept.size()), std::to_string(report.m_nFiles)});
  }
  return ReplaceArgs(TextOr(strings, kStringFilesRenamed, "%1 file(s) renamed"),
                     {std::to_string(report.m_renamed.size())});
}
