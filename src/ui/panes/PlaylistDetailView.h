#pragma once

#include <QPointer>

#include "catalogue/DocumentObserver.h"
#include "ui/frame/Pane.h"
#include "ui/panes/Mp3View.h"
#include "ui/panes/PaneDropTarget.h"

class CCurrentPlaylist;
class CMainFrame;
class CMelodromeDoc;
class CMelodromeView;
class CPlaylist;
class QWidget;
struct CExportSettings;

inline constexpr int kPlaylistEntriesMenu = 186;
// Command ids of the entry moves (Alt+Up, Alt+Down).
inline constexpr int ID_ENTRY_MOVE_UP = 32813;
inline constexpr int ID_ENTRY_MOVE_DOWN = 32812;

// What the entry pane needs beyond the file list base; everything must outlive the pane.
struct CPlaylistDetailContext {
  CMelodromeDoc& document;
  CCurrentPlaylist& current;
  // The Export command (32799) of the selected entries.
  const CExportSettings& exportSettings;
};

// CPlaylistDetailView: the entries of the current playlist, in playlist order (no sorting), with
// the file list base's columns and menu 186. Removes entries, moves them up and down, plays,
// copies and exports them; files dragged from the main file list and dropped here are appended,
// as copies, to the current playlist. It registers itself with the document for its hints and
// is the show handler of the current playlist.
class CPlaylistDetailView final : public CMp3Pane<CPane>, public IDocumentObserver, public IPaneDropHandler {
  Q_OBJECT
public:
  // `frame` (may be null) gets the status texts and gives the main file list of a drop.
  CPlaylistDetailView(const CFileListContext& lists, const CPlaylistDetailContext& context, CMainFrame* frame,
                      QWidget* parent = nullptr);
  ~CPlaylistDetailView() override;

  // The main file list to use instead of the frame's (a pane set up without a frame).
  void SetMainFileList(CMelodromeView* list) { m_pMainList = list; }

  // Hint 1: none is current (the rows are dropped first). Any other: the columns rebuilt and the
  // current playlist shown.
  void OnDocumentUpdate(DocumentHint hint) override;
  // The current playlist's entries, in its order, as the rows; status updates held meanwhile.
  void ShowCurrentPlaylist();

  // The selected entries taken out of the current playlist and deleted.
  void RemoveSelected();
  void DeleteSelection() override { RemoveSelected(); }
  // The block of selected entries one place up or down; nothing when one of them cannot move.
  void MoveSelectedUp();
  void MoveSelectedDown();

  // The row under the drag, -1 for none.
  int DropHighlightRow() const { return m_nDropHighlight; }
  CPaneDropTarget* DropTarget() const { return m_pDropTarget; }

  bool HandleCommand(int command) override;
  bool HandlesCommand(int command) const override;
  void OnSettingsChanged() override;

  // IPaneDropHandler: the highlight follows the row under the drag; a drop appends the main file
  // list's selection.
  void OnDropEnter() override;
  void OnDropOver(const QPoint& position) override;
  void OnDropLeave() override;
  void OnDropped() override;

protected:
  bool OnKeyPress(QKeyEvent* event) override;
  void OnHeaderClicked(int) override {}

private:
  void SetDropHighlight(int row);
  void SelectOnly(int row);
  CMelodromeView* MainList() const;

  CPlaylistDetailContext m_context;
  CMainFrame* m_pFrame;
  CMelodromeView* m_pMainList = nullptr;
  CPaneDropTarget* m_pDropTarget = nullptr;
  QWidget* m_pHighlight = nullptr;  // drawn over the row under a drag
  int m_nDropHighlight = -1;
  // Through the hints of what a check of the disk found: the playlist shown (its path), its
  // selected rows, current row and scroll position, shown again after them when the same
  // playlist is shown with as many entries.
  struct CKeptView {
    bool m_bPending = false;
    std::string m_strPlaylist;
    std::size_t m_nEntries = 0;
    QList<int> m_selected;
    int m_nCurrent = -1;
    int m_nScroll = 0;
  } m_kept;
};
