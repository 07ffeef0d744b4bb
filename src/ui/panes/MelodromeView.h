#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "catalogue/CatalogueFilter.h"
#include "catalogue/DocumentObserver.h"
#include "catalogue/FileChange.h"
#include "catalogue/Mp3FileList.h"
#include "ui/frame/Pane.h"
#include "ui/panes/Mp3View.h"

class CAudioFile;
class QMimeData;

// The private drag format: receivers inside the program only test that it is offered, then act
// on the main file list's selection.
inline constexpr char kPrivateDragMime[] = "application/x-qt-windows-mime;value=\"Drag Drop Melodrome\"";

// What the main file list asks of the document and the main frame. The frame implements it over
// CMelodromeDoc and its current playlist.
class IMainFileListHost {
public:
  virtual ~IMainFileListHost() = default;
  // Every record of the catalogue, in search order (what a filter looks through).
  virtual std::vector<CAudioFile*> Catalogue() const = 0;
  // Files of the list changed on disk (tags written, renamed, deleted): the document's
  // ApplyFileChanges, which takes them to the records (a deleted file's record leaves the
  // catalogue), the index, the caches and the panes.
  virtual void ApplyFileChanges(std::span<const CFileChange> changes, IndexRebuild rebuild) = 0;
  // The address searched again (a missing file was played and the user asked for a refresh).
  virtual void Rebuild() = 0;
  // Appends `copies` to the entries of the current playlist, which takes them over, then shows
  // that playlist (ShowCurrentPlaylist).
  virtual void AddToCurrentPlaylist(std::vector<std::unique_ptr<CAudioFile>> copies) = 0;
  // Whether the hints being sent bring what a check of the disk found (the list keeps its
  // selection and scroll position through them).
  virtual bool TakingDiskChanges() const { return false; }
};

// CMelodromeView: the main file list, the records of the category selected in the tree. Sorts by
// column clicks, acts on a double click or Enter, edits tags through the properties sheet,
// deletes files, adds copies to the current playlist, and is the source of every drag.
//
// While a filter is typed (SetFilterText), the list shows instead the records of the tree's
// selection that hold every typed word, found on the filter's thread; the status line says how
// many match.
// Its many public members are the pane's commands and the interfaces it implements (the main file
// list pane's, the observer's).
class CMelodromeView : public CMp3Pane<CMainFileListPane>, public IDocumentObserver {
  Q_OBJECT
public:
  // `host` may be null (nothing to delete from, no playlist, nothing to filter): those commands
  // then do nothing.
  CMelodromeView(const CFileListContext& context, IMainFileListHost* host, QWidget* parent = nullptr);
  ~CMelodromeView() override;

  // Window initialisation: the source becomes `catalogue` (the document's record list), then the
  // pane applies the settings as on hint 6.
  void InitialUpdate(std::vector<CAudioFile*> catalogue);
  // Shows `records` (the tree's selection): the source, then RefillAndSort; while a filter is
  // typed, the records among them that it finds, once it has found them.
  void ShowRecords(std::vector<CAudioFile*> records);
  // The same for a record list of the document or of an index node.
  void InitialUpdate(const CMp3FileList& catalogue) {
    InitialUpdate(std::vector<CAudioFile*>(catalogue.begin(), catalogue.end()));
  }
  void ShowRecords(const CMp3FileList& records) {
    ShowRecords(std::vector<CAudioFile*>(records.begin(), records.end()));
  }
  void OnDocumentUpdate(DocumentHint hint) override;
  // The rows are shown again, sorted; the next filter looks in the records' new texts.
  void OnRecordsChanged(std::span<CAudioFile* const> records) override;

  // Selects every item without rewriting the status line.
  void SelectAllFiles();
  // The options sheet's column choices into `profile` (COptionsHooks::saveColumnSettings):
  // "Alignment", "Displayed", "Order" of every column, "ColumnsSettings" = 1.
  void SaveColumnSettings(CProfile& profile) const;

