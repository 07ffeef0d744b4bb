// The six-pane status line, the menu rule and the search progress line.
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>

#include "ui/frame/MainFrame.h"
#include "ui/frame/StatusPane.h"

namespace {
// Pane widths; pane 1 stretches.
constexpr int kPaneWidths[6] = {150, 0, 16, 150, 65, 65};
}  // namespace

void CMainFrame::CreateStatusLine() {
  QStatusBar* bar = statusBar();
  bar->setSizeGripEnabled(true);
  for (int i = 0; i < 6; ++i) {
    m_status[i] = new CStatusPane(kPaneWidths[i], bar);
    m_status[i]->setObjectName(QStringLiteral("statusPane%1").arg(i));
    bar->addWidget(m_status[i], kPaneWidths[i] == 0 ? 1 : 0);
  }
  // The search progress takes the line's place while a search runs.
  m_pProgressLine = new QWidget(bar);
  auto* layout = new QHBoxLayout(m_pProgressLine);
  layout->setContentsMargins(2, 0, 2, 0);
  m_pProgressText = new QLabel(m_pProgressLine);
  m_pProgressText->setObjectName(QStringLiteral("searchProgress"));
  auto* cancel =
      new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QString(), m_pProgressLine);
  cancel->setObjectName(QStringLiteral("cancelSearch"));
  cancel->setFlat(true);
  cancel->setFixedSize(22, 18);
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (m_pDocument) m_pDocument->CancelSearch();
  });
  layout->addWidget(m_pProgressText, 1);
  layout->addWidget(cancel);
  bar->addWidget(m_pProgressLine, 1);
  m_pProgressLine->hide();
  // After a stopped search: says so at the right end of the line until a search completes.
  m_pIncomplete = new CStatusPane(0, bar);
  m_pIncomplete->setObjectName(QStringLiteral("incompleteCatalogue"));
  m_pIncomplete->SetIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
  m_pIncomplete->SetText(QString::fromStdString(m_strings.Get(kStringIncompleteCatalogue)));
  m_pIncomplete->setToolTip(m_pIncomplete->Text());
  bar->addPermanentWidget(m_pIncomplete, 1);
  m_pIncomplete->hide();
  m_pDiskNotice = new CStatusPane(0, bar);
  m_pDiskNotice->setObjectName(QStringLiteral("diskNotice"));
  m_pDiskNotice->SetIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  bar->addPermanentWidget(m_pDiskNotice, 1);
  m_pDiskNotice->hide();
}

void CMainFrame::ShowDiskNotice(const QString& text) {
  if (text.isEmpty()) return;
  m_pDiskNotice->SetText(text);
  m_pDiskNotice->setToolTip(text);
  m_pDiskNotice->setVisible(!m_bSearching);
}

QString CMainFrame::DiskNotice() const {
  return m_pDiskNotice->isVisibleTo(const_cast<CMainFrame*>(this)) ? m_pDiskNotice->Text() : QString();
}

void CMainFrame::SetStatusTexts(const QString& t0, const QString& t1, const QString& t3, const QString& t4,
                                const QString& t5) {
  if (m_bMenuMode) return;
  if (!t0.isEmpty()) m_strLastPane0 = t0;
  m_status[0]->SetText(m_strLastPane0);
  m_status[1]->SetText(t1);
  m_status[1]->SetIcon(!t1.isEmpty() && !m_stripIcons.isEmpty() ? m_stripIcons[0] : QIcon());
  if (m_bOrgIconDirty) {
    static constexpr int kOrgImages[3] = {4, 3, 5};
    const int image = kOrgImages[static_cast<int>(m_eOrganisation)];
    m_status[2]->SetIcon(image < m_stripIcons.size() ? m_stripIcons[image] : QIcon());
    m_bOrgIconDirty = false;
  }
  if (!t3.isEmpty()) m_status[3]->SetText(t3);
  if (!t4.isEmpty()) m_status[4]->SetText(t4);
  if (!t5.isEmpty()) m_status[5]->SetText(t5);
}

bool CMainFrame::IsIncompleteNoticeShown() const {
  return m_pIncomplete->isVisibleTo(const_cast<CMainFrame*>(this));
}

QString CMainFrame::StatusText(int index) const {
  return index >= 0 && index < 6 ? m_status[index]->Text() : QString();
}

void CMainFrame::WatchMenu(QMenu* menu) {
  connect(menu, &QMenu::aboutToShow, this, [this] {
    ++m_nOpenMenus;
    OnMenuOpened();
  });
  connect(menu, &QMenu::aboutToHide, this, [this] {
    // A submenu closing leaves its parent open: the rule ends with the last one.
    if (m_nOpenMenus > 0) --m_nOpenMenus;
    if (m_nOpenMenus == 0)
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (m_nOpenMenus == 0) OnMenuClosed();
          },
          Qt::QueuedConnection);
  });
  // A menu also reports its actions hovered elsewhere (a toolbar button shares the action of its
  // menu item): only a menu on screen holds the status line.
  connect(menu, &QMenu::hovered, this, [this, menu](QAction* action) {
    if (menu->isVisible()) OnMenuHovered(action);
  });
}

