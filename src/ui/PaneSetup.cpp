#include "catalogue/MelodromeDoc.h"
#include "player/PlayerCommands.h"
#include "ui/MelodromeApp.h"
#include "ui/frame/MainFrame.h"
#include "ui/panes/CurrentPlaylist.h"
#include "ui/panes/ExportCommand.h"
#include "ui/panes/LeftView.h"
#include "ui/panes/MainFileListHost.h"
#include "ui/panes/MelodromeView.h"
#include "ui/panes/PlaylistDetailView.h"
#include "ui/panes/PlaylistView.h"

namespace {

// The panes' hand-over to the player: the desktop's associations and the verbs of the settings,
// which it takes again when the options change (hint 6).
class CPanePlayer final : public QObject, public IDocumentObserver {
public:
  CPanePlayer(CMelodromeApp& app, QObject* parent)
      : QObject(parent), m_settings(app.Settings()), m_context(app.Strings(), app.Reporter(), m_launcher) {
    TakeVerbs();
  }
  const CPlayerContext* Context() const { return &m_context; }
  void OnDocumentUpdate(DocumentHint hint) override {
    if (hint == DocumentHint::HINT_SETTINGS_CHANGED) TakeVerbs();
  }

private:
  void TakeVerbs() {
    m_context.strCommandPlay = m_settings.CommandPlay;
    m_context.strCommandEnqueue = m_settings.CommandEnqueue;
  }

  const CAppSettings& m_settings;
  CGioDesktopLauncher m_launcher;
  CPlayerContext m_context;
};

}  // namespace

// The category tree, the main file list, the playlist files and the playlist entries are made
// here and handed to the frame with SetPane; each registers with the document for its hints.
// Until a pane exists, its slot keeps the frame's empty pane.
void CreatePanes(CMelodromeApp& app, CMainFrame& frame) {
  if (CMelodromeDoc* doc = app.Document()) {
    // A child of the main window, like the current playlist below: it goes after the panes.
    auto* panePlayer = new CPanePlayer(app, &frame);
    IDocumentObserver* playerObserver = panePlayer;
    doc->AddObserver(playerObserver);
    QObject::connect(panePlayer, &QObject::destroyed,
                     [doc, playerObserver] { doc->RemoveObserver(playerObserver); });
    const CPlayerContext* player = panePlayer->Context();
    const CLeftViewContext tree{*doc,
                                app.Strings(),
                                app.Reporter(),
                                app.Settings().Export,
                                app.Settings().ViewType,
                                &app.Resources(),
                                player};
    frame.SetPane(PaneSlot::Tree, new CLeftView(tree, &frame));

    // The main window holds the current playlist; the panes below and the main file list's
    // additions share it. Created first, it goes after the panes.
    auto* current = new CCurrentPlaylist(&frame);
    CAppSettings& settings = app.Settings();
    const CFileListContext lists{app.Strings(),         app.Reporter(),   settings,
                                 app.Store().Profile(), &app.Resources(), player};
    if (frame.MainFileList() == nullptr) {
      auto* host = new CMainFileListHost(*doc, *current, &frame);
      auto* list = new CMelodromeView(lists, host);
      IDocumentObserver* observer = list;
      doc->AddObserver(observer);
      QObject::connect(list, &QObject::destroyed, [doc, observer] { doc->RemoveObserver(observer); });
      QObject::connect(list, &CMp3View::StatusTexts, &frame, &CMainFrame::SetStatusTexts);
      QObject::connect(list, &CMp3View::CommandRequested, &frame,
                       [&frame](int command) { frame.OnCommand(command); });
      QObject::connect(
          list, &CMp3View::ExportRequested, list, [list, &app](const std::vector<CAudioFile*>& records) {
            RunExportCommand(list, records, app.Settings().Export, app.Strings(), app.Reporter());
          });
      frame.SetPane(PaneSlot::MainList, list);
      list->InitialUpdate(doc->GetFileList());
    }
    const CPlaylistViewContext playlists{*doc,     app.Strings(),    app.Reporter(), settings,
                                         *current, &app.Resources(), player};
    frame.SetPane(PaneSlot::Playlists, new CPlaylistView(playlists, &frame));
    const CPlaylistDetailContext entries{*doc, *current, settings.Export};
    frame.SetPane(PaneSlot::PlaylistEntries, new CPlaylistDetailView(lists, entries, &frame));
    frame.SetTuneletServices(doc, player);
  }
}
