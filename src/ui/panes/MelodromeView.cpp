/*
 * Shows the records of the tree node last chosen, or those that match a filter text, and carries
 * out the user's commands on the selected rows. ShowRecords and SetFilterText decide which of the
 * two is shown; filter results arrive later and are taken only if their request number is still
 * the awaited one. The record pointers are borrowed, so the clearing hint empties all that holds
 * them, and the next ShowRecords fills the list again. Edits, renames and deletions go to the host
 * as file changes, which say whether the index is rebuilt now or deferred.
 */
#include "ui/panes/MelodromeView.h"

#include <sys/stat.h>
#include <QAbstractItemView>
#include <QDrag>
#include <QFile>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <set>

#include "audio/AudioFile.h"
#include "platform/Profile.h"
#include "player/PlayerCommands.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"
#include "ui/dialogs/Mp3PropertySheet.h"
#include "ui/dialogs/RenameDialog.h"
#include "ui/dialogs/TagsFromNameDialog.h"
#include "ui/panes/FileDeletion.h"
#include "ui/panes/FileListModel.h"

namespace {

constexpr int kMainFileListMenu = 141;
constexpr int kStringNoMatch = 242;     // "No file matches"
constexpr int kStringOneMatch = 243;    // "1 file matches"
constexpr int kStringMatches = 244;     // "%1 files match"
constexpr int kStringMatchesCut = 245;  // "%1 files match; the first %2 are shown"

}  // namespace

// The host is borrowed and may be null. Each use tests it first: without one the list still shows
// records, but no filter runs and no change reaches the document.
CMelodromeView::CMelodromeView(const CFileListContext& context, IMainFileListHost* host, QWidget* parent)
    : CMp3Pane(context, kMainFileListMenu, parent), m_pHost(host) {}

CMelodromeView::~CMelodromeView() {
  // Its thread ends here, while the list can still take (and drop) what it delivers.
  m_pFilter.reset();
}

// Fills the list for the first time. There is no refill here because OnSettingsChanged sets up the
// columns and then refills and sorts.
void CMelodromeView::InitialUpdate(std::vector<CAudioFile*> catalogue) {
  m_nodeRecords = catalogue;
  m_bHasNode = true;
  SetSource(std::move(catalogue));
  OnSettingsChanged();
}

// Takes the records of a newly chosen node. The copy in m_nodeRecords is kept even while a filter
// is on: it is the scope of the search, and what SetFilterText shows again when the filter text is
// cleared.
void CMelodromeView::ShowRecords(std::vector<CAudioFile*> records) {
  m_nodeRecords = records;
  m_bHasNode = true;
  if (IsFiltering()) {
    // The rows stay as they are until the filter has found the node's matches.
    RequestFilter();
    return;
  }
  SetSource(std::move(records));
  RefillAndSort();
  RestoreView();
}

// Remembers the selection, the current row and the top row as file paths, not as pointers, because
// the records are deleted and read again before RestoreView looks for them.
void CMelodromeView::KeepView() {
  m_kept = CKeptView();
  const CFileListModel* model = Model();
  std::vector<CAudioFile*> selected;
  GetSelectedRecords(selected);
  for (const CAudioFile* record : selected) m_kept.m_selected.push_back(record->GetFilePath());
  // RestoreView finds the paths by binary search, which needs them sorted.
  std::sort(m_kept.m_selected.begin(), m_kept.m_selected.end());
  const QModelIndex current = SelectionModel() ? SelectionModel()->currentIndex() : QModelIndex();
  if (current.isValid() && current.row() < model->rowCount())
    m_kept.m_strCurrent = model->Record(current.row())->GetFilePath();
  // The row just inside the top left corner is the first one visible. If no row lies there the
  // index is invalid and no top row is remembered.
  const QModelIndex top = CurrentView()->indexAt(QPoint(1, 1));
  if (top.isValid() && top.row() < model->rowCount())
    m_kept.m_strTop = model->Record(top.row())->GetFilePath();
  m_kept.m_bPending = true;
}

