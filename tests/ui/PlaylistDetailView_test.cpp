/*
 * Checks that the rows of the entry pane and the entries of the current playlist stay the same
 * list through moves, removals, drops and a catalogue rebuild. A test builds its own
 * CPanesFixture, fills the current playlist by way of the main file list or by selecting list.m3u,
 * and then acts on the pane. CurrentEntries reads the playlist and EntryRows reads the pane's
 * model, so comparing both catches a change that reached one and not the other. Input arrives as
 * pane commands, pane messages or Qt events sent to the inner tree view, which exercises the
 * different routes to the same action.
 */
#include <QtTest>

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QTreeView>

#include "ui/PlaylistPanesFixture.h"
#include "ui/frame/CommandIds.h"
#include "ui/panes/PaneDropTarget.h"

using namespace playlist_panes_test;

class PlaylistDetailViewTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // Qt needs this explicit call when a resource is linked in from a static library; it runs once,
  // before the first test builds a window.
  void initTestCase() { Q_INIT_RESOURCE(pictures); }
  void movesKeepTheBlockTogether_data();
  void movesKeepTheBlockTogether();
  void headerClicksDoNotSort();
  void removeDeletesTheSelectedEntries();
  void dropFromTheMainFileListAppendsCopies();
  void otherDragsAreRefused();
  void catalogueClearingLetsGoOfTheEntries();
  void contextMenuAndExportActOnTheSelectedEntries();
};

// The row names count entries from 1, the `selected` lists count rows from 0. After a move a
// single row is selected, the new place of the first selected entry: with b and c moved down, b
// goes from row 1 to row 2.
void PlaylistDetailViewTest::movesKeepTheBlockTogether_data() {
  QTest::addColumn<int>("command");
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<QString>("order");
  QTest::addColumn<int>("selectedAfter");  // -1: the selection as it was
  QTest::newRow("2 and 3 down") << ID_ENTRY_MOVE_DOWN << QList<int>{1, 2} << "a d b c e" << 2;
  // A selection that already touches the end stays whole: d does not move past e, and both rows
  // stay selected.
  QTest::newRow("4 and 5 down: at the end") << ID_ENTRY_MOVE_DOWN << QList<int>{3, 4} << "a b c d e" << -1;
  // Entries that are not neighbours keep their gap: b goes from row 1 to 2 and d from row 3 to 4,
  // each passing one unselected entry.
  QTest::newRow("2 and 4 down") << ID_ENTRY_MOVE_DOWN << QList<int>{1, 3} << "a c b e d" << 2;
  QTest::newRow("2 and 3 up") << ID_ENTRY_MOVE_UP << QList<int>{1, 2} << "b c a d e" << 0;
  QTest::newRow("1 and 2 up: at the start") << ID_ENTRY_MOVE_UP << QList<int>{0, 1} << "a b c d e" << -1;
  QTest::newRow("5 up") << ID_ENTRY_MOVE_UP << QList<int>{4} << "a b c e d" << 3;
}

void PlaylistDetailViewTest::movesKeepTheBlockTogether() {
  QFETCH(int, command);
  QFETCH(QList<int>, selected);
  QFETCH(QString, order);
  QFETCH(int, selectedAfter);
  CPanesFixture f;
  f.AddFromMainList({0, 1, 2, 3, 4});
  CPanesFixture::SelectRows(*f.entries, std::vector<int>(selected.begin(), selected.end()));
  f.entries->setFocus();
  // The keys of the accelerator table reach the entry pane through the frame.
  QVERIFY(f.frame->CommandAction(command) != nullptr);
  QVERIFY(f.entries->OnPaneCommand(command));
  std::string expected;
  // Turns the letters into file names, so "a d b" becomes "a.mp3 d.mp3 b.mp3", the form both
  // readers of the fixture give.
  for (const QString& name : order.split(' '))
    expected += (expected.empty() ? "" : " ") + name.toStdString() + ".mp3";
  QCOMPARE(f.CurrentEntries(), expected);
  QCOMPARE(f.EntryRows(), expected);
  QCOMPARE(f.entries->SelectedRows(), selectedAfter < 0 ? selected : QList<int>{selectedAfter});
}

// The starting order c, a, b is neither ascending (a, b, c) nor descending (c, b, a), so a sort in
// either direction would show. Two clicks cover a header that flips its direction on the second.
void PlaylistDetailViewTest::headerClicksDoNotSort() {
  CPanesFixture f;
  f.SelectPlaylist("list.m3u");
  f.AddFromMainList({1});
  QCOMPARE(f.EntryRows(), std::string("c.mp3 a.mp3 b.mp3"));
  QHeaderView* header = f.entries->DetailsView()->header();
  for (int click = 0; click < 2; ++click)
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, 5));
  QCOMPARE(f.EntryRows(), std::string("c.mp3 a.mp3 b.mp3"));
}

