#include <QApplication>

#include <iostream>
#include <memory>

#include "platform/Paths.h"
#include "ui/MelodromeApp.h"
#include "ui/StateDump.h"
#include "ui/TextDump.h"
#include "ui/frame/MainFrame.h"

int main(int argc, char* argv[]) {
  // Before the application object, which needs a display.
  if (const std::optional<std::string> text = InformationRequested(argc, argv)) {
    std::cout << *text;
    std::cout.flush();
    return std::cout ? 0 : 1;
  }
  QApplication application(argc, argv);
  // The window may be hidden in the notification area: only the Exit command or closing the
  // main window ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  CMelodromeApp app(SettingsFilePath());
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  // A test hook: print the texts the start-up chose, then end.
  std::unique_ptr<CTextDump> dump;
  if (TextDumpRequested(argc, argv)) dump = std::make_unique<CTextDump>(std::cout);
  if (!app.InitInstance(arguments)) return 1;
  if (dump) {
    // Once the first search is over, as a user would first see the window.
    app.WhenStarted([&] {
      dump->DumpWindow(*app.Frame());
      QApplication::exit(0);
    });
    QApplication::exec();
    app.ExitInstance();
    return 0;
  }
  // The scenarios' hook: what the window shows, printed on each SIGUSR1.
  std::unique_ptr<CStateDump> state;
  if (StateDumpRequested(argc, argv)) state = std::make_unique<CStateDump>(*app.Frame(), std::cout);
  const int result = QApplication::exec();
  state.reset();
  app.ExitInstance();
  return result;
}
