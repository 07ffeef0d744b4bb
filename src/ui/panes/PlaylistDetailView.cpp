/*
 * Shows the entries of the current playlist as rows and lets the user reorder, remove and extend
 * them. The rows hold bare pointers to records the playlist owns, so they must be emptied before
 * entries or playlists are deleted and filled again afterwards. Editing methods change the
 * playlist first and then call ShowCurrentPlaylist, which rebuilds the rows from it. Document
 * hints arrive in pairs around a catalogue rebuild: the clearing one drops the rows, a later one
 * refills them, and m_kept carries the selection and scroll position across.
 */
#include "ui/panes/PlaylistDetailView.h"

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>

#include <utility>

#include "catalogue/MelodromeDoc.h"
#include "playlist/Playlist.h"
#include "settings/Settings.h"
#include "ui/frame/MainFrame.h"
#include "ui/panes/CurrentPlaylist.h"
#include "ui/panes/ExportCommand.h"
#include "ui/panes/FileListModel.h"
#include "ui/panes/MelodromeView.h"

namespace {

// The drop highlight of the row under a drag, drawn over the list so that the row's own
// selection state is left alone.
class CDropHighlight final : public QWidget {
public:
  explicit CDropHighlight(QWidget* parent) : QWidget(parent) {
    // Mouse hits pass through to the viewport beneath, and with no background painted the row's
    // text stays visible under the translucent fill.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor fill = palette().color(QPalette::Active, QPalette::Highlight);
    // The pen takes the colour before its alpha is lowered, so the outline is opaque and only the
    // fill is translucent.
    painter.setPen(fill);
    fill.setAlpha(90);
    painter.setBrush(fill);
    // A one-pixel outline reaches one pixel beyond the rectangle's size; for a widget 100 wide, a
    // width of 99 keeps the right edge at pixel 99, inside it.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

}  // namespace

CPlaylistDetailView::CPlaylistDetailView(const CFileListContext& lists, const CPlaylistDetailContext& context,
                                         CMainFrame* frame, QWidget* parent)
    : CMp3Pane(lists, kPlaylistEntriesMenu, parent), m_context(context), m_pFrame(frame) {
  InsertColumns();
  m_pDropTarget = new CPaneDropTarget(DetailsView()->viewport(), *this);
  m_pHighlight = new CDropHighlight(DetailsView()->viewport());
  if (m_pFrame != nullptr) connect(this, &CMp3View::StatusTexts, m_pFrame, &CMainFrame::SetStatusTexts);
  connect(this, &CMp3View::CommandRequested, this, [this](int command) { HandleCommand(command); });
  connect(this, &CMp3View::ExportRequested, this, [this](const std::vector<CAudioFile*>& records) {
    RunExportCommand(this, records, m_context.exportSettings, Context().strings, Context().reporter);
  });
  // The handler captures this pane, so the destructor has to reset it, just as it leaves the
  // document's observers.
  m_context.current.SetShowHandler([this] { ShowCurrentPlaylist(); });
  m_context.document.AddObserver(this);
}

CPlaylistDetailView::~CPlaylistDetailView() {
  m_context.document.RemoveObserver(this);
  m_context.current.SetShowHandler(nullptr);
}

CMelodromeView* CPlaylistDetailView::MainList() const {
  if (m_pMainList != nullptr) return m_pMainList;
  return m_pFrame != nullptr ? dynamic_cast<CMelodromeView*>(m_pFrame->MainFileList()) : nullptr;
}

void CPlaylistDetailView::OnDocumentUpdate(DocumentHint hint) {
  if (hint == DocumentHint::HINT_CATALOGUE_CLEARING) {
    // Anything kept from an earlier clearing is dropped first. The new values must be read here,
    // while the rows still exist, and only when the rebuild comes from a check of the disk.
    m_kept = CKeptView();
    const CPlaylist* shown = m_context.current.Get();
    if (m_context.document.TakingDiskChanges() && shown != nullptr) {
      m_kept.m_bPending = true;
      m_kept.m_strPlaylist = shown->GetFullPath();
      m_kept.m_nEntries = shown->GetCount();
      m_kept.m_selected = SelectedRows();
      const QModelIndex current = SelectionModel() ? SelectionModel()->currentIndex() : QModelIndex();
      m_kept.m_nCurrent = current.isValid() ? current.row() : -1;
      m_kept.m_nScroll = CurrentView()->verticalScrollBar()->value();
    }
    // The rows point into playlists the document is about to delete.
    SetDropHighlight(-1);
    ClearSource();
    m_context.current.Clear();
    return;
  }
  OnSettingsChanged();
  // The playlist kept is shown again within hint 2, by this pane or by the playlist files pane
  // as it makes it current again, whichever comes last; afterwards it is what the user sees.
  if (hint == DocumentHint::HINT_CATALOGUE_READY && m_kept.m_bPending)
    QMetaObject::invokeMethod(
        this, [this] { m_kept.m_bPending = false; }, Qt::QueuedConnection);
}

void CPlaylistDetailView::OnSettingsChanged() {
  BuildShownColumns();
  InsertColumns();
  ShowCurrentPlaylist();
}

void CPlaylistDetailView::ShowCurrentPlaylist() {
  SetDropHighlight(-1);
  const CPlaylist* playlist = m_context.current.Get();
  if (playlist == nullptr) {
    ClearSource();
    return;
  }
  std::vector<CAudioFile*> records;
  records.reserve(playlist->GetCount());
  for (const auto& entry : playlist->Entries()) records.push_back(entry.get());
  // The source is replaced even for an empty playlist, so no pointer to a former entry stays
  // behind.
  SetSource(std::move(records));
  const bool statusOn = StatusOn();
  SetStatusOn(false);
  FillList();
  // Row numbers mean something only in the same playlist at the same length: if 12 entries were
  // kept and 11 came back, the list is just filled. Each row is still checked against the model,
  // since "MaxRow" can leave fewer rows than entries.
  if (m_kept.m_bPending && playlist->GetFullPath() == m_kept.m_strPlaylist &&
      playlist->GetCount() == m_kept.m_nEntries) {
    QItemSelection selection;
    for (int row : m_kept.m_selected)
      if (row < Model()->rowCount())
        selection.select(Model()->index(row, 0), Model()->index(row, Model()->columnCount() - 1));
    if (!selection.isEmpty())
      SelectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate leaves the selection just restored alone. The scroll bar is set last because
    // changing the current row can itself scroll the view.
    if (m_kept.m_nCurrent >= 0 && m_kept.m_nCurrent < Model()->rowCount())
      SelectionModel()->setCurrentIndex(Model()->index(m_kept.m_nCurrent, 0), QItemSelectionModel::NoUpdate);
    CurrentView()->verticalScrollBar()->setValue(m_kept.m_nScroll);
  }
  SetStatusOn(statusOn);
}

void CPlaylistDetailView::SelectOnly(int row) {
  QItemSelectionModel* selection = SelectionModel();
  if (selection == nullptr || row < 0 || row >= Model()->rowCount()) return;
  const QModelIndex index = Model()->index(row, 0);
  selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  CurrentView()->scrollTo(index);
}

void CPlaylistDetailView::RemoveSelected() {
  CPlaylist* playlist = m_context.current.Get();
  std::vector<CAudioFile*> selected;
  if (playlist == nullptr || GetSelectedRecords(selected) == 0) return;
  // The rows let go of the records before they are deleted.
  const bool statusOn = StatusOn();
  SetStatusOn(false);
  // The selected pointers were collected beforehand, as emptying the list also loses its
  // selection.
  ClearSource();
  for (const CAudioFile* record : selected) playlist->Remove(record);
  SetStatusOn(statusOn);
  ShowCurrentPlaylist();
}

void CPlaylistDetailView::MoveSelectedUp() {
  CPlaylist* playlist = m_context.current.Get();
  const QList<int> rows = SelectedRows();  // top to bottom
  if (playlist == nullptr || rows.isEmpty()) return;
  // The model keeps its old order until the refill, so the row numbers still find the right
  // records. With A B C D and rows 2 and 3 selected, C moves first, then D, giving A C D B; row 1
  // alone is selected afterwards.
  for (int row : rows) {
    if (!playlist->MoveUp(Model()->Record(row))) return;
  }
  ShowCurrentPlaylist();
  SelectOnly(rows.front() - 1);
}

void CPlaylistDetailView::MoveSelectedDown() {
  CPlaylist* playlist = m_context.current.Get();
  const QList<int> rows = SelectedRows();
  if (playlist == nullptr || rows.isEmpty()) return;
  // Bottom to top, so that a block's lowest entry makes room for the one above: rows 0 and 1 of A
  // B C become C A B, and row 1 is then selected.
  for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
    if (!playlist->MoveDown(Model()->Record(*row))) return;
  }
  ShowCurrentPlaylist();
  SelectOnly(rows.front() + 1);
}

bool CPlaylistDetailView::HandlesCommand(int command) const {
  switch (command) {
    case ID_ENTRY_MOVE_UP:
    case ID_ENTRY_MOVE_DOWN:
      return true;
    default:
      return CMp3View::HandlesCommand(command);
  }
}

bool CPlaylistDetailView::HandleCommand(int command) {
  switch (command) {
    case ID_ENTRY_MOVE_UP:
      MoveSelectedUp();
      return true;
    case ID_ENTRY_MOVE_DOWN:
      MoveSelectedDown();
      return true;
    default:
      return CMp3View::HandleCommand(command);
  }
}

bool CPlaylistDetailView::OnKeyPress(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    RemoveSelected();
    return true;
  }
  return CMp3View::OnKeyPress(event);
}