void PlaylistDetailViewTest::removeDeletesTheSelectedEntries() {
  CPanesFixture f;
  f.SelectPlaylist("list.m3u");
  f.AddFromMainList({1, 3});
  QCOMPARE(f.EntryRows(), std::string("c.mp3 a.mp3 b.mp3 d.mp3"));
  // Two rows with a gap test the deletion order. Taking row 0 first and then row 2 of the
  // shortened list would remove c and d and leave "a b"; the right result is "a d".
  CPanesFixture::SelectRows(*f.entries, {0, 2});
  CCommandState state;
  QVERIFY(f.entries->OnUpdatePaneCommand(cmd::kDelete, state) && state.m_bEnabled);
  QTest::keyClick(f.entries->DetailsView(), Qt::Key_Delete);
  QCOMPARE(f.CurrentEntries(), std::string("a.mp3 d.mp3"));
  QCOMPARE(f.EntryRows(), std::string("a.mp3 d.mp3"));
  // No file changes, and no question is asked.
  QVERIFY(Exists(f.music + "/c.mp3") && Exists(f.music + "/b.mp3"));
  // Removal changes the playlist in memory; list.m3u still has its two lines because nothing saved
  // it.
  QCOMPARE(ReadFile(f.music + "/list.m3u"), std::string("c.mp3\na.mp3\n"));
  QVERIFY(f.reporter.m_questions.empty());

  CPanesFixture::SelectRows(*f.entries, {1});
  // The same removal by the pane message instead of the key; row 1 is now d.mp3.
  f.entries->OnPaneMessage(PaneMessage::Delete);
  QCOMPARE(f.EntryRows(), std::string("a.mp3"));
  f.entries->SelectionModel()->clearSelection();
  // With nothing selected the pane still answers for the command, hence the true result, but
  // reports it disabled.
  QVERIFY(f.entries->OnUpdatePaneCommand(cmd::kDelete, state) && !state.m_bEnabled);
}

void PlaylistDetailViewTest::dropFromTheMainFileListAppendsCopies() {
  CPanesFixture f;
  f.AddFromMainList({0, 1, 2});
  CPanesFixture::SelectRows(*f.list, {3, 4});
  QWidget* viewport = f.entries->DetailsView()->viewport();
  // The driver owns the drag data and must outlive the events below, since Qt's drop events only
  // point to it.
  pane_test::CDragDriver drag(viewport, f.list->CreateDragData());
  const QRect second = f.entries->DetailsView()->visualRect(f.entries->Model()->index(1, 0));

  QVERIFY(drag.Enter(second.center()) != Qt::IgnoreAction);
  // Entering accepts the drag without marking a row; the highlight starts with the first move.
  QCOMPARE(f.entries->DropHighlightRow(), -1);
  QCOMPARE(drag.Move(second.center()), Qt::MoveAction);
  QCOMPARE(f.entries->DropHighlightRow(), 1);
  // Over the empty part of the list the highlight stays.
  drag.Move(QPoint(5, viewport->height() - 2));
  QCOMPARE(f.entries->DropHighlightRow(), 1);
  // The selection of the entry pane is not touched by the highlight.
  QVERIFY(f.entries->SelectedRows().isEmpty());

  QVERIFY(drag.Drop(second.center()));
  QCOMPARE(f.entries->DropHighlightRow(), -1);
  // At the end, whatever the drop position; copies, not the catalogue's records.
  QCOMPARE(f.CurrentEntries(), std::string("a.mp3 b.mp3 c.mp3 d.mp3 e.mp3"));
  QCOMPARE(f.EntryRows(), std::string("a.mp3 b.mp3 c.mp3 d.mp3 e.mp3"));
  const CPlaylist& working = f.doc->WorkingPlaylist();
  // Entries 3 and 4 are the dropped d and e. Comparing addresses with the catalogue's records
  // proves that the playlist has objects of its own, even though the drag reported a move.
  for (std::size_t i = 3; i < 5; ++i) {
    QCOMPARE(working.GetAt(i)->m_nType, 0);
    for (const CAudioFile* record : f.doc->GetFileList()) QVERIFY(record != working.GetAt(i));
  }

  // A drag that leaves clears its highlight.
  drag.m_modifiers = Qt::ControlModifier;
  // Control held turns the chosen action from move into copy.
  QCOMPARE(drag.Enter(second.center()), Qt::CopyAction);
  drag.m_modifiers = Qt::NoModifier;
  drag.Move(second.center());
  QCOMPARE(f.entries->DropHighlightRow(), 1);
  drag.Leave();
  QCOMPARE(f.entries->DropHighlightRow(), -1);
  // Still five entries: entering, moving and leaving add nothing without a drop.
  QCOMPARE(working.GetCount(), std::size_t(5));
}

