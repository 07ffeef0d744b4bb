// Renaming from the main window as a user does it: rows clicked, Ctrl+R, the dialog answered with
// the keyboard and the mouse; the files on disk, the list, the cache and the status line checked.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTreeWidget>

#include <fstream>

#include "ui/ModalDriver.h"
#include "ui/ProgramFixture.h"
#include "ui/dialogs/RenameDialog.h"
#include "ui/panes/FileListModel.h"

using modal_test::WhenModal;
using program_test::CProgramFixture;

namespace {

// Two formats: the album alone, as it is written, then the title.
constexpr char kFormats[] =
    "FormatCount=2\nDefaultFormat=0\n[Format1]\nName=By album\nField1=6\nConvertCase=4\n"
    "[Format2]\nName=By title\nField1=3\nConvertCase=1\n";

bool Exists(const QString& folder, const QString& name) {
  return QFileInfo::exists(folder + "/" + name);
}

std::string ReadBytes(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file names the main file list shows, top to bottom, and which of them are selected.
QStringList ShownNames(const CMelodromeView& list, bool selectedOnly = false) {
  QStringList names;
  const QList<int> selected = list.SelectedRows();
  for (int row = 0; row < list.Model()->rowCount(); ++row)
    if (!selectedOnly || selected.contains(row))
      names << QString::fromStdString(list.Model()->Record(row)->m_strFileName);
  return names;
}

// Starts the program on the music folder with its root node shown, and clicks `rows`.
void StartWithRows(CProgramFixture& f, const std::vector<int>& rows) {
  QVERIFY(f.Start());
  // Ctrl+R is a key of the main window: it must have the keyboard.
  QVERIFY(QTest::qWaitForWindowActive(f.frame));
  f.ClickNode(f.Tree()->topLevelItem(0));
  QTRY_COMPARE(f.List()->Model()->rowCount(), 6);
  for (std::size_t i = 0; i < rows.size(); ++i)
    f.ClickRow(rows[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
  QCOMPARE(f.List()->SelectedRows().size(), qsizetype(rows.size()));
}

void PressCtrlR(CProgramFixture& f) {
  QTest::keyClick(f.List()->CurrentView(), Qt::Key_R, Qt::ControlModifier);
}

}  // namespace

class RenameDialogTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void formatRenamesInDisplayOrderAndNeverReplaces();
  void freeNameForOneFile_data();
  void freeNameForOneFile();
  void withoutFormats();
  void cancelRenamesNothing();
  void noDefaultFormatPicksNone();
  void previewListsEveryFileBeforeOk();
};

// Two files that the format maps to one name: the first in display order gets it, the second
// keeps its own, and the status line says so. The box shows the name of the first file only, and
// only once the format is chosen.
void RenameDialogTest::formatRenamesInDisplayOrderAndNeverReplaces() {
  CProgramFixture f(kFormats);
  StartWithRows(f, {0, 1});
  QString before, after;
  bool freeEnabled = true;
  const auto answer = WhenModal<CRenameDialog>([&](CRenameDialog& dialog) {
    freeEnabled = dialog.FreeNameButton()->isEnabled();
    before = dialog.NameEdit()->text();
    QVERIFY(dialog.FormatButton()->isChecked());
    QCOMPARE(dialog.FormatList()->currentText(), QString("By album"));
    QTest::mouseClick(dialog.FormatButton(), Qt::LeftButton);
    after = dialog.NameEdit()->text();
    QTest::keyClick(dialog.FormatList(), Qt::Key_Return);
  });
  PressCtrlR(f);
  QVERIFY(answer->ran);
  QVERIFY(!freeEnabled);
  QCOMPARE(before, QString());
  QCOMPARE(after, QString("Suite bergamasque.mp3"));

  QVERIFY(Exists(f.music, "Suite bergamasque.mp3"));
  QVERIFY(Exists(f.music, "02.mp3"));
  QVERIFY(!Exists(f.music, "01.mp3"));
  // The list shows the new name, the same two files selected; the cache knows the new name.
  QCOMPARE(ShownNames(*f.List(), true), (QStringList{"Suite bergamasque.mp3", "02.mp3"}));
  const std::string cache = ReadBytes(f.music + "/mp3cache.tdx");
  QVERIFY(cache.find("Suite bergamasque.mp3") != std::string::npos);
  QVERIFY(cache.find("01.mp3") == std::string::npos);
  QCOMPARE(f.frame->StatusText(0), QString("1 of 2 not renamed"));
}

void RenameDialogTest::freeNameForOneFile_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("onDisk");  // the file's name afterwards
  QTest::addColumn<QString>("status");
  QTest::newRow("without extension") << "Premier"
                                     << "Premier"
                                     << "1 file(s) renamed";
  QTest::newRow("characters a name cannot hold are dropped, the colon stays") << "a:b<c>?.mp3"
                                                                              << "a:bc.mp3"
                                                                              << "1 file(s) renamed";
  QTest::newRow("a name that exists is never taken") << "02.mp3"
                                                     << "01.mp3"
                                                     << "1 of 1 not renamed";
}

// The box has the focus with the whole name selected: typing replaces it, Enter confirms.
void RenameDialogTest::freeNameForOneFile() {
  QFETCH(QString, typed);
  QFETCH(QString, onDisk);
  QFETCH(QString, status);
  CProgramFixture f(kFormats);
  StartWithRows(f, {0});
  bool focused = false;
  QString selected;
  const auto answer = WhenModal<CRenameDialog>([&](CRenameDialog& dialog) {
    QVERIFY(dialog.FreeNameButton()->isChecked());
    // The keys go where the keyboard is, once the dialog has it.
    QTRY_VERIFY(QApplication::focusWidget() == dialog.NameEdit());
    focused = true;
    selected = dialog.NameEdit()->selectedText();
    QTest::keyClicks(QApplication::focusWidget(), typed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  PressCtrlR(f);
  QVERIFY(answer->ran);
  QVERIFY(focused);
  QCOMPARE(selected, QString("01.mp3"));
  QVERIFY(Exists(f.music, onDisk));
  QCOMPARE(Exists(f.music, "01.mp3"), onDisk == "01.mp3");
  QVERIFY(Exists(f.music, "02.mp3"));
  QCOMPARE(ShownNames(*f.List(), true), QStringList{onDisk});
  QCOMPARE(f.frame->StatusText(0), status);
}

// Every format deleted: several files are refused with message 158 and nothing is touched; one file can still
// be given a free name, the format choice being disabled.
void RenameDialogTest::withoutFormats() {
  CProgramFixture f("FormatCount=0\n");
  StartWithRows(f, {0, 2});
  QString message;
  const auto box = WhenModal<QMessageBox>([&](QMessageBox& shown) {
    message = shown.text();
    QTest::keyClick(&shown, Qt::Key_Return);
  });
  PressCtrlR(f);
  QVERIFY(box->ran);
  QCOMPARE(message,
           QString("No predefined format found.\n Formats are mandatory for multiple files renaming."));
  QCOMPARE(ShownNames(*f.List()), (QStringList{"01.mp3", "02.mp3", "03.mp3", "04.mp3", "05.mp3", "06.mp3"}));

  // The message box had the keyboard; the main window takes it back.
  f.frame->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f.frame));
  f.ClickRow(2);
  bool formatEnabled = true, listEnabled = true;
  const auto answer = WhenModal<CRenameDialog>([&](CRenameDialog& dialog) {
    formatEnabled = dialog.FormatButton()->isEnabled();
    listEnabled = dialog.FormatList()->isEnabled();
    QTest::keyClicks(dialog.NameEdit(), "Third.mp3");
    QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);
  });
  PressCtrlR(f);
  QVERIFY(answer->ran);
  QVERIFY(!formatEnabled && !listEnabled);
  QVERIFY(Exists(f.music, "Third.mp3"));
}

void RenameDialogTest::cancelRenamesNothing() {
  CProgramFixture f(kFormats);
  StartWithRows(f, {0, 1, 2});
  const auto answer = WhenModal<CRenameDialog>(
      [](CRenameDialog& dialog) { QTest::keyClick(dialog.FormatList(), Qt::Key_Escape); });
  const std::string cache = ReadBytes(f.music + "/mp3cache.tdx");
  PressCtrlR(f);
  QVERIFY(answer->ran);
  QCOMPARE(ShownNames(*f.List()), (QStringList{"01.mp3", "02.mp3", "03.mp3", "04.mp3", "05.mp3", "06.mp3"}));
  QCOMPARE(ReadBytes(f.music + "/mp3cache.tdx"), cache);
}

// With no default format, no entry is picked for several files: OK then renames nothing.
void RenameDialogTest::noDefaultFormatPicksNone() {
  std::string formats = kFormats;
  formats.replace(formats.find("DefaultFormat=0"), 15, "DefaultFormat=-1");
  CProgramFixture f(formats);
  StartWithRows(f, {3, 4});
  const QString status = f.frame->StatusText(0);
  int picked = 0;
  const auto answer = WhenModal<CRenameDialog>([&](CRenameDialog& dialog) {
    picked = dialog.FormatList()->currentIndex();
    QTest::keyClick(dialog.FormatList(), Qt::Key_Return);
  });
  PressCtrlR(f);
  QVERIFY(answer->ran);
  QCOMPARE(picked, -1);
  QCOMPARE(ShownNames(*f.List()), (QStringList{"01.mp3", "02.mp3", "03.mp3", "04.mp3", "05.mp3", "06.mp3"}));
  QCOMPARE(f.frame->StatusText(0), status);
}

// The rows of the preview table: old name, new name and note, one text a row.
static QStringList PreviewRows(const CRenameDialog& dialog) {
  QStringList rows;
  for (int i = 0; i < dialog.PreviewTable()->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = dialog.PreviewTable()->topLevelItem(i);
    rows << row->text(0) + " > " + row->text(1) +
                (row->text(2).isEmpty() ? QString() : " (" + row->text(2) + ")");
  }
  return rows;
}

// Several files: before OK the dialog lists each file's old and new name under the format picked,
// marking the one whose new name an earlier file takes, the one whose new name a file of the
// folder bears, and saying how many will be renamed; the renames then do just that.
void RenameDialogTest::previewListsEveryFileBeforeOk() {
  CProgramFixture f(kFormats);
  {
    // Not an MP3 file the search keeps (too short), but a file of that name in the folder.
    QFile other(f.music + "/Gymnopedies.mp3");
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("someone else's");
  }
  StartWithRows(f, {0, 1, 2});
  QStringList byAlbum, byTitle;
  QString albumCount, titleCount;
  bool oneFileHasNoTable = false;
  const auto answer = WhenModal<CRenameDialog>([&](CRenameDialog& dialog) {
    QVERIFY(dialog.PreviewTable() != nullptr);
    byAlbum = PreviewRows(dialog);
    albumCount = dialog.PreviewCount()->text();
    QTest::keyClick(dialog.FormatList(), Qt::Key_Down);  // By title
    byTitle = PreviewRows(dialog);
    titleCount = dialog.PreviewCount()->text();
    QTest::keyClick(dialog.FormatList(), Qt::Key_Up);  // By album again
    QCOMPARE(PreviewRows(dialog), byAlbum);
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  PressCtrlR(f);
  QVERIFY(answer->ran);
  QCOMPARE(byAlbum,
           (QStringList{"01.mp3 > Suite bergamasque.mp3",
                        "02.mp3 > Suite bergamasque.mp3 (same new name as 01.mp3: it keeps its name)",
                        "03.mp3 > Gymnopedies.mp3 (a file of this name exists: it keeps its name)"}));
  QCOMPARE(albumCount, QString("1 of 3 files will be renamed"));
  QCOMPARE(byTitle, (QStringList{"01.mp3 > clair de lune.mp3", "02.mp3 > passepied.mp3",
                                 "03.mp3 > gymnopedie 1.mp3"}));
  QCOMPARE(titleCount, QString("3 of 3 files will be renamed"));
  QVERIFY(Exists(f.music, "Suite bergamasque.mp3"));
  QVERIFY(Exists(f.music, "02.mp3"));
  QVERIFY(Exists(f.music, "03.mp3"));
  QCOMPARE(ReadBytes(f.music + "/Gymnopedies.mp3"), std::string("someone else's"));
  QCOMPARE(f.frame->StatusText(0), QString("2 of 3 not renamed"));

  // One file: the name box is the preview; no table.
  f.frame->activateWindow();  // as the window manager does once the dialog is gone
  QVERIFY(QTest::qWaitForWindowActive(f.frame));
  f.ClickRow(3);
  const auto single = WhenModal<CRenameDialog>([&](CRenameDialog& dialog) {
    oneFileHasNoTable = dialog.PreviewTable() == nullptr;
    dialog.reject();
  });
  PressCtrlR(f);
  QVERIFY(single->ran);
  QVERIFY(oneFileHasNoTable);
}

QTEST_MAIN(RenameDialogTest)
#include "RenameDialog_test.moc"