// Works once for each KeepView, so that choosing another node later does not bring the old
// selection back. Under a filter ShowRecords returns before calling this, and the kept view waits
// for OnFilterResult. Paths no longer among the rows are passed over.
void CMelodromeView::RestoreView() {
  if (!m_kept.m_bPending) return;
  m_kept.m_bPending = false;
  const CFileListModel* model = Model();
  QItemSelection selection;
  QModelIndex current, top;
  for (int row = 0; row < model->rowCount(); ++row) {
    const std::string path = model->Record(row)->GetFilePath();
    if (std::binary_search(m_kept.m_selected.begin(), m_kept.m_selected.end(), path))
      selection.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
    if (path == m_kept.m_strCurrent) current = model->index(row, 0);
    if (path == m_kept.m_strTop) top = model->index(row, 0);
  }
  QItemSelectionModel* selectionModel = SelectionModel();
  if (selectionModel == nullptr) return;
  if (!selection.isEmpty())
    selectionModel->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // NoUpdate moves the current row without touching the selection just made. The scrolling comes
  // last because a change of the current row can itself scroll the view.
  if (current.isValid()) selectionModel->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  if (top.isValid()) CurrentView()->scrollTo(top, QAbstractItemView::PositionAtTop);
}

// Text in which FilterWords finds no word counts as no filter. Text equal to the present one
// returns at once, so no search is repeated.
void CMelodromeView::SetFilterText(const std::string& typed) {
  const std::string text = FilterWords(typed).empty() ? std::string() : typed;
  if (text == m_strFilterText) return;
  m_strFilterText = text;
  if (IsFiltering()) {
    RequestFilter();
    return;
  }
  if (m_pFilter) m_pFilter->Cancel();
  // Zero means that no result is awaited. A result already queued when the filter was cancelled is
  // then dropped by OnFilterResult instead of replacing the node's records.
  m_nFilterRequest = 0;
  if (!m_bHasNode) return;
  SetSource(m_nodeRecords);
  RefillAndSort();
  if (!StatusOn()) return;
  // The totals of the whole node replace those of the matches, and the row limit text takes the
  // place of the match count.
  const CRecordTotals totals = RecordTotals(m_nodeRecords, Context().strings);
  Q_EMIT StatusTexts(QString(), RowLimitText(), QString::fromStdString(totals.m_strCount),
                     QString::fromStdString(totals.m_strSize), QString::fromStdString(totals.m_strTime));
}

// Starts a search for the present text within the present node. The filter object is made on first
// use, so a list never filtered has none.
void CMelodromeView::RequestFilter() {
  // Between hints 1 and 2 there is no catalogue to look in: the tree's reselection asks again.
  if (!m_bHasNode || m_pHost == nullptr) return;
  if (!m_pFilter) {
    m_pFilter = std::make_unique<CCatalogueFilter>([this](CCatalogueFilter::CResult result) {
      // The queued call runs OnFilterResult later in this object's own thread, whichever thread
      // delivers the result, and Qt discards it if the object is destroyed first.
      QMetaObject::invokeMethod(
          this, [this, result = std::move(result)]() mutable { OnFilterResult(std::move(result)); },
          Qt::QueuedConnection);
    });
  }
  const std::vector<CAudioFile*> catalogue = m_pHost->Catalogue();
  // The records are handed over only after something changed, not with every request: typing three
  // more letters makes three requests but at most one SetRecords.
  if (m_bFilterTextsStale) {
    m_pFilter->SetRecords(catalogue);
    m_bFilterTextsStale = false;
  }
  // The root stands for the whole catalogue, which the filter looks through fastest unscoped.
  std::optional<std::vector<CAudioFile*>> scope;
  // Both lists are compared pointer by pointer and in order. A node with 40 of 5000 files gives a
  // scope of 40; a node equal to the catalogue leaves the scope empty.
  if (m_nodeRecords != catalogue) scope = m_nodeRecords;
  m_nFilterRequest = m_pFilter->Request(m_strFilterText, std::move(scope));
}

