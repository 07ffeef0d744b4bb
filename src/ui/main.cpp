#include <QApplication>
#include <QMainWindow>

#include "app/StringTable.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const CStringTable strings = BuiltInStringTable(LanguageFromEnvironment());
  QMainWindow window;
  window.setWindowTitle(QString::fromStdString(strings.Get(57344)));
  window.resize(600, 400);
  window.show();
  return application.exec();
}