void CMainFrame::OnMenuOpened() {
  m_bMenuMode = true;
  UpdateCommandStates();
  if (!m_bPane0Saved) {
    // Pane 0 spreads over the whole line, where the prompt of the highlighted item shows. A
    // button's prompt that held it gives way first: pane 0's own text is the one kept.
    if (m_bPane0Spread) m_status[0]->SetText(m_strLastPane0);
    m_strSavedPane0 = m_status[0]->Text();
    m_bPane0Saved = true;
    SpreadPane0(true);
    m_status[0]->SetText(QString());
  }
}

void CMainFrame::SpreadPane0(bool spread) {
  if (spread == m_bPane0Spread) return;
  m_bPane0Spread = spread;
  QStatusBar* bar = statusBar();
  bar->removeWidget(m_status[0]);
  m_status[0]->SetWidth(spread ? 0 : kPaneWidths[0]);
  bar->insertWidget(0, m_status[0], spread ? 1 : 0);
  // The search progress line stands in for every pane while a search runs.
  m_status[0]->setVisible(!m_bSearching);
  for (int i = 1; i < 6; ++i) m_status[i]->setVisible(!spread && !m_bSearching);
}

void CMainFrame::OnMenuHovered(QAction* action) {
  m_bMenuMode = true;
  if (m_bPane0Saved) m_status[0]->SetText(action != nullptr ? action->statusTip() : QString());
}

void CMainFrame::ShowButtonPrompt(const QToolButton* button) {
  if (m_bMenuMode) return;
  const QAction* action = button != nullptr ? button->defaultAction() : nullptr;
  const QString prompt = action != nullptr ? action->statusTip() : QString();
  // As a menu item's, the prompt takes the whole line, so that it reads whole rather than cut
  // at pane 0's width. It is not remembered: pane 0 and the others come back when the pointer
  // leaves.
  SpreadPane0(!prompt.isEmpty());
  m_status[0]->SetText(prompt.isEmpty() ? m_strLastPane0 : prompt);
}

void CMainFrame::OnMenuClosed() {
  if (m_bPane0Saved) {
    SpreadPane0(false);
    m_status[0]->SetText(m_strSavedPane0);
    m_bPane0Saved = false;
  }
  m_bMenuMode = false;
}

void CMainFrame::ShowSearchProgressLine(bool show) {
  for (CStatusPane* pane : m_status) pane->setVisible(!show && (pane == m_status[0] || !m_bPane0Spread));
  m_pProgressLine->setVisible(show);
  if (show) m_pIncomplete->hide();
  // What a check found was of the catalogue that the search replaces.
  if (show) m_pDiskNotice->hide();
  // While the window repaints during a search, only the cancel button takes input.
  menuBar()->setEnabled(!show);
  m_pToolbar->setEnabled(!show);
  m_pAddressBox->setEnabled(!show);
  if (m_pRows != nullptr) m_pRows->setEnabled(!show);
}

void CMainFrame::UpdateIncompleteNotice() {
  const bool incomplete = m_pDocument && m_pDocument->WasCancelled();
  m_pIncomplete->setVisible(incomplete && !m_bSearching);
}

void CMainFrame::EndSearchProgress() {
  if (!m_bSearching) return;
  m_bSearching = false;
  ShowSearchProgressLine(false);
  UpdateIncompleteNotice();
  if (m_bCloseAfterSearch) {
    m_bCloseAfterSearch = false;
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
  }
}

void CMainFrame::OnSearchProgress(const CSearchProgress& progress) {
  if (!m_bSearching) {
    m_bSearching = true;
    ShowSearchProgressLine(true);
    StartAnimation();
  }
  // String 187 names the address; the folders walked, then the files found or, once they are
  // being read, how many of them are read, each figure with its label.
  const QLocale locale;
  const auto number = [&locale](std::size_t n) {
    return locale.toString(static_cast<qulonglong>(n)).toStdString();
  };
  std::string text = ReplaceArg1(m_strings.Get(187), progress.m_strAddress) + "  " +
                     ReplaceArgs(m_strings.Get(kStringFoldersWalked), {number(progress.m_nFoldersWalked)}) +
                     " \u00b7 ";
  if (progress.m_nFilesToRead > 0) {
    text += ReplaceArgs(m_strings.Get(kStringFilesRead),
                        {number(progress.m_nFilesRead), number(progress.m_nFilesToRead)});
  } else {
    text += ReplaceArgs(m_strings.Get(kStringFilesFound), {number(progress.m_nFilesFound)});
  }
  m_pProgressText->setText(QString::fromStdString(text));
}

void CMainFrame::EndSearchUnlessRunning() {
  if (m_pDocument && m_pDocument->IsSearching()) return;
  EndSearchProgress();
  StopAnimation();
}
