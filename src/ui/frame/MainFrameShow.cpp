// The notification icon, the show rule and the window events of the frame.
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QToolButton>

#include "settings/Settings.h"
#include "ui/ResourcePictures.h"
#include "ui/WindowFront.h"
#include "ui/dialogs/AboutSheet.h"
#include "ui/frame/CommandIds.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/TrayIcon.h"

void CMainFrame::UpdateTrayIcon() {
  if (m_settings.MinimizeToSystray && !m_pTrayIcon) {
    m_pTrayIcon = std::make_unique<CTrayIcon>(QList<QIcon>{LoadIcon(*m_context.m_pResources, 177)},
                                              QString::fromStdString(m_strings.Get(57344)),
                                              [this] { OnTrayIconPressed(); });
    m_pTrayIcon->SetContextMenu(TrayMenu());
  } else if (!m_settings.MinimizeToSystray) {
    m_pTrayIcon.reset();
  }
}

QMenu* CMainFrame::TrayMenu() {
  if (m_pTrayMenu == nullptr) {
    // What every tray icon of this desktop offers: the window back, and the way out (the Exit
    // command, which writes the exit settings as closing the window does).
    m_pTrayMenu = new QMenu(this);
    QAction* restore = m_pTrayMenu->addAction(QString::fromStdString(m_strings.Get(kStringRestore)));
    restore->setObjectName(QStringLiteral("trayRestore"));
    connect(restore, &QAction::triggered, this, [this] {
      m_bHidden = false;
      ApplyShowRule();
    });
    m_pTrayMenu->addSeparator();
    m_pTrayMenu->addAction(RouteCommand(cmd::kExit));
  }
  return m_pTrayMenu;
}

bool CMainFrame::CanHideInTray() const {
  // The notification area may have gone since the icon was made (its host ended): hiding the
  // window then would lose it.
  return m_settings.MinimizeToSystray && HasTrayIcon() && QSystemTrayIcon::isSystemTrayAvailable();
}

void CMainFrame::ShowIfTrayGone() {
  if (m_bHidden && isHidden() && !CanHideInTray()) {
    m_bHidden = false;
    ApplyShowRule();
  }
}

QRect CMainFrame::TrayIconGeometry() const {
  return HasTrayIcon() ? m_pTrayIcon->Geometry() : QRect();
}

bool CMainFrame::HasTrayIcon() const {
  return m_pTrayIcon && m_pTrayIcon->IsActive();
}

void CMainFrame::OnTrayIconPressed() {
  m_bHidden = !m_bHidden;
  ApplyShowRule();
}

void CMainFrame::ApplyShowRule() {
  if (m_bHidden) {
    hide();
    if (m_pTunelet) m_pTunelet->hide();
    return;
  }
  if (m_bTuneletMode) {
    hide();
    if (!m_pTunelet) CreateTunelet();
    // While the main window showed, playlists may have been deleted or saved.
    m_pTunelet->BringUpToDate();
    m_pTunelet->ShowInFront();
    return;
  }
  if (m_pTunelet) m_pTunelet->hide();
  BringToFront(*this);
}

void CMainFrame::SetTuneletServices(CMelodromeDoc* document, const CPlayerContext* player) {
  m_pTuneletDocument = document;
  m_pTuneletPlayer = player;
}

void CMainFrame::CreateTunelet() {
  CTuneletContext context;
  context.document = m_pTuneletDocument;
  context.strings = &m_strings;
  context.resources = m_context.m_pResources;
  context.settings = &m_settings;
  context.player = m_pTuneletPlayer;
  m_pTunelet = std::make_unique<CTuneletDialog>(context);
  m_bTuneletCreated = true;
  m_pTunelet->setWindowIcon(windowIcon());
  connect(m_pTunelet.get(), &CTuneletDialog::LargeModeRequested, this, [this] {
    m_bTuneletMode = false;
    ApplyShowRule();
  });
  // The exit command's work once the Tunelet's own closing has run.
  connect(
      m_pTunelet.get(), &CTuneletDialog::ExitRequested, this, [this] { close(); }, Qt::QueuedConnection);
  connect(m_pTunelet.get(), &CTuneletDialog::Minimized, this, &CMainFrame::OnTuneletMinimized);
  connect(m_pTunelet.get(), &CTuneletDialog::RefreshRequested, this, &CMainFrame::RunRebuild);
  m_pTunelet->ShowOrganisationList(m_eOrganisation);
}

void CMainFrame::OnTuneletMinimized() {
  // As for the main window: into the notification area where there is one, else it stays
  // minimized in the task bar, where it can be found.
  if (!CanHideInTray()) return;
  m_bHidden = true;
  QMetaObject::invokeMethod(
      this, [this] { ApplyShowRule(); }, Qt::QueuedConnection);
}

void CMainFrame::ShowMinimizedWindow() {
  if (m_bTuneletMode && m_pTunelet) {
    m_pTunelet->showMinimized();
  } else {
    showMinimized();
  }
}

void CMainFrame::ShowAboutBox() {
  // The guide beside the program is the product page of a program without a web site; its
  // language is the user's.
  const std::string programFolder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
  CAboutSheet sheet(*m_context.m_pResources, m_strings, m_settings,
                    ProductAddress(m_settings, programFolder, LanguageFromEnvironment()), this);
  sheet.exec();
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_pDocument)
    m_pDocument->WindowActivated();
  // Minimized, the program goes to the notification area; where there is none, hiding would
  // lose the window, so it stays minimized in the task bar.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && CanHideInTray()) {
    m_bHidden = true;
    QMetaObject::invokeMethod(
        this, [this] { ApplyShowRule(); }, Qt::QueuedConnection);
  }
}

bool CMainFrame::event(QEvent* event) {
  // The status line follows its own rule for prompts (SetStatusTexts and the menu rule).
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    if (const auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && widget->window() == this)
      UpdateCommandStates();
  }
  if (m_pAddressBox != nullptr && (watched == m_pAddressBox || watched == m_pAddressBox->lineEdit()) &&
      event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
      OnAddressEntered();
      return true;
    }
  }
  // Shift+F10 opens the context menu of the focused pane, as the Menu key does: the desktops of
  // this platform offer both, and Qt maps only the latter.
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier && widget != nullptr &&
        widget == QApplication::focusWidget() && widget->window() == this) {
      const QPoint centre = widget->rect().center();
      QContextMenuEvent menu(QContextMenuEvent::Keyboard, centre, widget->mapToGlobal(centre));
      QApplication::sendEvent(widget, &menu);
      return true;
    }
  }
  if (auto* button = qobject_cast<QToolButton*>(watched);
      button != nullptr && m_toolButtons.contains(button)) {
    if (event->type() == QEvent::Enter) ShowButtonPrompt(button);
    if (event->type() == QEvent::Leave || event->type() == QEvent::Hide) ShowButtonPrompt(nullptr);
  }
  return QMainWindow::eventFilter(watched, event);
}
