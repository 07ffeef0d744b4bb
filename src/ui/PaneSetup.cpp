#include "catalogue/MelodromeDoc.h"
#include "ui/MelodromeApp.h"
#include "ui/frame/MainFrame.h"
#include "ui/panes/LeftView.h"

// The category tree, the main file list, the playlist files and the playlist entries are made
// here and handed to the frame with SetPane; each registers with the document for its hints.
// Until a pane exists, its slot keeps the frame's empty pane.
void CreatePanes(CMelodromeApp& app, CMainFrame& frame) {
  if (CMelodromeDoc* doc = app.Document()) {
    const CLeftViewContext tree{*doc,
                                app.Strings(),
                                app.Reporter(),
                                app.Settings().Export,
                                app.Settings().ViewType,
                                &app.Resources(),
                                nullptr};
    frame.SetPane(PaneSlot::Tree, new CLeftView(tree, &frame));
  }
}
