/*
 * Asks how one or more files are to be renamed, then carries the answer out and words its result.
 * RunRenameCommand fills the dialog through its setters and runs exec, which loads the formats and
 * picks the starting mode before anything is shown. Until OK, the free name and the selected
 * format stay side by side in the widgets, and the mode decides which of them counts. accept
 * copies the choice into members, and the command reads them back to build the function that names
 * each record.
 */
#include "ui/dialogs/RenameDialog.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "audio/AudioFile.h"
#include "platform/Profile.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"
#include "ui/dialogs/DialogTexts.h"

namespace {

constexpr int kGroupNewName = 2000;

// Decodes with the file system's encoding, for display only. Bytes that are not valid text may not
// survive the way back, which is why accept encodes the box again only after an edit.
QString FileNameText(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

}  // namespace

// Builds and connects the widgets only; the formats, the names and the preview table wait for
// Open, when the setters have been called.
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
  // Kept so that AddPreviewTable can later insert its widgets above the buttons.
  m_pLayout = layout;

  // clicked and activated come from the user's actions, not from setChecked or setCurrentIndex.
  // Open can therefore set the mode and the default entry without ShowFormatName overwriting the
  // name box.
  connect(m_pFree, &QRadioButton::clicked, this, [this] {
    SetFreeNameMode();
    m_pName->setFocus(Qt::OtherFocusReason);
  });
  connect(m_pFormat, &QRadioButton::clicked, this, &CRenameDialog::ShowFormatName);
  // Picking an entry also switches to the format mode, and activated fires even when the current
  // entry is picked again.
  connect(m_pList, &QComboBox::activated, this, &CRenameDialog::ShowFormatName);
}

void CRenameDialog::AddPreviewTable() {
  m_pTable = new QTreeWidget(this);
  m_pTable->setRootIsDecorated(false);
  m_pTable->setUniformRowHeights(true);
  m_pTable->setSelectionMode(QAbstractItemView::NoSelection);
  m_pTable->setFocusPolicy(Qt::NoFocus);
  m_pTable->setHeaderLabels({QString::fromStdString(TextOr(m_strings, kStringOldName, "Old name")),
                             QString::fromStdString(TextOr(m_strings, kStringNewName, "New name")),
                             QString()});
  m_pTable->header()->setStretchLastSection(true);
  const int width = m_pTable->fontMetrics().horizontalAdvance(QLatin1Char('M'));
  m_pTable->setColumnWidth(0, width * 16);
  m_pTable->setColumnWidth(1, width * 16);
  m_pTable->setMinimumSize(width * 72, m_pTable->fontMetrics().height() * 12);
  m_pCount = new QLabel(this);
  // Inserting at count() - 1 keeps the buttons last. The layout holds three items at first, so the
  // table goes to position 2; it then holds four, so the count label goes to 3, under the table.
  m_pLayout->insertWidget(m_pLayout->count() - 1, m_pTable, 1);
  m_pLayout->insertWidget(m_pLayout->count() - 1, m_pCount);
  // Rows follow the order of m_records, and ShowPreview relies on it to match row i with preview
  // entry i.
  for (const CAudioFile* record : m_records) {
    auto* row = new QTreeWidgetItem(m_pTable);
    row->setText(0, FileNameText(record->m_strFileName));
  }
}

