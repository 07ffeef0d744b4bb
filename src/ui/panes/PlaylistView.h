#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/DocumentObserver.h"
#include "ui/frame/Pane.h"
#include "ui/panes/ListViewEx.h"

struct CAppSettings;
class CCurrentPlaylist;
class CMainFrame;
class CMelodromeDoc;
class CPlaylist;
class CStringTable;
class IReporter;
class IResourceModule;
struct CPlayerContext;
enum class PlayerKind : int;

// String numbers of the playlist files pane.
inline constexpr int kStringPlaylistFiles = 174;        // "Playlist files"
inline constexpr int kStringLocation = 104;             // "Location"
inline constexpr int kStringPlaylistFilters = 177;      // "M3U playlist files (*.m3u)|*.m3u|PLS ..."
inline constexpr int kStringCannotDeleteWorking = 178;  // "Cannot delete the working playlist !"
inline constexpr int kStringPlaylistContents = 179;     // "Contents %d file(s)"
inline constexpr int kStringPlaylistPath = 180;         // "Playlist : %1"
inline constexpr int kPlaylistContextMenu = 185;

// Sort keys of the pane: 1 by file name, 4 by folder; negative for descending.
inline constexpr int kPlaylistSortByName = 1;
inline constexpr int kPlaylistSortByFolder = 4;

// The key after a click on `column` (0 file name, 1 folder) with key `current`: the same column
// flips the sign, another one starts ascending.
int PlaylistSortKeyAfterClick(int current, int column);

// The file name a save gives for the name the dialog returned and its chosen filter (1 M3U,
// 2 PLS): the name followed by the filter's extension, unless it already ends with it in any case
// ("rock" and "rock.m3u" give "rock.m3u", "rock.pls" with the M3U filter "rock.pls.m3u").
// `type` receives the playlist type (1 or 2).
std::string PlaylistSaveName(std::string_view enteredName, int filter, int& type);

// Whether a playlist saved into `folder` belongs to the playlists of `address`: the folder is the
// address or lies below it; for the favourite addresses ("*"), below one of `favourites`.
bool PlaylistFolderInAddress(std::string_view folder, std::string_view address,
                             const std::vector<std::string>& favourites);

// What the save-file dialog answered: the folder (the full path less the file name and the "/"
// before it), the file name as entered or picked, and the chosen filter (1 first, 2 second).
struct CPlaylistSaveChoice {
  std::string m_strFolder;
  std::string m_strFileName;
  int m_nFilter = 1;
};

// Shows a save-file dialog with `filters` (Qt form), the filter `filter` (1 first) chosen,
// opening in `initial`: a folder, or a file whose folder it opens with its name typed in (empty:
// the dialog's own folder, no name); nullopt when cancelled. Tests replace it.
using PlaylistSaveDialog = std::function<std::optional<CPlaylistSaveChoice>(
    QWidget* parent, const QString& initial, const QStringList& filters, int filter)>;

// RunSaveFileDialog as a choice: the save flow adds the type's extension and asks about that file.
std::optional<CPlaylistSaveChoice> RunPlaylistSaveDialog(QWidget* parent, const QString& initial,
                                                         const QStringList& filters, int filter);

// The rows of the playlist files pane: playlists (not owned), two columns.
class CPlaylistListModel final : public QAbstractTableModel {
public:
  static constexpr int PlaylistRole = Qt::UserRole + 1;  // the row's CPlaylist*

  CPlaylistListModel(QStringList headings, QIcon icon, QObject* parent = nullptr);

  void SetPlaylists(std::vector<CPlaylist*> playlists);
  // Stable sort of the rows by `key`: the file names (|key| 1) or the folders (|key| 4) as people
  // read them, without regard to case, reversed for a negative key; any other key changes nothing.
  void Sort(int key);
  // Takes the row out.
  void RemoveRow(int row);
  void SetHeadings(QStringList headings);
  CPlaylist* Playlist(int row) const;
  const std::vector<CPlaylist*>& Playlists() const { return m_playlists; }
  int RowOf(const CPlaylist* playlist) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
  QStringList m_headings;
  QIcon m_icon;
  std::vector<CPlaylist*> m_playlists;
};

