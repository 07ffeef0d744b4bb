/*
 * Writes user-visible texts as tagged lines, by two independent paths. DumpWindow walks a window's
 * widgets once when called, while a timer started in the constructor keeps looking for message
 * boxes, prints them and closes them. Both go through Line to the same stream and flush it, so the
 * output is complete even if the program is then stopped.
 */
#include "ui/TextDump.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include <cstring>

namespace {

void Line(std::ostream& out, const char* kind, const QString& text) {
  // An empty text gives no line at all, so a missing line can mean an empty caption.
  if (text.isEmpty()) return;
  QString flat = text;
  flat.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  out << kind << '\t' << flat.toStdString() << '\n';
}

}  // namespace

CTextDump::CTextDump(std::ostream& out) : m_out(out), m_pTimer(new QTimer(this)) {
  // Polling works even while a box runs its own modal event loop, because timers fire there too.
  connect(m_pTimer, &QTimer::timeout, this, &CTextDump::CloseMessageBoxes);
  m_pTimer->start(20);
}

void CTextDump::CloseMessageBoxes() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box == nullptr || !box->isVisible()) continue;
    Line(m_out, "message", box->text());
    // Flushed before the box closes, since closing it lets the waiting code go on.
    m_out.flush();
    // Ends the box with the code for No, whichever buttons it has.
    box->done(QMessageBox::No);
  }
}

void CTextDump::DumpWindow(const QMainWindow& window) {
  Line(m_out, "title", window.windowTitle());
  if (const QMenuBar* bar = window.menuBar()) {
    for (const QAction* action : bar->actions()) Line(m_out, "menu", action->text());
  }
  // The search covers nested children and does not test visibility, so hidden labels and buttons
  // are printed too.
  for (const QLabel* label : window.findChildren<QLabel*>()) Line(m_out, "label", label->text());
  for (const QToolButton* button : window.findChildren<QToolButton*>()) Line(m_out, "button", button->text());
  for (const QHeaderView* header : window.findChildren<QHeaderView*>()) {
    if (header->orientation() != Qt::Horizontal || header->isHidden() || header->model() == nullptr) continue;
    for (int section = 0; section < header->count(); ++section)
      Line(m_out, "heading", header->model()->headerData(section, Qt::Horizontal).toString());
  }
  m_out.flush();
}

bool TextDumpRequested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dump-texts") == 0) return true;
  }
  return false;
}
