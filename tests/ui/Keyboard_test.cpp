// The dialogs from the keyboard, as a person uses them: the keys typed right after the command
// that opened a dialog, and Alt with a letter to reach a field.
#include <QtTest>

#include <QLineEdit>

#include "audio/AudioFile.h"
#include "ui/ModalDriver.h"
#include "ui/ProgramFixture.h"
#include "ui/dialogs/Mp3PropertySheet.h"
#include "ui/panes/FileListModel.h"

using modal_test::WhenModal;
using program_test::CProgramFixture;

class KeyboardTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void propertiesSheetTakesWhatIsTypedAtOnce_data();
  void propertiesSheetTakesWhatIsTypedAtOnce();
};

void KeyboardTest::propertiesSheetTakesWhatIsTypedAtOnce_data() {
  QTest::addColumn<QString>("node");
  QTest::addColumn<QList<int>>("rows");
  QTest::addColumn<QString>("typed");
  QTest::newRow("one file: the title is replaced") << "Debussy" << QList<int>{0} << "Reverie";
  QTest::newRow("several files: every title is set") << "Debussy" << QList<int>{0, 1} << "Arabesque";
}

// Ctrl+Enter on the selection, then the new title typed and Enter, without touching the mouse:
// the keys reach the title, and Enter confirms.
void KeyboardTest::propertiesSheetTakesWhatIsTypedAtOnce() {
  QFETCH(QString, node);
  QFETCH(QList<int>, rows);
  QFETCH(QString, typed);
  CProgramFixture f;
  QVERIFY(f.Start());
  f.ClickNode(f.Node(node));
  for (int i = 0; i < rows.size(); ++i) f.ClickRow(rows[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
  QString focusedWhenShown;
  const auto sheet = WhenModal<CMp3PropertySheet>([&](CMp3PropertySheet& shown) {
    QTRY_VERIFY(QApplication::activeWindow() == &shown);
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus != nullptr);
    focusedWhenShown = focus->metaObject()->className();
    QTest::keyClicks(focus, typed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  QTest::keyClick(f.List()->CurrentView(), Qt::Key_Return, Qt::ControlModifier);
  QVERIFY(sheet->ran);
  QCOMPARE(focusedWhenShown, QString("QLineEdit"));
  QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
  for (int row : rows) QCOMPARE(QString::fromStdString(f.List()->Model()->Record(row)->m_strTitle), typed);
}

QTEST_MAIN(KeyboardTest)
#include "Keyboard_test.moc"
