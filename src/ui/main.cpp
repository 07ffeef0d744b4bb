#include <QApplication>

#include "platform/Paths.h"
#include "ui/MelodromeApp.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // The window may be hidden in the notification area: only the Exit command or closing the
  // main window ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  CMelodromeApp app(SettingsFilePath());
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  if (!app.InitInstance(arguments)) return 1;
  const int result = QApplication::exec();
  app.ExitInstance();
  return result;
}
