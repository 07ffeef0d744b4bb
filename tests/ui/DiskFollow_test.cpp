// The catalogue follows the disk while the program is open: a file another program copies in, one
// it retags or removes, show in the panes a moment later, which keep what the user had selected.

#include <QtTest>

#include <fstream>

#include "catalogue/MelodromeDoc.h"
#include "ui/ProgramFixture.h"

using program_test::CProgramFixture;

namespace {

// An existing file at `path` is truncated, so the same call adds a track or retags one. The stream
// closes on return, so the bytes have been handed to the system before the caller goes on.
void WriteMp3(const QString& path, const char* title, const char* artist, const char* album) {
  std::ofstream out(path.toStdString(), std::ios::binary);
  out << catalogue_test::Mp3Bytes(title, artist, album, 32);
}

// The files of the rows selected in the main file list.
QStringList SelectedFiles(const CProgramFixture& f) {
  // File names without their folder, in the order the list gives them, so two results compare
  // equal only if the order matches too.
  std::vector<CAudioFile*> records;
  f.List()->GetSelectedRecords(records);
  QStringList files;
  for (const CAudioFile* record : records) files << QString::fromStdString(record->m_strFileName.str());
  return files;
}

// Keeps the event loop running for up to 20 seconds. It returns true at once when no check is
// under way, so it cannot tell that a change on disk has yet to be noticed; after such a change
// the tests wait for a file count first.
bool WaitForCheck(const CProgramFixture& f) {
  return QTest::qWaitFor([&f] { return !f.app->Document()->IsChecking(); }, 20000);
}

}  // namespace

// Each test builds its own fixture, so no files, selection or catalogue carry over from one to the
// next.
class DiskFollowTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void aFileCopiedInShowsAndTheSelectionStays();
  void aCatalogueOpenedFromItsCacheIsCheckedAtOnce();
  void theCurrentPlaylistAndNodeStay();
};

void DiskFollowTest::aFileCopiedInShowsAndTheSelectionStays() {
  CProgramFixture f;
  QVERIFY(f.Start());
  QVERIFY(WaitForCheck(f));
  f.ClickNode(f.Tree()->topLevelItem(0));
  QCOMPARE(f.List()->Model()->rowCount(), 6);
  f.ClickRow(2);
  const QStringList selected = SelectedFiles(f);
  QCOMPARE(selected.size(), 1);

  // Another program copies a file in.
  WriteMp3(f.music + "/07.mp3", "Gnossienne 1", "Satie", "Gnossiennes");
  // Six rows plus the copied file make 7.
  QVERIFY(QTest::qWaitFor([&f] { return f.List()->Model()->rowCount() == 7; }, 10000));
  QCOMPARE(SelectedFiles(f), selected);
  QCOMPARE(f.frame->DiskNotice(), QStringLiteral("1 file added"));
  QVERIFY(f.Node("Gnossiennes") != nullptr);

  // And retags one, removes another.
  WriteMp3(f.music + "/01.mp3", "Retitled", "Debussy", "Suite bergamasque");
  QVERIFY(QFile::remove(f.music + "/04.mp3"));
  // Retagging leaves the count alone, so only the removal takes it from 7 back to 6.
  QVERIFY(QTest::qWaitFor([&f] { return f.List()->Model()->rowCount() == 6; }, 10000));
  QCOMPARE(f.frame->DiskNotice(), QStringLiteral("1 file changed, 1 removed"));
  QVERIFY(f.Node("Kind of Blue") == nullptr);
  QStringList titles;
  // Reads the document's own records rather than the rows, to show that the new tag was read
  // again.
  for (const CAudioFile* record : f.app->Document()->GetFileList())
    titles << QString::fromStdString(record->m_strTitle.str());
  QVERIFY(titles.contains("Retitled"));
  QCOMPARE(SelectedFiles(f), selected);
}

