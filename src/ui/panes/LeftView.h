#pragma once

#include <QIcon>
#include <QList>
#include <QPalette>
#include <QString>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalogue/DocumentObserver.h"
#include "settings/Organisation.h"
#include "ui/frame/Pane.h"
#include "ui/panes/PaneDropTarget.h"

class CMainFrame;
class CMelodromeDoc;
class CMelodromeView;
class CAudioFile;
class CMp3FileList;
class CPaneDropTarget;
class CStringTable;
class IReporter;
class IResourceModule;
struct CExportSettings;
struct CPlayerContext;
enum class PlayerKind : int;

// String numbers of the tree pane.
inline constexpr int kStringChangeArtist = 168;          // "... change the artist of all selected files ?"
inline constexpr int kStringChangeAlbum = 169;           // "... change the album ..."
inline constexpr int kStringChangeArtistAndAlbum = 170;  // "... the artist and the album ..."
inline constexpr int kStringChangeGenre = 172;           // "... change the genre ..."
inline constexpr int kStringChangeArtistAndGenre = 173;  // "... the artist and the genre ..."
inline constexpr int kTreeContextMenu = 182;

// A node hovered this long (strictly more) during a drag opens.
inline constexpr std::int64_t kDragExpandDelayMs = 1000;

// The tag values a drop on a node writes into the selected files, and the question asked first.
// An empty value leaves that tag field as it is.
struct CDropTagChange {
  std::string m_strArtist;
  std::string m_strAlbum;
  std::string m_strGenre;
  int m_nQuestion = 0;  // string number
  bool operator==(const CDropTagChange&) const = default;
};

// What a drop on a node of `level` (1 or 2; the root is 0) changes in `organisation` (0 Artist /
// Album, 1 Genre / Artist, 2 Album / Artist): level one gives its own category, level two its own
// and its parent's (`parentText`). A node text equal to `undefinedText` (string 111, the node of
// the files lacking that field) gives no value, so a drop never writes "<Undefined>" into a tag;
// nullopt when nothing would change (the root, or only undefined values).
std::optional<CDropTagChange> DropTagChange(Organisation organisation, int level, const std::string& nodeText,
                                            const std::string& parentText, const std::string& undefinedText);

// What the tree needs from the program; everything must outlive the pane.
struct CLeftViewContext {
  CMelodromeDoc& document;
  const CStringTable& strings;
  // Asks the drop's confirmation and shows the export's message.
  IReporter& reporter;
  // "Export": the export of every file of the selected node.
  const CExportSettings& exportSettings;
  // "ViewType" at start: 0 Artist / Album, 1 Genre / Artist, 2 Album / Artist.
  Organisation organisation = Organisation::ArtistAlbum;
  // The image strip 160; null for the program's own pictures.
  const IResourceModule* resources = nullptr;
  // The player hand-over; null: play and enqueue do nothing.
  const CPlayerContext* player = nullptr;
};

// CLeftView: the category tree of the current address in one of the three organisations. A
// selected node's records go to the main file list and its totals to the status line; files
// dragged from the main file list and dropped on a node take that node's artist, album or genre
// after a confirmation. It registers itself with the document for its hints.
// Its many public members are the tree's commands and the interfaces it implements (the pane's,
// the observer's, the drop handler's).
class CLeftView final : public QTreeWidget, public CPane, public IDocumentObserver, public IPaneDropHandler {
  Q_OBJECT
public:
  // `frame` (may be null) gives the main file list, the status line and the context menu's
  // commands; without it the main file list is the one given to SetMainFileList.
  CLeftView(const CLeftViewContext& context, CMainFrame* frame, QWidget* parent = nullptr);
  ~CLeftView() override;

  // The main file list to use instead of the frame's (a pane set up without a frame).
  void SetMainFileList(CMelodromeView* list) { m_pMainList = list; }
  // Replaces the millisecond tick count of the drag rules (tests).
  void SetTickSource(std::function<std::int64_t()> ticks) { m_ticks = std::move(ticks); }

