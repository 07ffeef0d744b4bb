/*
 * Builds a settings page from two command boxes, two number boxes and five check boxes, and
 * carries their values to and from the application settings. Load fills the controls and Store
 * reads them back; nothing reaches the settings in between. Both number boxes are parsed by the
 * same helper in Validate and in Store, so the two agree on what counts as a number. Store does
 * not check ranges, so Validate has to succeed first.
 */
#include "ui/dialogs/OptionPage4.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <optional>

#include "ui/dialogs/DialogTexts.h"

namespace {

// Keys into the dialog texts for the group titles and the unit label; the fields use the control
// numbers from the header.
constexpr int kGroupCommands = 2000;
constexpr int kGroupMaxRow = 2001;
constexpr int kGroupVbr = 2002;
constexpr int kUnitKbits = 2003;

// The whole number `text` holds (blanks around it allowed, a sign in front), if it is one that an
// int holds.
std::optional<int> WholeNumber(const QString& text) {
  // The ok flag tells a typed 0 from a failed parse, as toInt returns 0 for both. " +12 " gives
  // 12, while "", "12.5" and "2147483648" (one above the largest 32-bit int) give nullopt.
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  return ok ? std::optional<int>(value) : std::nullopt;
}

// The fallback replaces only text that is no whole number; a number outside the box's range comes
// back unchanged.
int ValueOr(const QLineEdit* edit, int fallback) {
  return WholeNumber(edit->text()).value_or(fallback);
}

}  // namespace

COptionPage4::COptionPage4(const COptionSheetContext& context, QWidget* parent)
    : COptionPage(context, LoadDialogTexts(context.resources, kOptionPage4Dialog), parent) {
  // Adds a row whose label has the field as its buddy, so that a mnemonic in the label's text
  // moves the focus to the field.
  const auto labelled = [this](QFormLayout* form, int id, QWidget* field) {
    auto* label = new QLabel(Text(id), this);
    label->setBuddy(field);
    form->addRow(label, field);
  };
  auto* commands = new QGroupBox(Text(kGroupCommands), this);
  m_pPlay = new QLineEdit(commands);
  m_pEnqueue = new QLineEdit(commands);
  auto* commandForm = new QFormLayout(commands);
  labelled(commandForm, IDC_ADVANCED_PLAY, m_pPlay);
  labelled(commandForm, IDC_ADVANCED_ENQUEUE, m_pEnqueue);

  // Room for six digits plus a margin; the larger limit, 5000, needs four.
  const int numberWidth = fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16;
  auto* maxRow = new QGroupBox(Text(kGroupMaxRow), this);
  m_pMaxRow = new QLineEdit(maxRow);
  m_pMaxRow->setMaximumWidth(numberWidth);
  auto* maxRowForm = new QFormLayout(maxRow);
  labelled(maxRowForm, IDC_ADVANCED_MAX_ROW, m_pMaxRow);

  m_pCache = new QCheckBox(Text(IDC_ADVANCED_CACHE), this);
  m_pVerifyCache = new QCheckBox(Text(IDC_ADVANCED_VERIFY_CACHE), this);
  m_pReadId3v2 = new QCheckBox(Text(IDC_ADVANCED_READ_ID3V2), this);
  m_pWriteId3v2 = new QCheckBox(Text(IDC_ADVANCED_WRITE_ID3V2), this);
  m_pTrash = new QCheckBox(Text(IDC_ADVANCED_TRASH), this);

  auto* vbr = new QGroupBox(Text(kGroupVbr), this);
  m_pVbr = new QLineEdit(vbr);
  m_pVbr->setMaximumWidth(numberWidth);
  // The box and its unit share one form row through this wrapper widget. The row is built by hand
  // because the buddy must be the box itself, whereas the lambda above would make the wrapper the
  // buddy.
  auto* vbrField = new QWidget(vbr);
  auto* vbrRow = new QHBoxLayout(vbrField);
  vbrRow->setContentsMargins(0, 0, 0, 0);
  vbrRow->addWidget(m_pVbr);
  vbrRow->addWidget(new QLabel(Text(kUnitKbits), vbrField));
  vbrRow->addStretch(1);
  auto* vbrForm = new QFormLayout(vbr);
  auto* vbrLabel = new QLabel(Text(IDC_ADVANCED_VBR), vbr);
  vbrLabel->setBuddy(m_pVbr);
  vbrForm->addRow(vbrLabel, vbrField);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(commands);
  layout->addWidget(maxRow);
  layout->addWidget(m_pCache);
  layout->addWidget(m_pVerifyCache);
  layout->addWidget(m_pReadId3v2);
  layout->addWidget(m_pWriteId3v2);
  layout->addWidget(m_pTrash);
  layout->addWidget(vbr);
  layout->addStretch(1);
}