void DiskFollowTest::aCatalogueOpenedFromItsCacheIsCheckedAtOnce() {
  CProgramFixture f;
  pane_test::WriteTracks(f.other.toStdString(), program_test::kTracks);
  QVERIFY(f.Start());
  f.TypeAddress(f.other);
  // The first check must end before the address changes, so that the later notice counts only what
  // happened in between.
  QVERIFY(WaitForCheck(f));
  f.TypeAddress(f.music);
  QVERIFY(WaitForCheck(f));
  // Changed while another address was open: nobody watched.
  WriteMp3(f.other + "/02.mp3", "Changed meanwhile", "Debussy", "Suite bergamasque");
  QVERIFY(QFile::remove(f.other + "/06.mp3"));
  f.TypeAddress(f.other);
  QVERIFY(WaitForCheck(f));
  // Six tracks less the removed one; the rewritten 02.mp3 still counts.
  QCOMPARE(f.app->Document()->GetFileList().size(), std::size_t{5});
  QCOMPARE(f.frame->DiskNotice(), QStringLiteral("1 file changed, 1 removed"));
  QVERIFY(f.Node(QString::fromUtf8("\xC9"
                                   "dith Piaf")) == nullptr);
}

void DiskFollowTest::theCurrentPlaylistAndNodeStay() {
  CProgramFixture f;
  {
    // The inner block closes the playlist before the program starts and looks for it.
    std::ofstream list((f.music + "/liste.m3u").toStdString());
    list << "01.mp3\n02.mp3\n03.mp3\n";
  }
  QVERIFY(f.Start());
  QVERIFY(WaitForCheck(f));
  // The playlist found, its second entry, and the node "Debussy" open and selected.
  CPlaylistView* playlists = f.Playlists();
  // The playlist is found by name because its row is not fixed; -1 means it was not listed.
  int row = -1;
  for (int i = 0; i < playlists->Model()->rowCount(); ++i)
    if (playlists->Model()->Playlist(i)->m_strFileName == "liste.m3u") row = i;
  QVERIFY(row >= 0);
  QAbstractItemView* view = playlists->CurrentView();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(playlists->Model()->index(row, 0)).center());
  QAbstractItemView* entries = f.Entries()->CurrentView();
  // The second entry can be clicked only once the three entries are loaded.
  QVERIFY(QTest::qWaitFor([&f] { return f.Entries()->Model()->rowCount() == 3; }, 5000));
  QTest::mouseClick(entries->viewport(), Qt::LeftButton, {},
                    entries->visualRect(f.Entries()->Model()->index(1, 0)).center());
  QTreeWidgetItem* debussy = f.Node("Debussy");
  QVERIFY(debussy != nullptr);
  f.ClickNode(debussy);
  f.Tree()->expandItem(debussy);

  WriteMp3(f.music + "/07.mp3", "Gnossienne 1", "Satie", "Gnossiennes");
  // The file list shows only Debussy's tracks here, so the arrival of a Satie file has to be seen
  // in the document's count.
  QVERIFY(QTest::qWaitFor([&f] { return f.app->Document()->GetFileList().size() == 7; }, 10000));
  QVERIFY(WaitForCheck(f));
  QCOMPARE(f.Tree()->currentItem()->text(0), QStringLiteral("Debussy"));
  // The node is looked up again, since the old pointer need not outlive an update of the tree.
  QVERIFY(f.Node("Debussy")->isExpanded());
  QCOMPARE(f.List()->Model()->rowCount(), 2);
  QVERIFY(f.app->Frame() != nullptr);
  const QList<int> selectedEntries = f.Entries()->SelectedRows();
  // Rows count from 0, so 1 is the second entry, clicked before the copy.
  QCOMPARE(selectedEntries, QList<int>{1});
  QCOMPARE(f.Entries()->Model()->rowCount(), 3);
  const QList<int> selectedPlaylists = playlists->SelectedRows();
  QCOMPARE(selectedPlaylists.size(), 1);
  QCOMPARE(playlists->Model()->Playlist(selectedPlaylists.front())->m_strFileName, std::string("liste.m3u"));
}

QTEST_MAIN(DiskFollowTest)
#include "DiskFollow_test.moc"
