// Edit > Undo (Ctrl+Z) takes back the last tag edit or rename, a batch as one step, to the exact
// bytes and names, several steps back; the menu item names what it would undo; a file changed
// since by anyone else is left alone and named; the text boxes keep their own Ctrl+Z.
#include <sys/stat.h>

#include <QtTest>

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <map>
#include <string>

#include "support/Files.h"
#include "ui/ModalDriver.h"
#include "ui/ProgramFixture.h"
#include "ui/dialogs/Mp3PropertySheet.h"
#include "ui/dialogs/RenameDialog.h"
#include "ui/frame/CommandIds.h"
#include "ui/frame/FilterBox.h"

using modal_test::WhenModal;
using program_test::CProgramFixture;

namespace {

// The language of the program started while it lives, from LANG as a user's session gives it.
struct CLanguageScope {
  explicit CLanguageScope(const QByteArray& lang) : m_saved(qgetenv("LANG")) { qputenv("LANG", lang); }
  ~CLanguageScope() { qputenv("LANG", m_saved); }
  CLanguageScope(const CLanguageScope&) = delete;
  CLanguageScope& operator=(const CLanguageScope&) = delete;
  QByteArray m_saved;
};

std::map<QString, std::string> Bytes(const CProgramFixture& f) {
  std::map<QString, std::string> bytes;
  for (const auto& track : program_test::kTracks)
    bytes[track.file] = test_support::ReadFile((f.music + "/" + track.file).toStdString());
  return bytes;
}

// The text of the Edit menu's first item, the menu opened from the keyboard as a user opens it.
QString UndoItemText(CProgramFixture& f) {
  QString text;
  // "&Edit" in English, "&Edition" in French.
  QTest::keyClick(f.frame->menuBar(), Qt::Key_E, Qt::AltModifier);
  if (!QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }))
    return "no menu";
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  text = menu->actions().front()->text();
  if (!menu->actions().front()->isEnabled()) text += " (disabled)";
  menu->close();
  f.frame->activateWindow();
  if (!QTest::qWaitForWindowActive(f.frame)) return "the window is not active";
  return text;
}

// The properties sheet on the selection: `typed` into the box that has the keyboard, then Enter.
bool EditInSheet(CProgramFixture& f, const QString& typed, int box = IDC_PROP_TITLE) {
  const auto sheet = WhenModal<CMp3PropertySheet>([&](CMp3PropertySheet& shown) {
    QLineEdit* edit = shown.Page().Edit(box);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
  });
  QTest::keyClick(f.List()->CurrentView(), Qt::Key_Return, Qt::ControlModifier);
  return sheet->ran && QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; });
}

void PressCtrlZ(CProgramFixture& f) {
  f.frame->activateWindow();
  if (!QTest::qWaitForWindowActive(f.frame)) qWarning("the window is not active");
  QTest::keyClick(f.List()->CurrentView(), Qt::Key_Z, Qt::ControlModifier);
}

QStringList ShownTitles(const CProgramFixture& f) {
  QStringList titles;
  for (int row = 0; row < f.List()->Model()->rowCount(); ++row)
    titles << QString::fromStdString(f.List()->Model()->Record(row)->m_strTitle);
  titles.sort();
  return titles;
}

}  // namespace

class UndoTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void undoesATagEditOfSeveralFilesAsOneStep();
  void undoesARenameAndATagEditInTurn();
  void leavesAFileChangedSinceAloneAndNamesIt();
  void textBoxesKeepTheirOwnUndo_data();
  void textBoxesKeepTheirOwnUndo();
  void ctrlZIsTheUndoKeyAlone_data();
  void ctrlZIsTheUndoKeyAlone();
};

void UndoTest::undoesATagEditOfSeveralFilesAsOneStep() {
  CProgramFixture f;
  QVERIFY(f.Start());
  const std::map<QString, std::string> before = Bytes(f);
  QCOMPARE(UndoItemText(f), QString("&Undo\tCtrl+Z (disabled)"));
  f.ClickNode(f.Node("Debussy"));
  f.ClickRow(0);
  f.ClickRow(1, Qt::ControlModifier);
  QVERIFY(EditInSheet(f, "A much longer album name than an ID3v1 tag can hold", IDC_PROP_ALBUM));
  QVERIFY(Bytes(f) != before);
  QCOMPARE(UndoItemText(f), QString("&Undo tag edit of 2 files\tCtrl+Z"));

  PressCtrlZ(f);
  QTRY_VERIFY(Bytes(f) == before);
  QVERIFY(f.Node("Suite bergamasque") != nullptr);
  QCOMPARE(UndoItemText(f), QString("&Undo\tCtrl+Z (disabled)"));
  // Nothing more to undo: Ctrl+Z changes nothing.
  PressCtrlZ(f);
  modal_test::SettlePostedEvents();
  QVERIFY(Bytes(f) == before);
}

