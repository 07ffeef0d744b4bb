/*
 * Edits the list of rename formats and the choice of the default one, with a preview of the name
 * the selected format gives a made-up sample track. Load takes deep copies of the formats and
 * Store hands deep copies back, so edits stay on the page until Store runs. A row number in the
 * list is also the index into m_formats, and m_nDefault uses the same numbering, with -1 for no
 * default. Changes to the formats or the default go through ShowList, which fills the list again
 * and moves the selection to the last row; operations that must keep their row select it again
 * afterwards.
 */
#include "ui/dialogs/OptionPage5.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "ui/dialogs/DialogTexts.h"
#include "ui/dialogs/MarkedListBox.h"
#include "ui/dialogs/OptionPage2.h"
#include "ui/dialogs/RenameFormatDialog.h"

namespace {
constexpr int kGroupFormats = 2000;
constexpr int kGroupPreview = 2001;
}  // namespace

// The options are created before the sample because its constructor is given them. The sample's
// fields exist only to feed BuildName for the preview and the format dialog.
COptionPage5::COptionPage5(const COptionSheetContext& context, QWidget* parent)
    : COptionPage(context, LoadDialogTexts(context.resources, kOptionPage5Dialog), parent),
      m_pSampleOptions(std::make_unique<CAudioOptions>(*context.strings)),
      m_pSample(std::make_unique<CMp3File>(*m_pSampleOptions)) {
  m_pSample->m_strArtist = "Daziz Vazaz";
  m_pSample->m_strTitle = "Rapp payback";
  m_pSample->m_strAlbum = "Soul syndrome";
  m_pSample->m_strDate = "1980";
  m_pSample->SetTrack(7);

  auto* formats = new QGroupBox(Text(kGroupFormats), this);
  m_pList = new CMarkedListBox(LoadListMark(context.resources, qGuiApp->devicePixelRatio()),
                               context.highlight, formats);
  m_pAdd = new QPushButton(Text(IDC_FORMATS_ADD), formats);
  m_pModify = new QPushButton(Text(IDC_FORMATS_MODIFY), formats);
  m_pDelete = new QPushButton(Text(IDC_FORMATS_DELETE), formats);
  m_pDefault = new QCheckBox(Text(IDC_FORMATS_DEFAULT), formats);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(m_pAdd);
  buttons->addWidget(m_pModify);
  buttons->addWidget(m_pDelete);
  buttons->addSpacing(8);
  buttons->addWidget(m_pDefault);
  buttons->addStretch(1);
  auto* formatsLayout = new QHBoxLayout(formats);
  formatsLayout->addWidget(m_pList, 1);
  formatsLayout->addLayout(buttons);

  auto* preview = new QGroupBox(Text(kGroupPreview), this);
  m_pPreview = new QLabel(preview);
  // Plain text keeps Qt from reading characters such as "<" in a built name as markup.
  m_pPreview->setTextFormat(Qt::PlainText);
  m_pPreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Keeps one line of height, so the preview does not collapse while it is empty.
  m_pPreview->setMinimumHeight(m_pPreview->fontMetrics().height() + 4);
  (new QVBoxLayout(preview))->addWidget(m_pPreview);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(formats, 1);
  layout->addWidget(preview);

  connect(m_pList, &QListWidget::currentRowChanged, this, [this] { ShowDetails(); });
  connect(m_pAdd, &QPushButton::clicked, this, &COptionPage5::Add);
  connect(m_pModify, &QPushButton::clicked, this, &COptionPage5::Modify);
  connect(m_pDelete, &QPushButton::clicked, this, &COptionPage5::Delete);
  // clicked is emitted for user clicks but not for setChecked, so ShowDetails can update the box
  // without changing the default.
  connect(m_pDefault, &QCheckBox::clicked, this, &COptionPage5::SetDefault);
  // setChecked does not emit clicked, so SetDefault has to be called here explicitly.
  connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] {
    m_pDefault->setChecked(true);
    SetDefault(true);
  });
}

// Defined here, where the sample and its options are complete types, as unique_ptr needs in order
// to delete them.
COptionPage5::~COptionPage5() = default;

QPushButton* COptionPage5::Button(int controlId) const {
  switch (controlId) {
    case IDC_FORMATS_ADD:
      return m_pAdd;
    case IDC_FORMATS_MODIFY:
      return m_pModify;
    case IDC_FORMATS_DELETE:
      return m_pDelete;
    default:
      return nullptr;
  }
}