// Works out every new name again for the selected format and rewrites the rows in place. For a
// single file there is no table, and it returns at once.
void CRenameDialog::ShowPreview() {
  if (m_pTable == nullptr) return;
  const CRenameFormat* format = SelectedFormat();
  std::vector<CRenamePreview> preview;
  if (format != nullptr)
    preview =
        PreviewRenames(m_records, [format](const CAudioFile& record) { return format->BuildName(record); });
  const QBrush plain = m_pTable->palette().brush(QPalette::Text);
  const QBrush faint = m_pTable->palette().brush(QPalette::Disabled, QPalette::Text);
  const QBrush warning(QColor(0xC0, 0x00, 0x00));
  for (int i = 0; i < m_pTable->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = m_pTable->topLevelItem(i);
    // Without a selected format the preview is empty, so each row takes this branch and loses its
    // new name and note.
    if (static_cast<std::size_t>(i) >= preview.size()) {
      row->setText(1, QString());
      row->setText(2, QString());
      continue;
    }
    const CRenamePreview& entry = preview[static_cast<std::size_t>(i)];
    std::string note;
    switch (entry.m_eOutcome) {
      case CRenamePreview::Outcome::Renamed:
        break;
      case CRenamePreview::Outcome::Unchanged:
        note = TextOr(m_strings, kStringNameUnchanged, "unchanged");
        break;
      case CRenamePreview::Outcome::Exists:
        note = TextOr(m_strings, kStringNameExists, "a file of this name exists: it keeps its name");
        break;
      // m_nEarlier is a position in the same preview; the note names that earlier file by its old
      // name, which column 0 shows.
      case CRenamePreview::Outcome::SameAsEarlier:
        note =
            ReplaceArg1(TextOr(m_strings, kStringNameSameAsEarlier, "same new name as %1: it keeps its name"),
                        FileNameText(preview[entry.m_nEarlier].m_strOldName).toStdString());
        break;
      case CRenamePreview::Outcome::Invalid:
        note = TextOr(m_strings, kStringNameInvalid, "no file can bear this name: it keeps its name");
        break;
    }
    row->setText(1, FileNameText(entry.m_strNewName));
    row->setText(2, QString::fromStdString(note));
    const QBrush& brush = entry.KeepsItsName()                                     ? warning
                          : entry.m_eOutcome == CRenamePreview::Outcome::Unchanged ? faint
                                                                                   : plain;
    for (int column = 0; column < 3; ++column) row->setForeground(column, brush);
    row->setToolTip(2, QString::fromStdString(note));
  }
  // The names whole where the room allows.
  const int most = m_pTable->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 26;
  // Fits both name columns to their text plus 12 pixels, up to 26 widths of "M". If an "M" is 10
  // pixels wide, a column needing 300 gets min(312, 260) = 260, which leaves room for the note.
  for (int column = 0; column < 2; ++column) {
    m_pTable->resizeColumnToContents(column);
    m_pTable->setColumnWidth(column, std::min(m_pTable->columnWidth(column) + 12, most));
  }
  m_pCount->setText(QString::fromStdString(
      ReplaceArgs(TextOr(m_strings, kStringRenameCount, "%1 of %2 files will be renamed"),
                  {std::to_string(RenamedCount(preview)), std::to_string(m_records.size())})));
}

// When Open fails, the dialog is rejected without ever entering its modal loop.
int CRenameDialog::exec() {
  if (!Open()) {
    reject();
    return QDialog::Rejected;
  }
  return QDialog::exec();
}

// With formats, one file starts in the free mode with both modes open to it, while several are
// held to the format mode. Without formats, one file can only take a free name, and several give
// the warning and false.
bool CRenameDialog::Open() {
  m_shownName = FileNameText(m_strNewName);
  m_pName->setText(m_shownName);
  m_formats = LoadRenameFormats(m_settings, m_strings);
  if (!m_formats.empty()) {
    // Entries are added in the order of m_formats, so a list position is also an index into it, as
    // SelectedFormat assumes. A combo box selects the first entry it receives, hence the explicit
    // -1 afterwards: with three formats, a default of 3 or -1 leaves nothing selected.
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
  if (m_records.size() > 1) {
    // The table must exist before ShowPreview, which does nothing without it.
    AddPreviewTable();
    ShowPreview();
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

// The two buttons share a parent and so exclude each other: Qt ignores unchecking the checked one,
// and it is checking the other that makes the switch.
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

// With no entry selected the box keeps its text, but the mode still changes.
void CRenameDialog::ShowFormatName() {
  if (const CRenameFormat* format = SelectedFormat(); format != nullptr && m_pPreview != nullptr)
    m_pName->setText(QString::fromStdString(format->BuildName(*m_pPreview)));
  SetFormatMode();
  ShowPreview();
}

void CRenameDialog::accept() {
  m_bFormatChosen = false;
  // The mode is tested because the list keeps its selection in the free mode: a single file opens
  // there with the default format selected, and that format must not replace the typed name.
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
  // These setters must come before exec, since Open reads what they store.
  dialog.SetPreviewRecord(records.front());
  dialog.SetRecords(records);
  dialog.SetSingle(records.size() == 1);
  // With several files the box stays empty until a format is picked.
  if (records.size() == 1) dialog.SetNewName(records.front()->m_strFileName);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  if (dialog.FormatChosen()) {
    const CRenameFormat& format = dialog.ChosenFormat();
    // The lambda holds a reference into the dialog, which lives until this function returns.
    return RenameRecords(records, [&format](const CAudioFile& record) { return format.BuildName(record); });
  }
  // Several files with no format: the box is empty and nothing is to be renamed.
  if (records.size() > 1 && dialog.NewName().empty()) return CRenameReport{};
  const std::string name = dialog.NewName();
  return RenameRecords({records.front()}, [&name](const CAudioFile&) { return name; });
}

// Kept names take precedence: with 2 of 5 files kept, the text is "2 of 5 not renamed" and says
// nothing of those renamed.
std::string RenameStatusText(const CRenameReport& report, const CStringTable& strings) {
  if (!report.m_kept.empty()) {
    return ReplaceArgs(TextOr(strings, kStringFilesKeptNames, "%1 of %2 not renamed"),
                       {std::to_string(report.m_kept.size()), std::to_string(report.m_nFiles)});
  }
  return ReplaceArgs(TextOr(strings, kStringFilesRenamed, "%1 file(s) renamed"),
                     {std::to_string(report.m_renamed.size())});
}
