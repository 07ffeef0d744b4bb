/*
 * Checks the main window from the outside: its menus, keys, status bar, address box, command
 * routing, search progress, tray icon, splash window and the settings written at exit. A test
 * builds its own fixture, drives the frame through commands, simulated keys or document callbacks,
 * and reads the effect back from a recording pane, a stub document or a settings file. The
 * expected texts are French because the fixture loads the French resources. Searches run
 * synchronously here: the stub's open callback runs inside GoToAddress, so the state during a
 * search is examined from within that callback. The splash switch and the current splash are
 * static, so they are shared between tests.
 */
#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>
#include <vector>

#include "platform/Profile.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "ui/FrameDocumentStub.h"
#include "ui/MelodromeApp.h"
#include "ui/ModalDriver.h"
#include "ui/ResourcePictures.h"
#include "ui/frame/CommandIds.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/SplashWindow.h"
#include "ui/frame/StatusPane.h"
#include "ui/frame/TransparentBitmap.h"

namespace {

// A pane that records what reaches it; in the main list's slot it also plays the main list.
class CRecordingPane final : public QWidget, public CMainFileListPane, public IDocumentObserver {
public:
  QWidget* PaneWidget() override { return this; }
  // Logs the command before answering, then claims copy alone. The false given for the rest hands
  // the command back to the frame, which is why play can appear both in `commands` and, later, in
  // `messages`.
  bool OnPaneCommand(int command) override {
    commands.push_back(command);
    return command == cmd::kCopy;
  }
  // For other commands it returns false and leaves `state` untouched, so the answer has to come
  // from elsewhere. Play and copy are enabled exactly when a test has set `hasSelection`.
  bool OnUpdatePaneCommand(int command, CCommandState& state) override {
    if (command != cmd::kPlay && command != cmd::kCopy) return false;
    state.m_bEnabled = hasSelection;
    return true;
  }
  void OnPaneMessage(PaneMessage message) override { messages.push_back(message); }
  // Hints and styles are kept as plain integers so that a whole sequence can be compared with a
  // literal such as {1, 4, 2}.
  void OnDocumentUpdate(DocumentHint hint) override { hints.push_back(static_cast<int>(hint)); }
  void SetStatusOn(bool on) override { statusOn = on; }
  bool IsDisplayAll() const override { return displayAll; }
  void ToggleAllColumns() override { displayAll = !displayAll; }
  // The fixed 123 is the mark that exitSettingsInTheirOrder looks for in the file, to show that
  // the frame asked the pane for its widths.
  void SaveColumnWidths(CProfile& profile) override { profile.SetInt("Column1", "Width", 123); }
  void SetViewStyle(ListViewStyle style) override { styles.push_back(static_cast<int>(style)); }
  void ArrangeItems() override {}
  void SelectAll() override { ++selectAll; }
  ColumnArray ColumnDescriptors() override { return {}; }
  void SetColumnLayout(const ColumnArray&) override {}

  std::vector<int> commands;
  std::vector<PaneMessage> messages;
  std::vector<int> hints;
  std::vector<int> styles;
  bool statusOn = true;
  bool displayAll = false;
  bool hasSelection = false;
  int selectAll = 0;
};

// The frame holds pointers to the members declared before it. It stands last so that it is
// destroyed first, while the resources, strings, settings, store and document still exist.
struct CFrameFixture {
  // Without an argument the settings go to the in-memory store. A store passed in is not owned and
  // must outlive the fixture, so tests declare it before the fixture.
  explicit CFrameFixture(ISettingsStore* fileStore = nullptr) {
    // The strings are loaded before the frame is made, since the frame receives the table by
    // address and may read it while it is being built.
    strings = LoadStringTable(resources, Language::French);
    settings.FilePath = std::string(1, '/');  // (a plain "/" trips a GCC 12 -Wrestrict false alarm)
    ISettingsStore* used = fileStore != nullptr ? fileStore : &store;
    frame = std::make_unique<CMainFrame>(CFrameContext{&resources, &strings, &settings, used});
  }
  // The frame with `document` for its document.
  void UseDocument() { frame->SetDocument(&document); }
  CBuiltInResourceModule resources{Language::French};
  CStringTable strings;
  CAppSettings settings;
  CMemorySettingsStore store;
  pane_test::CFrameDocumentStub document;  // what a test sets of it
  std::unique_ptr<CMainFrame> frame;
};

// Gives a menu as the user reads it, with "-" for a separator and hidden actions left out.
// Separators are tested first, so a hidden one would still be listed as "-".
QStringList TitlesOf(const QList<QAction*>& actions) {
  QStringList titles;
  for (QAction* a : actions) {
    if (a->isSeparator()) {
      titles << "-";
    } else if (a->isVisible()) {
      titles << a->text();
    }
  }
  return titles;
}

}  // namespace

// Qt Test runs the private slots in the order declared here and calls a `_data` slot for the rows
// of the test that bears its name. A slot missing from this list is not run.
class MainFrameTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void menusComeFromTheResource();
  void acceleratorsBindEveryKeyOfTheTable();
  void statusTextsFollowTheirRules();
  void menuRuleWidensPaneZero();
  void addressBoxRules();
  void commandsGoToTheActivePaneFirst();
  void organisationSendsHintsOnlyOnChange();
  void viewStyleButtonCycles();
  void rebuildNeedsTheCache();
  void searchShowsProgressAndCanBeCancelled();
  void progressLabelsItsFiguresAndAStoppedSearchIsTold_data();
  void progressLabelsItsFiguresAndAStoppedSearchIsTold();
  void narrowWindowKeepsTheStatusPanesApart();
  void nextPaneCycles();
  void exitSettingsInTheirOrder();
  void trayPressTogglesTheWindow();
  void trayMenuRestoresAndQuits();
  void splashRule();
  void splashIsOffWithEmbedding();
  void startupArguments_data();
  void startupArguments();
  void transparentBitmapKeysTheTopLeftColour();
  void screenshotsOfEachViewStyle();
};

