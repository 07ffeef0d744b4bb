#include <QtTest>

#include <QApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <fstream>
#include <memory>
#include <string>

#include "platform/Profile.h"
#include "ui/ModalDriver.h"
#include "ui/PaneFixture.h"
#include "ui/ProgramFixture.h"
#include "ui/frame/CommandIds.h"
#include "ui/frame/MainFrame.h"
#include "ui/panes/LeftView.h"
#include "ui/tunelet/TuneletDialog.h"
#include "ui/tunelet/TuneletRowDelegate.h"

namespace {

using pane_test::CTrack;

// Artists, genres and albums whose reading order differs from their byte order ("daft Punk"
// before "Debussy", "Édith Piaf" among the E's).
constexpr CTrack kTracks[] = {
    {"01.mp3", "Clair de lune", "Debussy", "Suite bergamasque", 32},  // Classical
    {"02.mp3", "Passepied", "Debussy", "Suite bergamasque", 32},
    {"03.mp3", "Gymnopedie 1", "Satie", "Gymnopedies", 32},
    {"04.mp3", "So What", "Miles Davis", "Kind of Blue", 8},      // Jazz
    {"05.mp3", "around the World", "daft Punk", "Homework", 52},  // Electronic
    {"06.mp3", "La vie en rose",
     "\xC9"
     "dith Piaf",
     "La vie en rose", 12},  // Other
};

// The real document over a generated folder with two playlists, the tree pane (which tells the
// frame of every catalogue change), and a player that records what it is handed.
struct CTuneletFixture : pane_test::CPaneFixture {
  explicit CTuneletFixture(int doubleClickAction = 0) {
    settings.UseCachedCatalog = false;
    settings.DoubleClickAction = doubleClickAction;
    settings.FilePath = folder.path().toStdString();
    pane_test::WriteTracks(settings.FilePath, kTracks);
    // Entries in an order of their own: the play button keeps it, the rows do not.
    std::ofstream(settings.FilePath + "/best.of.m3u") << "04.mp3\n01.mp3\n03.mp3\n";
    std::ofstream(settings.FilePath + "/another.m3u") << "02.mp3\n";
    Build();
    frameDocument.rebuild = [this] { doc->Rebuild(); };
    tree = new CLeftView(CLeftViewContext{*doc, strings, reporter, settings.Export, settings.ViewType,
                                          &resources, player.get()},
                         frame.get());
    frame->SetPane(PaneSlot::Tree, tree);
    frame->SetTuneletServices(doc.get(), player.get());
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame.get())) qWarning("the main window was not shown");
    frame->activateWindow();
    if (!doc->OpenAddress(settings.FilePath)) qWarning("the generated folder did not open");
  }

  // F4 in the main window, as the user presses it.
  CTuneletDialog* PressF4() {
    if (!QTest::qWaitForWindowActive(frame.get())) qWarning("the main window is not the active window");
    QTest::keyClick(frame.get(), Qt::Key_F4);
    return frame->Tunelet();
  }
  QListWidgetItem* Row(const QString& text) const {
    const QList<QListWidgetItem*> found = frame->Tunelet()->List()->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
  }
  QPoint At(const QString& text) const {
    return frame->Tunelet()->List()->visualItemRect(Row(text)).center();
  }
  void ClickRow(const QString& text) const {
    QTest::mouseClick(frame->Tunelet()->List()->viewport(), Qt::LeftButton, {}, At(text));
  }
  void Press(int command) const { QTest::mouseClick(frame->Tunelet()->Button(command), Qt::LeftButton); }
  // A click on the main window's toolbar button of `command`.
  void PressInMainWindow(int command) const {
    for (QAction* action : frame->Toolbar()->actions()) {
      auto* button = qobject_cast<QToolButton*>(frame->Toolbar()->widgetForAction(action));
      if (button != nullptr && button->defaultAction() == frame->CommandAction(command))
        QTest::mouseClick(button, Qt::LeftButton);
    }
  }

  // The file names the last hand-over gave the player: the one file, or the temporary playlist's
  // lines.
  QStringList Handed() const {
    if (launcher.m_calls.empty()) return {};
    const QString target = QString::fromStdString(launcher.m_calls.back().second);
    if (!target.endsWith(QString::fromUtf8(kTemporaryPlaylistName.data(), kTemporaryPlaylistName.size())))
      return {QFileInfo(target).fileName()};
    QStringList names;
    std::ifstream playlist(target.toStdString());
    for (std::string line; std::getline(playlist, line);)
      names << QFileInfo(QString::fromStdString(line)).fileName();
    return names;
  }
  QString Verb() const {
    return launcher.m_calls.empty() ? QString() : QString::fromStdString(launcher.m_calls.back().first);
  }

  CLeftView* tree = nullptr;
};

}  // namespace

class TuneletTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void switchesWithTheMainWindow_data();
  void switchesWithTheMainWindow();
  void levelsAndWhatThePlayerGets_data();
  void levelsAndWhatThePlayerGets();
  void rebuildReturnsToTheCategories();
  void stalePlaylistRowsAreListedAgain();
  void rowsAreDrawnByTheirRules();
  void escapeHidesNothingAndMinimizingWithoutTrayKeepsIt();
  void closingEndsTheProgramAndItStartsCompact();
};

// F4 or the toolbar's Tunelet button hide the main window and show the Tunelet at the corner of
// the screen's work area; its large-mode button, or F4 again, brings the main window back.
void TuneletTest::switchesWithTheMainWindow_data() {
  QTest::addColumn<bool>("byKey");
  QTest::newRow("F4") << true;
  QTest::newRow("toolbar button") << false;
}

void TuneletTest::switchesWithTheMainWindow() {
  QFETCH(bool, byKey);
  CTuneletFixture f;
  if (byKey) {
    f.PressF4();
  } else {
    f.PressInMainWindow(cmd::kTunelet);
  }
  CTuneletDialog* tunelet = f.frame->Tunelet();
  QVERIFY(tunelet != nullptr);
  QVERIFY(QTest::qWaitForWindowExposed(tunelet));
  QVERIFY(!f.frame->isVisible());
  QCOMPARE(tunelet->windowTitle(), QString("Tunelet "));
  const QRect area = tunelet->screen()->availableGeometry();
  QTRY_COMPARE(tunelet->frameGeometry().bottomRight(), area.bottomRight());
  // The first level is the organisation's: artists, the first selected.
  QCOMPARE(tunelet->Level(), TuneletLevel::Categories);
  QCOMPARE(tunelet->Icon(), TuneletIcon::Artist);
  QCOMPARE(tunelet->List()->currentRow(), 0);
  QCOMPARE(tunelet->Button(cmd::kArtistView)->toolTip(), QString("Artist"));

  if (byKey) {
    QVERIFY(QTest::qWaitForWindowActive(tunelet));
    QTest::keyClick(tunelet->List(), Qt::Key_F4);
  } else {
    f.Press(cmd::kLargeMode);
  }
  QVERIFY(f.frame->isVisible());
  QVERIFY(!tunelet->isVisible());
  QVERIFY(!f.frame->IsTuneletMode());
  // Made once: the same window comes back.
  QCOMPARE(f.PressF4(), tunelet);
  QVERIFY(tunelet->isVisible());
}