  // The double-click and Enter action by "DoubleClickAction": 0 play, 1 enqueue, 2 properties.
  void DoubleClickAction();
  void Properties();
  // "Tags from file name": the selected files' tags read out of their names by a pattern, shown
  // file by file before anything is written, then written as the properties sheet writes them.
  void TagsFromName();
  // The Rename command on the selection (in display order); afterwards the list shows the new
  // names with the same files selected, the caches are written, and the status line says how
  // many files kept their names, or how many were renamed.
  void RenameSelection();
  // Deletes the selected files after the question (string 161 for one, 162 otherwise).
  void DeleteSelection() override;
  void AddSelectionToPlaylist();
  // The three formats of a drag of the selection.
  QMimeData* CreateDragData() const;
  // The clicked column's sort: Part of the column-click rule, also for tests.
  void ColumnClicked(int column);

  // CMainFileListPane. Words that fold to nothing end the filter: the list shows the tree's
  // selection again, with its totals.
  void SetFilterText(const std::string& typed) override;
  bool IsFiltering() const override { return !m_strFilterText.empty(); }
  // Whether the rows shown are what the latest filter found (tests wait for it).
  bool IsFilterDone() const { return !IsFiltering() || m_nFilterRequest == 0; }
  void SetStatusOn(bool on) override { CMp3View::SetStatusOn(on); }
  bool IsDisplayAll() const override { return GetDisplayAll(); }
  void SaveColumnWidths(CProfile& profile) override;
  void SetViewStyle(ListViewStyle style) override;
  void ArrangeItems() override;
  void SelectAll() override { SelectAllFiles(); }
  ColumnArray ColumnDescriptors() override;
  void SetColumnLayout(const ColumnArray& columns) override;

  bool HandleCommand(int command) override;
  bool HandlesCommand(int command) const override;
  void OnSettingsChanged() override;

protected:
  void OnActivate() override { DoubleClickAction(); }
  // The Delete key deletes the selected files, as Ctrl+D does.
  bool OnKeyPress(QKeyEvent* event) override;
  void OnHeaderClicked(int section) override { ColumnClicked(section); }
  void OnStartDrag() override;
  void OnRefreshRequested() override;

private:
  // The heading of the primary key's column shows the sort direction.
  void UpdateSortIndicator();
  // Widths dragged by the user live in the header until they are taken into the descriptors.
  void TakeColumnWidths();
  // Selects the rows of `records` (those the list shows), as one selection change.
  void SelectRecords(const std::vector<CAudioFile*>& records);
  // Before the hints of what a check of the disk found: the selected rows, the current one and
  // the one at the top, by their files' paths; after them, once the rows are there again, those
  // still there are selected, current and at the top again.
  void KeepView();
  void RestoreView();
  // Asks the filter for the typed words among the tree's selection.
  void RequestFilter();
  // On the window's thread: the rows become the matches of the latest request; an older one's
  // are dropped (their records may be gone).
  void OnFilterResult(CCatalogueFilter::CResult result);
  // What the filter found, for the status line: how many match, and their totals.
  void ShowFilterStatus(std::size_t matches);

  IMainFileListHost* m_pHost;
  // The tree's selection, shown as it is while no filter is typed.
  std::vector<CAudioFile*> m_nodeRecords;
  bool m_bHasNode = false;
  std::string m_strFilterText;  // empty: no filter
  // Made on the first filter; its texts are read again after every change of the catalogue.
  std::unique_ptr<CCatalogueFilter> m_pFilter;
  bool m_bFilterTextsStale = true;
  std::uint64_t m_nFilterRequest = 0;  // the request whose matches are awaited, or 0
  struct CKeptView {
    bool m_bPending = false;
    std::vector<std::string> m_selected;  // sorted
    std::string m_strCurrent;
    std::string m_strTop;
  } m_kept;
};