void COptionPage5::Load(const COptionValues& values) {
  m_formats.clear();
  for (const auto& format : values.formats) m_formats.push_back(std::make_unique<CRenameFormat>(*format));
  m_nDefault = values.defaultFormat;
  ShowList();
}

void COptionPage5::Store(COptionValues& values) const {
  values.formats.clear();
  for (const auto& format : m_formats) values.formats.push_back(std::make_unique<CRenameFormat>(*format));
  values.defaultFormat = m_nDefault;
}

void COptionPage5::ShowList() {
  // Must come before the entries are inserted, since each takes its mark from IsDefault.
  MarkDefaultFormat(m_formats, m_nDefault);
  // Without the blocker, clearing and refilling would run ShowDetails for passing selections; it
  // is called once at the end instead.
  const QSignalBlocker quiet(m_pList);
  m_pList->clear();
  for (const auto& format : m_formats)
    m_pList->InsertEntry(-1, QString::fromStdString(format->Name), format->IsDefault);
  // An empty list gives row -1, meaning no selection. After Add, the last row is the new format.
  m_pList->setCurrentRow(m_pList->count() - 1);
  ShowDetails();
}

// ShowDetails is called directly because the signal is blocked; it therefore runs exactly once,
// even when the row was already current.
void COptionPage5::Select(int row) {
  {
    const QSignalBlocker quiet(m_pList);
    m_pList->setCurrentRow(row);
  }
  ShowDetails();
}

// Returns a pointer still owned by m_formats, valid until that format is erased or the list is
// loaded again; nullptr when no row is selected.
CRenameFormat* COptionPage5::Selected() const {
  const int row = m_pList->currentRow();
  return row >= 0 && static_cast<std::size_t>(row) < m_formats.size()
             ? m_formats[static_cast<std::size_t>(row)].get()
             : nullptr;
}

void COptionPage5::ShowDetails() {
  const CRenameFormat* format = Selected();
  if (format == nullptr) {
    m_pPreview->clear();
    m_pDefault->setChecked(false);
    return;
  }
  m_pPreview->setText(QString::fromStdString(format->BuildName(*m_pSample)));
  m_pDefault->setChecked(format->IsDefault);
}

// The dialog works on the caller's format and borrows the page's sample, so both must outlive
// exec(). Returns true only when the dialog was accepted.
bool COptionPage5::EditFormat(CRenameFormat& format) {
  CRenameFormatDialog dialog(LoadDialogTexts(Context().resources, kRenameFormatDialog), Strings(), this);
  dialog.SetFormat(&format);
  dialog.SetSample(m_pSample.get());
  return dialog.exec() == QDialog::Accepted;
}

void COptionPage5::Add() {
  // Joins the list only once accepted; on cancel the unique_ptr frees it.
  auto format = std::make_unique<CRenameFormat>();
  if (!EditFormat(*format)) return;
  m_formats.push_back(std::move(format));
  ShowList();
}

void COptionPage5::Modify() {
  CRenameFormat* format = Selected();
  if (format == nullptr) return;
  const int row = m_pList->currentRow();
  // The dialog gets a copy, so cancelling leaves the listed format untouched. The object in
  // m_formats is kept and only its contents are replaced.
  CRenameFormat copy;
  copy.CopyFrom(*format);
  if (EditFormat(copy)) {
    format->CopyFrom(copy);
    ShowList();
  }
  Select(row);
}

void COptionPage5::Delete() {
  const int row = m_pList->currentRow();
  if (Selected() == nullptr) return;
  // Erasing frees the format, so pointers obtained from Selected are invalid from here on.
  m_formats.erase(m_formats.begin() + row);
  ShowList();
}

// Ticking makes the selected row the default; unticking clears the default only if that row held
// it. With the default at 1, ticking row 2 sets 2, and unticking row 2 then gives -1.
void COptionPage5::SetDefault(bool on) {
  CRenameFormat* format = Selected();
  if (format == nullptr) return;
  // Read before ShowList moves the selection to the last row, so that Select can restore it.
  const int row = m_pList->currentRow();
  if (on) {
    m_nDefault = row;
  } else if (row == m_nDefault) {
    m_nDefault = -1;
  }
  ShowList();
  Select(row);
}
