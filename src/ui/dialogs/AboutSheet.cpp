#include "ui/dialogs/AboutSheet.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "resources/Credits.h"
#include "resources/ResourceModule.h"
#include "settings/Settings.h"
#include "ui/ResourcePictures.h"
#include "ui/dialogs/CreditsScroller.h"
#include "ui/dialogs/LinkButton.h"

namespace {

constexpr int kLogo = 169;
// Texts of the product page (dialog 149) by control; its link button, 1011, shows the address.
constexpr int kVersionText = 1012;
constexpr int kLinkLabel = 1013;

QString Text(const CStringTable& texts, int id) {
  return QString::fromStdString(texts.Get(id));
}

QColor ColourOf(const CRgbColor& colour) {
  return {colour.red, colour.green, colour.blue};
}

}  // namespace

CAboutSheet::CAboutSheet(const IResourceModule& resources, const CStringTable& strings,
                         const CAppSettings& settings, const std::string& address, QWidget* parent)
    : QDialog(parent), m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
  setObjectName(QStringLiteral("aboutSheet"));
  setWindowTitle(Text(strings, kCaptionString));
  auto* layout = new QVBoxLayout(this);
  // Its size is that of its pages: the credits take their size once, at their first paint.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Must exist before the pages are made: addTab takes over the product page, and the credits page
  // is created as its child.
  m_pPages = new QTabWidget(this);
  m_pPages->addTab(CreateProductPage(resources, settings, address),
                   Text(LoadDialogTexts(resources, kProductPage), 0));

  auto* credits = new QWidget(m_pPages);
  auto* creditsLayout = new QVBoxLayout(credits);
  m_pScroller = new CCreditsScroller(ProgramCredits(), strings, ColourOf(settings.CreditsColor), credits);
  // Keeps the layout from giving the scroller less than its hint. A smaller size at the first
  // paint would stay in force for the scrolling.
  m_pScroller->setMinimumSize(m_pScroller->sizeHint());
  creditsLayout->addWidget(m_pScroller);
  m_pPages->addTab(credits, Text(LoadDialogTexts(resources, kCreditsPage), 0));
  layout->addWidget(m_pPages);

  // A sheet of pages that only informs: OK alone.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  m_pOk = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

QWidget* CAboutSheet::CreateProductPage(const IResourceModule& resources, const CAppSettings& settings,
                                        const std::string& address) {
  const CStringTable texts = LoadDialogTexts(resources, kProductPage);
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setSpacing(10);
  auto* logo = new QLabel(page);
  logo->setObjectName(QStringLiteral("aboutLogo"));
  logo->setAlignment(Qt::AlignCenter);
  logo->setPixmap(LoadBitmap(resources, kLogo, devicePixelRatioF()));
  layout->addWidget(logo);
  auto* version = new QLabel(Text(texts, kVersionText), page);
  version->setObjectName(QStringLiteral("aboutVersion"));
  version->setAlignment(Qt::AlignCenter);
  layout->addWidget(version);
  layout->addStretch(1);
  // Without an address to open (no product site set, no user guide installed) the link and its
  // label are left out rather than shown dead.
  if (!address.empty()) {
    m_address = QUrl::fromUserInput(QString::fromStdString(address));
    auto* label = new QLabel(Text(texts, kLinkLabel), page);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    m_pLink = new CLinkButton(QString::fromStdString(address), ColourOf(settings.LinkColor), page);
    m_pLink->setObjectName(QStringLiteral("aboutLink"));
    // Alt with the label's letter reaches the link, which Space then opens.
    label->setBuddy(m_pLink);
    connect(m_pLink, &QAbstractButton::clicked, this, &CAboutSheet::OpenLink);
    layout->addWidget(m_pLink);
  }
  layout->addStretch(1);
  return page;
}

void CAboutSheet::OpenLink() {
  // Beeps when the opener reports failure, and also when an empty one was set, which must not be
  // called.
  if (!m_opener || !m_opener(m_address)) QApplication::beep();
}