// Compares whole lists of titles, so a missing, added or moved entry fails as surely as a wrong
// text. The part of a title after the tab is the key shown beside the item.
void MainFrameTest::menusComeFromTheResource() {
  CFrameFixture f;
  const QList<QAction*> top = f.frame->menuBar()->actions();
  QStringList visible;
  for (QAction* a : top) {
    if (a->isVisible()) visible << a->text();
  }
  // `visible` is filtered but `top` is not. The indices into `top` used below agree with this list
  // only while no hidden menu stands before the ones they name.
  QCOMPARE(visible, QStringList({"&Fichier", "&Edition", "&Présentation", "&Affichage", "&?"}));
  QCOMPARE(
      TitlesOf(top[0]->menu()->actions()),
      QStringList({"A&dresse...\tF2", "-", "&Jouer\tCtrl+P", "&Ajouter \tCtrl+E", "-",
                   "&Propriétés...\tCtrl+Entrée", "-", "&Supprimer\tCtrl+D", "&Renommer...\tCtrl+R",
                   "E&xporter...\tCtrl+T", "-", "&Enregistrer\tCtrl+S", "Enregistrer &sous...\tCtrl+Maj+S",
                   "-", "Actualiser le fichier &cache\tF5", "-", "&Quitter"}));
  QCOMPARE(TitlesOf(top[2]->menu()->actions()),
           QStringList({"&Artiste / Album", "Gen&re / Artiste", "Al&bum / Artiste", "-",
                        "&Afficher toutes les colonnes", "-", "&Options..."}));
  const QList<QAction*> view = top[3]->menu()->actions();
  QCOMPARE(view[0]->menu()->title(), QString("Barre d'outils"));
  QCOMPARE(TitlesOf(view[0]->menu()->actions()),
           QStringList({"Bou&tons standards", "&Barre d'adresses", "-", "&Etiquettes texte"}));
  // mid(1) drops the first title, that of the toolbar submenu, which has been checked on its own
  // above.
  QCOMPARE(TitlesOf(view).mid(1), QStringList({"Barre d'é&tat", "-", "Petit &navigateur (Tunelet)\tF4", "-",
                                               "&Grandes icônes", "&Petites icônes", "&Liste", "&Détail"}));
  QCOMPARE(TitlesOf(top[4]->menu()->actions()), QStringList({"&A propos de [ m e l o d r o m e ] ..."}));
  // The prompt of an item is the first line of its string.
  QCOMPARE(f.frame->CommandAction(cmd::kPlay)->statusTip(), QString("Joue le ou la liste de morceaux"));
  // Marks: the current organisation and view style carry the radio mark, the bars a check.
  f.frame->UpdateCommandStates();
  // The marks are read after UpdateCommandStates, which brings the actions up to date. The fixture
  // changes neither organisation nor style, so these are the starting values: Artist / Album and
  // details.
  QVERIFY(f.frame->CommandAction(cmd::kOrgArtistAlbum)->isChecked());
  QVERIFY(!f.frame->CommandAction(cmd::kOrgGenreArtist)->isChecked());
  QVERIFY(f.frame->CommandAction(cmd::kDetails)->isChecked());
  QVERIFY(f.frame->CommandAction(cmd::kToolbar)->isChecked());
  QVERIFY(f.frame->CommandAction(cmd::kTextLabels)->isChecked());
  // Context menus come from the same resource.
  std::unique_ptr<QMenu> context(f.frame->CreateContextMenu(182, nullptr));
  // The menu was created without a parent, so the unique_ptr is what deletes it.
  QCOMPARE(TitlesOf(context->actions()),
           QStringList({"Jouer tout", "Ajouter tout", "Playlist", "-", "Exporter tout"}));
  // The toolbar: eleven buttons, labels and tool tips.
  QToolBar* bar = f.frame->Toolbar();
  QStringList labels;
  for (QAction* a : bar->actions()) {
    if (!a->isVisible()) continue;
    // Each visible entry has to be a tool button with a default action. A visible separator would
    // give a null pointer here and fail the test.
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
    QVERIFY(button != nullptr);
    labels << button->defaultAction()->iconText();
  }
  QCOMPARE(labels, QStringList({"Jouer", "Ajouter", "Prop.", "Suppr.", "Copier", "Artiste", "Genre", "Album",
                                "Toutes", "Affichage", "Tunelet"}));
  QCOMPARE(f.frame->CommandAction(cmd::kPlay)->toolTip(), QString("Jouer"));
  // The view style button drops the first submenu of menu 181.
  auto* viewButton = qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions()[9]));
  // Index 9 is the tenth entry, the one labelled "Affichage" in the list above. It counts hidden
  // actions too, so a hidden one placed before it would shift the index.
  QVERIFY(viewButton != nullptr && viewButton->menu() != nullptr);
  QCOMPARE(TitlesOf(viewButton->menu()->actions()),
           QStringList({"&Grandes icônes", "&Petites icônes", "&Liste", "&Détail"}));
}