  // Hint 1: the frame's BeginCatalogueChange, the selected text remembered, every node deleted.
  // Hint 2: the tree built, the remembered text reselected, the frame's EndCatalogueChange.
  // Hints 3 to 5: the organisation.
  void OnDocumentUpdate(DocumentHint hint) override;

  Organisation GetOrganisation() const { return m_eOrganisation; }
  bool IsRebuilding() const { return m_bRebuilding; }
  const QString& RememberedText() const { return m_strRemembered; }
  QTreeWidgetItem* RootNode() const { return topLevelItem(0); }
  QTreeWidgetItem* SelectedNode() const;
  // The records a node stands for (the root: every record of the address); null for none.
  static std::optional<std::span<CAudioFile* const>> RecordsOf(const QTreeWidgetItem* node);
  // The node under the drag, or null.
  QTreeWidgetItem* DropHighlight() const { return m_pDropHighlight; }
  CPaneDropTarget* DropTarget() const { return m_pDropTarget; }

  // The records of the main file list, in display order, handed to the player (0 play, 1
  // enqueue).
  void SendAllToPlayer(PlayerKind kind);
  // Every file of the main file list put into the current playlist.
  void AllToPlaylist();
  // Every file of the main file list exported.
  void ExportAll();

  // CPane.
  QWidget* PaneWidget() override { return this; }
  bool OnPaneCommand(int command) override;
  bool OnUpdatePaneCommand(int command, CCommandState& state) override;
  void OnPaneMessage(PaneMessage message) override;
  void SelectWholeCatalogue() override;

  // IPaneDropHandler: the drag rules of the tree.
  void OnDropEnter() override;
  void OnDropOver(const QPoint& position) override;
  void OnDropLeave() override;
  void OnDropped() override;

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Dotted lines joining the nodes, and boxed plus and minus buttons, whatever the style.
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
  // Rebuilding set, the selected text remembered, every node deleted.
  void ClearTree();
  void BuildTree();
  void Reselect();
  void SelectNode(QTreeWidgetItem* node);
  void SearchAndSelect(QTreeWidgetItem* node);
  void OnSelectionChange();
  void SetDropHighlighted(QTreeWidgetItem* node, bool on);
  // While another node carries the drop highlight, the selected node is drawn plain, so only
  // one node looks chosen.
  void UpdateSelectionLook();
  // The confirmation, then the tags of the main file list's selection and the index rebuilt.
  void ApplyDropChange(const CDropTagChange& change);
  CMelodromeView* MainList() const;
  QIcon Image(int index) const { return m_images.value(index); }
  std::int64_t Ticks() const;

  // Through the hints of what a check of the disk found: the nodes open, the one selected (by
  // the texts from the root down) and the scroll position, shown again after them where they are
  // still there.
  struct CKeptView {
    bool m_bPending = false;
    std::vector<QStringList> m_open;
    QStringList m_selected;
    int m_nScroll = 0;
  } m_kept;
  void KeepView();
  void RestoreView();
  CLeftViewContext m_context;
  CMainFrame* m_pFrame;
  CMelodromeView* m_pMainList = nullptr;
  QList<QIcon> m_images;
  QPalette m_normalPalette;
  CPaneDropTarget* m_pDropTarget = nullptr;
  std::function<std::int64_t()> m_ticks;

  Organisation m_eOrganisation = Organisation::ArtistAlbum;
  bool m_bRebuilding = false;
  QString m_strRemembered;

  // Drop state.
  QTreeWidgetItem* m_pDropHighlight = nullptr;
  std::int64_t m_nHighlightTime = 0;
  QTreeWidgetItem* m_pEnterSelected = nullptr;
  bool m_bEnterSelected = false;
  bool m_bEnterDropHighlighted = false;
};
