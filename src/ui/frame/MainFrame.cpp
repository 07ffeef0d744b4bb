#include "ui/frame/MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMovie>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <iostream>

#include "resources/ResourceModule.h"
#include "settings/Reporter.h"
#include "ui/ResourcePictures.h"
#include "ui/frame/CommandIds.h"
#include "ui/frame/EmptyPane.h"
#include "ui/frame/FilterBox.h"
#include "ui/frame/SplashWindow.h"
#include "ui/frame/StatusPane.h"
#include "ui/frame/TrayIcon.h"

namespace {

QString Text(const CStringTable& strings, int id) {
  return QString::fromStdString(strings.Get(id));
}

// Until the document opens addresses: an address is good when it is "*" or a folder.
bool FolderCanBeOpened(const std::string& address) {
  if (address == "*") return true;
  struct stat st {};
  return ::stat(address.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

CMainFrame::CMainFrame(const CFrameContext& context, QWidget* parent)
    : QMainWindow(parent),
      m_context(context),
      m_strings(*context.m_pStrings),
      m_settings(*context.m_pSettings),
      m_actions(this) {
  m_bShowLabels = m_settings.ShowLabels;
  m_eOrganisation = m_settings.ViewType;
  m_bTuneletMode = m_settings.ShowMiniMelodrome;
  setWindowIcon(LoadIcon(*m_context.m_pResources, 128));
  SetDocumentTitle(QString());
  const CWindowRect rect = m_settings.WindowRect();
  resize(rect.cx, rect.cy);
  move(rect.x, rect.y);
  m_stripIcons = LoadImageStrip(*m_context.m_pResources, 160, 16);

  CreateMenusAndAccelerators();
  CreateToolbar();
  CreateAddressBand();
  RelayoutBands();
  CreateStatusLine();
  if (!m_settings.WindowSizeStored) FitFirstStartSize();
  CreatePanesArea();
  UpdateTrayIcon();
  UpdateCommandStates();
  // Availability follows the panes' selections as the framework's idle updates did.
  auto* idle = new QTimer(this);
  connect(idle, &QTimer::timeout, this, [this] {
    UpdateCommandStates();
    ShowIfTrayGone();
  });
  idle->start(kIdleUpdateMs);
  // A key reaches its command only while the command is available: the states are brought up to
  // date before Qt matches the key (a Ctrl+D right after a click must see the new selection).
  qApp->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (CPane* pane = PaneOf(now)) m_pLastPane = pane;
    UpdateCommandStates();
  });
}

CMainFrame::~CMainFrame() {
  // Qt reports focus changes while the window's children go: none may reach a half-destroyed frame.
  disconnect(qApp, nullptr, this, nullptr);
  // The panes may hold pointers into the frame: the splitter (and with it every pane widget)
  // goes first.
  m_pLastPane = nullptr;
  delete m_pRows;
  m_pRows = nullptr;
}

void CMainFrame::SetDocumentTitle(const QString& title) {
  setWindowTitle(title + QStringLiteral(" - ") + Text(m_strings, 57344));
}

void CMainFrame::CreatePanesArea() {
  m_pRows = new QSplitter(Qt::Vertical, this);
  m_pRows->setChildrenCollapsible(false);
  for (int row = 0; row < 2; ++row) {
    m_rowSplitters[row] = new QSplitter(Qt::Horizontal, m_pRows);
    m_rowSplitters[row]->setChildrenCollapsible(false);
  }
  for (int slot = 0; slot < 4; ++slot) {
    m_panes[slot] = new CEmptyPane;
    m_rowSplitters[slot / 2]->addWidget(m_panes[slot]->PaneWidget());
  }
  // The two rows share one column split.
  for (int row = 0; row < 2; ++row) {
    connect(m_rowSplitters[row], &QSplitter::splitterMoved, this,
            [this, row] { m_rowSplitters[1 - row]->setSizes(m_rowSplitters[row]->sizes()); });
  }
  ApplyComputedSplit();
  setCentralWidget(m_pRows);
  SetViewStyle(cmd::kDetails);
}

void CMainFrame::FitFirstStartSize() {
  // No smaller than the first design's 600 by 400, and wide enough for every toolbar button with
  // its label and for the address row, so that none hides behind the toolbar's extension arrow.
  constexpr QSize kDesignSize(600, 400);
  // The window manager's frame is not known before the window shows: room for a usual one.
  constexpr QSize kFrameAllowance(16, 48);
  QSize wanted(std::max({kDesignSize.width(), m_pToolbar->sizeHint().width(),
                         m_pAddressBand->minimumSizeHint().width()}),
               kDesignSize.height());
  QPoint at(m_settings.x, m_settings.y);
  if (const QScreen* where = screen()) {
    // Within the work area, moved in from the stored corner where it would stick out.
    const QRect area = where->availableGeometry();
    wanted = wanted.boundedTo(area.size() - kFrameAllowance).expandedTo(QSize(1, 1));
    const QPoint last = area.bottomRight() + QPoint(1, 1) - QPoint(wanted.width(), wanted.height()) -
                        QPoint(kFrameAllowance.width(), kFrameAllowance.height());
    at = QPoint(std::clamp(at.x(), area.left(), std::max(area.left(), last.x())),
                std::clamp(at.y(), area.top(), std::max(area.top(), last.y())));
  }
  m_settings.cx = wanted.width();
  m_settings.cy = wanted.height();
  m_settings.x = at.x();
  m_settings.y = at.y();
  resize(wanted);
  move(at);
}

void CMainFrame::ApplyComputedSplit() {
  // Half the window's height for the first row, three tenths of its width for the first column.
  const CWindowRect rect = m_settings.WindowRect();
  const int rowHeight = std::max(50, rect.cy / 2);
  const int columnWidth = std::max(50, rect.cx * 3 / 10);
  m_pRows->setSizes({rowHeight, std::max(50, rect.cy - rowHeight)});
  for (QSplitter* row : m_rowSplitters) row->setSizes({columnWidth, std::max(50, rect.cx - columnWidth)});
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The panes' own size wishes must not move the split computed for the first show.
  if (!m_bSplitShown) {
    m_bSplitShown = true;
    ApplyComputedSplit();
  }
}

void CMainFrame::SetPane(PaneSlot slot, CPane* pane) {
  const int i = static_cast<int>(slot);
  if (pane == nullptr || pane == m_panes[i]) return;
  QSplitter* row = m_rowSplitters[i / 2];
  const QList<int> sizes = row->sizes();
  QWidget* old = m_panes[i]->PaneWidget();
  row->replaceWidget(i % 2, pane->PaneWidget());
  row->setSizes(sizes);
  if (!m_bSplitShown) ApplyComputedSplit();
  if (m_pLastPane == m_panes[i]) m_pLastPane = nullptr;
  m_panes[i] = pane;
  old->hide();
  old->deleteLater();
  if (slot == PaneSlot::MainList) {
    SetViewStyle(cmd::kSmallIcons + static_cast<int>(m_eViewStyle));
    if (CMainFileListPane* list = MainFileList(); list != nullptr && m_pFilterBox != nullptr)
      list->SetFilterText(m_pFilterBox->text().toStdString());
  }
}

CPane* CMainFrame::PaneOf(const QWidget* widget) const {
  if (widget == nullptr) return nullptr;
  for (CPane* pane : m_panes) {
    QWidget* paneWidget = pane != nullptr ? pane->PaneWidget() : nullptr;
    if (paneWidget != nullptr && (paneWidget == widget || paneWidget->isAncestorOf(widget))) return pane;
  }
  return nullptr;
}

CPane* CMainFrame::ActivePane() const {
  if (CPane* pane = PaneOf(QApplication::focusWidget())) return pane;
  // A menu opened from the keyboard takes the focus to the menu bar: its commands are still
  // those of the pane the user was in.
  return m_pLastPane;
}

CMainFileListPane* CMainFrame::MainFileList() const {
  return dynamic_cast<CMainFileListPane*>(m_panes[static_cast<int>(PaneSlot::MainList)]);
}

bool CMainFrame::GoToAddress(const std::string& address) {
  StartAnimation();
  // The one place where the frame opens an address.
  m_bOpeningAddress = true;
  const bool opened = m_pDocument ? m_pDocument->OpenAddress(address) : FolderCanBeOpened(address);
  m_bOpeningAddress = false;
  if (opened && !m_pDocument) SetDocumentTitle(QString::fromStdString(address));
  EndSearchUnlessRunning();
  return opened;
}

void CMainFrame::BeginCatalogueChange() {
  StartAnimation();
  if (CMainFileListPane* list = MainFileList()) list->SetStatusOn(false);
  if (m_pTunelet) m_pTunelet->DropCatalogue();
}

void CMainFrame::EndCatalogueChange() {
  // A search that did not start from the frame (the options sheet's) ends here too.
  EndSearchProgress();
  UpdateIncompleteNotice();
  if (CMainFileListPane* list = MainFileList()) list->SetStatusOn(true);
  // Whatever it showed, the Tunelet starts again from the categories of the organisation.
  if (m_pTunelet) m_pTunelet->ShowOrganisationList(m_eOrganisation);
  StopAnimation();
  if (m_bCloseAfterCatalogue) {
    m_bCloseAfterCatalogue = false;
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
  }
}

void CMainFrame::ShowSplash(const std::string& address) {
  const QString text = QString::fromStdString(ReplaceArg1(m_strings.Get(187), address));
  const qreal ratio = screen() != nullptr ? screen()->devicePixelRatio() : 1.0;
  CSplashWindow::ShowSplash(this, LoadBitmap(*m_context.m_pResources, 187, ratio), text);
}

void CMainFrame::SaveExitSettings() {
  if (m_bExitSaved) return;
  m_bExitSaved = true;
  m_settings.ShowLabels = m_bShowLabels;
  m_settings.ViewType = m_eOrganisation;
  if (const CMainFileListPane* list = MainFileList()) m_settings.DisplayAll = list->IsDisplayAll();
  m_settings.ShowMiniMelodrome = m_bTuneletMode;
  // Whether the window was maximized or minimized is not kept: its normal rectangle is.
  // Position as move() takes it (the frame's corner), size as resize() takes it.
  const bool normalState = !(isMaximized() || isMinimized() || isFullScreen());
  const QRect normal = normalState ? QRect(pos(), size()) : normalGeometry();
  m_settings.cx = normal.width();
  m_settings.cy = normal.height();
  m_settings.x = normal.x();
  m_settings.y = normal.y();
  CMainFileListPane* list = m_eViewStyle == ListViewStyle::Details ? MainFileList() : nullptr;
  std::function<void(CProfile&)> widths;
  if (list != nullptr) widths = [list](CProfile& profile) { list->SaveColumnWidths(profile); };
  if (m_context.m_pStore != nullptr)
    ::SaveExitSettings(*m_context.m_pStore, m_settings, AddressEntries(), widths);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // A search is running: it is stopped first, and the window closes once it is over.
  if (m_bSearching) {
    m_bCloseAfterSearch = true;
    if (m_pDocument) m_pDocument->CancelSearch();
    event->ignore();
    return;
  }
  SaveExitSettings();
  if (m_pTunelet) m_pTunelet->hide();
  // After a change of plug-in: the new program reads the settings just written.
  if (m_bRestartAtExit) {
    m_bRestartAtExit = false;
    if (!(m_restart ? m_restart() : StartAgain()))
      std::cerr << "melodrome: the program could not be started again\n";
  }
  m_pTrayIcon.reset();
  CSplashWindow::HideSplash();
  QMainWindow::closeEvent(event);
  event->accept();
  qApp->quit();
}
