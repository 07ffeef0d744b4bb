#include <QtTest>

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/Profile.h"
#include "ui/MelodromeApp.h"
#include "ui/ModalDriver.h"
#include "ui/PaneFixture.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/SplashWindow.h"
#include "ui/panes/ListViewEx.h"

// Qt Test runs the private slots in the order of declaration. A slot ending in _data is not a test
// itself: it fills the table whose rows drive the slot of the same name, once per row.
class MainWindowTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void programStartsAndQuits_data();
  void programStartsAndQuits();
  void startupOpensTheCommandLineAddressAndExitWritesTheSettings();
  void windowAfterOpeningAFolder();
  void helpAndVersionNeedNoDisplay_data();
  void helpAndVersionNeedNoDisplay();
  void anAddressThatCannotBeOpenedGivesWay();
  void questionsAnswerInTheProgramsLanguage_data();
  void questionsAnswerInTheProgramsLanguage();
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
  // The cache of its first search is the sign that it got through its start.
  QTRY_VERIFY_WITH_TIMEOUT(
      QFileInfo::exists(dir.filePath("music/mp3cache.tdx")) || program.state() != QProcess::Running, 30000);
  QVERIFY2(program.state() == QProcess::Running, program.readAllStandardError().constData());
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
  // Three different marks: "stored" is what would open without an argument, "/" is the existing
  // history, and ShowLabels 0 is followed into the frame and back into the file.
  profile.SetString("MP3", "FilePath", dir.filePath("stored").toStdString());
  profile.SetString("User settings", "Address0", "/");
  profile.SetInt("User settings", "ShowLabels", 0);
  QVERIFY(profile.Save(ini));
  {
    // The application has a block of its own, so it is destroyed before the splash is switched on
    // again and the file is read back.
    CMelodromeApp app(ini);
    // The switch stands before the address and must not be taken for it. The splash is expected to
    // be off in this start.
    QVERIFY(app.InitInstance({"/Automation", dir.filePath("given")}));
    // Start-up goes on in the event loop after InitInstance returns, so the test keeps the loop
    // running until the application reports that it has started.
    QTRY_VERIFY(app.IsStarted());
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
  // The splash switch is static and outlives the application, so it is turned on again for the
  // tests that follow.
  CSplashWindow::EnableSplash(true);
  // Read from the disk again: `profile` still holds the values from before the start. The fallback
  // -1 below tells a missing key from a stored 0.
  const CProfile saved = CProfile::Load(ini);
  QCOMPARE(saved.GetInt("User settings", "ShowLabels", -1), 0);
  // The box, top first: the given address, the stored one, then the history.
  QCOMPARE(QString::fromStdString(saved.GetString("User settings", "Address0", "")), dir.filePath("given"));
  QCOMPARE(QString::fromStdString(saved.GetString("User settings", "Address1", "")), dir.filePath("stored"));
  // "/" was Address0 before the start; the two addresses placed above it move it to Address2.
  QCOMPARE(saved.GetString("User settings", "Address2", ""), std::string("/"));
  // The document stores the address it opened.
  QCOMPARE(QString::fromStdString(saved.GetString("MP3", "FilePath", "")), dir.filePath("given"));
}