void UndoTest::undoesARenameAndATagEditInTurn() {
  CProgramFixture f;
  QVERIFY(f.Start());
  const std::map<QString, std::string> before = Bytes(f);
  f.ClickNode(f.Node("Satie"));
  f.ClickRow(0);
  QVERIFY(EditInSheet(f, "Gnossienne"));
  // The sheet had the keyboard; the main window takes it back.
  f.frame->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f.frame));
  f.ClickRow(0);
  const auto rename = WhenModal<CRenameDialog>([](CRenameDialog& dialog) {
    QTest::keyClick(dialog.NameEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog.NameEdit(), "Gnossienne.mp3");
    QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);
  });
  QTest::keyClick(f.List()->CurrentView(), Qt::Key_R, Qt::ControlModifier);
  QVERIFY(rename->ran);
  QTRY_VERIFY(QFileInfo::exists(f.music + "/Gnossienne.mp3"));
  QCOMPARE(UndoItemText(f), QString("&Undo rename\tCtrl+Z"));

  PressCtrlZ(f);
  QTRY_VERIFY(QFileInfo::exists(f.music + "/03.mp3"));
  QVERIFY(!QFileInfo::exists(f.music + "/Gnossienne.mp3"));
  QCOMPARE(QString::fromStdString(f.List()->Model()->Record(0)->m_strFileName), QString("03.mp3"));
  QCOMPARE(UndoItemText(f), QString("&Undo tag edit\tCtrl+Z"));

  PressCtrlZ(f);
  QTRY_VERIFY(Bytes(f) == before);
  QCOMPARE(ShownTitles(f), QStringList{"Gymnopedie 1"});
}

void UndoTest::leavesAFileChangedSinceAloneAndNamesIt() {
  CProgramFixture f;
  QVERIFY(f.Start());
  f.ClickNode(f.Node("Debussy"));
  f.ClickRow(0);
  f.ClickRow(1, Qt::ControlModifier);
  QVERIFY(EditInSheet(f, "Edited"));
  // Another program writes one of them (the same length, its time kept: its status tells).
  const std::string changed = (f.music + "/02.mp3").toStdString();
  struct stat was {};
  ::stat(changed.c_str(), &was);
  std::string bytes = test_support::ReadFile(changed);
  bytes.replace(bytes.rfind("Edited"), 6, "Theirs");
  test_support::WriteFile(changed, bytes);
  const timespec times[] = {was.st_atim, was.st_mtim};
  ::utimensat(AT_FDCWD, changed.c_str(), times, 0);

  QString message;
  const auto box = WhenModal<QMessageBox>([&](QMessageBox& shown) {
    message = shown.text();
    QTest::keyClick(&shown, Qt::Key_Return);
  });
  PressCtrlZ(f);
  QTRY_VERIFY(box->ran);
  QCOMPARE(message,
           "These files were changed since, by another program or by hand; they were left as they "
           "are:\n" +
               f.music + "/02.mp3");
  QCOMPARE(test_support::ReadFile(changed), bytes);
  // The other file of the step is put back.
  QCOMPARE(ShownTitles(f), (QStringList{"Clair de lune", "Edited"}));
}

void UndoTest::textBoxesKeepTheirOwnUndo_data() {
  QTest::addColumn<bool>("filterBox");
  QTest::newRow("the address box") << false;
  QTest::newRow("the filter box") << true;
}

// Ctrl+Z in a text box undoes what was typed there; the catalogue's step stays for the list.
void UndoTest::textBoxesKeepTheirOwnUndo() {
  QFETCH(bool, filterBox);
  CProgramFixture f;
  QVERIFY(f.Start());
  f.ClickNode(f.Node("Satie"));
  f.ClickRow(0);
  QVERIFY(EditInSheet(f, "Gnossienne"));
  const std::string edited = test_support::ReadFile((f.music + "/03.mp3").toStdString());
  QLineEdit* box =
      filterBox ? static_cast<QLineEdit*>(f.frame->FilterBox()) : f.frame->AddressBox()->lineEdit();
  QTest::mouseClick(box, Qt::LeftButton);
  QTest::keyClick(box, Qt::Key_End);
  const QString typedBefore = box->text();
  QTest::keyClicks(box, "xyz");
  QCOMPARE(box->text(), typedBefore + "xyz");
  QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(box->text(), typedBefore);
  modal_test::SettlePostedEvents();
  QCOMPARE(test_support::ReadFile((f.music + "/03.mp3").toStdString()), edited);
  QCOMPARE(UndoItemText(f), QString("&Undo tag edit\tCtrl+Z"));
}

void UndoTest::ctrlZIsTheUndoKeyAlone_data() {
  QTest::addColumn<QByteArray>("lang");
  QTest::addColumn<QString>("caption");
  QTest::newRow("English") << QByteArray("C.UTF-8") << "&Undo\tCtrl+Z";
  QTest::newRow("French") << QByteArray("fr_FR.UTF-8") << "&Annuler\tCtrl+Z";
}

// In the accelerator table of each language Ctrl+Z (and Alt+Backspace) is the undo command's
// and no other's; its item opens the Edit menu.
void UndoTest::ctrlZIsTheUndoKeyAlone() {
  QFETCH(QByteArray, lang);
  QFETCH(QString, caption);
  CLanguageScope scope(lang);
  CProgramFixture f;
  QVERIFY(f.Start());
  QAction* undo = f.frame->CommandAction(cmd::kUndo);
  QVERIFY(undo != nullptr);
  QVERIFY(undo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Z)));
  QVERIFY(undo->shortcuts().contains(QKeySequence(Qt::ALT | Qt::Key_Backspace)));
  for (QAction* action : f.frame->actions()) {
    if (action == undo) continue;
    QVERIFY2(!action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Z)), qPrintable(action->text()));
  }
  QCOMPARE(UndoItemText(f), caption + " (disabled)");
}

QTEST_MAIN(UndoTest)
#include "Undo_test.moc"