// The whole shortcut list is compared, in order: Ctrl+Ins before Ctrl+C would fail, as would an
// extra key.
void MainFrameTest::acceleratorsBindEveryKeyOfTheTable() {
  CFrameFixture f;
  struct Case {
    int command;
    QList<QKeySequence> keys;
  };
  // Qt tells the main Return key from the keypad's Enter, so properties needs both. Shift+Tab
  // reaches a Qt program as Key_Backtab, hence that key for the previous pane.
  const Case cases[] = {
      {cmd::kCopy, {QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}},
      {cmd::kProperties, {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}},
      {cmd::kNextPane, {QKeySequence(Qt::Key_F6), QKeySequence(Qt::Key_Tab)}},
      {cmd::kPrevPane, {QKeySequence(Qt::SHIFT | Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_Backtab)}},
      {cmd::kUndo, {QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}},
      {cmd::kMoveUp, {QKeySequence("Alt+Up")}},
      {cmd::kRebuildCache, {QKeySequence(Qt::Key_F5)}},
      {cmd::kTunelet, {QKeySequence(Qt::Key_F4)}},
  };
  for (const Case& c : cases) {
    QAction* action = f.frame->CommandAction(c.command);
    QVERIFY2(action != nullptr, qPrintable(QString::number(c.command)));
    QCOMPARE(action->shortcuts(), c.keys);
    // Keys of commands no menu shows still work: their actions are in the window.
    QVERIFY(f.frame->actions().contains(action));
  }
}

// The five arguments fill panes 0, 1, 3, 4 and 5, in that order; pane 2 takes none. So "1:00" as
// the fourth argument ends up in pane 4.
void MainFrameTest::statusTextsFollowTheirRules() {
  CFrameFixture f;
  f.frame->SetStatusTexts("12 morceaux", "Artiste - Titre", "3,5 Mo", "0:42", "x");
  QCOMPARE(f.frame->StatusText(0), QString("12 morceaux"));
  QCOMPARE(f.frame->StatusText(1), QString("Artiste - Titre"));
  // Pane 0 keeps its last text; panes 3 to 5 keep theirs when given nothing; pane 1 follows.
  f.frame->SetStatusTexts("", "", "", "1:00", "");
  QCOMPARE(f.frame->StatusText(0), QString("12 morceaux"));
  // Pane 1 describes something that may no longer be there, so an empty text clears it, where the
  // other panes keep their last one.
  QCOMPARE(f.frame->StatusText(1), QString());
  QCOMPARE(f.frame->StatusText(3), QString("3,5 Mo"));
  QCOMPARE(f.frame->StatusText(4), QString("1:00"));
  QCOMPARE(f.frame->StatusText(5), QString("x"));
  auto* pane1 = f.frame->findChild<QWidget*>("statusPane1");
  QVERIFY(pane1 != nullptr);
}

// The window is shown first because the test relies on real widths and on isVisible, which is
// false for a child of a hidden window.
void MainFrameTest::menuRuleWidensPaneZero() {
  CFrameFixture f;
  f.frame->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.frame.get()));
  f.frame->SetStatusTexts("avant", "t1", "t3", "t4", "t5");
  QMenu* file = f.frame->menuBar()->actions().first()->menu();
  // popup returns at once, unlike exec, so the test goes on while the menu is open. The states
  // that follow are awaited with QTRY because they settle through the event loop.
  file->popup(QPoint(10, 10));
  QTRY_VERIFY(f.frame->IsMenuMode());
  auto* pane0 = f.frame->findChild<QWidget*>("statusPane0");
  auto* pane3 = f.frame->findChild<QWidget*>("statusPane3");
  QVERIFY(!pane3->isVisible());
  // 150 is the normal width of pane 0, checked again at the end. With the menu open it must be
  // wider to hold the prompt.
  QTRY_VERIFY(pane0->width() > 150);
  file->setActiveAction(f.frame->CommandAction(cmd::kAddress));
  const QString prompt("Sélectionne une adresse de recherche des fichiers MP3.");
  QTRY_COMPARE(f.frame->StatusText(0), prompt);
  // While a menu is open, the panes' texts wait.
  f.frame->SetStatusTexts("pendant", "", "", "", "");
  QCOMPARE(f.frame->StatusText(0), prompt);
  file->hide();
  QTRY_VERIFY(!f.frame->IsMenuMode());
  // Pane 0 returns to "avant", its text from before the menu opened, and not to "pendant", which
  // was sent while the menu was open.
  QCOMPARE(f.frame->StatusText(0), QString("avant"));
  QVERIFY(pane3->isVisible());
  QTRY_COMPARE(pane0->width(), 150);
}