// What the playlist files pane needs from the program; everything must outlive the pane.
struct CPlaylistViewContext {
  CMelodromeDoc& document;
  const CStringTable& strings;
  // The delete question and the working playlist's refusal.
  IReporter& reporter;
  // "PlaylistSortingColumn" is read at construction and kept current (saved at exit).
  CAppSettings& settings;
  CCurrentPlaylist& current;
  // The image strip 160; null for the program's own pictures.
  const IResourceModule* resources = nullptr;
  // The player hand-over; null: play and enqueue do nothing.
  const CPlayerContext* player = nullptr;
};

// CPlaylistView: the playlist files pane. Lists the working playlist and the playlists found at
// the address with their folders; the selected one becomes the current playlist, whose entries
// the entry pane shows. Plays, enqueues, resets, shuffles, saves and deletes playlists. It
// registers itself with the document for its hints.
// Its public members are the pane's commands and the interfaces it implements.
class CPlaylistView final : public CListViewEx, public CPane, public IDocumentObserver {
  Q_OBJECT
public:
  // `frame` (may be null) gets the status texts and builds the context menu.
  CPlaylistView(const CPlaylistViewContext& context, CMainFrame* frame, QWidget* parent = nullptr);
  ~CPlaylistView() override;

  // Replaces the save-file dialog (tests).
  void SetSaveDialog(PlaylistSaveDialog dialog) { m_saveDialog = std::move(dialog); }

  // Hint 1: not ready. Hints 2 and 6: the two columns, the rows, ready, the working playlist
  // selected.
  void OnDocumentUpdate(DocumentHint hint) override;

  // All rows again: the working playlist first, then the document's playlists, sorted.
  void Fill();
  // The working playlist's row selected and focused; it becomes current and is shown.
  void SelectWorkingPlaylist();
  // A click on the heading of `column`: the sort key rule, the rows sorted, the setting updated.
  void ColumnClicked(int column);
  int SortKey() const { return m_nSortKey; }
  bool IsReady() const { return m_bReady; }

  // The current playlist's entries, in playlist order, to the player (0 play, 1 enqueue).
  void SendCurrentToPlayer(PlayerKind kind);
  // With a row selected: its playlist becomes current, emptied (32829) or shuffled (32827).
  void ResetSelected();
  void ShuffleSelected();
  // The save flow for the current playlist (32808, and 32809 with `saveAs`), then the rows
  // again with the current playlist's row selected, then the caches.
  void SaveCurrent(bool saveAs);
  // The delete flow for the one selected row (32797).
  void DeleteSelected();

  // Menu 185 at `globalPos`, its commands going to the main window (to this pane without one).
  void ContextMenuAt(const QPoint& globalPos) { OnContextMenu(globalPos); }

  CPlaylistListModel* Model() const { return m_pModel; }
  // The playlist of the selected row, or null.
  CPlaylist* SelectedPlaylist() const;

  // CPane.
  QWidget* PaneWidget() override { return this; }
  bool OnPaneCommand(int command) override;
  bool OnUpdatePaneCommand(int command, CCommandState& state) override;
  void OnPaneMessage(PaneMessage message) override;

protected:
  void OnActivate() override;
  // The Delete key deletes the selected playlist file, as Ctrl+D does.
  bool OnKeyPress(QKeyEvent* event) override;
  void OnContextMenu(const QPoint& globalPos) override;
  void OnHeaderClicked(int section) override { ColumnClicked(section); }
  void OnSelectionChanged() override;

private:
  void SetUpColumns();
  void SelectRow(int row);
  // The selected row's playlist made current and shown.
  CPlaylist* MakeSelectedCurrent();
  void UpdateStatus();
  void SaveFlow(bool saveAs);

  CPlaylistViewContext m_context;
  CMainFrame* m_pFrame;
  CPlaylistListModel* m_pModel;
  PlaylistSaveDialog m_saveDialog;
  int m_nSortKey = kPlaylistSortByName;
  bool m_bFilling = false;
  bool m_bReady = false;
  // Through the hints of what a check of the disk found: the playlist selected, by its path
  // (empty: the working playlist), selected again after them where it is still there.
  bool m_bKeepPending = false;
  std::string m_strKept;
};
