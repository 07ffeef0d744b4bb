// What a first start leaves in the settings file for a new user's next steps.
#include <QtTest>

#include <QComboBox>

#include "platform/Profile.h"
#include "ui/ModalDriver.h"
#include "ui/ProgramFixture.h"
#include "ui/dialogs/RenameDialog.h"

using modal_test::WhenModal;
using program_test::CProgramFixture;

class FirstStartTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void renameFormatsOfAFirstStart_data();
  void renameFormatsOfAFirstStart();
};

void FirstStartTest::renameFormatsOfAFirstStart_data() {
  QTest::addColumn<QString>("settings");  // in "User settings" and after
  QTest::addColumn<QStringList>("formats");
  QTest::newRow("a first start") << ""
                                 << QStringList{"Artist - Title", "Artist - Album - Title", "Album - Title"};
  QTest::newRow("every format deleted") << "FormatCount=0\n" << QStringList{};
  QTest::newRow("a list of the user's") << "FormatCount=1\n[Format1]\nName=Mine\nField1=3\n"
                                        << QStringList{"Mine"};
}

// A settings file without rename formats is given the built-in ones at the start, where the
// user (and melodrome-cli --format N) finds them, and the rename dialog offers them; a list the
// file holds, even an empty one, stays as it is.
void FirstStartTest::renameFormatsOfAFirstStart() {
  QFETCH(QString, settings);
  QFETCH(QStringList, formats);
  CProgramFixture f(settings.toStdString());
  QVERIFY(f.Start());
  const CProfile saved = CProfile::Load(f.ini);
  QCOMPARE(saved.GetInt("User settings", "FormatCount", -1), int(formats.size()));
  for (int i = 0; i < formats.size(); ++i)
    QCOMPARE(QString::fromStdString(saved.GetString("Format" + std::to_string(i + 1), "Name", "")),
             formats[i]);

  f.ClickNode(f.Node("Debussy"));
  f.ClickRow(0);
  QStringList offered;
  const auto answer = WhenModal<CRenameDialog>([&](CRenameDialog& dialog) {
    for (int i = 0; i < dialog.FormatList()->count(); ++i) offered << dialog.FormatList()->itemText(i);
    dialog.reject();
  });
  QTest::keyClick(f.List()->CurrentView(), Qt::Key_R, Qt::ControlModifier);
  QVERIFY(answer->ran);
  QCOMPARE(offered, formats);
}

QTEST_MAIN(FirstStartTest)
#include "FirstStart_test.moc"
