#include "ui/panes/MelodromeView.h"

#include <sys/stat.h>
#include <QDrag>
#include <QFile>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <set>

#include "audio/AudioFile.h"
#include "platform/Profile.h"
#include "player/PlayerCommands.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"
#include "ui/dialogs/Mp3PropertySheet.h"
#include "ui/dialogs/RenameDialog.h"
#include "ui/panes/FileListModel.h"

namespace {

constexpr int kMainFileListMenu = 141;
constexpr int kStringDeleteOne = 161;
constexpr int kStringDeleteSeveral = 162;

bool PathExists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

CMelodromeView::CMelodromeView(const CFileListContext& context, IMainFileListHost* host, QWidget* parent)
    : CMp3Pane(context, kMainFileListMenu, parent), m_pHost(host) {}

void CMelodromeView::InitialUpdate(std::vector<CAudioFile*> catalogue) {
  SetSource(std::move(catalogue));
  OnSettingsChanged();
}

void CMelodromeView::ShowRecords(std::vector<CAudioFile*> records) {
  SetSource(std::move(records));
  RefillAndSort();
}

void CMelodromeView::OnDocumentUpdate(DocumentHint hint) {
  switch (hint) {
    case DocumentHint::HINT_CATALOGUE_CLEARING:
      // The records are about to be deleted: the list must not keep showing them. The tree's
      // reselection after hint 2 fills it again.
      ClearSource();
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

void CMelodromeView::OnSettingsChanged() {
  SetFullRowSelection(Context().settings.FullRowSelection);
  BuildShownColumns();
  InsertColumns();
  RefillAndSort();
  UpdateSortIndicator();
}

void CMelodromeView::UpdateSortIndicator() {
  QHeaderView* header = DetailsView()->header();
  const int key = SortKeys().m_nSortKey;
  const int column = key == 0 ? -1 : Model()->ColumnOfField(key);
  header->setSortIndicatorShown(column >= 0);
  header->setSortIndicator(column, key < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void CMelodromeView::SelectAllFiles() {
  SetStatusOn(false);
  CurrentView()->selectAll();
  SetStatusOn(true);
}

void CMelodromeView::SaveColumnSettings(CProfile& profile) const {
  ::SaveColumnSettings(Columns(), profile);
}

void CMelodromeView::TakeColumnWidths() {
  QHeaderView* header = DetailsView()->header();
  const ShownColumns& shown = ShownColumnList();
  for (std::size_t i = 0; i < shown.size() && static_cast<int>(i) < header->count(); ++i) {
    for (CColumnInfo& column : Columns())
      if (&column == shown[i]) column.m_nWidth = header->sectionSize(static_cast<int>(i));
  }
}

void CMelodromeView::SaveColumnWidths(CProfile& profile) {
  TakeColumnWidths();
  ::SaveColumnWidths(ShownColumnList(), profile);
}

ColumnArray CMelodromeView::ColumnDescriptors() {
  TakeColumnWidths();
  return Columns();
}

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
  if (field == 0) return;
  m_keys = ColumnClick(m_keys, field);
  Model()->SortByKey(m_keys.m_nSortKey);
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
  const PropertiesOutcome outcome = RunPropertiesSheet(this, selected, GetOrganisation(), Context().strings,
                                                       Context().reporter, Context().resources);
  if (outcome == PropertiesOutcome::Cancelled) return;
  if (m_pHost) {
    std::vector<CCacheChange> changes;
    for (const CAudioFile* record : selected) changes.push_back({record->GetFilePath(), record});
    m_pHost->FilesChanged(changes);
  }
  if (outcome == PropertiesOutcome::RebuildIndex && m_pHost) {
    m_pHost->RebuildIndex();  // writes the caches after hint 2
    return;
  }
  RefillAndSort();
  if (m_pHost) m_pHost->WriteCaches();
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
    std::vector<CCacheChange> changes;
    for (const CRenameReport::CRenamed& renamed : report->m_renamed)
      changes.push_back({renamed.m_strOldPath, renamed.m_pRecord});
    m_pHost->FilesChanged(changes);
  }
  RefillAndSort();
  if (m_pHost) m_pHost->WriteCaches();
  // Pane 0 first: the selection's own texts that follow leave it alone. Nothing tried (several
  // files and no format picked), nothing to say.
  if (report->m_nFiles > 0)
    Q_EMIT StatusTexts(QString::fromStdString(RenameStatusText(*report, context.strings)), {}, {}, {}, {});
  SelectRecords(selected);
}

void CMelodromeView::SelectRecords(const std::vector<CAudioFile*>& records) {
  const std::set<const CAudioFile*> wanted(records.begin(), records.end());
  QItemSelection selection;
  for (int row = 0; row < Model()->rowCount(); ++row) {
    if (wanted.count(Model()->Record(row)) != 0)
      selection.select(Model()->index(row, 0), Model()->index(row, Model()->columnCount() - 1));
  }
  if (selection.isEmpty()) return;
  SelectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  SelectionModel()->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
}

void CMelodromeView::DeleteSelection() {
  std::vector<CAudioFile*> selected;
  GetSelectedRecords(selected);
  const CStringTable& strings = Context().strings;
  const std::string question =
      selected.size() == 1 ? ReplaceArg1(strings.Get(kStringDeleteOne), selected.front()->GetFilePath())
                           : strings.Get(kStringDeleteSeveral);
  // The deletion is permanent: No is the default answer.
  if (!Context().reporter.AskYesNoDefaultNo(question)) return;
  // The list lets go of the records before the document deletes them.
  ClearSource();
  std::vector<CCacheChange> gone;
  for (CAudioFile* record : selected) {
    // A file that is still there after a failed deletion keeps its record, so the catalogue does
    // not claim it is gone.
    if (!record->Delete() && PathExists(record->GetFilePath())) continue;
    gone.push_back({record->GetFilePath(), nullptr});
    if (m_pHost) m_pHost->RemoveAndDelete(record);
  }
  if (m_pHost && !gone.empty()) m_pHost->FilesChanged(gone);
  if (m_pHost) m_pHost->RebuildIndex();
}

void CMelodromeView::AddSelectionToPlaylist() {
  std::vector<CAudioFile*> selected;
  GetSelectedRecords(selected);
  if (!m_pHost) return;
  std::vector<std::unique_ptr<CAudioFile>> copies;
  copies.reserve(selected.size());
  for (const CAudioFile* record : selected) copies.push_back(CAudioFile::CopyOf(*record));
  m_pHost->AddToCurrentPlaylist(std::move(copies));
}

QMimeData* CMelodromeView::CreateDragData() const {
  auto* data = new QMimeData;
  std::vector<CAudioFile*> selected;
  GetSelectedRecords(selected);
  data->setText(QString::fromStdString(GetSelectionText()));
  QList<QUrl> urls;
  for (const CAudioFile* record : selected)
    urls.push_back(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(record->GetFilePath()))));
  data->setUrls(urls);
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

bool CMelodromeView::HandlesCommand(int command) const {
  switch (command) {
    case cmd::kProperties:
    case cmd::kRename:
    case cmd::kAddToPlaylist:
      return true;
    default:
      return CMp3View::HandlesCommand(command);
  }
}

bool CMelodromeView::HandleCommand(int command) {
  switch (command) {
    case cmd::kProperties:
      Properties();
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