// Serves the text boxes only: the number of a check box, or an unknown one, gives nullptr.
QLineEdit* COptionPage4::Edit(int controlId) const {
  switch (controlId) {
    case IDC_ADVANCED_PLAY:
      return m_pPlay;
    case IDC_ADVANCED_ENQUEUE:
      return m_pEnqueue;
    case IDC_ADVANCED_MAX_ROW:
      return m_pMaxRow;
    case IDC_ADVANCED_VBR:
      return m_pVbr;
    default:
      return nullptr;
  }
}

void COptionPage4::Load(const COptionValues& values) {
  const CAppSettings& s = values.settings;
  m_pPlay->setText(QString::fromStdString(s.CommandPlay));
  m_pEnqueue->setText(QString::fromStdString(s.CommandEnqueue));
  m_pMaxRow->setText(QString::number(s.MaxRow));
  m_pCache->setChecked(s.UseCachedCatalog);
  m_pVerifyCache->setChecked(s.VerifyCache);
  m_pReadId3v2->setChecked(s.ReadID3v2);
  m_pWriteId3v2->setChecked(s.WriteID3v2);
  m_pTrash->setChecked(s.DeleteToTrash);
  m_pVbr->setText(QString::number(s.DefaultVbrBitrate));
}

void COptionPage4::Store(COptionValues& values) const {
  CAppSettings& s = values.settings;
  s.CommandPlay = m_pPlay->text().toStdString();
  s.CommandEnqueue = m_pEnqueue->text().toStdString();
  // The current setting is the fallback, so a box without a whole number leaves MaxRow as it was;
  // the bit rate below works the same way.
  s.MaxRow = ValueOr(m_pMaxRow, s.MaxRow);
  s.UseCachedCatalog = m_pCache->isChecked();
  s.VerifyCache = m_pVerifyCache->isChecked();
  s.ReadID3v2 = m_pReadId3v2->isChecked();
  s.WriteID3v2 = m_pWriteId3v2->isChecked();
  s.DeleteToTrash = m_pTrash->isChecked();
  s.DefaultVbrBitrate = ValueOr(m_pVbr, s.DefaultVbrBitrate);
}

// Checks the boxes in table order and stops at the first one refused, so one message appears and
// the focus goes to the box it is about. The command texts are accepted as they are, even empty.
bool COptionPage4::Validate(std::string& message) {
  const struct {
    QLineEdit* edit;
    int limit;
  } numbers[] = {{m_pMaxRow, kMaxRowLimit}, {m_pVbr, kVbrBitrateLimit}};
  for (const auto& [edit, limit] : numbers) {
    const std::optional<int> value = WholeNumber(edit->text());
    // Both ends are included: for MaxRow, 1 and 5000 pass, while 0, 5001 and an empty box are
    // refused with the range 1 to 5000.
    if (value && *value >= 1 && *value <= limit) continue;
    message = ReplaceArgs(TextOr(Strings(), kStringNumberRange, "Please enter a whole number from %1 to %2"),
                          {"1", std::to_string(limit)});
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
  }
  return true;
}