// Only the latest request counts. If request 8 was made while 7 was still running,
// m_nFilterRequest is 8 and the result of 7 is dropped on arrival; when 8 arrives the number goes
// back to 0.
void CMelodromeView::OnFilterResult(CCatalogueFilter::CResult result) {
  if (m_nFilterRequest == 0 || result.m_nRequest != m_nFilterRequest) return;
  m_nFilterRequest = 0;
  SetSource(std::move(result.m_records));
  RefillAndSort();
  RestoreView();
  // The count is taken from Source(), since the result's own vector has been moved from.
  ShowFilterStatus(Source().size());
}

// Tells how many records match and, when the model holds fewer rows than that, how many are shown.
// With 12000 matches and 5000 rows, %1 becomes 12000 and %2 becomes 5000, both written with the
// locale's digit grouping. The totals count all matches, not just the rows shown.
void CMelodromeView::ShowFilterStatus(std::size_t matches) {
  if (!StatusOn()) return;
  const CStringTable& strings = Context().strings;
  const QLocale locale;
  const std::string count = locale.toString(static_cast<qulonglong>(matches)).toStdString();
  const auto shown = static_cast<std::size_t>(Model()->rowCount());
  std::string found;
  if (matches == 0)
    found = strings.Get(kStringNoMatch);
  else if (matches == 1)
    found = strings.Get(kStringOneMatch);
  else if (shown < matches)
    found = ReplaceArgs(strings.Get(kStringMatchesCut),
                        {count, locale.toString(static_cast<qulonglong>(shown)).toStdString()});
  else
    found = ReplaceArg1(strings.Get(kStringMatches), count);
  const CRecordTotals totals = RecordTotals(Source(), strings);
  Q_EMIT StatusTexts(QString(), QString::fromStdString(found), QString::fromStdString(totals.m_strCount),
                     QString::fromStdString(totals.m_strSize), QString::fromStdString(totals.m_strTime));
}

void CMelodromeView::OnDocumentUpdate(DocumentHint hint) {
  switch (hint) {
    case DocumentHint::HINT_CATALOGUE_CLEARING:
      // This must come before ClearSource, because KeepView reads the paths from the rows and
      // records still shown.
      if (m_pHost && m_pHost->TakingDiskChanges()) KeepView();
      // The records are about to be deleted: the list must not keep showing them, nor take
      // what a filter found among them. The tree's reselection after hint 2 fills it again.
      ClearSource();
      m_nodeRecords.clear();
      m_bHasNode = false;
      m_bFilterTextsStale = true;
      if (m_pFilter) m_pFilter->Cancel();
      m_nFilterRequest = 0;
      break;
    case DocumentHint::HINT_ARTIST_ALBUM:
      SetOrganisation(Organisation::ArtistAlbum);
      break;
    case DocumentHint::HINT_GENRE_ARTIST:
      SetOrganisation(Organisation::GenreArtist);
      break;
    case DocumentHint::HINT_ALBUM_ARTIST:
      SetOrganisation(Organisation::AlbumArtist);
      break;
    case DocumentHint::HINT_SETTINGS_CHANGED:
      OnSettingsChanged();
      break;
    case DocumentHint::HINT_CATALOGUE_READY:
      break;
  }
}

// The order matters: the shown columns are chosen, put into the view and filled with sorted rows,
// and only then can the sort indicator look up its column among them.
void CMelodromeView::OnSettingsChanged() {
  SetFullRowSelection(Context().settings.FullRowSelection);
  BuildShownColumns();
  InsertColumns();
  RefillAndSort();
  UpdateSortIndicator();
}

