// The main window driven as a user drives it: every step is a key or mouse event on the widget
// a person touches (the address box, a toolbar button, a tree node, a list row, the menu bar).
#include <QtTest>

#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include <deque>
#include <fstream>
#include <functional>

#include "ui/ModalDriver.h"
#include "ui/ProgramFixture.h"
#include "ui/dialogs/Mp3PropertySheet.h"
#include "ui/frame/CommandIds.h"
#include "ui/panes/FileListModel.h"

using program_test::CProgramFixture;

namespace {

// The texts of the shown columns of `row` of the main file list, tab-separated, as Details
// shows them.
QString RowText(const CMelodromeView& list, int row) {
  QStringList cells;
  for (int column = 0; column < list.Model()->columnCount(); ++column)
    cells << list.Model()->index(row, column).data().toString();
  return cells.join('\t') + '\n';
}

QMenu* OpenPopup() {
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// What a message box showed, and how it was answered.
struct CAnsweredBox {
  QString text;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  bool shown = false;
};

// Answers the next message box once it is up: keeps what it shows in `seen`, then presses Enter
// on it (`click` empty) or clicks the button `click`; `then` runs after the answer.
void AnswerNextBox(CAnsweredBox& seen, QMessageBox::StandardButton click = QMessageBox::NoButton,
                   std::function<void()> then = {}) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, click, then] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    seen.shown = true;
    seen.text = box->text();
    seen.defaultButton =
        box->defaultButton() != nullptr ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
    if (click == QMessageBox::NoButton) {
      QTest::keyClick(box, Qt::Key_Return);
    } else {
      QTest::mouseClick(box->button(click), Qt::LeftButton);
    }
    if (then) then();
  });
  poll->start(10);
}

bool Exists(const QString& path) {
  return QFileInfo::exists(path);
}

void WriteText(const QString& path, const std::string& text) {
  std::ofstream(path.toStdString(), std::ios::binary) << text;
}

std::string ReadText(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class MainWindowInputTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void typedAddressesOpen();
  void statusLineFollowsTheSelectionAfterAToolbarHover();
  void everyViewStyleActsOnTheSelection_data();
  void everyViewStyleActsOnTheSelection();
  void keyboardMenusShowThePaneCommands_data();
  void keyboardMenusShowThePaneCommands();
  void contextMenusOpenFromTheKeyboard_data();
  void contextMenusOpenFromTheKeyboard();
  void deletionsDefaultToNo_data();
  void deletionsDefaultToNo();
  void saveAsAsksAboutTheFileReallyWritten();
  void treeSortsAsPeopleRead();
  void rowLimitIsTold();
  void aTagEditKeepsTheSelection();
};

// A folder the history does not hold opens on Enter and goes on top of the box; one that cannot
// be opened changes nothing; "*" opens the favourite addresses.
void MainWindowInputTest::typedAddressesOpen() {
  CProgramFixture f;
  QVERIFY(f.Start());
  QComboBox* box = f.frame->AddressBox();
  QVERIFY(box->findText(f.other) < 0);

  f.TypeAddress(f.other);
  QVERIFY2(f.frame->windowTitle().startsWith(f.other + " - "), qPrintable(f.frame->windowTitle()));
  QCOMPARE(box->itemText(0), f.other);
  QCOMPARE(f.List()->Model()->rowCount(), 0);  // an empty folder

  const QStringList before = [box] {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }();
  f.TypeAddress(f.other + "/missing");
  QVERIFY(f.frame->windowTitle().startsWith(f.other + " - "));
  QStringList after;
  for (int i = 0; i < box->count(); ++i) after << box->itemText(i);
  QCOMPARE(after, before);

  f.TypeAddress("*");
  QVERIFY2(f.frame->windowTitle().startsWith("My favourite addresses - "),
           qPrintable(f.frame->windowTitle()));
  QCOMPARE(box->itemText(0), QString("My favourite addresses"));
  QCOMPARE(f.List()->Model()->rowCount(), int(std::size(program_test::kTracks)));

  // A folder of the history, typed again, opens as well and stays one entry, the chosen one.
  f.TypeAddress(f.music);
  QVERIFY(f.frame->windowTitle().startsWith(f.music + " - "));
  QCOMPARE(box->currentIndex(), box->findText(f.music));
  int entries = 0;
  for (int i = 0; i < box->count(); ++i) entries += box->itemText(i) == f.music ? 1 : 0;
  QCOMPARE(entries, 1);
  // Opened once: the box reports its entry chosen as the focus leaves it (it is disabled while
  // the address is searched), which must not search the address a second time into the same
  // catalogue.
  QVERIFY(f.WaitForSearch());
  QCOMPARE(f.app->Document()->GetFileList().size(), std::size(program_test::kTracks));
}