// The program started on a generated folder of tagged files, as a user sees it. With
// MELODROME_SCREENSHOTS naming a folder (tools/screenshots.sh) the window is saved there.
void MainWindowTest::windowAfterOpeningAFolder() {
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkpath("Musique"));
  qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
  const pane_test::CTrack tracks[] = {{"01.mp3", "Clair de lune", "Debussy", "Suite bergamasque", 32},
                                      {"02.mp3", "Passepied", "Debussy", "Suite bergamasque", 32},
                                      {"03.mp3", "Gymnopedie 1", "Satie", "Gymnopedies", 32},
                                      {"04.mp3", "So What", "Miles Davis", "Kind of Blue", 8},
                                      {"05.mp3", "Blue in Green", "Miles Davis", "Kind of Blue", 8},
                                      {"06.mp3", "Around the World", "Daft Punk", "Homework", 52}};
  pane_test::WriteTracks(dir.filePath("Musique").toStdString(), tracks);
  const std::string ini = dir.filePath("melodrome.ini").toStdString();
  CProfile profile;
  profile.SetInt("User settings", "cx", 980);
  profile.SetInt("User settings", "cy", 600);
  QVERIFY(profile.Save(ini));
  CMelodromeApp app(ini);
  QVERIFY(app.InitInstance({"-Embedding", dir.filePath("Musique")}));
  QTRY_VERIFY(app.IsStarted());
  CMainFrame* frame = app.Frame();
  QVERIFY(QTest::qWaitForWindowExposed(frame));
  QVERIFY2(frame->windowTitle().contains("Musique"), qPrintable(frame->windowTitle()));
  // The picture waits for the panes to be filled: the tree's artists and the list's rows.
  auto* list = dynamic_cast<CListViewEx*>(frame->Pane(PaneSlot::MainList));
  QVERIFY(list != nullptr);
  QTRY_VERIFY(list->CurrentView()->model() != nullptr && list->CurrentView()->model()->rowCount() > 0);
  const QString folder = qEnvironmentVariable("MELODROME_SCREENSHOTS");
  const QPixmap shot = frame->grab();
  QVERIFY(!shot.isNull());
  if (!folder.isEmpty()) QVERIFY(shot.save(folder + "/main-window-folder.png"));
  // The main file list in each view style, with the first artist selected.
  const std::pair<int, const char*> styles[] = {
      {59408, "small-icons"}, {59409, "large-icons"}, {59410, "list"}, {59411, "details"}};
  if (auto* tree = qobject_cast<QTreeView*>(frame->Pane(PaneSlot::Tree)->PaneWidget())) {
    const QModelIndex root = tree->model()->index(0, 0);
    if (tree->model()->rowCount(root) > 1) tree->setCurrentIndex(tree->model()->index(1, 0, root));
  }
  for (const auto& [command, name] : styles) {
    frame->OnCommand(command);
    QCOMPARE(static_cast<int>(frame->ViewStyle()), command - 59408);
    QApplication::processEvents();
    const QPixmap styled = frame->grab();
    QVERIFY(!styled.isNull());
    if (!folder.isEmpty()) QVERIFY(styled.save(folder + "/main-window-folder-" + name + ".png"));
  }
  frame->close();
  app.ExitInstance();
}

void MainWindowTest::helpAndVersionNeedNoDisplay_data() {
  QTest::addColumn<QString>("argument");
  QTest::addColumn<QString>("start");
  // The text is compared as a beginning. With its newline this row fixes the whole first line,
  // while the last row checks only the first words.
  QTest::newRow("help") << "--help"
                        << "Usage: melodrome [OPTION]... [ADDRESS]\n";
  QTest::newRow("version") << "--version"
                           << "melodrome 3.1.0\n";
  // The argument is split at the blank, so the program gets two: the address, then "--help".
  QTest::newRow("help after an address") << "/srv/music --help"
                                         << "Usage: melodrome";
}

// Like every program here, "--help" and "--version" print their text and end at once, with no
// display to open a window on.
void MainWindowTest::helpAndVersionNeedNoDisplay() {
  QFETCH(QString, argument);
  QFETCH(QString, start);
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM goes too, since an inherited "offscreen" would let a window open without a
  // display.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
  // A settings file in a folder that does not exist: the two options must manage without it, and
  // without a word on standard error.
  environment.insert("MELODROME_INI", "/nonexistent/melodrome.ini");
  program.setProcessEnvironment(environment);
  program.start(MELODROME_PROGRAM, argument.split(' '));
  QVERIFY(program.waitForFinished(10000));
  // The exit code means something only after a normal exit, so a crash is ruled out first.
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 0);
  const QString out = QString::fromUtf8(program.readAllStandardOutput());
  QVERIFY2(out.startsWith(start), qPrintable(out));
  QCOMPARE(program.readAllStandardError(), QByteArray());
}

// An address given on the command line that cannot be opened: the splash announces the stored
// one, which is opened; the given one stays out of the history; standard error says why.
void MainWindowTest::anAddressThatCannotBeOpenedGivesWay() {
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkpath("stored"));
  qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
  const std::string ini = dir.filePath("melodrome.ini").toStdString();
  CProfile profile;
  profile.SetString("MP3", "FilePath", dir.filePath("stored").toStdString());
  QVERIFY(profile.Save(ini));
  const QString missing = dir.filePath("missing");
  std::ostringstream errors;
  // Standard error is caught in a local buffer. The old one is put back before the first check
  // after it, because a failed check returns at once and would leave std::cerr pointing at a
  // destroyed buffer; that is why the result waits in `started`.
  std::streambuf* old = std::cerr.rdbuf(errors.rdbuf());
  CSplashWindow::EnableSplash(true);
  CMelodromeApp app(ini);
  const bool started = app.InitInstance({missing});
  std::cerr.rdbuf(old);
  QVERIFY(started);
  QTRY_VERIFY(app.IsStarted());
  CMainFrame* frame = app.Frame();
  QVERIFY(frame->windowTitle().startsWith(dir.filePath("stored") + " - "));
  QCOMPARE(frame->AddressBox()->findText(missing), -1);
  // The whole text is compared, so this also shows that nothing else was written to standard error
  // during InitInstance.
  QCOMPARE(QString::fromStdString(errors.str()), "melodrome: cannot open " + missing +
                                                     ": No such file or directory; opening " +
                                                     dir.filePath("stored") + " instead\n");
  QVERIFY(CSplashWindow::Current() != nullptr);
  QCOMPARE(CSplashWindow::Current()->Text(), "Searching for files into : " + dir.filePath("stored") + "...");
  frame->close();
  app.ExitInstance();
}