// The sign of the sort key gives the direction: 3 draws an ascending arrow, -3 a descending one.
// Key 0 gives column -1, which hides the arrow, as does any negative answer from ColumnOfField.
void CMelodromeView::UpdateSortIndicator() {
  QHeaderView* header = DetailsView()->header();
  const int key = SortKeys().m_nSortKey;
  const int column = key == 0 ? -1 : Model()->ColumnOfField(key);
  header->setSortIndicatorShown(column >= 0);
  header->setSortIndicator(column, key < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Status texts are switched off while the rows are being selected and on again afterwards.
void CMelodromeView::SelectAllFiles() {
  SetStatusOn(false);
  CurrentView()->selectAll();
  SetStatusOn(true);
}

void CMelodromeView::SaveColumnSettings(CProfile& profile) const {
  ::SaveColumnSettings(Columns(), profile);
}

// Copies the header's widths back into the column descriptors. Header section i belongs to the
// i-th shown column, whose descriptor is found by address: if shown[2] points at Columns()[5], the
// width of section 2 goes there. Hidden columns keep the width they had.
void CMelodromeView::TakeColumnWidths() {
  QHeaderView* header = DetailsView()->header();
  const ShownColumns& shown = ShownColumnList();
  for (std::size_t i = 0; i < shown.size() && static_cast<int>(i) < header->count(); ++i) {
    for (CColumnInfo& column : Columns())
      if (&column == shown[i]) column.m_nWidth = header->sectionSize(static_cast<int>(i));
  }
}

void CMelodromeView::SaveColumnWidths(CProfile& profile) {
  // A width the user dragged is known only to the header until it is taken, so without this step
  // the old widths would be saved.
  TakeColumnWidths();
  ::SaveColumnWidths(ShownColumnList(), profile);
}

ColumnArray CMelodromeView::ColumnDescriptors() {
  TakeColumnWidths();
  return Columns();
}

// Entries are matched by position, and widths are left alone. Only the descriptors change here;
// the view follows when OnSettingsChanged builds the shown columns again.
void CMelodromeView::SetColumnLayout(const ColumnArray& columns) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    CColumnInfo& column = Columns()[i];
    column.m_nAlign = columns[i].m_nAlign;
    column.m_bShown = columns[i].m_bShown;
    column.m_nOrder = columns[i].m_nOrder;
  }
}

void CMelodromeView::SetViewStyle(ListViewStyle style) {
  SetShowSelectionAlways(true);
  CListViewEx::SetViewStyle(style);
}

void CMelodromeView::ArrangeItems() {
  IconsView()->doItemsLayout();
}

void CMelodromeView::ColumnClicked(int column) {
  const int field = Model()->FieldOfColumn(column);
  // Field 0 stands for a column that cannot be sorted by; a click there leaves the keys as they
  // are.
  if (field == 0) return;
  m_keys = ColumnClick(m_keys, field);
  Model()->SortByKey(m_keys.m_nSortKey);
  // Both keys go into the settings as well, so that they and the list agree on the order.
  Context().settings.SortingColumn = m_keys.m_nSortKey;
  Context().settings.SecondarySortingColumn = m_keys.m_nSecondKey;
  UpdateSortIndicator();
}

void CMelodromeView::DoubleClickAction() {
  switch (Context().settings.DoubleClickAction) {
    case 0:
      SendSelectionToPlayer(PlayerKind::Play);
      break;
    case 1:
      SendSelectionToPlayer(PlayerKind::Enqueue);
      break;
    case 2:
      Properties();
      break;
    default:
      break;
  }
}

void CMelodromeView::Properties() {
  std::vector<CAudioFile*> selected;
  GetSelectedRecords(selected);
  std::vector<CFileChange> changes;
  const PropertiesOutcome outcome = RunPropertiesSheet(this, selected, GetOrganisation(), Context().strings,
                                                       Context().reporter, Context().resources, &changes);
  // Nothing is sent on when the sheet was cancelled or changed no file, so the document is not
  // disturbed for nothing.
  if (outcome == PropertiesOutcome::Cancelled || !m_pHost || changes.empty()) return;
  // The rows edited stay as they are until the filter looks again (OnRecordsChanged).
  m_pHost->ApplyFileChanges(
      changes, outcome == PropertiesOutcome::RebuildIndex ? IndexRebuild::Now : IndexRebuild::Deferred);
}