// Resting on a toolbar button shows its prompt in pane 0; afterwards every selection writes the
// status line again.
void MainWindowInputTest::statusLineFollowsTheSelectionAfterAToolbarHover() {
  CProgramFixture f;
  QVERIFY(f.Start());
  QToolButton* play = f.Button(cmd::kPlay);
  QVERIFY(play != nullptr);
  QTest::mouseMove(play);
  QTRY_COMPARE(f.frame->StatusText(0), QString("Play the selected file"));
  QTest::mouseMove(f.Tree()->viewport(), QPoint(2, 2));

  f.ClickNode(f.Node("Debussy"));
  QCOMPARE(f.frame->StatusText(0), QString("Debussy"));
  QCOMPARE(f.frame->StatusText(3), QString("2 file(s)"));
  // A click on a toolbar button (the current organisation: nothing happens) holds nothing either.
  QTest::mouseClick(f.Button(cmd::kOrgArtistAlbum), Qt::LeftButton);
  f.ClickNode(f.Node("Satie"));
  QCOMPARE(f.frame->StatusText(0), QString("Satie"));
  QCOMPARE(f.frame->StatusText(3), QString("1 file(s)"));
  f.ClickRow(0);
  QCOMPARE(f.frame->StatusText(1),
           QString("Satie - Gymnopedie 1 - Album : Gymnopedies - 2001 [ Classical ]"));
  QVERIFY(!f.frame->IsMenuMode());
}

void MainWindowInputTest::everyViewStyleActsOnTheSelection_data() {
  QTest::addColumn<int>("clicks");  // on the View button, from Details
  QTest::addColumn<int>("style");
  QTest::newRow("small icons") << 1 << 0;
  QTest::newRow("large icons") << 2 << 1;
  QTest::newRow("list") << 3 << 2;
  QTest::newRow("details") << 4 << 3;
}

// The View button steps through the styles on a click; in each, a clicked file enables the
// commands of a selection, describes itself in the status line and copies as a whole row.
void MainWindowInputTest::everyViewStyleActsOnTheSelection() {
  QFETCH(int, clicks);
  QFETCH(int, style);
  CProgramFixture f;
  QVERIFY(f.Start());
  f.ClickNode(f.Node("Daft Punk"));
  QToolButton* view = f.Button(cmd::kViewStyleButton);
  QVERIFY(view != nullptr);
  for (int i = 0; i < clicks; ++i) QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(8, view->height() / 2));
  QCOMPARE(static_cast<int>(f.frame->ViewStyle()), style);
  QCOMPARE(static_cast<int>(f.List()->GetViewStyle()), style);

  f.ClickRow(0);
  f.frame->UpdateCommandStates();
  for (int command : {cmd::kPlay, cmd::kEnqueue, cmd::kProperties, cmd::kDelete, cmd::kCopy})
    QVERIFY2(f.frame->CommandAction(command)->isEnabled(), qPrintable(QString::number(command)));
  QVERIFY(f.Button(cmd::kCopy)->isEnabled());
  QCOMPARE(f.frame->StatusText(1),
           QString("Daft Punk - Around the World - Album : Homework - 2001 [ Electronic ]"));
  QCOMPARE(f.frame->StatusText(3), QString("1 selected file"));
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(f.List()->CurrentView(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), RowText(*f.List(), 0));
}

