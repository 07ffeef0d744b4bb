#pragma once

// The whole program in the test's process, as a user meets it: the application object started on
// a generated folder of tagged files with its own settings file, the window shown, and the widgets
// a user touches (the address box, the toolbar buttons, the panes' views) at hand.

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <string>

#include "platform/Profile.h"
#include "ui/MelodromeApp.h"
#include "ui/PaneFixture.h"
#include "ui/frame/MainFrame.h"
#include "ui/panes/FileListModel.h"
#include "ui/panes/LeftView.h"
#include "ui/panes/MelodromeView.h"
#include "ui/panes/PlaylistDetailView.h"
#include "ui/panes/PlaylistView.h"

namespace program_test {

inline constexpr pane_test::CTrack kTracks[] = {
    {"01.mp3", "Clair de lune", "Debussy", "Suite bergamasque", 32},
    {"02.mp3", "Passepied", "Debussy", "Suite bergamasque", 32},
    {"03.mp3", "Gymnopedie 1", "Satie", "Gymnopedies", 32},
    {"04.mp3", "So What", "Miles Davis", "Kind of Blue", 8},
    {"05.mp3", "Around the World", "Daft Punk", "Homework", 52},
    {"06.mp3", "La vie en rose",
     "\xC9"
     "dith Piaf",
     "La vie en rose", 12},
};

struct CProgramFixture {
  // `extra` is added to the settings file ("[Section]\nKey=Value\n"...).
  explicit CProgramFixture(const std::string& extra = {}) {
    QDir(dir.path()).mkpath("Musique");
    QDir(dir.path()).mkpath("Autre");
    music = dir.filePath("Musique");
    other = dir.filePath("Autre");
    pane_test::WriteTracks(music.toStdString(), kTracks);
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    ini = dir.filePath("melodrome.ini").toStdString();
    QFile file(QString::fromStdString(ini));
    file.open(QIODevice::WriteOnly);
    file.write(
        ("[User settings]\ncx=900\ncy=560\nFavoriteAddresses=" + music.toStdString() + "\n" + extra).c_str());
    file.close();
    app = std::make_unique<CMelodromeApp>(ini);
  }
  ~CProgramFixture() {
    if (app && app->Frame() != nullptr) app->Frame()->close();
    if (app) app->ExitInstance();
  }
  CProgramFixture(const CProgramFixture&) = delete;
  CProgramFixture& operator=(const CProgramFixture&) = delete;

  // Starts the program on `address` (the music folder unless given) and waits for the first
  // search and the window.
  bool Start(QStringList arguments = {}) {
    if (arguments.isEmpty()) arguments = {"-Embedding", music};
    if (!app->InitInstance(arguments)) return false;
    frame = app->Frame();
    // The first search runs on a thread of its own; the window shows once it is over.
    if (!QTest::qWaitFor([this] { return app->IsStarted(); }, 20000)) return false;
    frame->activateWindow();
    return QTest::qWaitForWindowExposed(frame);
  }

  CLeftView* Tree() const { return dynamic_cast<CLeftView*>(frame->Pane(PaneSlot::Tree)); }
  CMelodromeView* List() const { return dynamic_cast<CMelodromeView*>(frame->MainFileList()); }
  CPlaylistView* Playlists() const { return dynamic_cast<CPlaylistView*>(frame->Pane(PaneSlot::Playlists)); }
  CPlaylistDetailView* Entries() const {
    return dynamic_cast<CPlaylistDetailView*>(frame->Pane(PaneSlot::PlaylistEntries));
  }
  QToolButton* Button(int command) const {
    for (QAction* action : frame->Toolbar()->actions()) {
      auto* button = qobject_cast<QToolButton*>(frame->Toolbar()->widgetForAction(action));
      if (button != nullptr && button->defaultAction() == frame->CommandAction(command)) return button;
    }
    return nullptr;
  }
  // The tree node whose text is `text`, anywhere, or null.
  QTreeWidgetItem* Node(const QString& text) const {
    const QList<QTreeWidgetItem*> found = Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }
  // A left click on `node`, as the user clicks it.
  void ClickNode(QTreeWidgetItem* node) const {
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualItemRect(node).center());
  }
  // A left click on row `row` of the main file list in its current view style.
  void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) const {
    QAbstractItemView* view = List()->CurrentView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                      view->visualRect(List()->Model()->index(row, 0)).center());
  }
  // Types `text` into the address box as a user does: a click in its edit field, everything
  // selected, the text, Enter; then waits, as the user does, for the search it starts.
  void TypeAddress(const QString& text) const {
    QLineEdit* edit = frame->AddressBox()->lineEdit();
    QTest::mouseClick(edit, Qt::LeftButton);
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focus, text);
    QTest::keyClick(focus, Qt::Key_Return);
    WaitForSearch();
  }
  // Lets the event loop run until no search runs (the search has its own thread).
  bool WaitForSearch() const {
    return QTest::qWaitFor([this] { return !app->Document()->IsSearching(); }, 20000);
  }

  QTemporaryDir dir;
  QString music;
  QString other;
  std::string ini;
  std::unique_ptr<CMelodromeApp> app;
  CMainFrame* frame = nullptr;
};

}  // namespace program_test