void CMelodromeView::TagsFromName() {
  std::vector<CAudioFile*> selected;
  GetSelectedRecords(selected);
  const CFileListContext& context = Context();
  const std::optional<CTagsFromNameOutcome> outcome =
      RunTagsFromNameCommand(this, selected, context.settings.TagsFromNamePattern, GetOrganisation(),
                             context.strings, context.reporter, context.resources);
  if (!outcome || outcome->changes.empty() || !m_pHost) return;
  // The change path of every tag edit, as the properties sheet takes it (and Edit > Undo with it).
  m_pHost->ApplyFileChanges(outcome->changes,
                            outcome->bRebuildIndex ? IndexRebuild::Now : IndexRebuild::Deferred);
}

void CMelodromeView::OnRecordsChanged(std::span<CAudioFile* const>) {
  // The rows are sorted again by their new texts; the selection follows its records, so that a
  // tag edit leaves the files edited selected, and the next key acts on them.
  std::vector<CAudioFile*> selected;
  // Read before the refill, which gives the records other row numbers; SelectRecords then finds
  // them again by pointer.
  GetSelectedRecords(selected);
  RefillAndSort();
  SelectRecords(selected);
  // The filter's copy of the texts is out of date now. No search starts here, so an edited row
  // that no longer matches stays visible until the next request.
  m_bFilterTextsStale = true;
}

void CMelodromeView::RenameSelection() {
  std::vector<CAudioFile*> selected;
  GetSelectedRecords(selected);
  const CFileListContext& context = Context();
  const std::optional<CRenameReport> report =
      RunRenameCommand(this, selected, context.settingsFile, context.settings.DefaultFormat, context.strings,
                       context.reporter, context.resources);
  if (!report) return;
  if (m_pHost && !report->m_renamed.empty()) {
    std::vector<CFileChange> changes;
    for (const CRenameReport::CRenamed& renamed : report->m_renamed)
      changes.push_back(
          CFileChange::Renamed(renamed.m_strOldPath, *renamed.m_pRecord).Undoable(EditKind::Rename));
    // Names are no keys of the index: the rows are shown again (OnRecordsChanged).
    m_pHost->ApplyFileChanges(changes, IndexRebuild::Deferred);
  }
  // Pane 0 first: the selection's own texts that follow leave it alone. Nothing tried (several
  // files and no format picked), nothing to say.
  if (report->m_nFiles > 0)
    Q_EMIT StatusTexts(QString::fromStdString(RenameStatusText(*report, context.strings)), {}, {}, {}, {});
  // The pointers are only compared with those in the rows here, never followed.
  SelectRecords(selected);
}

void CMelodromeView::SelectRecords(const std::vector<CAudioFile*>& records) {
  const std::set<const CAudioFile*> wanted(records.begin(), records.end());
  QItemSelection selection;
  for (int row = 0; row < Model()->rowCount(); ++row) {
    if (wanted.count(Model()->Record(row)) != 0)
      selection.select(Model()->index(row, 0), Model()->index(row, Model()->columnCount() - 1));
  }
  // When none of the records is among the rows, the present selection and scroll position are
  // kept.
  if (selection.isEmpty()) return;
  SelectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // The ranges were added from the top down, so the first one is the topmost selected row.
  SelectionModel()->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
  CurrentView()->scrollTo(selection.first().topLeft());
}