// The stub document decides which addresses open, so the rules of the box can be tried without a
// search.
void MainFrameTest::addressBoxRules() {
  QTemporaryDir dir;
  CFrameFixture f;
  std::vector<std::string> opened;
  f.UseDocument();
  f.document.open = ([&](const std::string& address) {
    opened.push_back(address);
    // Succeeds for "*" and for a folder that exists. The "/missing" and "/gone" addresses used
    // below are never created, so opening them fails.
    return address == "*" || QFileInfo(QString::fromStdString(address)).isDir();
  });
  QComboBox* box = f.frame->AddressBox();
  f.frame->AddToAddressBox("*");
  // The box shows a label in place of "*". That label is what a user sees and may hand back, which
  // is why it is looked up as an entry a few lines down.
  QCOMPARE(box->itemText(0), QString("Mes adresses favorites"));
  QVERIFY(!box->itemIcon(0).isNull());
  f.frame->AddToAddressBox("/c");  // a short address is a drive root
  QCOMPARE(box->itemText(0), QString("/c/"));
  const int count = box->count();
  f.frame->AddToAddressBox("Mes adresses favorites");  // found again, not added
  QCOMPARE(box->count(), count);
  // Adding a known entry still has an effect: it becomes the current one.
  QCOMPARE(box->currentIndex(), box->findText("Mes adresses favorites"));

  // Enter: a good address goes on top; a bad one changes nothing.
  const std::string good = dir.path().toStdString();
  box->lineEdit()->setText(dir.path());
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  // The stub receives the plain folder, so the address reached the document before the box put it
  // on top.
  QCOMPARE(opened.back(), good);
  QCOMPARE(box->itemText(0), dir.path());
  const int before = box->count();
  box->lineEdit()->setText(dir.path() + "/missing");
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  QCOMPARE(box->count(), before);

  // What is typed is opened as typed, even when it starts like an entry of the history.
  box->lineEdit()->clear();
  // Two characters short of the folder already in the history, so completion has something to
  // offer. The text is typed key by key because a completer acts on typing and not on setText.
  const QString prefix = dir.path().left(dir.path().size() - 2);
  QTest::keyClicks(box->lineEdit(), prefix);
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  QCOMPARE(QString::fromStdString(opened.back()), prefix);

  // A chosen entry that no longer opens leaves the box.
  f.frame->AddToAddressBox(good + "/gone");
  // Adding does not open the address or check it, so a folder that does not exist can stand on top
  // of the list.
  QCOMPARE(box->itemText(0), dir.path() + "/gone");
  // Emits the signal that Qt sends when a user picks an entry; setCurrentIndex alone would not
  // send it. The stub then refuses the address, and the frame removes the entry.
  QMetaObject::invokeMethod(box, "activated", Q_ARG(int, 0));
  QCOMPARE(box->findText(dir.path() + "/gone"), -1);
  QCOMPARE(f.frame->AddressEntries().front(), good);
}

// Follows a command through its stages: the active pane is offered it first, and what the pane
// declines is handled by the frame.
void MainFrameTest::commandsGoToTheActivePaneFirst() {
  CFrameFixture f;
  auto* pane = new CRecordingPane;
  f.frame->SetPane(PaneSlot::MainList, pane);
  f.frame->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.frame.get()));
  pane->setFocusPolicy(Qt::StrongFocus);
  pane->setFocus();
  // The steps below make sense only once the frame regards this pane as the active one, and focus
  // changes may arrive late, so the test waits.
  QTRY_COMPARE(f.frame->ActivePane(), static_cast<CPane*>(pane));
  // Without a selection the pane disables play; with one the frame posts the message (queued).
  QVERIFY(!f.frame->CommandState(cmd::kPlay).m_bEnabled);
  pane->hasSelection = true;
  QVERIFY(f.frame->CommandState(cmd::kPlay).m_bEnabled);
  QVERIFY(f.frame->OnCommand(cmd::kPlay));
  // Still empty straight after OnCommand returned true: the message is delivered by the event
  // loop, which first runs in the wait below. Code that uses OnCommand must not expect the pane to
  // have acted yet.
  QVERIFY(pane->messages.empty());
  QTRY_COMPARE(pane->messages.size(), size_t{1});
  QCOMPARE(pane->messages[0], PaneMessage::Play);
  // The pane saw the command itself before any message. It returned false, and the frame then
  // turned the command into PaneMessage::Play.
  QCOMPARE(pane->commands.front(), cmd::kPlay);
  // The pane handles copy itself; select all reaches the main list through the frame.
  QVERIFY(f.frame->OnCommand(cmd::kCopy));
  QVERIFY(f.frame->OnCommand(cmd::kSelectAll));
  QCOMPARE(pane->selectAll, 1);
  // All columns: the check mark follows the main list.
  f.frame->OnCommand(cmd::kAllColumns);
  QVERIFY(pane->displayAll);
  f.frame->UpdateCommandStates();
  QVERIFY(f.frame->CommandAction(cmd::kAllColumns)->isChecked());
}

void MainFrameTest::organisationSendsHintsOnlyOnChange() {
  CFrameFixture f;
  auto* pane = new CRecordingPane;
  f.frame->SetPane(PaneSlot::Tree, pane);
  f.frame->OnCommand(cmd::kOrgArtistAlbum);  // the current one: nothing
  QVERIFY(pane->hints.empty());
  f.frame->OnCommand(cmd::kOrgGenreArtist);
  // A change sends three hints, and the middle one depends on the organisation chosen: 4 for Genre
  // / Artist here, 5 for Album / Artist below.
  QCOMPARE(pane->hints, std::vector<int>({1, 4, 2}));
  f.frame->OnCommand(cmd::kOrgAlbumArtist);
  // `hints` is not cleared between the two commands, so the first three values are those of the
  // earlier change.
  QCOMPARE(pane->hints, std::vector<int>({1, 4, 2, 1, 5, 2}));
  QCOMPARE(f.frame->GetOrganisation(), Organisation::AlbumArtist);
}

void MainFrameTest::viewStyleButtonCycles() {
  CFrameFixture f;
  auto* pane = new CRecordingPane;
  f.frame->SetPane(PaneSlot::MainList, pane);
  // Drops whatever the pane received while it was being put in place, leaving only the styles set
  // from here on.
  pane->styles.clear();
  QCOMPARE(f.frame->ViewStyle(), ListViewStyle::Details);
  for (int i = 0; i < 4; ++i) f.frame->OnCommand(cmd::kViewStyleButton);
  // The cycle starts from details, so the first press wraps round to 0 and the fourth gives 3.
  QCOMPARE(pane->styles, std::vector<int>({0, 1, 2, 3}));
  f.frame->OnCommand(cmd::kList);
  QCOMPARE(f.frame->ViewStyle(), ListViewStyle::List);
  f.frame->UpdateCommandStates();
  QVERIFY(f.frame->CommandAction(cmd::kList)->isChecked());
  QVERIFY(!f.frame->CommandAction(cmd::kDetails)->isChecked());
  // Arranging makes sense for icons: it is disabled in the list style and enabled again with large
  // icons.
  QVERIFY(!f.frame->CommandState(cmd::kArrangeIcons).m_bEnabled);
  f.frame->OnCommand(cmd::kLargeIcons);
  QVERIFY(f.frame->CommandState(cmd::kArrangeIcons).m_bEnabled);
}

