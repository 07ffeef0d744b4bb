#pragma once

// What the pane tests share: a real document over a generated folder with the main window wired
// to it as the program wires it, and the small drivers of the list views and their menus.

#include <QtTest>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioOptions.h"
#include "catalogue/CatalogueTestSupport.h"
#include "catalogue/MelodromeDoc.h"
#include "player/PlayerCommands.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "support/RecordingLauncher.h"
#include "support/RecordingReporter.h"
#include "ui/FrameDocumentStub.h"
#include "ui/ResourcePictures.h"
#include "ui/frame/MainFrame.h"
#include "ui/panes/CurrentPlaylist.h"
#include "ui/panes/ListViewEx.h"
#include "ui/panes/MainFileListHost.h"
#include "ui/panes/MelodromeView.h"

namespace pane_test {

// One tagged file of a generated folder.
struct CTrack {
  const char* file;
  const char* title;
  const char* artist;
  const char* album;
  unsigned char genre;
};

// Writes each of `tracks` into `folder` as a tiny MP3 file with its ID3v1 tag.
template <class TTracks>
void WriteTracks(const std::string& folder, const TTracks& tracks) {
  for (const CTrack& track : tracks) {
    std::ofstream out(folder + "/" + track.file, std::ios::binary);
    out << catalogue_test::Mp3Bytes(track.title, track.artist, track.album, track.genre);
  }
}

// Makes exactly `rows` of `view` selected.
inline void SelectRows(CListViewEx& view, const std::vector<int>& rows) {
  QItemSelectionModel* selection = view.SelectionModel();
  selection->clearSelection();
  for (int row : rows)
    selection->select(selection->model()->index(row, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The drag events a platform sends to a view's viewport, each offering copy and move, for `data`
// (owned) with the keys `m_modifiers` held.
struct CDragDriver {
  CDragDriver(QWidget* target, QMimeData* data, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
      : m_pTarget(target), m_pData(data), m_modifiers(modifiers) {}
  ~CDragDriver() { delete m_pData; }
  CDragDriver(const CDragDriver&) = delete;
  CDragDriver& operator=(const CDragDriver&) = delete;

  // The action the target chose, or IgnoreAction when it refused the drag.
  Qt::DropAction Enter(QPoint at) {
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, m_pData, Qt::NoButton, m_modifiers);
    QApplication::sendEvent(m_pTarget, &enter);
    m_bEntered = enter.isAccepted();
    return m_bEntered ? enter.dropAction() : Qt::IgnoreAction;
  }
  Qt::DropAction Move(QPoint at) {
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, m_pData, Qt::NoButton, m_modifiers);
    QApplication::sendEvent(m_pTarget, &move);
    return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
  }
  void Leave() {
    QDragLeaveEvent leave;
    QApplication::sendEvent(m_pTarget, &leave);
  }
  // Whether the target took the drop.
  bool Drop(QPoint at) {
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, m_pData, Qt::NoButton, m_modifiers);
    QApplication::sendEvent(m_pTarget, &drop);
    return drop.isAccepted();
  }

  QWidget* m_pTarget;
  QMimeData* m_pData;
  Qt::KeyboardModifiers m_modifiers;
  bool m_bEntered = false;
};

// What a popup menu showed: its items' texts ("-" for a separator) and whether each was enabled.
struct CShownMenu {
  QStringList texts;
  QList<bool> enabled;
  bool shown = false;
};

// Answers the next popup menu once the event loop runs it (call before opening the menu): keeps
// what it shows in `shown`, then chooses the item whose text is `choice` with Return, or closes
// the menu when `choice` is empty or not there.
inline void AnswerNextMenu(CShownMenu& shown, const QString& choice = {}) {
  QTimer::singleShot(0, [&shown, choice] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    shown.shown = true;
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      shown.texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
      shown.enabled << action->isEnabled();
      if (!choice.isEmpty() && action->text() == choice) chosen = action;
    }
    if (chosen == nullptr) {
      menu->close();
      return;
    }
    menu->setActiveAction(chosen);
    QTest::keyClick(menu, Qt::Key_Return);
  });
}

// A real document (one read thread) over `settings`, the main window sending it the hints, the
// current playlist, a player that records what it is handed (its private folder in `folder`),
// the reporter answering yes, and the main file list over the program's host in the main list's
// slot. A fixture sets the settings and writes its folder, calls Build, then adds its panes.
struct CPaneFixture {
  CPaneFixture() {
    strings = BuiltInStringTable(Language::English);
    reporter.m_bAnswer = true;
  }
  ~CPaneFixture() {
    if (doc && list) doc->RemoveObserver(list);
    frame.reset();  // the panes and the current playlist go with the frame
    doc.reset();
  }
  CPaneFixture(const CPaneFixture&) = delete;
  CPaneFixture& operator=(const CPaneFixture&) = delete;

  void Build() {
    options = std::make_unique<CAudioOptions>(strings);
    CDocumentServices services;
    services.m_pAudioOptions = options.get();
    services.m_pStrings = &strings;
    doc = std::make_unique<CMelodromeDoc>(services, settings);
    doc->Search().SetReadThreads(1);
    frame = std::make_unique<CMainFrame>(CFrameContext{&resources, &strings, &settings, &store});
    frameDocument.hint = [this](DocumentHint hint) { doc->UpdateAllViews(hint); };
    frame->SetDocument(&frameDocument);
    player = std::make_unique<CPlayerContext>(strings, reporter, launcher);
    player->strPrivateFolder = folder.filePath("private").toStdString();
    current = new CCurrentPlaylist(frame.get());
    host = std::make_unique<CMainFileListHost>(*doc, *current);
    list = new CMelodromeView(Lists(), host.get());
    doc->AddObserver(list);
    frame->SetPane(PaneSlot::MainList, list);
    list->InitialUpdate(doc->GetFileList());
  }

  // What the file lists are made with.
  CFileListContext Lists() {
    return CFileListContext{strings, reporter, settings, store.Profile(), &resources, player.get()};
  }

  static void SelectRows(CListViewEx& view, const std::vector<int>& rows) {
    pane_test::SelectRows(view, rows);
  }

  QTemporaryDir folder;
  // French menus and dialogs beside the English texts: each pane takes what it is given.
  CBuiltInResourceModule resources{Language::French};
  CStringTable strings;
  CAppSettings settings;
  CMemorySettingsStore store;
  test_support::CRecordingReporter reporter;
  test_support::CRecordingLauncher launcher;
  std::unique_ptr<CPlayerContext> player;
  std::unique_ptr<CAudioOptions> options;
  std::unique_ptr<CMelodromeDoc> doc;
  CFrameDocumentStub frameDocument;  // the hints to the document
  std::unique_ptr<CMainFrame> frame;
  std::unique_ptr<CMainFileListHost> host;
  CCurrentPlaylist* current = nullptr;
  CMelodromeView* list = nullptr;
};

}  // namespace pane_test