// Each level's rows in reading order, the way down by double click or Enter, and what play,
// enqueue and the default command hand to the player from there.
void TuneletTest::levelsAndWhatThePlayerGets_data() {
  QTest::addColumn<int>("view");
  QTest::addColumn<QStringList>("rows");
  QTest::addColumn<QString>("row");
  QTest::addColumn<QString>("down");  // "", "enter" or "double-click": to the files first
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("doubleClickAction");
  QTest::addColumn<QString>("action");  // "play", "enqueue", "enter" or "double-click"
  QTest::addColumn<QString>("verb");
  QTest::addColumn<QStringList>("handed");

  const QStringList artists = {"daft Punk", "Debussy", "\u00C9dith Piaf", "Miles Davis", "Satie"};
  const QStringList best = {"Clair de lune (Debussy)", "Gymnopedie 1 (Satie)", "So What (Miles Davis)"};
  QTest::newRow("an artist's files, played") << cmd::kArtistView << artists << "Debussy"
                                             << "" << QStringList() << "" << 0 << "play"
                                             << "Play" << QStringList({"01.mp3", "02.mp3"});
  QTest::newRow("an artist's files, enqueued") << cmd::kArtistView << artists << "Debussy"
                                               << "" << QStringList() << "" << 0 << "enqueue"
                                               << "Enqueue" << QStringList({"01.mp3", "02.mp3"});
  QTest::newRow("a genre of one file")
      << cmd::kGenreView << QStringList({"Classical", "Electronic", "Jazz", "Other"}) << "Jazz"
      << "" << QStringList() << "" << 0 << "play"
      << "Play" << QStringList({"04.mp3"});
  QTest::newRow("an album's file after a double click")
      << cmd::kAlbumView
      << QStringList({"Gymnopedies", "Homework", "Kind of Blue", "La vie en rose", "Suite bergamasque"})
      << "Suite bergamasque"
      << "double-click" << QStringList({"Clair de lune (Debussy)", "Passepied (Debussy)"})
      << "Passepied (Debussy)" << 0 << "play"
      << "Play" << QStringList({"02.mp3"});
  QTest::newRow("a playlist, in its own order")
      << cmd::kPlaylistView << QStringList({"another", "best"}) << "best"
      << "" << QStringList() << "" << 0 << "play"
      << "Play" << QStringList({"04.mp3", "01.mp3", "03.mp3"});
  QTest::newRow("Enter on an entry plays it")
      << cmd::kPlaylistView << QStringList({"another", "best"}) << "best"
      << "enter" << best << "So What (Miles Davis)" << 0 << "enter"
      << "Play" << QStringList({"04.mp3"});
  QTest::newRow("a double click enqueues for DoubleClickAction 1")
      << cmd::kPlaylistView << QStringList({"another", "best"}) << "best"
      << "enter" << best << "Gymnopedie 1 (Satie)" << 1 << "double-click"
      << "Enqueue" << QStringList({"03.mp3"});
  QTest::newRow("and plays for the properties action")
      << cmd::kPlaylistView << QStringList({"another", "best"}) << "best"
      << "double-click" << best << "Clair de lune (Debussy)" << 2 << "double-click"
      << "Play" << QStringList({"01.mp3"});
  QTest::newRow("enqueue at level 0")
      << cmd::kArtistView << artists << "Satie"
      << "enter" << QStringList({"Gymnopedie 1 (Satie)"}) << "Gymnopedie 1 (Satie)" << 0 << "enqueue"
      << "Enqueue" << QStringList({"03.mp3"});
}

void TuneletTest::levelsAndWhatThePlayerGets() {
  QFETCH(int, view);
  QFETCH(QStringList, rows);
  QFETCH(QString, row);
  QFETCH(QString, down);
  QFETCH(QStringList, files);
  QFETCH(QString, file);
  QFETCH(int, doubleClickAction);
  QFETCH(QString, action);
  QFETCH(QString, verb);
  QFETCH(QStringList, handed);

  CTuneletFixture f(doubleClickAction);
  CTuneletDialog* tunelet = f.PressF4();
  QVERIFY(QTest::qWaitForWindowExposed(tunelet));
  f.Press(view);
  QCOMPARE(tunelet->RowTexts(), rows);
  QCOMPARE(tunelet->List()->currentRow(), 0);
  QVERIFY(f.Row(row) != nullptr);
  f.ClickRow(row);
  if (!down.isEmpty()) {
    if (down == "enter") {
      QTest::keyClick(tunelet->List(), Qt::Key_Return);
    } else {
      QTest::mouseDClick(tunelet->List()->viewport(), Qt::LeftButton, {}, f.At(row));
    }
    QCOMPARE(tunelet->Level(), TuneletLevel::Files);
    QCOMPARE(tunelet->Icon(), TuneletIcon::File);
    QCOMPARE(tunelet->RowTexts(), files);
    QVERIFY(f.launcher.m_calls.empty());
    f.ClickRow(file);
  }
  if (action == "play") f.Press(cmd::kTuneletPlay);
  if (action == "enqueue") f.Press(cmd::kTuneletEnqueue);
  if (action == "enter") QTest::keyClick(tunelet->List(), Qt::Key_Return);
  if (action == "double-click")
    QTest::mouseDClick(tunelet->List()->viewport(), Qt::LeftButton, {}, f.At(file));
  QCOMPARE(f.launcher.m_calls.size(), std::size_t{1});
  QCOMPARE(f.Verb(), verb);
  QCOMPARE(f.Handed(), handed);
}

