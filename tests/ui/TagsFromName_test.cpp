// Tags read out of file names, as a user does it: untagged files selected in the main window, the
// command's key, a pattern typed, the table looked at, OK; the files on disk, the tree and the list
// checked afterwards.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <fstream>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "resources/StringTable.h"
#include "support/Files.h"
#include "ui/ModalDriver.h"
#include "ui/ProgramFixture.h"
#include "ui/dialogs/TagsFromNameDialog.h"
#include "ui/frame/CommandIds.h"
#include "ui/panes/FileListModel.h"

using modal_test::WhenModal;
using program_test::CProgramFixture;

namespace {

// Files named as a collection without tags often is, and one the pattern below does not read.
constexpr const char* kUntagged[] = {"Abba - Waterloo.mp3", "AC - DC - Live Wire.mp3", "Untitled.mp3"};

// The table's rows, one text a row: its cells joined by "|".
QStringList Rows(const CTagsFromNameDialog& dialog) {
  QStringList rows;
  const QTreeWidget* table = dialog.Table();
  for (int i = 0; i < table->topLevelItemCount(); ++i) {
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column)
      cells << table->topLevelItem(i)->text(column);
    rows << cells.join('|');
  }
  return rows;
}

QStringList Headings(const CTagsFromNameDialog& dialog) {
  QStringList headings;
  for (int column = 0; column < dialog.Table()->columnCount(); ++column)
    headings << dialog.Table()->headerItem()->text(column);
  return headings;
}

// Types `text` into the pattern box in place of what it holds, as the keyboard does.
void TypePattern(CTagsFromNameDialog& dialog, const QString& text) {
  QLineEdit* edit = dialog.PatternBox()->lineEdit();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

}  // namespace

class TagsFromNameTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void patternShowsEveryFileThenWrites();
};

void TagsFromNameTest::patternShowsEveryFileThenWrites() {
  CProgramFixture f;
  for (const char* name : kUntagged) {
    std::ofstream out((f.music + "/" + name).toStdString(), std::ios::binary);
    out << test_support::MpegFrames(1, 417);  // no tag at all
  }
  QVERIFY(f.Start());
  QVERIFY(QTest::qWaitForWindowActive(f.frame));
  f.ClickNode(f.Tree()->topLevelItem(0));
  QTRY_COMPARE(f.List()->Model()->rowCount(), 9);
  // The three untagged files, clicked in the order the list shows them.
  bool first = true;
  for (int row = 0; row < f.List()->Model()->rowCount(); ++row) {
    const std::string name = f.List()->Model()->Record(row)->m_strFileName;
    if (std::find(std::begin(kUntagged), std::end(kUntagged), name) == std::end(kUntagged)) continue;
    f.ClickRow(row, first ? Qt::NoModifier : Qt::ControlModifier);
    first = false;
  }
  QCOMPARE(f.List()->SelectedRows().size(), qsizetype(3));
  QAction* command = f.frame->CommandAction(cmd::kTagsFromName);
  QVERIFY(command != nullptr);
  QCOMPARE(command->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));

  QStringList firstRows, rows, headings, refusedRows;
  QString count, refused, pattern;
  bool okWhileRefused = true;
  const auto answer = WhenModal<CTagsFromNameDialog>([&](CTagsFromNameDialog& dialog) {
    pattern = dialog.PatternBox()->currentText();  // the one used last, or the first offered
    firstRows = Rows(dialog);
    TypePattern(dialog, "%artist - %band");
    refused = dialog.Count()->text();
    okWhileRefused = dialog.OkButton()->isEnabled();
    refusedRows = Rows(dialog);
    TypePattern(dialog, "%track - %artist - %title");
    TypePattern(dialog, "%artist - %title");
    rows = Rows(dialog);
    headings = Headings(dialog);
    count = dialog.Count()->text();
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  });
  QTest::keyClick(f.List()->CurrentView(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  QVERIFY(answer->ran);
  QCOMPARE(pattern, QString("%artist - %title"));
  QCOMPARE(firstRows.size(), 3);
  QCOMPARE(refused,
           QString("%band is no field; the fields are %artist, %title, %album, %genre, %date, %track, "
                   "%comment, %*"));
  QVERIFY(!okWhileRefused);
  QVERIFY(refusedRows.contains("Abba - Waterloo.mp3|"));  // a column a field of the pattern, none here
  QCOMPARE(headings, (QStringList{"File", "Artist", "Title", ""}));
  // In the list's order; the file the pattern does not read marked.
  QCOMPARE(rows,
           (QStringList{"AC - DC - Live Wire.mp3|AC|DC - Live Wire|", "Abba - Waterloo.mp3|Abba|Waterloo|",
                        "Untitled.mp3|||does not match the pattern"}));
  QCOMPARE(count, QString("2 of 3 files match the pattern"));

  // The files written, both tags read back; the one not matched as it was.
  const CStringTable strings = BuiltInStringTable(Language::English);
  const CAudioOptions options(strings);
  CMp3File reread(options);
  QCOMPARE(reread.Load(f.music.toStdString(), "Abba - Waterloo.mp3", ""), 1);
  QCOMPARE(std::string(reread.m_strArtist), std::string("Abba"));
  QCOMPARE(std::string(reread.m_strTitle), std::string("Waterloo"));
  QCOMPARE(reread.Load(f.music.toStdString(), "AC - DC - Live Wire.mp3", ""), 1);
  QCOMPARE(std::string(reread.m_strTitle), std::string("DC - Live Wire"));
  CMp3File untitled(options);
  QCOMPARE(untitled.Load(f.music.toStdString(), "Untitled.mp3", ""), 1);
  QCOMPARE(std::string(untitled.m_strTitle), std::string());
  // A new artist is a new node of the tree; the pattern is kept for the next time.
  QTRY_VERIFY(f.Node("Abba") != nullptr);
  QVERIFY(f.Node("AC") != nullptr);
  QCOMPARE(f.app->Settings().TagsFromNamePattern, std::string("%artist - %title"));

  // Edit > Undo takes the two files back, in one step, to the bytes they had.
  QAction* undo = f.frame->CommandAction(cmd::kUndo);
  QVERIFY(undo != nullptr);
  f.frame->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f.frame));
  QTRY_VERIFY(undo->isEnabled());
  QCOMPARE(undo->text().section('\t', 0, 0), QString("&Undo tags from file names of 2 files"));
  QTest::keyClick(f.List()->CurrentView(), Qt::Key_Z, Qt::ControlModifier);
  for (const char* name : kUntagged) {
    QTRY_COMPARE(test_support::ReadFile((f.music + "/" + name).toStdString()),
                 test_support::MpegFrames(1, 417));
  }
}

QTEST_MAIN(TagsFromNameTest)
#include "TagsFromName_test.moc"
