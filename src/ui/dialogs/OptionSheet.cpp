/*
 * Hosts the option pages in tabs and carries one set of values through them. SetValues hands the
 * values to each page's Load, and accept writes them back through Store once every page passes
 * Validate. PageValid is the common gate, used both when the tab changes and on OK. A page's
 * position in m_pages is also its tab index.
 */
#include "ui/dialogs/OptionSheet.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "settings/Reporter.h"
#include "ui/dialogs/DialogTexts.h"
#include "ui/dialogs/OptionPage1.h"
#include "ui/dialogs/OptionPage2.h"
#include "ui/dialogs/OptionPage3.h"
#include "ui/dialogs/OptionPage4.h"
#include "ui/dialogs/OptionPage5.h"
#include "ui/dialogs/OptionPage6.h"
#include "ui/dialogs/OptionPage7.h"
#include "ui/dialogs/OptionPage8.h"

COptionSheet::COptionSheet(const COptionSheetContext& context, QWidget* parent)
    : QDialog(parent), m_context(context) {
  setWindowTitle(DialogText(*context.strings, kStringOptionsCaption));
  m_pTabs = new QTabWidget(this);
  // Every page's tab in sight, as the sheet's rows of tabs were.
  m_pTabs->setUsesScrollButtons(false);
  // Created without a parent; addTab makes the tab widget their owner, so m_pages only refers to
  // them and deletes nothing.
  m_pages = {new COptionPage1(context), new COptionPage2(context), new COptionPage3(context),
             new COptionPage4(context), new COptionPage5(context), new COptionPage6(context),
             new COptionPage7(context), new COptionPage8(context)};
  for (COptionPage* page : m_pages) m_pTabs->addTab(page, page->Caption());
  // A page whose values are refused cannot be left.
  connect(m_pTabs, &QTabWidget::currentChanged, this, [this](int index) {
    // The signal comes after the tab has switched, so m_nCurrent still names the page being left.
    // Going from tab 3 to 5 checks page 3, and m_nCurrent becomes 5 only if it passes.
    if (m_bReverting) return;
    if (!PageValid(m_nCurrent)) return;
    m_nCurrent = index;
  });
  QDialogButtonBox* buttons = MakeOkCancelButtons(*context.strings, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &COptionSheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pTabs);
  layout->addWidget(buttons);
}

COptionSheet::~COptionSheet() = default;

void COptionSheet::SetValues(COptionValues values) {
  m_values = std::move(values);
  for (COptionPage* page : m_pages) page->Load(m_values);
}

bool COptionSheet::PageValid(int index) {
  COptionPage* page = Page(index);
  std::string message;
  if (page->Validate(message)) return true;
  if (m_pTabs->currentIndex() != index) {
    // Turning the tab back emits currentChanged again; the flag stops that from starting a second
    // check and a second message.
    m_bReverting = true;
    m_pTabs->setCurrentIndex(index);
    m_bReverting = false;
  }
  if (m_context.reporter != nullptr) m_context.reporter->ShowMessage(message, IReporter::Icon::Warning);
  // The message box took the focus; the faulty field gets it back, selected.
  page->Validate(message);
  return false;
}

void COptionSheet::accept() {
  // All pages are checked before the first Store, so a refusal leaves m_values untouched and the
  // sheet open.
  for (int index = 0; index < static_cast<int>(m_pages.size()); ++index)
    if (!PageValid(index)) return;
  for (COptionPage* page : m_pages) page->Store(m_values);
  QDialog::accept();
}
