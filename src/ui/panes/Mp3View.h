#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "audio/AudioFile.h"  // complete for the signals' meta types
#include "catalogue/Columns.h"
#include "settings/Settings.h"
#include "ui/frame/CommandIds.h"
#include "ui/frame/Pane.h"
#include "ui/panes/ListViewEx.h"

class CFileListModel;
class CProfile;
class CStringTable;
class IReporter;
class IResourceModule;
struct CPlayerContext;
enum class PlayerKind : int;

// What a file list needs from the program; everything must outlive the pane.
struct CFileListContext {
  const CStringTable& strings;
  IReporter& reporter;
  // The application's setting members the lists read and update (sort keys, columns, rows).
  CAppSettings& settings;
  // The settings as read at start-up (ISettingsStore::Profile): the "Column%d" sections.
  const CProfile& settingsFile;
  // Menus and pictures; null for the program's own (the compiled-in menus and pictures).
  const IResourceModule* resources = nullptr;
  // The player hand-over; null: play and enqueue do nothing.
  const CPlayerContext* player = nullptr;
};

// Command ids the file lists handle or enable.
inline constexpr int kStringClipboardFailed = 123;
inline constexpr int kStringOneSelected = 132;
inline constexpr int kStringSeveralSelected = 130;
inline constexpr int kStringRowsShown = 197;  // "%1 of %2 files shown"

// The list pane of audio file records (CMp3View): the chosen columns of each record, one record a
// row, in the four view styles. Base of the main file list and of the playlist entry pane.
// Its many public members are the design's operations of the list panes and the CListViewEx ones
// it overrides.
class CMp3View : public CListViewEx {
  Q_OBJECT
public:
  // Builds the columns from the table and the settings file, copies the starting sort keys,
  // organisation and all-columns flag from the settings, builds the shown columns and the
  // headings. `menuId` is the context menu: 141 for the main file list, 186 for the entry pane.
  CMp3View(const CFileListContext& context, int menuId, QWidget* parent = nullptr);
  ~CMp3View() override;

  // The records to show (not owned; the pointers must stay valid until the next call or
  // ClearSource). Does not fill the list.
  void SetSource(std::vector<CAudioFile*> records);
  // Forgets the source and empties the list (the catalogue is about to be rebuilt).
  void ClearSource();
  bool HasSource() const { return m_bHasSource; }
  const std::vector<CAudioFile*>& Source() const { return m_source; }

  // m_shownColumns from the descriptors and the all-columns flag.
  void BuildShownColumns();
  // The list's columns from m_shownColumns: headings, widths (the descriptors') and alignments.
  void InsertColumns();
  // The first "MaxRow" records of the source, in the source's order; nothing without a source.
  void FillList();
  // FillList, then the two-level sort by the secondary and the primary key, without status
  // updates meanwhile.
  void RefillAndSort();

  // Appends the selected (all) records, top to bottom, to `records`; returns how many.
  int GetSelectedRecords(std::vector<CAudioFile*>& records) const;
  int GetAllRecords(std::vector<CAudioFile*>& records) const;
  // The shown columns' texts of the selected rows (SelectionText).
  std::string GetSelectionText() const;
  // The status line texts of the selection, sent with StatusTexts.
  void UpdateSelectionStatus();
  // When "MaxRow" cut the source, the status text that says so ("1,000 of 24,239 files shown",
  // string 197); empty when every record of the source is shown.
  QString RowLimitText() const;
  // Flips the all-columns flag and rebuilds the pane as on a settings change.
  void ToggleAllColumns();
  bool GetDisplayAll() const { return m_bDisplayAll; }
  // Puts GetSelectionText on the clipboard (string 123 when there is no clipboard).
  void CopySelection();
  // Hands the selection to the player: kind 0 plays, 1 enqueues.
  void SendSelectionToPlayer(PlayerKind kind);

  // What Delete (32797, the Delete pane message) does to the selection on this pane.
  virtual void DeleteSelection() = 0;

  // Command routing: whether the pane carries out `command`, and whether it is available now.
  // The base carries out play, enqueue, copy, export and delete, each needing a selection.
  virtual bool HandleCommand(int command);
  virtual bool HandlesCommand(int command) const;
  virtual bool IsCommandEnabled(int command) const;

  // The pane side of the routing (CMp3Pane). A command the pane handles
  // runs, except play, enqueue and delete: those go back to the frame, which posts them as pane
  // messages.
  bool RunPaneCommand(int command);
  // The state of a command the pane handles; false for the others.
  bool UpdatePaneCommand(int command, CCommandState& state) const;
  // Play and enqueue hand the selection to the player; delete is DeleteSelection.
  void RunPaneMessage(PaneMessage message);

  // Settings changed (hint 6), applied to this pane: the base rebuilds columns and refills.
  virtual void OnSettingsChanged();

  bool StatusOn() const { return m_bStatusOn; }
  void SetStatusOn(bool on) { m_bStatusOn = on; }
  CSortKeys SortKeys() const { return m_keys; }
  Organisation GetOrganisation() const { return m_eOrganisation; }
  void SetOrganisation(Organisation organisation) { m_eOrganisation = organisation; }
  int MenuId() const { return m_nMenuId; }

  const ColumnArray& Columns() const { return m_columns; }
  ColumnArray& Columns() { return m_columns; }
  const ShownColumns& ShownColumnList() const { return m_shownColumns; }
  CFileListModel* Model() const { return m_pModel; }

Q_SIGNALS:
  // For the main frame's SetStatusTexts(pane 0, pane 1, pane 3, pane 4, pane 5).
  void StatusTexts(const QString& t0, const QString& t1, const QString& t3, const QString& t4,
                   const QString& t5);
  // A context-menu command, for the main window to route to the active pane.
  void CommandRequested(int command);
  // Export (32799) of the selected records, for the main frame's export.
  void ExportRequested(const std::vector<CAudioFile*>& records);

protected:
  void OnContextMenu(const QPoint& globalPos) override;
  void OnSelectionChanged() override;
  // A one-file play whose file is missing, the user asked for a refresh.
  virtual void OnRefreshRequested() {}

  const CFileListContext& Context() const { return m_context; }

  bool m_bDisplayAll = false;
  Organisation m_eOrganisation = Organisation::ArtistAlbum;
  CSortKeys m_keys;

private:
  CFileListContext m_context;
  ColumnArray m_columns;
  ShownColumns m_shownColumns;
  std::vector<CAudioFile*> m_source;
  bool m_bHasSource = false;
  bool m_bReady = false;
  bool m_bStatusOn = true;
  int m_nMenuId;
  CFileListModel* m_pModel;
};

// A list of records as one of the main window's panes: the frame's commands, their states and
// its messages go to the list's routing. TPane is CPane, or CMainFileListPane for the main file
// list.
template <class TPane>
class CMp3Pane : public CMp3View, public TPane {
public:
  using CMp3View::CMp3View;

  QWidget* PaneWidget() override { return this; }
  bool OnPaneCommand(int command) override { return RunPaneCommand(command); }
  bool OnUpdatePaneCommand(int command, CCommandState& state) override {
    return UpdatePaneCommand(command, state);
  }
  void OnPaneMessage(PaneMessage message) override { RunPaneMessage(message); }
  void ToggleAllColumns() override { CMp3View::ToggleAllColumns(); }
};

// The file image of the lists (image 0 of bitmaps 160 and 132, the large one with its overlay
// image 1) from `resources`, or the program's own pictures when it is null.
QIcon FileListIcon(const IResourceModule* resources);