void MainFrameTest::rebuildNeedsTheCache() {
  CFrameFixture f;
  int rebuilds = 0;
  f.UseDocument();
  f.document.rebuild = ([&] { ++rebuilds; });
  f.settings.UseCachedCatalog = false;
  f.frame->UpdateCommandStates();
  QVERIFY(!f.frame->CommandAction(cmd::kRebuildCache)->isEnabled());
  // A refused command returns false and must not reach the document; the final count of 1 covers
  // this call too.
  QVERIFY(!f.frame->OnCommand(cmd::kRebuildCache));
  f.settings.UseCachedCatalog = true;
  // The frame reads the settings when the command arrives, so the change counts even though
  // UpdateCommandStates has not run again.
  QVERIFY(f.frame->OnCommand(cmd::kRebuildCache));
  QCOMPARE(rebuilds, 1);
}

// The frame is examined in the middle of a search, from inside the stub's open. QVERIFY contains a
// plain return and cannot be used in a lambda that returns bool, so the findings are gathered in
// `duringSearch` and checked afterwards.
void MainFrameTest::searchShowsProgressAndCanBeCancelled() {
  CFrameFixture f;
  f.frame->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.frame.get()));
  int cancels = 0;
  bool duringSearch = false;
  f.UseDocument();
  f.document.cancel = ([&] { ++cancels; });
  f.document.open = ([&](const std::string& address) {
    CSearchProgress progress;
    progress.m_strAddress = address;
    progress.m_nFoldersWalked = 3;
    progress.m_nFilesFound = 40;
    f.frame->OnSearchProgress(progress);
    // While the search runs: the progress line, the animation, and no command.
    auto* cancel = f.frame->findChild<QPushButton*>("cancelSearch");
    duringSearch = cancel != nullptr && cancel->isVisible() && f.frame->IsAnimationRunning() &&
                   !f.frame->CommandState(cmd::kAddress).m_bEnabled && !f.frame->OnCommand(cmd::kTextLabels);
    // Closing the window meanwhile waits for the search's end.
    duringSearch = duringSearch && !f.frame->close() && f.frame->isVisible();
    if (cancel != nullptr) cancel->click();
    return true;
  });
  QVERIFY(f.frame->GoToAddress("/music"));
  QVERIFY(duringSearch);
  QVERIFY(!f.frame->IsAnimationRunning());
  QVERIFY(!f.frame->findChild<QPushButton*>("cancelSearch")->isVisible());
  QVERIFY(f.frame->CommandState(cmd::kAddress).m_bEnabled);
  // The labels are still on, so the text labels command refused during the search really changed
  // nothing.
  QVERIFY(f.frame->ShowLabels());
  QCOMPARE(cancels, 2);  // the close asked for the search to stop too
  // The close requested during the search is carried out now that the search has ended, without a
  // second request.
  QTRY_VERIFY(!f.frame->isVisible());
}

void MainFrameTest::progressLabelsItsFiguresAndAStoppedSearchIsTold_data() {
  QTest::addColumn<int>("toRead");
  QTest::addColumn<bool>("stopped");
  QTest::addColumn<QString>("progress");
  // With nothing to read yet, the line gives the 40 files found. The 35 files read that the step
  // also carries are not shown.
  QTest::newRow("walking")
      << 0 << false
      << QString::fromUtf8("Recherche des fichiers dans : /music...  12 dossiers · 40 fichiers trouvés");
  // Once there are files to read, the line changes to 35 read out of 90, and the 40 found
  // disappear from it.
  QTest::newRow("reading, stopped")
      << 90 << true
      << QString::fromUtf8("Recherche des fichiers dans : /music...  12 dossiers · 35 fichiers lus sur 90");
}

// The progress line names each of its figures; after a stopped search the status line says the
// catalogue is incomplete, until a search runs to its end.
void MainFrameTest::progressLabelsItsFiguresAndAStoppedSearchIsTold() {
  QFETCH(int, toRead);
  QFETCH(bool, stopped);
  QFETCH(QString, progress);
  CFrameFixture f;
  f.frame->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.frame.get()));
  bool cancelled = false;
  f.UseDocument();
  f.document.cancel = ([&] { cancelled = true; });
  // This is how the frame learns that a search was stopped. The stub's open returns true in both
  // rows, so the result of opening cannot tell it.
  f.document.cancelled = ([&] { return cancelled; });
  QString shown;
  f.document.open = ([&](const std::string& address) {
    CSearchProgress step;
    step.m_strAddress = address;
    step.m_nFoldersWalked = 12;
    step.m_nFilesFound = 40;
    step.m_nFilesRead = 35;
    step.m_nFilesToRead = static_cast<std::size_t>(toRead);
    f.frame->OnSearchProgress(step);
    shown = f.frame->findChild<QLabel*>("searchProgress")->text();
    // The click makes the frame call `cancel`, which sets the flag that `cancelled` reports once
    // open has returned.
    if (stopped) QTest::mouseClick(f.frame->findChild<QPushButton*>("cancelSearch"), Qt::LeftButton);
    return true;
  });
  QVERIFY(f.frame->GoToAddress("/music"));
  QCOMPARE(shown, progress);
  QCOMPARE(f.frame->IsIncompleteNoticeShown(), stopped);
  if (stopped) {
    auto* notice = f.frame->findChild<CStatusPane*>("incompleteCatalogue");
    QCOMPARE(notice->Text(),
             QString::fromUtf8("Recherche interrompue : le catalogue reste incomplet jusqu'à la "
                               "prochaine recherche complète"));
    QVERIFY(notice->isVisible());
  }
  // The next search that runs to its end clears it.
  cancelled = false;
  // The open callback holds `stopped` by reference, so clearing it also keeps the second search
  // from pressing the cancel button again.
  stopped = false;
  QVERIFY(f.frame->GoToAddress("/music"));
  QVERIFY(!f.frame->IsIncompleteNoticeShown());
}