void MainWindowInputTest::keyboardMenusShowThePaneCommands_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("menu");
  QTest::addColumn<QList<int>>("enabled");
  QTest::newRow("Alt+F") << int(Qt::Key_F) << int(Qt::AltModifier) << "&File"
                         << QList<int>{cmd::kPlay, cmd::kEnqueue, cmd::kProperties, cmd::kDelete,
                                       cmd::kExport};
  QTest::newRow("Alt+E") << int(Qt::Key_E) << int(Qt::AltModifier) << "&Edit" << QList<int>{cmd::kCopy};
  QTest::newRow("F10") << int(Qt::Key_F10) << int(Qt::NoModifier) << "&File"
                       << QList<int>{cmd::kPlay, cmd::kDelete};
}

// A menu opened from the keyboard after a file was selected shows the main file list's commands
// enabled, as the mouse-opened menu does, and leaves the toolbar as it was.
void MainWindowInputTest::keyboardMenusShowThePaneCommands() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, menu);
  QFETCH(QList<int>, enabled);
  CProgramFixture f("[Setup]\nPlugin=\n");
  QVERIFY(f.Start());
  f.ClickNode(f.Node("Debussy"));
  f.ClickRow(1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  QTRY_VERIFY(OpenPopup() != nullptr);
  QMenu* popup = OpenPopup();
  QCOMPARE(popup->title(), menu);
  for (int command : enabled) {
    QAction* action = f.frame->CommandAction(command);
    QVERIFY(popup->actions().contains(action));
    QVERIFY2(action->isEnabled(), qPrintable(action->text()));
  }
  QVERIFY(f.Button(cmd::kPlay)->isEnabled());
  // Chosen from the keyboard, an item acts on the selection: Copy puts the row on the clipboard.
  if (popup->actions().contains(f.frame->CommandAction(cmd::kCopy))) {
    QGuiApplication::clipboard()->clear();
    popup->setActiveAction(f.frame->CommandAction(cmd::kCopy));
    QTest::keyClick(popup, Qt::Key_Return);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), RowText(*f.List(), 1));
  } else {
    QTest::keyClick(popup, Qt::Key_Escape);
  }
  QTRY_VERIFY(OpenPopup() == nullptr);
}

