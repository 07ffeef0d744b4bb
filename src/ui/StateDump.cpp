/*
 * Prints the state of the main window and its panes as tab-separated lines when SIGUSR1 arrives.
 * The signal handler does nothing but write a byte to a pipe; a QSocketNotifier on the other end
 * wakes the event loop, which calls Dump there, where Qt may be used. The pipe is one pair for the
 * whole process, so the code serves one CStateDump at a time.
 */
#include "ui/StateDump.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <unistd.h>
#include <csignal>
#include <cstring>

#include "ui/frame/MainFrame.h"
#include "ui/panes/ListViewEx.h"
#include "ui/tunelet/TuneletDialog.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  // Only a write is safe here; the dump runs from the event loop.
  [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// Keeps a text from breaking the line format: a tab inside it becomes a space, and a line break
// becomes a backslash followed by n.
QString Flat(QString text) {
  return text.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

// `local` is in the coordinates of `widget`, so item rectangles go with the view's viewport, not
// the view. A rectangle at 5, 10 of size 100 by 20, in a viewport whose corner is at 200, 300 on
// the screen, gives 205, 310, 100, 20.
std::string Rect(const QWidget* widget, QRect local) {
  const QPoint at = widget->mapToGlobal(local.topLeft());
  return std::to_string(at.x()) + '\t' + std::to_string(at.y()) + '\t' + std::to_string(local.width()) +
         '\t' + std::to_string(local.height());
}

}  // namespace

CStateDump::CStateDump(const CMainFrame& frame, std::ostream& out) : m_frame(frame), m_out(out) {
  // Without a pipe no handler is installed, and Dump runs only when called directly.
  if (::pipe(g_signalPipe) != 0) return;
  m_pNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
  connect(m_pNotifier, &QSocketNotifier::activated, this, [this] {
    char byte = 0;
    // One byte is taken per wake-up; bytes still in the pipe wake the notifier again, for one dump
    // each.
    [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
    Dump();
  });
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGUSR1, &action, nullptr);
}

// The signal is ignored rather than reset, because the default action of SIGUSR1 would end the
// program if one came late.
CStateDump::~CStateDump() {
  ::signal(SIGUSR1, SIG_IGN);
}

void CStateDump::Dump() {
  const CMainFrame& f = m_frame;
  m_out << "title\t" << Flat(f.windowTitle()).toStdString() << '\n';
  m_out << "visible\t" << (f.isVisible() && !f.isMinimized() ? 1 : 0) << '\n';
  m_out << "hidden\t" << (f.IsHiddenInTray() ? 1 : 0) << '\n';
  m_out << "trayarea\t" << (QSystemTrayIcon::isSystemTrayAvailable() ? 1 : 0) << '\n';
  for (int i = 0; i < 6; ++i) m_out << "status\t" << i << '\t' << Flat(f.StatusText(i)).toStdString() << '\n';
  m_out << "disknotice\t" << Flat(f.DiskNotice()).toStdString() << '\n';
  if (const QComboBox* box = f.AddressBox()) m_out << "address\t" << Rect(box, box->rect()) << '\n';
  if (const QLineEdit* filter = f.FilterBox())
    m_out << "filter\t" << Flat(filter->text()).toStdString() << '\t' << (filter->hasFocus() ? 1 : 0) << '\n';
  for (QAction* action : f.Toolbar()->actions()) {
    const auto* button = qobject_cast<QToolButton*>(f.Toolbar()->widgetForAction(action));
    // Leaves out hidden buttons and toolbar entries that have no tool button with an action, such
    // as separators or embedded boxes.
    if (button == nullptr || !button->isVisible() || button->defaultAction() == nullptr) continue;
    m_out << "button\t" << button->defaultAction()->data().toInt() << '\t' << Rect(button, button->rect())
          << '\t' << (button->isEnabled() ? 1 : 0) << '\n';
  }
  if (auto* tree = dynamic_cast<QTreeWidget*>(f.Pane(PaneSlot::Tree))) {
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
      const QRect rect = tree->visualItemRect(*it);
      // Items in collapsed branches have an empty rectangle. Nodes scrolled out of view are still
      // listed, with coordinates outside the viewport.
      if (rect.isEmpty()) continue;
      m_out << "node\t" << Flat((*it)->text(0)).toStdString() << '\t' << Rect(tree->viewport(), rect) << '\n';
    }
  }
  if (auto* list = dynamic_cast<CListViewEx*>(f.Pane(PaneSlot::MainList))) {
    QAbstractItemView* view = list->CurrentView();
    m_out << "listfocus\t" << (view->hasFocus() ? 1 : 0) << '\n';
    for (int row = 0; view->model() != nullptr && row < view->model()->rowCount(); ++row) {
      const QRect rect = view->visualRect(view->model()->index(row, 0));
      // Unlike the tree's nodes, rows must touch the viewport. One partly in view counts, and its
      // rectangle is not clipped.
      if (rect.isEmpty() || !view->viewport()->rect().intersects(rect)) continue;
      m_out << "row\t" << row << '\t' << Rect(view->viewport(), rect) << '\n';
    }
  }
  if (const auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
    for (const QAction* action : menu->actions()) {
      if (action->isSeparator() || !action->isVisible()) continue;
      m_out << "popup\t" << Flat(action->text()).toStdString() << '\t' << (action->isEnabled() ? 1 : 0)
            << '\n';
    }
  }
  if (const QScreen* screen = f.screen()) {
    const QRect area = screen->availableGeometry();
    m_out << "screen\t" << area.x() << '\t' << area.y() << '\t' << area.width() << '\t' << area.height()
          << '\n';
  }
  if (const CTuneletDialog* tunelet = f.Tunelet()) {
    const QRect frame = tunelet->frameGeometry();
    m_out << "tunelet\t" << (tunelet->isVisible() && !tunelet->isMinimized() ? 1 : 0) << '\t' << frame.x()
          << '\t' << frame.y() << '\t' << frame.width() << '\t' << frame.height() << '\n';
    // Visibility is not tested here, so the buttons of a hidden window are listed too; the
    // "tunelet" line tells which case it is.
    for (QAction* action : tunelet->Toolbar()->actions()) {
      const auto* button = qobject_cast<QToolButton*>(tunelet->Toolbar()->widgetForAction(action));
      if (button == nullptr || button->defaultAction() == nullptr) continue;
      m_out << "tbutton\t" << button->defaultAction()->data().toInt() << '\t' << Rect(button, button->rect())
            << '\n';
    }
    const QListWidget* list = tunelet->List();
    for (int row = 0; row < list->count(); ++row) {
      const QRect rect = list->visualItemRect(list->item(row));
      if (rect.isEmpty() || !list->viewport()->rect().intersects(rect)) continue;
      m_out << "trow\t" << Flat(list->item(row)->text()).toStdString() << '\t' << Rect(list->viewport(), rect)
            << '\n';
    }
  }
  if (const QRect tray = f.TrayIconGeometry(); tray.isValid())
    m_out << "tray\t" << tray.x() << '\t' << tray.y() << '\t' << tray.width() << '\t' << tray.height()
          << '\n';
  // std::endl also flushes, so a program reading the output gets the whole report at once.
  m_out << "end" << std::endl;
}

bool StateDumpRequested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dump-on-signal") == 0) return true;
  }
  return false;
}