// At 420 by 300 the six panes give way and none draws over another.
void MainFrameTest::narrowWindowKeepsTheStatusPanesApart() {
  CFrameFixture f;
  f.frame->resize(420, 300);
  f.frame->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.frame.get()));
  f.frame->SetStatusTexts("Miles Davis", "Miles Davis - So What - Album : Kind of Blue - 1959 [ Jazz ]",
                          "12 morceaux", " 42,5 Mo", "1:02:03");
  // Makes sure the window really got down to 420. If a minimum width held it wider, the geometry
  // checked below would prove nothing about a narrow window.
  QTRY_COMPARE(f.frame->width(), 420);
  QApplication::processEvents();
  // Starts at -1 so that the first pane may begin at 0 and still pass the strict comparison.
  int right = -1;
  for (int i = 0; i < 6; ++i) {
    auto* pane = f.frame->findChild<QWidget*>(QStringLiteral("statusPane%1").arg(i));
    QVERIFY(pane->isVisible());
    const QRect at = pane->geometry();
    QVERIFY2(
        at.left() > right,
        qPrintable(
            QString("pane %1 starts at %2, the one before ends at %3").arg(i).arg(at.left()).arg(right)));
    // A pane must stay at least 16 pixels wide, so the panes cannot be kept apart by shrinking one
    // to nothing.
    QVERIFY(at.width() >= 16);
    // QRect::right() is the last column inside the rectangle, left + width - 1. A pane from 0 with
    // width 100 ends at 99, and the next may start at 100.
    right = at.right();
  }
  QVERIFY(right < f.frame->statusBar()->width());
}

void MainFrameTest::nextPaneCycles() {
  CFrameFixture f;
  f.frame->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.frame.get()));
  f.frame->activateWindow();
  f.frame->Pane(PaneSlot::Tree)->PaneWidget()->setFocus();
  QTRY_COMPARE(f.frame->ActivePane(), f.frame->Pane(PaneSlot::Tree));
  // The expected stops starting from the tree. The last returns to the tree, which shows that the
  // cycle wraps.
  const PaneSlot forward[] = {PaneSlot::MainList, PaneSlot::Playlists, PaneSlot::PlaylistEntries,
                              PaneSlot::Tree};
  for (PaneSlot slot : forward) {
    // The key goes to whichever widget has the focus at that moment, so each step begins from
    // where the previous one led.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    QTRY_COMPARE(f.frame->ActivePane(), f.frame->Pane(slot));
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
  // From the tree, the first stop, a step backwards wraps to the playlist entries, the last one.
  QTRY_COMPARE(f.frame->ActivePane(), f.frame->Pane(PaneSlot::PlaylistEntries));
}

void MainFrameTest::trayPressTogglesTheWindow() {
  CFrameFixture f;
  f.frame->ApplyShowRule();
  QVERIFY(QTest::qWaitForWindowExposed(f.frame.get()));
  f.frame->OnTrayIconPressed();
  QVERIFY(f.frame->IsHiddenInTray());
  QVERIFY(!f.frame->isVisible());
  f.frame->OnTrayIconPressed();
  QVERIFY(!f.frame->IsHiddenInTray());
  QVERIFY(f.frame->isVisible());
  // Without a notification area (as offscreen), minimizing leaves the window where it can be found.
  if (!f.frame->HasTrayIcon()) {
    f.frame->showMinimized();
    QVERIFY(f.frame->isMinimized());
    // Lets posted events run before the check; otherwise a hide that was merely queued would go
    // unnoticed.
    modal_test::SettlePostedEvents();
    QVERIFY(!f.frame->IsHiddenInTray());
  }
}

// The notification icon's menu, chosen from with the keys: Restore brings the hidden window back,
// Quit is the Exit command and writes the exit settings.
void MainFrameTest::trayMenuRestoresAndQuits() {
  QTemporaryDir dir;
  const std::string path = dir.filePath("melodrome.ini").toStdString();
  CIniSettingsStore store(path);
  CFrameFixture f(&store);
  f.frame->ApplyShowRule();
  QVERIFY(QTest::qWaitForWindowExposed(f.frame.get()));
  QMenu* menu = f.frame->TrayMenu();
  QStringList texts;
  for (QAction* action : menu->actions()) texts << (action->isSeparator() ? "-" : action->text());
  QCOMPARE(texts, QStringList({"&Restaurer", "-", "&Quitter"}));

  f.frame->OnTrayIconPressed();
  QVERIFY(!f.frame->isVisible());
  menu->popup(QPoint(20, 20));
  // The menu must be open before a key is sent to it, as its mnemonics work only then. It is
  // opened a second time for Quit because choosing an entry closes it.
  QTRY_VERIFY(menu->isVisible());
  QTest::keyClick(menu, Qt::Key_R);  // the mnemonic of "&Restaurer"
  QTRY_VERIFY(f.frame->isVisible());
  QVERIFY(!f.frame->IsHiddenInTray());

  f.frame->OnCommand(cmd::kTextLabels);  // labels off, to be written at exit
  menu->popup(QPoint(20, 20));
  QTRY_VERIFY(menu->isVisible());
  QTest::keyClick(menu, Qt::Key_Q);
  QTRY_VERIFY(!f.frame->isVisible());
  // The default of -1 tells a missing key from a stored 0, so this proves that the value was
  // written.
  QCOMPARE(CProfile::Load(path).GetInt("User settings", "ShowLabels", -1), 0);
}