void MainWindowInputTest::contextMenusOpenFromTheKeyboard_data() {
  QTest::addColumn<bool>("onTree");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::newRow("list, Shift+F10") << false << int(Qt::Key_F10) << int(Qt::ShiftModifier);
  QTest::newRow("tree, Shift+F10") << true << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

// Shift+F10 opens the focused pane's context menu under its current row or node, not where the
// mouse pointer happens to be, and Escape closes it. (The Menu key comes as a context-menu event
// from the window system itself, which an offscreen test does not have.)
void MainWindowInputTest::contextMenusOpenFromTheKeyboard() {
  QFETCH(bool, onTree);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  CProgramFixture f("[Setup]\nPlugin=\n");
  QVERIFY(f.Start());
  f.ClickNode(f.Node("Debussy"));
  f.ClickRow(1);
  QAbstractItemView* view = f.List()->CurrentView();
  QRect item = view->visualRect(f.List()->Model()->index(1, 0));
  QWidget* target = view;
  if (onTree) {
    f.ClickNode(f.Node("Debussy"));
    item = f.Tree()->visualItemRect(f.Node("Debussy"));
    target = f.Tree();
  }
  QPoint expected = (onTree ? f.Tree()->viewport() : view->viewport())->mapToGlobal(item.bottomLeft());
  QCursor::setPos(f.frame->mapToGlobal(QPoint(2, 2)));

  // The menu runs its own loop: it is looked at and closed from inside that loop.
  QPoint shownAt(-1, -1);
  int actions = 0;
  QTimer::singleShot(0, [&] {
    QTRY_VERIFY(OpenPopup() != nullptr);
    shownAt = OpenPopup()->pos();
    actions = int(OpenPopup()->actions().size());
    QTest::keyClick(OpenPopup(), Qt::Key_Escape);
  });
  target->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  QTRY_VERIFY(OpenPopup() == nullptr);
  QVERIFY(actions > 0);
  // A menu that does not fit below the row may be moved; it still starts at the row's left edge.
  QVERIFY2((shownAt - expected).manhattanLength() < 8 || shownAt.x() == expected.x(),
           qPrintable(QString("menu at %1,%2, row at %3,%4")
                          .arg(shownAt.x())
                          .arg(shownAt.y())
                          .arg(expected.x())
                          .arg(expected.y())));
}

void MainWindowInputTest::deletionsDefaultToNo_data() {
  QTest::addColumn<bool>("playlistPane");
  QTest::addColumn<int>("modifiers");  // with the Delete key; Ctrl means Ctrl+D
  QTest::newRow("file list, Delete") << false << int(Qt::NoModifier);
  QTest::newRow("file list, Ctrl+D") << false << int(Qt::ControlModifier);
  QTest::newRow("playlist pane, Delete") << true << int(Qt::NoModifier);
  QTest::newRow("playlist pane, Ctrl+D") << true << int(Qt::ControlModifier);
}

// The Delete key and Ctrl+D ask before a permanent deletion (the trash turned off), with No as
// the default answer: a stray Enter deletes nothing; Yes deletes the file.
void MainWindowInputTest::deletionsDefaultToNo() {
  QFETCH(bool, playlistPane);
  QFETCH(int, modifiers);
  CProgramFixture f("[AdvancedOptions]\nDeleteToTrash=0\n");
  WriteText(f.music + "/rock.m3u", "01.mp3\n");
  QVERIFY(f.Start());
  QString victim;
  if (playlistPane) {
    CPlaylistView* playlists = f.Playlists();
    const int row = playlists->Model()->RowOf(f.app->Document()->Playlists().GetAt(0));
    QAbstractItemView* view = playlists->CurrentView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(playlists->Model()->index(row, 0)).center());
    victim = f.music + "/rock.m3u";
  } else {
    f.ClickNode(f.Node("Satie"));
    f.ClickRow(0);
    victim = f.music + "/03.mp3";
  }
  // The view the click gave the focus (a message box may leave the window without one).
  QWidget* focus = QApplication::focusWidget();
  QVERIFY(focus != nullptr);
  const auto press = [modifiers, focus] {
    if (modifiers == Qt::NoModifier) {
      QTest::keyClick(focus, Qt::Key_Delete);
    } else {
      QTest::keyClick(focus, Qt::Key_D, Qt::ControlModifier);
    }
  };
  CAnsweredBox first;
  AnswerNextBox(first);
  press();
  QTRY_VERIFY(first.shown);
  QVERIFY2(first.text.startsWith("Are you sure you want to delete the file '" + victim + "'"),
           qPrintable(first.text));
  QCOMPARE(first.defaultButton, QMessageBox::No);
  modal_test::SettlePostedEvents();
  QVERIFY(Exists(victim));

  // The window manager gives the window back its activation once the box is gone.
  f.frame->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f.frame));
  CAnsweredBox second;
  AnswerNextBox(second, QMessageBox::Yes);
  press();
  QTRY_VERIFY(second.shown);
  QTRY_VERIFY(!Exists(victim));
  if (!playlistPane) QVERIFY(f.Node("Satie") == nullptr);
}

// Ctrl+Shift+S saves the current playlist under another name. A name that already ends with the
// type's extension gets no second one, and the question about replacing names the file really
// written; No goes back to the dialog with the name and the type as they were, Yes replaces the
// file.
void MainWindowInputTest::saveAsAsksAboutTheFileReallyWritten() {
  CProgramFixture f;
  WriteText(f.music + "/rock.m3u", "sentinel\n");
  QVERIFY(f.Start());
  CPlaylistView* playlists = f.Playlists();
  std::deque<CPlaylistSaveChoice> answers = {CPlaylistSaveChoice{f.music.toStdString(), "rock.m3u", 1},
                                             CPlaylistSaveChoice{f.music.toStdString(), "rock.m3u", 1}};
  QStringList opened;
  playlists->SetSaveDialog([&](QWidget*, const QString& initial, const QStringList&,
                               int filter) -> std::optional<CPlaylistSaveChoice> {
    opened << initial + " " + QString::number(filter);
    if (answers.empty()) return std::nullopt;
    CPlaylistSaveChoice choice = answers.front();
    answers.pop_front();
    return choice;
  });
  // The working playlist, with one file added to it.
  f.ClickNode(f.Node("Satie"));
  f.ClickRow(0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  f.frame->OnCommand(cmd::kAddToPlaylist);
  QAbstractItemView* view = playlists->CurrentView();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(playlists->Model()->index(0, 0)).center());

  CAnsweredBox no;
  CAnsweredBox yes;
  // Enter (the default, No), then Yes when the question comes again.
  AnswerNextBox(no, QMessageBox::NoButton, [&yes] { AnswerNextBox(yes, QMessageBox::Yes); });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  QTRY_VERIFY(yes.shown);
  QCOMPARE(no.text, "'" + f.music + "/rock.m3u' already exists.\nDo you want to replace it?");
  QCOMPARE(no.defaultButton, QMessageBox::No);
  QCOMPARE(opened, QStringList({f.music + " 1", f.music + "/rock.m3u 1"}));
  QTRY_COMPARE(ReadText(f.music + "/rock.m3u"), std::string("03.mp3\n"));
  QVERIFY(!Exists(f.music + "/rock.m3u.m3u"));
}

