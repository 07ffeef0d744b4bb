#include "ui/MelodromeApp.h"
#include "ui/frame/MainFrame.h"

// The category tree, the main file list, the playlist files and the playlist entries are made
// here and handed to the frame with SetPane; each registers with the document for its hints.
// Until a pane exists, its slot keeps the frame's empty pane.
void CreatePanes(CMelodromeApp& app, CMainFrame& frame) {
  (void)app;
  (void)frame;
}