// A negative row hides the highlight. Otherwise the first cell's rectangle gives the height and is
// stretched over the viewport's full width, so any scrolling has to happen before this call.
void CPlaylistDetailView::SetDropHighlight(int row) {
  m_nDropHighlight = row;
  if (row < 0) {
    m_pHighlight->hide();
    return;
  }
  QTreeView* view = DetailsView();
  QRect rect = view->visualRect(Model()->index(row, 0));
  rect.setLeft(0);
  rect.setRight(view->viewport()->width() - 1);
  m_pHighlight->setGeometry(rect);
  m_pHighlight->show();
  m_pHighlight->raise();
}

void CPlaylistDetailView::OnDropEnter() {
  SetDropHighlight(-1);
}

void CPlaylistDetailView::OnDropOver(const QPoint& position) {
  const int row = DetailsView()->indexAt(position).row();
  // Blank space gives row -1 and leaves the last highlight standing; staying on one row does not
  // scroll again.
  if (row < 0 || row == m_nDropHighlight) return;
  // The neighbours come into view, so the user can move on to them.
  if (row > 0) DetailsView()->scrollTo(Model()->index(row - 1, 0));
  if (row + 1 < Model()->rowCount()) DetailsView()->scrollTo(Model()->index(row + 1, 0));
  SetDropHighlight(row);
}

void CPlaylistDetailView::OnDropLeave() {
  SetDropHighlight(-1);
}

// The highlight goes first because adding the files refills these rows. Without a main file list
// the drop adds nothing.
void CPlaylistDetailView::OnDropped() {
  SetDropHighlight(-1);
  // The main file list's selection goes to the end of the current playlist, wherever the drop.
  if (CMelodromeView* list = MainList()) list->HandleCommand(cmd::kAddToPlaylist);
}