// Siblings of the tree in reading order: the arrow key goes from Debussy to Édith Piaf, then to
// Miles Davis.
void MainWindowInputTest::treeSortsAsPeopleRead() {
  CProgramFixture f;
  QVERIFY(f.Start());
  f.ClickNode(f.Node("Debussy"));
  QTest::keyClick(f.Tree(), Qt::Key_Down);
  QCOMPARE(f.Tree()->SelectedNode()->text(0), QString::fromUtf8("Édith Piaf"));
  QCOMPARE(f.frame->StatusText(0), QString::fromUtf8("Édith Piaf"));
  QTest::keyClick(f.Tree(), Qt::Key_Down);
  QCOMPARE(f.Tree()->SelectedNode()->text(0), QString("Miles Davis"));
}

// A node with more files than "MaxRow" says, in the status line, how many its list shows.
void MainWindowInputTest::rowLimitIsTold() {
  CProgramFixture f("[AdvancedOptions]\nMaxRow=4\n");
  QVERIFY(f.Start());
  f.ClickNode(f.Node("Debussy"));
  QCOMPARE(f.frame->StatusText(1), QString());
  f.ClickNode(f.Tree()->RootNode());
  QCOMPARE(f.List()->Model()->rowCount(), 4);
  QCOMPARE(f.frame->StatusText(1), QString("4 of 6 files shown"));
  QCOMPARE(f.frame->StatusText(3), QString("6 file(s)"));
}

QTEST_MAIN(MainWindowInputTest)
// A tag edit sorts the rows again by their new texts: the file edited stays selected in its new
// place and stays the current row, so that the next key acts on it.
void MainWindowInputTest::aTagEditKeepsTheSelection() {
  CProgramFixture f;
  QVERIFY(f.Start());
  f.ClickNode(f.Node("Debussy"));
  QCOMPARE(f.List()->Model()->rowCount(), 2);
  f.ClickRow(0);
  std::vector<CAudioFile*> edited;
  f.List()->GetSelectedRecords(edited);
  QCOMPARE(edited.size(), std::size_t(1));
  const auto sheet = modal_test::WhenModal<CMp3PropertySheet>([](CMp3PropertySheet& shown) {
    QLineEdit* title = shown.Page().Edit(IDC_PROP_TITLE);
    QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(title, "Zzz, last of the list");
    QTest::keyClick(title, Qt::Key_Return);
  });
  QTest::keyClick(f.List()->CurrentView(), Qt::Key_Return, Qt::ControlModifier);
  QVERIFY(sheet->ran);
  QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
  QCOMPARE(edited.front()->m_strTitle, std::string("Zzz, last of the list"));
  std::vector<CAudioFile*> selected;
  f.List()->GetSelectedRecords(selected);
  QCOMPARE(selected, edited);
  const QModelIndex current = f.List()->SelectionModel()->currentIndex();
  QVERIFY(current.isValid());
  QCOMPARE(f.List()->Model()->Record(current.row()), edited.front());
}

#include "MainWindowInput_test.moc"
