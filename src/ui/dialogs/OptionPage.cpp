/*
 * Holds the dialog texts of an options page and looks up its caption and control texts by number.
 */
#include "ui/dialogs/OptionPage.h"

#include "ui/dialogs/DialogTexts.h"

// Only a reference to the context is kept, so the context must outlive the page.
COptionPage::COptionPage(const COptionSheetContext& context, CStringTable dialogTexts, QWidget* parent)
    : QWidget(parent), m_context(context), m_texts(std::move(dialogTexts)) {}

QString COptionPage::Caption() const {
  return Text(0);
}

QString COptionPage::Text(int id) const {
  return DialogText(m_texts, id);
}