// After every rebuild of the catalogue the Tunelet shows the categories of the organisation in
// force: after F5 or an organisation change in the main window, and after a fresh search asked
// for by a hand-over whose file had gone.
void TuneletTest::rebuildReturnsToTheCategories() {
  CTuneletFixture f;
  f.settings.UseCachedCatalog = true;  // F5 is there only with the caches
  CTuneletDialog* tunelet = f.PressF4();
  f.ClickRow("Debussy");
  QTest::keyClick(tunelet->List(), Qt::Key_Return);
  QCOMPARE(tunelet->Level(), TuneletLevel::Files);

  f.Press(cmd::kLargeMode);
  QTest::keyClick(f.frame.get(), Qt::Key_F5);
  f.PressF4();
  QCOMPARE(tunelet->Level(), TuneletLevel::Categories);
  QCOMPARE(tunelet->Icon(), TuneletIcon::Artist);
  QCOMPARE(tunelet->RowTexts().front(), QString("daft Punk"));

  f.Press(cmd::kPlaylistView);
  f.Press(cmd::kLargeMode);
  f.PressInMainWindow(cmd::kOrgGenreArtist);
  QCOMPARE(f.frame->GetOrganisation(), Organisation::GenreArtist);
  f.PressF4();
  QCOMPARE(tunelet->Icon(), TuneletIcon::Genre);
  QCOMPARE(tunelet->RowTexts(), QStringList({"Classical", "Electronic", "Jazz", "Other"}));

  // A file gone from the disk: the player is not called, the user agrees to a new search, and
  // the list of the organisation comes back without it.
  f.ClickRow("Jazz");
  QTest::keyClick(tunelet->List(), Qt::Key_Return);
  QVERIFY(QFile::remove(f.folder.filePath("04.mp3")));
  QTest::keyClick(tunelet->List(), Qt::Key_Return);
  QVERIFY(f.launcher.m_calls.empty());
  QCOMPARE(f.reporter.m_questions.size(), std::size_t{1});
  QCOMPARE(tunelet->Level(), TuneletLevel::Categories);
  QCOMPARE(tunelet->RowTexts(), QStringList({"Classical", "Electronic", "Other"}));
  QCOMPARE(tunelet->List()->currentRow(), 0);
}

// A playlist deleted while the main window showed is no row of the Tunelet when it comes back,
// and the entries of a playlist that went give way to the playlists.
void TuneletTest::stalePlaylistRowsAreListedAgain() {
  CTuneletFixture f;
  CTuneletDialog* tunelet = f.PressF4();
  f.Press(cmd::kPlaylistView);
  f.ClickRow("best");
  f.Press(cmd::kLargeMode);
  const CPlaylistList& playlists = f.doc->Playlists();
  for (std::size_t i = 0; i < playlists.GetCount(); ++i) {
    if (playlists.GetAt(i)->GetTitle() == "another") {
      QVERIFY(f.doc->RemovePlaylist(playlists.GetAt(i)));
      break;
    }
  }
  f.PressF4();
  QCOMPARE(tunelet->RowTexts(), QStringList({"best"}));
  QCOMPARE(tunelet->List()->currentItem()->text(), QString("best"));

  QTest::keyClick(tunelet->List(), Qt::Key_Return);
  QCOMPARE(tunelet->Level(), TuneletLevel::Files);
  f.Press(cmd::kLargeMode);
  QVERIFY(f.doc->RemovePlaylist(playlists.GetAt(0)));
  f.PressF4();
  QCOMPARE(tunelet->Level(), TuneletLevel::Playlists);
  QVERIFY(tunelet->RowTexts().isEmpty());
  f.Press(cmd::kTuneletPlay);
  QVERIFY(f.launcher.m_calls.empty());
}