void MainWindowTest::questionsAnswerInTheProgramsLanguage_data() {
  QTest::addColumn<QByteArray>("locale");
  QTest::addColumn<bool>("englishPlugin");
  QTest::addColumn<QString>("yes");
  QTest::addColumn<QString>("no");
  QTest::newRow("French") << QByteArray("fr_FR.UTF-8") << false << QString("&Oui") << QString("&Non");
  QTest::newRow("English") << QByteArray("en_US.UTF-8") << false << QString("&Yes") << QString("&No");
  // The deciding row: the locale asks for French, the plug-in for English, and the plug-in wins.
  QTest::newRow("French desktop, English plug-in")
      << QByteArray("fr_FR.UTF-8") << true << QString("&Yes") << QString("&No");
}

// The buttons of a question are Qt's, yet they speak the language of the program's texts (a
// plug-in's tables decide it); once the program has ended, Qt's texts are its own again.
void MainWindowTest::questionsAnswerInTheProgramsLanguage() {
  QFETCH(QByteArray, locale);
  QFETCH(bool, englishPlugin);
  QFETCH(QString, yes);
  QFETCH(QString, no);
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkpath("music"));
  QVERIFY(QDir(dir.path()).mkpath("Plugins"));
  // The bundle lies beside the program. It is copied into the test's own folder, which
  // "InstallPath" below names as the place of "Plugins".
  const QString bundle = QFileInfo(QStringLiteral(MELODROME_PROGRAM)).absolutePath() + "/Plugins/English.rcc";
  QVERIFY(QFile::copy(bundle, dir.filePath("Plugins/English.rcc")));
  qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
  // A null result means that the variable was not set, which differs from set but empty; the end
  // of the test restores either case.
  const QByteArray oldLocale = qgetenv("LC_ALL");
  qputenv("LC_ALL", locale);
  const std::string ini = dir.filePath("melodrome.ini").toStdString();
  CProfile profile;
  profile.SetString("MP3", "FilePath", dir.filePath("music").toStdString());
  profile.SetString("Setup", "InstallPath", dir.path().toStdString());
  if (englishPlugin) profile.SetString("Setup", "Plugin", "English.rcc");
  QVERIFY(profile.Save(ini));
  {
    CMelodromeApp app(ini);
    QVERIFY(app.InitInstance({"-Embedding"}));
    // Both sides are truth values: the resources must have another name than "built-in" exactly
    // when the row asks for the plug-in.
    QCOMPARE(app.Resources().Name() != "built-in", englishPlugin);
    QTRY_VERIFY(app.IsStarted());
    QString shownYes;
    QString shownNo;
    // Prepared before the question is asked, because AskYesNo returns only once the box is closed.
    // The texts are copied out while the box still exists.
    const auto answer = modal_test::WhenModal<QMessageBox>([&](QMessageBox& box) {
      shownYes = box.button(QMessageBox::Yes)->text();
      shownNo = box.button(QMessageBox::No)->text();
      QTest::mouseClick(box.button(QMessageBox::No), Qt::LeftButton);
    });
    const bool answeredYes = app.Reporter().AskYesNo("?");
    // Tells a box that was answered from one that did not appear, before the texts are compared.
    QVERIFY(answer->ran);
    QVERIFY(!answeredYes);
    QCOMPARE(shownYes, yes);
    QCOMPARE(shownNo, no);
    app.Frame()->close();
    app.ExitInstance();
  }
  if (oldLocale.isNull())
    qunsetenv("LC_ALL");
  else
    qputenv("LC_ALL", oldLocale);
  // Made after the application is gone and not shown. "&Yes" is expected in the French row too,
  // since the program's translation must have gone with it.
  QMessageBox after(QMessageBox::Question, "", "", QMessageBox::Yes);
  QCOMPARE(after.button(QMessageBox::Yes)->text(), QString("&Yes"));
}

QTEST_MAIN(MainWindowTest)
#include "MainWindow_test.moc"