// Works on paths from the start, because the records are let go before the files are deleted. The
// question comes before ClearSource, so a refusal leaves the list as it was.
void CMelodromeView::DeleteSelection() {
  std::vector<CAudioFile*> selected;
  GetSelectedRecords(selected);
  const CFileListContext& context = Context();
  std::vector<std::string> paths;
  for (const CAudioFile* record : selected) paths.push_back(record->GetFilePath());
  const CDeletion deletion = PlanDeletion(std::move(paths), context.settings.DeleteToTrash, context.strings);
  if (!AskDeletion(deletion, context.reporter)) return;
  // The list lets go of the records before the document deletes them.
  ClearSource();
  const std::vector<char> gone = CarryOutDeletion(deletion, context.strings, context.reporter);
  std::vector<CFileChange> changes;
  // The flags run parallel to m_paths. With three files and the flags 1, 0, 1, the first and third
  // are reported as deleted, while the second, whose file is still there, keeps its record in the
  // catalogue.
  for (std::size_t i = 0; i < gone.size(); ++i)
    if (gone[i]) changes.push_back(CFileChange::Deleted(deletion.m_paths[i]));
  // The records of the files gone leave the catalogue, between hints 1 and 2.
  if (m_pHost && !changes.empty()) m_pHost->ApplyFileChanges(changes, IndexRebuild::Now);
}

void CMelodromeView::AddSelectionToPlaylist() {
  std::vector<CAudioFile*> selected;
  GetSelectedRecords(selected);
  if (!m_pHost) return;
  std::vector<std::unique_ptr<CAudioFile>> copies;
  copies.reserve(selected.size());
  // The playlist gets records of its own, so its entries do not depend on catalogue records that
  // the next clearing deletes.
  for (const CAudioFile* record : selected) copies.push_back(CAudioFile::CopyOf(*record));
  m_pHost->AddToCurrentPlaylist(std::move(copies));
}

// Offers the selection in three forms: plain text, file URLs for other programs, and a private
// type that marks a drag from this program. The caller takes ownership of the object.
QMimeData* CMelodromeView::CreateDragData() const {
  auto* data = new QMimeData;
  std::vector<CAudioFile*> selected;
  GetSelectedRecords(selected);
  data->setText(QString::fromStdString(GetSelectionText()));
  QList<QUrl> urls;
  for (const CAudioFile* record : selected)
    urls.push_back(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(record->GetFilePath()))));
  data->setUrls(urls);
  // The length 10 takes in the terminating zero after the nine letters.
  data->setData(QString::fromLatin1(kPrivateDragMime), QByteArray("Melodrome", 10));
  return data;
}

void CMelodromeView::OnStartDrag() {
  if (SelectedRows().isEmpty()) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(CreateDragData());
  const QIcon icon =
      Model()->data(Model()->index(SelectedRows().front(), 0), Qt::DecorationRole).value<QIcon>();
  if (!icon.isNull()) drag->setPixmap(icon.pixmap(32, 32));
  // Whatever the receiver did, the source moves and deletes nothing.
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

// Delete without modifiers is taken even when nothing is selected; with a modifier such as Shift
// it goes on to the base class.
bool CMelodromeView::OnKeyPress(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    if (!SelectedRows().isEmpty()) DeleteSelection();
    return true;
  }
  return CMp3Pane::OnKeyPress(event);
}

void CMelodromeView::OnRefreshRequested() {
  if (m_pHost) m_pHost->Rebuild();
}

// The commands listed here must be the same as those in HandleCommand, or a command would be
// announced and not carried out, or the reverse.
bool CMelodromeView::HandlesCommand(int command) const {
  switch (command) {
    case cmd::kProperties:
    case cmd::kTagsFromName:
    case cmd::kRename:
    case cmd::kAddToPlaylist:
      return true;
    default:
      return CMp3View::HandlesCommand(command);
  }
}

// True means that the command was recognised, not that it changed anything: a cancelled dialog
// also gives true.
bool CMelodromeView::HandleCommand(int command) {
  switch (command) {
    case cmd::kProperties:
      Properties();
      return true;
    case cmd::kTagsFromName:
      TagsFromName();
      return true;
    case cmd::kRename:
      RenameSelection();
      return true;
    case cmd::kAddToPlaylist:
      AddSelectionToPlaylist();
      return true;
    default:
      return CMp3View::HandleCommand(command);
  }
}
