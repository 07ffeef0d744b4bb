/*
 * Lets the user type a pattern, previews what it reads out of each file name, and on OK writes
 * those values as tags. Each edit of the pattern runs ShowValues, which parses the text into
 * m_pattern, refills the table and sets the state of OK. Writes matches the records again with
 * that same m_pattern, so it gives the values last previewed. RunTagsFromNameCommand passes them
 * to WriteRecordTags, having first noted the old values, which decide afterwards whether the index
 * must be rebuilt. Table row i stands for m_records[i] throughout.
 */
#include "ui/dialogs/TagsFromNameDialog.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "audio/AudioFile.h"
#include "catalogue/Columns.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"
#include "ui/dialogs/DialogTexts.h"
#include "ui/dialogs/Mp3PropertySheet.h"
#include "ui/dialogs/TagWriteProgress.h"

namespace {

// The id under which the dialog's texts hold the paragraph shown below the pattern box.
constexpr int kExplanation = 2000;

// The patterns offered below the one last used.
constexpr const char* kCommonPatterns[] = {
    "%artist - %title",
    "%track - %title",
    "%track. %title",
    "%track - %artist - %title",
    "%artist - %album - %title",
    "%album/%track %title",
    "%artist/%album/%track - %title",
};

// Names are kept as the file system's own bytes, so they go through QFile's decoding and not
// through a plain UTF-8 conversion.
QString FileNameText(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// The column heading of `field`.
QString Heading(const CStringTable& strings, FieldId field) {
  // A field without a row in the column table gets an empty heading; its column is shown all the
  // same.
  for (const ColumnTableRow& row : kColumnTable)
    if (row.nField == static_cast<int>(field)) return QString::fromStdString(strings.Get(row.nHeadingString));
  return QString();
}

}  // namespace

// Each text comes with an English fallback for string tables that lack it. The switch has no
// default, so a Kind added without a case here ends at the empty string below.
std::string NamePatternMessage(const CNamePatternError& error, const CStringTable& strings) {
  using Kind = CNamePatternError::Kind;
  switch (error.eKind) {
    case Kind::EmptyFolderPart:
      return TextOr(strings, kStringPatternEmptyPart, "A folder part of the pattern is empty.");
    case Kind::LonePercent:
      // The percent signs are passed as arguments because % introduces placeholders in the text
      // itself: %1 becomes "%" and %2 becomes "%%".
      return ReplaceArgs(
          TextOr(strings, kStringPatternLonePercent,
                 "The pattern holds a %1 that names no field (%2 writes the character itself)."),
          {"%", "%%"});
    case Kind::UnknownField:
      return ReplaceArgs(TextOr(strings, kStringPatternUnknown, "%1 is no field; the fields are %2"),
                         {error.strSubject, std::string(kNamePatternFields)});
    case Kind::FieldTwice:
      return ReplaceArg1(TextOr(strings, kStringPatternTwice, "%1 is named twice."), error.strSubject);
    case Kind::FieldsTouch:
      return ReplaceArg1(TextOr(strings, kStringPatternTouch, "%1: two fields need text between them."),
                         error.strSubject);
    case Kind::NoField:
      return TextOr(strings, kStringPatternNoField, "The pattern names no field.");
  }
  return {};
}

CTagsFromNameDialog::CTagsFromNameDialog(const CStringTable& dialogTexts, const CStringTable& strings,
                                         std::vector<CAudioFile*> records, const std::string& pattern,
                                         QWidget* parent)
    : QDialog(parent), m_strings(strings), m_records(std::move(records)) {
  setWindowTitle(DialogText(dialogTexts, 0));
  m_pPattern = new QComboBox(this);
  m_pPattern->setEditable(true);
  // Without this, pressing Enter in the box would add the typed text to the list.
  m_pPattern->setInsertPolicy(QComboBox::NoInsert);
  m_pPattern->addItem(QString::fromStdString(pattern));
  // The last pattern used already heads the list, so a common one equal to it is left out.
  // `pattern` is a std::string, which makes this a comparison of characters, not of addresses.
  for (const char* common : kCommonPatterns)
    if (common != pattern) m_pPattern->addItem(QString::fromUtf8(common));
  m_pPattern->setMinimumContentsLength(32);
  auto* label = new QLabel(DialogText(dialogTexts, IDC_FROMNAME_PATTERN), this);
  label->setBuddy(m_pPattern);
  auto* explanation = new QLabel(DialogText(dialogTexts, kExplanation), this);
  explanation->setWordWrap(true);
  explanation->setTextFormat(Qt::PlainText);

  m_pTable = new QTreeWidget(this);
  m_pTable->setRootIsDecorated(false);
  m_pTable->setUniformRowHeights(true);
  m_pTable->setSelectionMode(QAbstractItemView::NoSelection);
  m_pTable->setFocusPolicy(Qt::NoFocus);
  const int width = m_pTable->fontMetrics().horizontalAdvance(QLatin1Char('M'));
  m_pTable->setMinimumSize(width * 72, m_pTable->fontMetrics().height() * 12);
  // Rows are added in the order of m_records, and ShowValues finds the record of a row by its
  // index. Sorting the table or removing a row would put values beside the wrong file. The table
  // owns the items.
  for (const CAudioFile* record : m_records)
    (new QTreeWidgetItem(m_pTable))->setText(0, FileNameText(record->m_strFileName));
  m_pCount = new QLabel(this);
  m_pCount->setTextFormat(Qt::PlainText);
  m_pCount->setWordWrap(true);

  QDialogButtonBox* buttons = MakeOkCancelButtons(strings, this);
  m_pOk = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(label, m_pPattern);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(explanation);
  layout->addWidget(m_pTable, 1);
  layout->addWidget(m_pCount);
  layout->addWidget(buttons);

  // Connected only now, because filling the editable box above already changes its text, and
  // ShowValues needs the table, the count and the OK button to exist. The direct call then does
  // the first fill.
  connect(m_pPattern, &QComboBox::editTextChanged, this, [this] { ShowValues(); });
  ShowValues();
  m_pPattern->setFocus(Qt::OtherFocusReason);
  m_pPattern->lineEdit()->selectAll();
}

std::string CTagsFromNameDialog::PatternText() const {
  return m_pPattern->currentText().toStdString();
}

std::vector<CTagsFromNameDialog::CWrite> CTagsFromNameDialog::Writes() const {
  std::vector<CWrite> writes;
  // No pattern is held while the typed text does not parse, and then there is nothing to write.
  if (!m_pattern) return writes;
  for (CAudioFile* record : m_records) {
    // The folder is passed along with the name because a pattern may reach into it, as
    // "%album/%track %title" does.
    if (const auto values = m_pattern->Match(record->m_strLocation, record->m_strFileName))
      writes.push_back({record, TagValuesOf(*values)});
  }
  return writes;
}

void CTagsFromNameDialog::ShowValues() {
  CNamePatternError error;
  // `error` is read further down only when no pattern came back.
  m_pattern = CNamePattern::Parse(PatternText(), error);
  const std::vector<FieldId> fields = m_pattern ? m_pattern->Fields() : std::vector<FieldId>();
  QStringList headings{Heading(m_strings, FieldId::FileName)};
  for (FieldId field : fields) headings << Heading(m_strings, field);
  // The last column, without a heading, holds the note for files that do not match. A pattern with
  // two fields thus gives four columns: name, two values, note; one that does not parse leaves
  // just name and note.
  headings << QString();
  m_pTable->setColumnCount(static_cast<int>(headings.size()));
  m_pTable->setHeaderLabels(headings);
  const int width = m_pTable->fontMetrics().horizontalAdvance(QLatin1Char('M'));

  const QBrush plain = m_pTable->palette().brush(QPalette::Text);
  const QBrush warning(QColor(0xC0, 0x00, 0x00));
  const QString noMatch =
      QString::fromStdString(TextOr(m_strings, kStringNameNoMatch, "does not match the pattern"));
  std::size_t matches = 0;
  for (int i = 0; i < m_pTable->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = m_pTable->topLevelItem(i);
    const CAudioFile& record = *m_records[static_cast<std::size_t>(i)];
    // Clears what the previous pattern left in the row; column 0, the file name, stays.
    for (int column = 1; column < m_pTable->columnCount(); ++column) row->setText(column, QString());
    const auto values =
        m_pattern ? m_pattern->Match(record.m_strLocation, record.m_strFileName) : std::nullopt;
    if (values) {
      ++matches;
      for (std::size_t f = 0; f < fields.size(); ++f)
        row->setText(static_cast<int>(f + 1), QString::fromStdString(ValueText(*values, fields[f])));
    } else if (m_pattern) {
      row->setText(m_pTable->columnCount() - 1, noMatch);
    }
    // Red is for a valid pattern that misses this file. While the pattern itself is wrong the rows
    // stay plain and the line below the table tells the error.
    for (int column = 0; column < m_pTable->columnCount(); ++column)
      row->setForeground(column, values || !m_pattern ? plain : warning);
  }
  // The values whole where the room allows; the note takes what is left.
  for (int column = 0; column + 1 < m_pTable->columnCount(); ++column) {
    m_pTable->resizeColumnToContents(column);
    // Keeps each width between 6 and 24 letters M. With an M of 10 pixels, contents of 30 become
    // 42 and are raised to 60, while contents of 300 become 312 and are cut to 240.
    m_pTable->setColumnWidth(column, std::clamp(m_pTable->columnWidth(column) + 12, width * 6, width * 24));
  }
  if (m_pattern) {
    m_pCount->setText(QString::fromStdString(
        ReplaceArgs(TextOr(m_strings, kStringMatchCount, "%1 of %2 files match the pattern"),
                    {std::to_string(matches), std::to_string(m_records.size())})));
    m_pCount->setStyleSheet(QString());
  } else {
    m_pCount->setText(QString::fromStdString(NamePatternMessage(error, m_strings)));
    m_pCount->setStyleSheet(QStringLiteral("color: #C00000"));
  }
  // `matches` also stays 0 when the pattern does not parse, so this one test covers both cases.
  m_pOk->setEnabled(matches > 0);
}

std::optional<CTagsFromNameOutcome> RunTagsFromNameCommand(QWidget* parent,
                                                           const std::vector<CAudioFile*>& records,
                                                           std::string& pattern, Organisation organisation,
                                                           const CStringTable& strings, IReporter& reporter,
                                                           const IResourceModule* resources) {
  if (records.empty()) return std::nullopt;
  CTagsFromNameDialog dialog(LoadDialogTexts(resources, kTagsFromNameDialog), strings, records, pattern,
                             parent);
  // Leaving here keeps the caller's `pattern` as it was. After OK it is replaced before any file
  // is written, so it is kept even if the writes fail.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  pattern = dialog.PatternText();
  const std::vector<CTagsFromNameDialog::CWrite> writes = dialog.Writes();
  CTagsFromNameOutcome outcome;
  std::vector<CAudioFile*> matched;
  std::vector<CMp3PropertyValues> before;
  for (const CTagsFromNameDialog::CWrite& write : writes) {
    matched.push_back(write.pRecord);
    // Must be taken before WriteRecordTags, which changes the records in place. Entry i belongs to
    // matched[i].
    before.push_back(PropertyValuesFromRecord(*write.pRecord));
  }
  // The same writes as the properties sheet's: one file at once, several behind a progress bar.
  const auto valuesFor = [&writes](const CAudioFile& record) {
    // Finds the record by its address. The empty values after the loop are not reached from here,
    // since WriteRecordTags is given exactly the records found in `writes`.
    for (const CTagsFromNameDialog::CWrite& write : writes)
      if (write.pRecord == &record) return write.values;
    return CTagValues();
  };
  // One step of Edit > Undo, whatever the number of files.
  outcome.changes =
      WriteRecordTags(parent, matched, valuesFor, strings, reporter, EditKind::TagsFromNames).changes;
  // Runs after the writes, so that the old values in `before` are set against the records as they
  // now stand.
  outcome.bRebuildIndex = RecordsNeedIndexRebuild(before, matched, organisation);
  return outcome;
}
