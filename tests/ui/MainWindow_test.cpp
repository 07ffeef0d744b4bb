#include <QtTest>

#include <QComboBox>
#include <QTemporaryDir>

#include "platform/Profile.h"
#include "ui/MelodromeApp.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/SplashWindow.h"

class MainWindowTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void programStartsAndQuits_data();
  void programStartsAndQuits();
  void startupOpensTheCommandLineAddressAndExitWritesTheSettings();
};

void MainWindowTest::programStartsAndQuits_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::newRow("plain") << QStringList();
  QTest::newRow("embedding, minimized") << QStringList{"-Embedding", "--minimized"};
}

// The real program, started offscreen on its own settings file and folder, opens its window and
// ends cleanly when asked to.
void MainWindowTest::programStartsAndQuits() {
  QFETCH(QStringList, arguments);
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkpath("music"));
  const QString ini = dir.filePath("melodrome.ini");
  QFile file(ini);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(("[MP3]\nFilePath=" + dir.filePath("music") + "\n").toUtf8());
  file.close();
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("MELODROME_INI", ini);
  environment.insert("XDG_CACHE_HOME", dir.filePath("cache"));
  program.setProcessEnvironment(environment);
  program.start(MELODROME_PROGRAM, arguments);
  QVERIFY(program.waitForStarted());
  QTest::qWait(1500);
  QCOMPARE(program.state(), QProcess::Running);
  program.terminate();
  QVERIFY(program.waitForFinished(10000));
}

// Start-up in the process: the address given on the command line is opened instead of
// "FilePath" and lands on top of the address box; closing the window writes the exit settings.
void MainWindowTest::startupOpensTheCommandLineAddressAndExitWritesTheSettings() {
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkpath("stored"));
  QVERIFY(QDir(dir.path()).mkpath("given"));
  qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
  const std::string ini = dir.filePath("melodrome.ini").toStdString();
  CProfile profile;
  profile.SetString("MP3", "FilePath", dir.filePath("stored").toStdString());
  profile.SetString("User settings", "Address0", "/");
  profile.SetInt("User settings", "ShowLabels", 0);
  QVERIFY(profile.Save(ini));
  {
    CMelodromeApp app(ini);
    QVERIFY(app.InitInstance({"/Automation", dir.filePath("given")}));
    QVERIFY(!CSplashWindow::IsSplashEnabled());
    QVERIFY(CSplashWindow::Current() == nullptr);
    CMainFrame* frame = app.Frame();
    QVERIFY(frame != nullptr);
    QVERIFY(!frame->ShowLabels());
    QCOMPARE(frame->AddressBox()->itemText(0), dir.filePath("given"));
    QVERIFY(frame->windowTitle().endsWith(" - [ m e l o d r o m e ]"));
    QVERIFY(frame->isVisible());
    frame->close();
    app.ExitInstance();
  }
  CSplashWindow::EnableSplash(true);
  const CProfile saved = CProfile::Load(ini);
  QCOMPARE(saved.GetInt("User settings", "ShowLabels", -1), 0);
  // The box, top first: the given address, the stored one, then the history.
  QCOMPARE(QString::fromStdString(saved.GetString("User settings", "Address0", "")), dir.filePath("given"));
  QCOMPARE(QString::fromStdString(saved.GetString("User settings", "Address1", "")), dir.filePath("stored"));
  QCOMPARE(saved.GetString("User settings", "Address2", ""), std::string("/"));
  // The document stores the address it opened.
  QCOMPARE(QString::fromStdString(saved.GetString("MP3", "FilePath", "")), dir.filePath("given"));
}

QTEST_MAIN(MainWindowTest)
#include "MainWindow_test.moc"