void MainFrameTest::exitSettingsInTheirOrder() {
  QTemporaryDir dir;
  const std::string path = dir.filePath("melodrome.ini").toStdString();
  CIniSettingsStore store(path);
  CFrameFixture f(&store);
  // Set directly in the settings the frame points to. The default of 0 in the reading below
  // differs from it, so a value that was not saved cannot pass.
  f.settings.SortingColumn = -3;
  f.frame->OnCommand(cmd::kTextLabels);      // labels off
  f.frame->OnCommand(cmd::kOrgAlbumArtist);  // ViewType 2
  f.frame->AddToAddressBox(dir.path().toStdString());
  f.frame->resize(640, 480);
  f.frame->move(70, 80);
  auto* pane = new CRecordingPane;
  f.frame->SetPane(PaneSlot::MainList, pane);
  // Closing writes the settings, so everything that should be in the file has to be set before
  // this line.
  f.frame->close();

  const CProfile saved = CProfile::Load(path);
  QCOMPARE(saved.GetInt("User settings", "ShowLabels", -1), 0);
  QCOMPARE(saved.GetInt("User settings", "ViewType", -1), 2);
  QCOMPARE(saved.GetInt("User settings", "SortingColumn", 0), -3);
  QCOMPARE(saved.GetString("User settings", "Address0", ""), dir.path().toStdString());
  // "/" is the fixture's FilePath. The folder added above went on top as Address0 and pushed it
  // down one place.
  QCOMPARE(saved.GetString("User settings", "Address1", ""), std::string("/"));
  QCOMPARE(saved.GetInt("User settings", "cx", 0), 640);
  QCOMPARE(saved.GetInt("User settings", "cy", 0), 480);
  QCOMPARE(saved.GetInt("Column1", "Width", 0), 123);  // the details style saves the widths
  // Written into an empty file, the keys stand in the order they were written.
  const std::vector<std::string> keys = saved.Keys("User settings");
  const std::vector<std::string> expected = {"ShowLabels",
                                             "ViewType",
                                             "DisplayAll",
                                             "SortingColumn",
                                             "SecondarySortingColumn",
                                             "PlaylistSortingColumn",
                                             "ShowMiniMelodrome",
                                             "Address0",
                                             "Address1",
                                             "cx",
                                             "cy",
                                             "x",
                                             "y"};
  // The comparison covers both the names and their order, so a new key written at exit must be
  // added to the list at its place. For x and y this is the only check: their values are not
  // compared.
  QCOMPARE(keys, expected);
}

void MainFrameTest::splashRule() {
  // The switch is static and outlives a fixture, so the test sets it and does not rely on what ran
  // before.
  CSplashWindow::EnableSplash(true);
  CFrameFixture f;
  f.frame->ShowSplash("/home/moi/Musique");
  CSplashWindow* splash = CSplashWindow::Current();
  QVERIFY(splash != nullptr);
  QCOMPARE(splash->Text(), QString("Recherche des fichiers dans : /home/moi/Musique..."));
  QCOMPARE(splash->size(), QSize(470, 80));
  // One splash at a time.
  f.frame->ShowSplash("/autre");
  // The same window is still there: the second request neither replaced it nor opened another
  // beside it.
  QCOMPARE(CSplashWindow::Current(), splash);

  // The first click removes it and is not passed on.
  f.frame->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.frame.get()));
  QWidget* target = f.frame->Pane(PaneSlot::Tree)->PaneWidget();
  // The tree must start without the focus; otherwise the check after the click could not show
  // whether the click got through to it.
  target->clearFocus();
  // Through the window, as a real press arrives.
  QTest::mouseClick(f.frame->windowHandle(), Qt::LeftButton, {}, target->mapTo(f.frame.get(), QPoint(5, 5)));
  QVERIFY(!target->hasFocus());
  QTRY_VERIFY(CSplashWindow::Current() == nullptr);

  // Otherwise the first timer tick after 750 ms removes it.
  f.frame->ShowSplash("/x");
  QElapsedTimer shown;
  shown.start();
  QVERIFY(CSplashWindow::Current() != nullptr);
  // The limit of 5000 ms only bounds the wait. The check that follows sets the lower bound: with a
  // 750 ms period it is 750 * 95 / 100, which is 712 in integer arithmetic.
  QTRY_VERIFY_WITH_TIMEOUT(CSplashWindow::Current() == nullptr, 5000);
  // A coarse timer may fire up to 5 % early.
  QVERIFY2(shown.elapsed() >= CSplashWindow::kPeriodMs * 95 / 100,
           qPrintable(QString::number(shown.elapsed())));

  // Held through the first search, the tick waits for the search's end.
  f.frame->ShowSplash("/x");
  CSplashWindow::HoldSplash(true);
  // Waits 300 ms beyond the period, so the tick that would normally remove the splash has had time
  // to pass.
  QTest::qWait(CSplashWindow::kPeriodMs + 300);
  QVERIFY(CSplashWindow::Current() != nullptr);
  CSplashWindow::HoldSplash(false);
  QTRY_VERIFY(CSplashWindow::Current() == nullptr);
}