// The selected row: the highlight colour behind white text, starting 2 pixels right of the icon,
// the text 5 pixels further; other rows black on white; rows as high as the larger of the text
// and the icon.
void TuneletTest::rowsAreDrawnByTheirRules() {
  CTuneletFixture f;
  f.settings.HighlightColor = CRgbColor{0x10, 0x80, 0x20};
  CTuneletDialog* tunelet = f.PressF4();
  QVERIFY(QTest::qWaitForWindowExposed(tunelet));
  QListWidget* list = tunelet->List();
  const QRect first = list->visualItemRect(list->item(0));
  const QRect second = list->visualItemRect(list->item(1));
  QCOMPARE(first.height(), std::max(QFontMetrics(tunelet->font()).height(), 16));
  const QImage shot = list->viewport()->grab().toImage();
  const qreal ratio = shot.devicePixelRatio();
  const auto pixel = [&shot, ratio](int x, int y) { return shot.pixelColor(QPoint(x, y) * ratio); };
  const QColor highlight(0x10, 0x80, 0x20);
  const int textLeft = first.left() + 16 + CTuneletRowDelegate::kIconGap;
  QCOMPARE(pixel(textLeft + 2, first.center().y()), highlight);
  QCOMPARE(pixel(first.right() - 2, first.center().y()), highlight);
  QVERIFY(pixel(first.left(), first.top()) != highlight);  // the icon's corner
  QCOMPARE(pixel(second.right() - 2, second.center().y()), QColor(Qt::white));
  // Nothing of the text before its indent; white text on the selection, dark text elsewhere.
  bool whiteText = false;
  bool darkText = false;
  for (int x = textLeft + 1; x < first.right() - 1; ++x) {
    for (int y = first.top() + 1; y < first.bottom(); ++y) {
      if (x < textLeft + CTuneletRowDelegate::kTextIndent) QCOMPARE(pixel(x, y), highlight);
      if (pixel(x, y).lightness() > 200) whiteText = true;
      if (pixel(x, second.top() + (y - first.top())).lightness() < 100) darkText = true;
    }
  }
  QVERIFY(whiteText);
  QVERIFY(darkText);
}

void TuneletTest::escapeHidesNothingAndMinimizingWithoutTrayKeepsIt() {
  CTuneletFixture f;
  CTuneletDialog* tunelet = f.PressF4();
  QVERIFY(QTest::qWaitForWindowExposed(tunelet));
  QTest::keyClick(tunelet->List(), Qt::Key_Escape);
  modal_test::SettlePostedEvents();
  QVERIFY(tunelet->isVisible());
  if (f.frame->HasTrayIcon()) QSKIP("a notification area is there: the scenario tries minimizing into it");
  tunelet->showMinimized();
  QVERIFY(tunelet->isMinimized());
  modal_test::SettlePostedEvents();
  QVERIFY(!f.frame->IsHiddenInTray());
  QVERIFY(!tunelet->isHidden());
  QVERIFY(!f.frame->isVisible());
}

// The Tunelet's close box ends the program, which writes "ShowMiniMelodrome" = 1; the next start
// shows the Tunelet and not the main window.
void TuneletTest::closingEndsTheProgramAndItStartsCompact() {
  program_test::CProgramFixture f;
  QVERIFY(f.Start());
  QTest::keyClick(f.frame, Qt::Key_F4);
  CTuneletDialog* tunelet = f.frame->Tunelet();
  QVERIFY(tunelet != nullptr && QTest::qWaitForWindowExposed(tunelet));
  // What the close box does: the window itself is asked to close.
  QVERIFY(tunelet->windowHandle()->close());
  QTRY_VERIFY(!tunelet->isVisible());
  QTRY_COMPARE(CProfile::Load(f.ini).GetInt("User settings", "ShowMiniMelodrome", -1), 1);

  f.app->ExitInstance();
  f.app = std::make_unique<CMelodromeApp>(f.ini);
  QVERIFY(f.app->InitInstance({"-Embedding", f.music}));
  QTRY_VERIFY_WITH_TIMEOUT(f.app->IsStarted(), 20000);
  CMainFrame* frame = f.app->Frame();
  QVERIFY(frame->IsTuneletMode());
  QVERIFY(frame->Tunelet() != nullptr);
  QVERIFY(QTest::qWaitForWindowExposed(frame->Tunelet()));
  QVERIFY(!frame->isVisible());
  QCOMPARE(frame->Tunelet()->RowTexts(),
           QStringList({"Daft Punk", "Debussy", "\u00C9dith Piaf", "Miles Davis", "Satie"}));
}

QTEST_MAIN(TuneletTest)
#include "Tunelet_test.moc"
