// The filter box driven as a user drives it: Ctrl+F, typed words, Escape, tree clicks and the
// main file list's commands on the filtered rows, all through key and mouse events.
#include <QtTest>

#include <QMessageBox>

#include <functional>

#include "ui/ModalDriver.h"
#include "ui/ProgramFixture.h"
#include "ui/dialogs/Mp3PropertySheet.h"
#include "ui/dialogs/RenameDialog.h"
#include "ui/frame/CommandIds.h"
#include "ui/panes/FileListModel.h"

using modal_test::WhenModal;
using program_test::CProgramFixture;

namespace {

// The titles of the main file list's rows, top to bottom.
QStringList Titles(const CMelodromeView& list) {
  QStringList titles;
  for (const CAudioFile* record : list.Model()->Records())
    titles << QString::fromStdString(record->GetFieldText(FieldId::Title));
  return titles;
}

}  // namespace

class FindAsYouTypeTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void typedWordsFilterTheCatalogue();
  void aNodeNarrowsTheFilter();
  void deletingAFilteredRowRemovesThatRecordOnly();
  void rowLimitAndMatchesAreTold();
  void editedTagsAndNamesAreFoundAnew();

private:
  // Ctrl+F from wherever the focus is, then `words` typed into the filter box; waits for the
  // filter's rows.
  static void Find(CProgramFixture& f, const QString& words) {
    // A closed dialog may leave the window without a focus widget: the keys then go to the list.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : f.List()->CurrentView(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), f.frame->FilterBox());
    QTest::keyClick(f.frame->FilterBox(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(f.frame->FilterBox(), words);
    QVERIFY(QTest::qWaitFor([&f] { return f.List()->IsFilterDone(); }, 5000));
  }
};

// Ctrl+F gives the box the focus from the list; the words typed find the records of the whole
// catalogue without regard to case or accents, in the list's sort order; Escape empties the box
// and hands the focus back to the list, which follows the tree again.
void FindAsYouTypeTest::typedWordsFilterTheCatalogue() {
  CProgramFixture f("SortingColumn=3\n");  // by title, in the fixture's "User settings"
  QVERIFY(f.Start());
  QLineEdit* box = f.frame->FilterBox();
  QVERIFY(box != nullptr);
  QCOMPARE(box->placeholderText(), QString("Find (Ctrl+F)"));
  f.ClickNode(f.Node("Satie"));
  QCOMPARE(Titles(*f.List()), QStringList{"Gymnopedie 1"});

  QTest::keyClick(f.List()->CurrentView(), Qt::Key_F, Qt::ControlModifier);
  QCOMPARE(QApplication::focusWidget(), box);
  const struct {
    const char* typed;
    QStringList titles;
    const char* found;  // status pane 1
  } cases[] = {
      {"EDITH piaf", {"La vie en rose"}, "1 file matches"},
      {"debussy", {"Clair de lune", "Passepied"}, "2 files match"},
      {"suite 2001 classical", {"Clair de lune", "Passepied"}, "2 files match"},
      {"03.mp3", {"Gymnopedie 1"}, "1 file matches"},
      {"u", {"Around the World", "Clair de lune", "Passepied", "So What"}, "4 files match"},
      {"debussy zzz", {}, "No file matches"},
  };
  for (const auto& c : cases) {
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QString::fromUtf8(c.typed));
    QVERIFY(QTest::qWaitFor([&f] { return f.List()->IsFilterDone(); }, 5000));
    QCOMPARE(Titles(*f.List()), c.titles);
    QCOMPARE(f.frame->StatusText(1), QString(c.found));
    QCOMPARE(f.frame->StatusText(3), QString("%1 file(s)").arg(c.titles.size()));
  }
  // The first words looked through the whole catalogue: the tree shows its root, unchanged.
  QCOMPARE(f.Tree()->SelectedNode(), f.Tree()->RootNode());
  QCOMPARE(f.Tree()->RootNode()->childCount(), 5);

  QTest::keyClick(box, Qt::Key_Escape);
  QCOMPARE(box->text(), QString());
  QCOMPARE(QApplication::focusWidget(), f.List()->CurrentView());
  QCOMPARE(f.List()->Model()->rowCount(), 6);
  QCOMPARE(f.frame->StatusText(1), QString());
  QCOMPARE(f.frame->StatusText(3), QString("6 file(s)"));

  // Down (or Enter) from the box goes to the rows found, the first one selected, the words kept.
  for (Qt::Key key : {Qt::Key_Down, Qt::Key_Return}) {
    Find(f, "debussy");
    f.List()->SelectionModel()->clearSelection();
    QTest::keyClick(box, key);
    QCOMPARE(QApplication::focusWidget(), f.List()->CurrentView());
    QCOMPARE(f.List()->SelectedRows(), QList<int>{0});
    QCOMPARE(box->text(), QString("debussy"));
  }
  QTest::keyClick(f.List()->CurrentView(), Qt::Key_F, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Escape);

  // Spaces alone are no filter: the list stays as the tree has it.
  Find(f, "   ");
  QCOMPARE(f.List()->Model()->rowCount(), 6);
  QVERIFY(!f.List()->IsFiltering());
}

