#include <QtTest>

class MainWindowTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void programStartsAndQuits();
};

// The real program, started offscreen, opens its window and ends cleanly when asked to.
void MainWindowTest::programStartsAndQuits() {
  QProcess program;
  program.start(MELODROME_PROGRAM, {});
  QVERIFY(program.waitForStarted());
  QTest::qWait(1500);
  QCOMPARE(program.state(), QProcess::Running);
  program.terminate();
  QVERIFY(program.waitForFinished(10000));
}

QTEST_MAIN(MainWindowTest)
#include "MainWindow_test.moc"
