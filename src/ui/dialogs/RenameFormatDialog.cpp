/*
 * Builds a form over a rename format owned by the caller and writes the user's edits straight into
 * it. exec first copies the format into the controls with m_bFilling set, so that the change
 * signals this causes are not taken for edits. After that each handler stores its one value and,
 * apart from the name's, calls ShowPreview, which builds the sample's name from the format as it
 * now stands. There is no working copy here: Cancel does not undo anything, so a caller that wants
 * to drop changes must pass a copy.
 */
#include "ui/dialogs/RenameFormatDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "audio/AudioFile.h"
#include "rename_export/RenameFormat.h"
#include "resources/StringTable.h"
#include "ui/dialogs/DialogTexts.h"

namespace {

constexpr int kGroupName = 2000;
constexpr int kGroupDefinition = 2001;
constexpr int kGroupCase = 2002;
constexpr int kGroupPreview = 2003;

// Gives the list position of a field number: 6 is at position 3. A number not in the table, such
// as 5, gives 0, the empty entry; the format itself keeps its number until another entry is
// chosen.
int ChoiceOfField(int field) {
  for (std::size_t i = 0; i < kFormatFieldChoices.size(); ++i)
    if (kFormatFieldChoices[i].nField == field) return static_cast<int>(i);
  return 0;
}

}  // namespace

CRenameFormatDialog::CRenameFormatDialog(const CStringTable& dialogTexts, const CStringTable& strings,
                                         QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(DialogText(dialogTexts, 0));

  auto* nameGroup = new QGroupBox(DialogText(dialogTexts, kGroupName), this);
  m_pName = new QLineEdit(nameGroup);
  (new QVBoxLayout(nameGroup))->addWidget(m_pName);

  auto* definition = new QGroupBox(DialogText(dialogTexts, kGroupDefinition), this);
  auto* parts = new QHBoxLayout;
  // Lays out list, separator, list, separator, list: a separator follows each list but the last,
  // as there are three lists and two separators.
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    m_fields[i] = new QComboBox(definition);
    // Filled in table order, because the change handler and ChoiceOfField both use the list
    // position as an index into kFormatFieldChoices. Sorting or filtering the entries would store
    // the wrong fields.
    for (const CFormatFieldChoice& choice : kFormatFieldChoices)
      m_fields[i]->addItem(choice.nString == 0 ? QString() : DialogText(strings, choice.nString),
                           choice.nField);
    m_fields[i]->setMinimumContentsLength(8);
    parts->addWidget(m_fields[i], 1);
    if (i < m_separators.size()) {
      m_separators[i] = new QLineEdit(definition);
      m_separators[i]->setAlignment(Qt::AlignCenter);
      m_separators[i]->setFixedWidth(
          m_separators[i]->fontMetrics().horizontalAdvance(QStringLiteral("MMMM")) + 12);
      parts->addWidget(m_separators[i]);
    }
  }
  m_pUnderscores = new QCheckBox(DialogText(dialogTexts, IDC_FORMAT_UNDERSCORES), definition);
  auto* definitionLayout = new QVBoxLayout(definition);
  definitionLayout->addLayout(parts);
  definitionLayout->addWidget(m_pUnderscores);

  auto* caseGroup = new QGroupBox(DialogText(dialogTexts, kGroupCase), this);
  auto* caseLayout = new QGridLayout(caseGroup);
  m_pCaseGroup = new QButtonGroup(this);
  for (int rule = 1; rule <= 4; ++rule) {
    // Relies on the four case ids being consecutive and in rule order. Rule 3 gets id 1055, array
    // place 2, and row 1, column 0 of the two by two grid.
    auto* button = new QRadioButton(DialogText(dialogTexts, IDC_FORMAT_LOWER + rule - 1), caseGroup);
    m_cases[static_cast<std::size_t>(rule - 1)] = button;
    // The rule is the button's id in the group, so idClicked delivers the value for ConvertCase
    // directly.
    m_pCaseGroup->addButton(button, rule);
    caseLayout->addWidget(button, (rule - 1) / 2, (rule - 1) % 2);
  }

  auto* previewGroup = new QGroupBox(DialogText(dialogTexts, kGroupPreview), this);
  m_pPreview = new QLabel(previewGroup);
  m_pPreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Keeps a name containing angle brackets from being read as rich text.
  m_pPreview->setTextFormat(Qt::PlainText);
  m_pPreview->setMinimumHeight(m_pPreview->fontMetrics().height() + 4);
  (new QVBoxLayout(previewGroup))->addWidget(m_pPreview);

  QDialogButtonBox* buttons = MakeOkCancelButtons(strings, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(nameGroup);
  layout->addWidget(definition);
  layout->addWidget(caseGroup);
  layout->addWidget(previewGroup);
  layout->addWidget(buttons);

  // Every edit goes straight into the format.
  connect(m_pName, &QLineEdit::textChanged, this, [this](const QString& text) {
    // textChanged and the lists' currentIndexChanged also fire when the program sets a value,
    // hence the check of m_bFilling here and in the two handlers below.
    if (m_bFilling || m_pFormat == nullptr) return;
    m_pFormat->Name = text.toStdString();
  });
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    connect(m_fields[i], &QComboBox::currentIndexChanged, this, [this, i](int index) {
      // The index is -1 when a list has no current entry, which must not reach the table.
      if (m_bFilling || m_pFormat == nullptr || index < 0) return;
      const int field = kFormatFieldChoices[static_cast<std::size_t>(index)].nField;
      (i == 0 ? m_pFormat->Field1 : i == 1 ? m_pFormat->Field2 : m_pFormat->Field3) = field;
      ShowPreview();
    });
  }
  for (std::size_t i = 0; i < m_separators.size(); ++i) {
    connect(m_separators[i], &QLineEdit::textChanged, this, [this, i](const QString& text) {
      if (m_bFilling || m_pFormat == nullptr) return;
      (i == 0 ? m_pFormat->Separator1 : m_pFormat->Separator2) = text.toStdString();
      ShowPreview();
    });
  }
  // clicked comes from the user and not from setChecked, so this handler and the next need no
  // m_bFilling check.
  connect(m_pUnderscores, &QCheckBox::clicked, this, [this](bool checked) {
    if (m_pFormat == nullptr) return;
    m_pFormat->Underscores = checked;
    ShowPreview();
  });
  connect(m_pCaseGroup, &QButtonGroup::idClicked, this, [this](int rule) {
    if (m_pFormat == nullptr) return;
    m_pFormat->ConvertCase = rule;
    ShowPreview();
  });
}

