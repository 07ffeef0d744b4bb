#pragma once

#include <QObject>

#include <ostream>

class CMainFrame;
class QSocketNotifier;

// A test hook behind the program's "--dump-on-signal" switch, for the scenarios that drive the
// real program on an X server: each SIGUSR1 prints what a user sees at that moment, as lines
// "KIND<TAB>FIELDS...", then "end":
//   title TEXT | visible 0/1 | hidden 0/1 (in the notification area) | trayarea 0/1 (one is
//   there) | status N TEXT (panes 0-5) | disknotice TEXT (what a check of the disk found)
//   address X Y W H | button COMMAND X Y W H ENABLED | node TEXT X Y W H | row N X Y W H
//   popup TEXT ENABLED (the items of the menu open now) | tray X Y W H (the notification icon)
//   screen X Y W H (the work area) | tunelet VISIBLE X Y W H (the compact browser's frame, once
//   made) | tbutton COMMAND X Y W H (its toolbar) | trow TEXT X Y W H (its rows in view)
// Rectangles are in screen coordinates, for xdotool.
class CStateDump final : public QObject {
public:
  CStateDump(const CMainFrame& frame, std::ostream& out);
  ~CStateDump() override;

  void Dump();

private:
  const CMainFrame& m_frame;
  std::ostream& m_out;
  QSocketNotifier* m_pNotifier = nullptr;
};

// Whether the program's arguments ask for the hook.
bool StateDumpRequested(int argc, char** argv);
