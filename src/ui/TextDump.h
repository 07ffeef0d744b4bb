#pragma once

#include <QObject>

#include <ostream>

class QMainWindow;
class QTimer;

// A small test hook behind the program's "--dump-texts" switch: the texts a user would see,
// printed as lines "KIND<TAB>TEXT" (a line break in TEXT printed as "\n"), so that a test can
// start the real program under a locale or a plug-in and read which texts it chose.
// While it lives, every message box that opens is printed as "message" and closed at once (so a
// start-up message cannot hold the program offscreen).
class CTextDump final : public QObject {
public:
  explicit CTextDump(std::ostream& out);

  // "title" the window title; "menu" each menu bar caption; "label" each label text; "button"
  // each tool button text; "heading" each section of the window's shown column headers.
  void DumpWindow(const QMainWindow& window);

private:
  void CloseMessageBoxes();

  std::ostream& m_out;
  QTimer* m_pTimer;
};

// Whether the program's arguments ask for the dump.
bool TextDumpRequested(int argc, char** argv);