int CRenameFormatDialog::exec() {
  FillControls();
  return QDialog::exec();
}

void CRenameFormatDialog::FillControls() {
  // Without a format the controls stay as they are, and the handlers ignore edits for the same
  // reason.
  if (m_pFormat == nullptr) return;
  // Without this flag, filling would write back into the format: an unknown field number would
  // become 0 as soon as its list moved to the empty entry.
  m_bFilling = true;
  m_pName->setText(QString::fromStdString(m_pFormat->Name));
  const int fields[3] = {m_pFormat->Field1, m_pFormat->Field2, m_pFormat->Field3};
  for (std::size_t i = 0; i < m_fields.size(); ++i) m_fields[i]->setCurrentIndex(ChoiceOfField(fields[i]));
  m_separators[0]->setText(QString::fromStdString(m_pFormat->Separator1));
  m_separators[1]->setText(QString::fromStdString(m_pFormat->Separator2));
  m_pUnderscores->setChecked(m_pFormat->Underscores);
  // A rule outside 1 to 4 ticks no button.
  m_pCaseGroup->setExclusive(false);
  // An exclusive group does not let its checked button be cleared, so a tick from an earlier
  // format would stay when the new rule is, say, 0. With exclusivity off, rule 2 ticks the second
  // button and clears the other three.
  for (int rule = 1; rule <= 4; ++rule) CaseButton(rule)->setChecked(rule == m_pFormat->ConvertCase);
  m_pCaseGroup->setExclusive(true);
  // Drops the text left by an earlier run of the dialog.
  m_pPreview->clear();
  m_bFilling = false;
}

void CRenameFormatDialog::ShowPreview() {
  // Without a sample the edits still reach the format; just the preview stays unchanged.
  if (m_pFormat == nullptr || m_pSample == nullptr) return;
  m_pPreview->setText(QString::fromStdString(m_pFormat->BuildName(*m_pSample)));
}
