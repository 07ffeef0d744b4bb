// What the main window shows whole: the toolbar of a first start, and a toolbar button's prompt in
// the status line.
#include <QtTest>

#include <QFile>
#include <QScreen>
#include <QStatusBar>

#include "ui/ProgramFixture.h"
#include "ui/frame/CommandIds.h"
#include "ui/frame/StatusPane.h"

using program_test::CProgramFixture;

namespace {

// The settings file of `f` holding only the favourites and `userSettings` in "User settings".
void RewriteSettings(const CProgramFixture& f, const QString& userSettings) {
  QFile file(QString::fromStdString(f.ini));
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(("[User settings]\nFavoriteAddresses=" + f.music + "\n" + userSettings).toUtf8());
}

}  // namespace

class ScreenFitTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void firstStartShowsEveryToolbarButton_data();
  void firstStartShowsEveryToolbarButton();
  void buttonPromptsReadWhole_data();
  void buttonPromptsReadWhole();
  void aPaneTooNarrowEndsItsTextWithAnEllipsis();
};

void ScreenFitTest::firstStartShowsEveryToolbarButton_data() {
  QTest::addColumn<QString>("settings");
  QTest::addColumn<QSize>("size");  // the size the window must have; empty: any that shows them all
  QTest::addColumn<bool>("allShown");
  QTest::newRow("first start, labelled buttons") << "" << QSize() << true;
  QTest::newRow("first start, buttons without labels") << "ShowLabels=0\n" << QSize(600, 400) << true;
  // The size the user left is the user's, even where the toolbar needs more.
  QTest::newRow("a stored size") << "cx=420\ncy=380\n" << QSize(420, 380) << false;
}

// Without a stored size the window is wide enough for the whole toolbar (no extension arrow), no
// smaller than 600 by 400 and within the screen's work area.
void ScreenFitTest::firstStartShowsEveryToolbarButton() {
  QFETCH(QString, settings);
  QFETCH(QSize, size);
  QFETCH(bool, allShown);
  CProgramFixture f;
  RewriteSettings(f, settings);
  QVERIFY(f.Start());
  if (size.isValid()) QCOMPARE(f.frame->size(), size);
  QVERIFY(f.frame->width() >= 400 && f.frame->height() >= 380);
  QVERIFY2(f.frame->screen()->availableGeometry().contains(f.frame->geometry()),
           qPrintable(QString("%1x%2").arg(f.frame->width()).arg(f.frame->height())));
  int shown = 0;
  for (QAction* action : f.frame->Toolbar()->actions()) {
    const QWidget* button = f.frame->Toolbar()->widgetForAction(action);
    if (button != nullptr && button->isVisible() && f.frame->Toolbar()->rect().contains(button->geometry()))
      ++shown;
  }
  if (allShown) {
    QCOMPARE(shown, 11);
  } else {
    QVERIFY(shown < 11);
  }
}

void ScreenFitTest::buttonPromptsReadWhole_data() {
  QTest::addColumn<int>("command");
  QTest::newRow("Enqueue") << cmd::kEnqueue;
  QTest::newRow("Properties") << cmd::kProperties;
  QTest::newRow("All columns") << cmd::kAllColumns;
  QTest::newRow("Copy") << cmd::kCopy;
}

// The pointer on a toolbar button: its prompt reads whole in the status line, past pane 0's 150
// pixels; once the pointer leaves, the panes show the selection's texts again.
void ScreenFitTest::buttonPromptsReadWhole() {
  QFETCH(int, command);
  CProgramFixture f;
  QVERIFY(f.Start());
  f.ClickNode(f.Node("Debussy"));
  QCOMPARE(f.frame->StatusText(3), QString("2 file(s)"));
  const QString prompt = f.frame->CommandAction(command)->statusTip();
  auto* pane = f.frame->findChild<CStatusPane*>("statusPane0");
  QVERIFY(pane != nullptr);
  QVERIFY2(pane->fontMetrics().horizontalAdvance(prompt) > 150, qPrintable(prompt));

  QTest::mouseMove(f.Button(command));
  QTRY_COMPARE(pane->ShownText(), prompt);
  QVERIFY(pane->width() >= pane->fontMetrics().horizontalAdvance(prompt));

  QTest::mouseMove(f.Tree()->viewport(), QPoint(2, 2));
  QTRY_COMPARE(f.frame->StatusText(0), QString("Debussy"));
  QTRY_VERIFY(f.frame->findChild<CStatusPane*>("statusPane3")->isVisible());
  QCOMPARE(f.frame->StatusText(3), QString("2 file(s)"));
  QVERIFY(pane->width() <= 150);
}

// A text longer than its pane shows its beginning and "…"; the whole text stays the pane's text
// and its tool tip.
void ScreenFitTest::aPaneTooNarrowEndsItsTextWithAnEllipsis() {
  CStatusPane pane(100);
  const QString text = "Enqueue selected file(s) into the playlist of the player";
  pane.SetText(text);
  pane.resize(100, 20);
  pane.show();
  QVERIFY(QTest::qWaitForWindowExposed(&pane));
  QTRY_VERIFY(pane.ShownText().endsWith(QChar(0x2026)));
  QVERIFY(text.startsWith(pane.ShownText().chopped(1)));
  QCOMPARE(pane.Text(), text);
  QCOMPARE(pane.toolTip(), text);
  pane.SetText("Play");
  QCOMPARE(pane.ShownText(), QString("Play"));
}

QTEST_MAIN(ScreenFitTest)
#include "ScreenFit_test.moc"
