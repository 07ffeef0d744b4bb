/*
 * Edits the favourite folders as one line of text. Load keeps both the original bytes and their
 * decoded form, and Store compares the box with the decoded form to choose between the original
 * bytes and a fresh encoding.
 */
#include "ui/dialogs/OptionPage3.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/dialogs/DialogTexts.h"

namespace {
constexpr int kExplanation = 2000;
}

COptionPage3::COptionPage3(const COptionSheetContext& context, QWidget* parent)
    : COptionPage(context, LoadDialogTexts(context.resources, kOptionPage3Dialog), parent) {
  m_pEdit = new QLineEdit(this);
  auto* label = new QLabel(Text(IDC_FAVOURITES), this);
  label->setBuddy(m_pEdit);
  auto* explanation = new QLabel(Text(kExplanation), this);
  explanation->setWordWrap(true);
  explanation->setTextFormat(Qt::PlainText);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(m_pEdit);
  layout->addSpacing(8);
  layout->addWidget(explanation);
  layout->addStretch(1);
}

void COptionPage3::Load(const COptionValues& values) {
  // Folder names are the file system's bytes: text left as it was keeps them as they are.
  m_strLoaded = values.settings.FavoriteAddresses;
  m_shown = QString::fromLocal8Bit(m_strLoaded);
  m_pEdit->setText(m_shown);
  m_pEdit->setCursorPosition(0);
}

void COptionPage3::Store(COptionValues& values) const {
  // Decoding can lose bytes that are not valid in the local encoding, so encoding unchanged text
  // again could alter a folder name. An edit that is typed and then undone also counts as
  // unchanged.
  values.settings.FavoriteAddresses =
      m_pEdit->text() == m_shown ? m_strLoaded : m_pEdit->text().toLocal8Bit().toStdString();
}