void MainFrameTest::splashIsOffWithEmbedding() {
  CSplashWindow::EnableSplash(ParseStartupArguments({"-Embedding"}).m_bSplash);
  CFrameFixture f;
  f.frame->ShowSplash("/x");
  QVERIFY(CSplashWindow::Current() == nullptr);
  // Turned on again because the static switch would otherwise stay off for whatever follows in
  // this process.
  CSplashWindow::EnableSplash(true);
}

void MainFrameTest::startupArguments_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<bool>("splash");
  QTest::addColumn<bool>("minimized");
  QTest::addColumn<QString>("address");
  QTest::newRow("none") << QStringList() << true << false << "";
  QTest::newRow("slash embedding") << QStringList{"/Embedding"} << false << false << "";
  QTest::newRow("hyphen automation, any case") << QStringList{"-automation"} << false << false << "";
  // The folder starts with a slash just as "/Embedding" does. A slash alone must therefore not
  // make an argument a switch.
  QTest::newRow("a folder is not a switch")
      << QStringList{"/home/me/Music"} << true << false << "/home/me/Music";
  // The first argument that is not a switch becomes the address; "/other" comes after it and is
  // ignored.
  QTest::newRow("minimized and address")
      << QStringList{"--minimized", "/srv/mp3", "/other"} << true << true << "/srv/mp3";
  QTest::newRow("unknown switches ignored") << QStringList{"-x", "--foo", "*"} << true << false << "*";
}

void MainFrameTest::startupArguments() {
  QFETCH(QStringList, arguments);
  QFETCH(bool, splash);
  QFETCH(bool, minimized);
  QFETCH(QString, address);
  const CStartupOptions options = ParseStartupArguments(arguments);
  QCOMPARE(options.m_bSplash, splash);
  QCOMPARE(options.m_bMinimized, minimized);
  QCOMPARE(QString::fromStdString(options.m_strAddress), address);
}

void MainFrameTest::transparentBitmapKeysTheTopLeftColour() {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 255));
  image.setPixelColor(1, 1, Qt::blue);
  // Shows which corner gives the key: were it the bottom right one, green would vanish and the
  // magenta would be drawn.
  image.setPixelColor(3, 3, Qt::green);  // another corner, another colour
  CTransparentBitmap bitmap(QPixmap::fromImage(image));
  QCOMPARE(bitmap.Width(), 4);
  QCOMPARE(bitmap.Height(), 4);
  QImage target(4, 4, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    // The painter lives in its own block so that it has finished with the image before the pixels
    // are read.
    QPainter painter(&target);
    bitmap.DrawTransparent(painter, 0, 0);
  }
  QCOMPARE(target.pixelColor(0, 0), QColor(Qt::white));
  // Magenta like the corner, so it too is left out and the white below shows through: the key
  // applies to the whole picture.
  QCOMPARE(target.pixelColor(2, 0), QColor(Qt::white));
  QCOMPARE(target.pixelColor(1, 1), QColor(Qt::blue));
  QCOMPARE(target.pixelColor(3, 3), QColor(Qt::green));

  // A picture with its own transparency (a corner already transparent) keeps its black pixels.
  QImage drawn(4, 4, QImage::Format_ARGB32);
  drawn.fill(Qt::transparent);
  // Qt::transparent is black with zero alpha. Keying on the corner's colour alone would take this
  // opaque black pixel for background and lose it.
  drawn.setPixelColor(2, 2, Qt::black);
  CTransparentBitmap alpha(QPixmap::fromImage(drawn));
  // The second picture needs a white ground again, since the blue and green pixels of the first
  // are still on the target.
  target.fill(Qt::white);
  {
    QPainter painter(&target);
    alpha.DrawTransparent(painter, 0, 0);
  }
  QCOMPARE(target.pixelColor(0, 0), QColor(Qt::white));
  QCOMPARE(target.pixelColor(2, 2), QColor(Qt::black));
}

// With MELODROME_SCREENSHOTS naming a folder (tools/screenshots.sh), the window is saved there
// in each view style; the pictures are looked at, not compared.
void MainFrameTest::screenshotsOfEachViewStyle() {
  CFrameFixture f;
  f.frame->resize(900, 560);
  f.frame->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.frame.get()));
  f.frame->SetStatusTexts("12 morceaux", "Artiste - Titre - Album : Disque - 1999 [ Rock ]", "  4,2 Mo",
                          "3:25", "");
  const QString folder = qEnvironmentVariable("MELODROME_SCREENSHOTS");
  // Runs parallel to `names`, so the two must keep the same order. Details comes last and is
  // therefore the style of the picture without labels.
  const int styles[] = {cmd::kSmallIcons, cmd::kLargeIcons, cmd::kList, cmd::kDetails};
  const char* names[] = {"small-icons", "large-icons", "list", "details"};
  for (int i = 0; i < 4; ++i) {
    f.frame->OnCommand(styles[i]);
    QApplication::processEvents();
    const QPixmap shot = f.frame->grab();
    // Checked even when no folder is named, so an ordinary run still proves that the window can be
    // drawn in the four styles.
    QVERIFY(!shot.isNull());
    if (!folder.isEmpty()) QVERIFY(shot.save(folder + "/main-window-" + names[i] + ".png"));
  }
  f.frame->OnCommand(cmd::kTextLabels);
  QApplication::processEvents();
  if (!folder.isEmpty()) QVERIFY(f.frame->grab().save(folder + "/main-window-no-labels.png"));
}

// Supplies main with a QApplication, which widgets need. The .moc file is included after it
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(MainFrameTest)
#include "MainFrame_test.moc"