// A node clicked while a filter is typed narrows it to the node's records, the tree staying as
// it is; the box emptied, the list shows that node's records.
void FindAsYouTypeTest::aNodeNarrowsTheFilter() {
  CProgramFixture f;
  QVERIFY(f.Start());
  Find(f, "u");
  QCOMPARE(f.List()->Model()->rowCount(), 4);

  f.ClickNode(f.Node("Debussy"));
  QVERIFY(QTest::qWaitFor([&f] { return f.List()->IsFilterDone(); }, 5000));
  QCOMPARE(f.List()->Model()->rowCount(), 2);
  QCOMPARE(f.frame->StatusText(0), QString("Debussy"));
  QCOMPARE(f.frame->StatusText(1), QString("2 files match"));
  f.ClickNode(f.Node("Satie"));
  QVERIFY(QTest::qWaitFor([&f] { return f.List()->IsFilterDone(); }, 5000));
  QCOMPARE(f.List()->Model()->rowCount(), 0);
  QCOMPARE(f.frame->StatusText(1), QString("No file matches"));
  QCOMPARE(f.Tree()->RootNode()->childCount(), 5);
  QVERIFY(f.Node("Daft Punk") != nullptr);
  QCOMPARE(f.Tree()->SelectedNode()->text(0), QString("Satie"));

  // Other words typed over them keep to Satie's records.
  QTest::keyClick(f.frame->FilterBox(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(f.frame->FilterBox(), "gymno");
  QVERIFY(QTest::qWaitFor([&f] { return f.List()->IsFilterDone(); }, 5000));
  QCOMPARE(Titles(*f.List()), QStringList{"Gymnopedie 1"});

  QTest::keyClick(f.frame->FilterBox(), Qt::Key_Escape);
  QCOMPARE(Titles(*f.List()), QStringList{"Gymnopedie 1"});
  QCOMPARE(f.frame->StatusText(0), QString("Satie"));
  QCOMPARE(f.frame->StatusText(3), QString("1 file(s)"));
}

// The Delete key on a filtered row deletes that file and no other; the list shows what the
// filter finds in the catalogue rebuilt without it.
void FindAsYouTypeTest::deletingAFilteredRowRemovesThatRecordOnly() {
  CProgramFixture f;
  QVERIFY(f.Start());
  Find(f, "debussy");
  QCOMPARE(Titles(*f.List()), (QStringList{"Clair de lune", "Passepied"}));
  const int row = Titles(*f.List()).indexOf("Passepied");
  f.ClickRow(row);
  const auto asked = WhenModal<QMessageBox>(
      [](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton); });
  QTest::keyClick(f.List()->CurrentView(), Qt::Key_Delete);
  QVERIFY(asked->ran);
  QTRY_VERIFY(!QFileInfo::exists(f.music + "/02.mp3"));
  QVERIFY(
      QTest::qWaitFor([&f] { return f.List()->IsFilterDone() && f.List()->Model()->rowCount() == 1; }, 5000));
  QCOMPARE(Titles(*f.List()), QStringList{"Clair de lune"});
  QCOMPARE(f.frame->StatusText(1), QString("1 file matches"));
  QCOMPARE(f.app->Document()->GetFileList().size(), std::size(program_test::kTracks) - 1);
  for (const auto& track : program_test::kTracks) {
    if (std::string(track.file) != "02.mp3")
      QVERIFY2(QFileInfo::exists(f.music + "/" + track.file), track.file);
  }
  QCOMPARE(f.frame->FilterBox()->text(), QString("debussy"));
}

// With more matches than "MaxRow", the list shows the first ones and the status line says how
// many matched.
void FindAsYouTypeTest::rowLimitAndMatchesAreTold() {
  CProgramFixture f("[AdvancedOptions]\nMaxRow=2\n");
  QVERIFY(f.Start());
  Find(f, "u");
  QCOMPARE(f.List()->Model()->rowCount(), 2);
  QCOMPARE(f.frame->StatusText(1), QString("4 files match; the first 2 are shown"));
  QCOMPARE(f.frame->StatusText(3), QString("4 file(s)"));
  // Play acts on the rows shown, as with a node's rows: the command is there for them.
  f.ClickRow(0);
  f.frame->UpdateCommandStates();
  for (int command : {cmd::kPlay, cmd::kEnqueue, cmd::kProperties, cmd::kDelete, cmd::kCopy})
    QVERIFY2(f.frame->CommandAction(command)->isEnabled(), qPrintable(QString::number(command)));
}

// A comment written through the properties sheet (Ctrl+Enter) and a name given by the rename
// dialog (Ctrl+R) on a filtered row are what the filter looks in from then on; the row edited
// stays shown until the next words.
void FindAsYouTypeTest::editedTagsAndNamesAreFoundAnew() {
  CProgramFixture f;
  QVERIFY(f.Start());
  Find(f, "passepied");
  QCOMPARE(f.List()->Model()->rowCount(), 1);
  f.ClickRow(0);
  const auto sheet = WhenModal<CMp3PropertySheet>([](CMp3PropertySheet& shown) {
    shown.Page().Edit(IDC_PROP_COMMENT)->setText("zebra crossing");
    shown.accept();
  });
  QTest::keyClick(f.List()->CurrentView(), Qt::Key_Return, Qt::ControlModifier);
  QVERIFY(sheet->ran);
  QCOMPARE(Titles(*f.List()), QStringList{"Passepied"});
  QCOMPARE(f.List()->Model()->Record(0)->GetFieldText(FieldId::Comment), std::string("zebra crossing"));
  // The window manager gives the window back its activation once the sheet is gone.
  f.frame->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f.frame));
  Find(f, "zebra");
  QCOMPARE(Titles(*f.List()), QStringList{"Passepied"});

  f.ClickRow(0);
  const auto rename = WhenModal<CRenameDialog>([](CRenameDialog& dialog) {
    QTRY_VERIFY(QApplication::focusWidget() == dialog.NameEdit());
    QTest::keyClicks(QApplication::focusWidget(), "Pastorale.mp3");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  QTest::keyClick(f.List()->CurrentView(), Qt::Key_R, Qt::ControlModifier);
  QVERIFY(rename->ran);
  QVERIFY(QFileInfo::exists(f.music + "/Pastorale.mp3"));
  QCOMPARE(f.List()->Model()->rowCount(), 1);
  f.frame->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f.frame));
  Find(f, "pastorale zebra");
  QCOMPARE(Titles(*f.List()), QStringList{"Passepied"});
  Find(f, "02.mp3");
  QCOMPARE(f.List()->Model()->rowCount(), 0);
}

QTEST_MAIN(FindAsYouTypeTest)
#include "FindAsYouType_test.moc"