void PlaylistDetailViewTest::otherDragsAreRefused() {
  CPanesFixture f;
  auto* data = new QMimeData;
  // Plain text that happens to be a file name is not the data of the main file list.
  data->setText("a.mp3");
  pane_test::CDragDriver drag(f.entries->DetailsView()->viewport(), data);
  QCOMPARE(drag.Enter(QPoint(5, 5)), Qt::IgnoreAction);
  // The drop is sent although the enter was refused, so the pane has to refuse it by itself and
  // not rely on Qt holding it back.
  QVERIFY(!drag.Drop(QPoint(5, 5)));
  QCOMPARE(f.CurrentEntries(), std::string());
}

void PlaylistDetailViewTest::catalogueClearingLetsGoOfTheEntries() {
  CPanesFixture f;
  f.SelectPlaylist("list.m3u");
  QCOMPARE(f.EntryRows(), std::string("c.mp3 a.mp3"));
  // The search of a rebuild runs after hint 1, once the document has deleted the found playlists:
  // the panes, painted then, hold nothing of them.
  struct CDuringSearch final : ISearchObserver {
    CPanesFixture* f = nullptr;
    // Limits the checks to the first progress call, the moment right after the clearing; later
    // calls may come when the search has found playlists again.
    bool checked = false;
    void OnSearchProgress(const CSearchProgress&) override {
      if (checked) return;
      checked = true;
      QCOMPARE(f->current->Get(), static_cast<CPlaylist*>(nullptr));
      QCOMPARE(f->entries->Model()->rowCount(), 0);
      QCOMPARE(f->playlists->Model()->rowCount(), 1);  // only the working playlist, which stays
      // Grabbing paints the widget at once, so a row that still pointed to a deleted record would
      // be read here.
      f->entries->grab();
      f->playlists->grab();
    }
  } during;
  during.f = &f;
  f.doc->Search().SetObserver(&during);
  f.doc->Rebuild();
  // The observer is a local declared after the fixture and is destroyed before it, so the search
  // must let go of it first.
  f.doc->Search().SetObserver(nullptr);
  // Without this the test would pass even if the search never reported progress and nothing was
  // compared.
  QVERIFY(during.checked);
  QCOMPARE(f.current->Get(), &f.doc->WorkingPlaylist());
  QCOMPARE(f.PlaylistRows(), std::string("< Working playlist >|list.m3u"));
}

void PlaylistDetailViewTest::contextMenuAndExportActOnTheSelectedEntries() {
  CPanesFixture f;
  f.AddFromMainList({0, 1, 2});
  CPanesFixture::SelectRows(*f.entries, {0});
  pane_test::CShownMenu menu;
  // Must come before the event: the menu runs its own event loop inside sendEvent, and the timer
  // set here fires in that loop to choose the item. The texts are French because the fixture's
  // resources are.
  pane_test::AnswerNextMenu(menu, "&Descendre");
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), f.entries->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(f.entries->DetailsView()->viewport(), &event);
  QCOMPARE(menu.texts, QStringList({"&Jouer", "&Ajouter", "-", "&Supprimer", "-", "&Monter", "&Descendre",
                                    "-", "&Copier", "-", "E&xporter..."}));
  QCOMPARE(f.CurrentEntries(), std::string("b.mp3 a.mp3 c.mp3"));

  // Export of the selection (the moved entry, now second) into the file of the settings.
  f.settings.Export.ChooseFile = false;
  f.settings.Export.Filename = f.folder.filePath("export.txt").toStdString();
  // The selection went with a.mp3 from row 0 to row 1, so the export below must contain a.mp3 and
  // not b.mp3, which now has the old row.
  QCOMPARE(f.entries->SelectedRows(), QList<int>{1});
  QVERIFY(f.entries->HandleCommand(cmd::kExport));
  const std::string exported = ReadFile(f.settings.Export.Filename);
  QVERIFY(exported.find("a.mp3") != std::string::npos);
  QVERIFY(exported.find("b.mp3") == std::string::npos);
  QCOMPARE(f.reporter.m_messages.back(), std::string("Information has been successfully exported ! "));
}

QTEST_MAIN(PlaylistDetailViewTest)
#include "PlaylistDetailView_test.moc"
