/*
 * Shows the working playlist and the document's playlists as rows, and turns the row selected into
 * the current playlist that other panes read. Document hints drive the filling: the clearing hint
 * drops the rows before their playlists are deleted, and the ready or settings hint rebuilds,
 * sorts and selects again. The model only borrows playlist pointers, so rows must leave it
 * whenever the document or the shared current playlist lets a playlist go. Two flags, m_bReady and
 * m_bFilling, keep selection changes made by the pane's own rebuilding from being taken for the
 * user's. Save and delete first settle the file on disk, then the document's list, then the rows,
 * and write the caches last.
 */
#include "ui/panes/PlaylistView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>

#include <algorithm>
#include <limits>
#include <utility>

#include "catalogue/MelodromeDoc.h"
#include "platform/Directory.h"
#include "platform/Paths.h"
#include "player/PlayerCommands.h"
#include "playlist/Playlist.h"
#include "resources/ResourceModule.h"
#include "resources/StringTable.h"
#include "settings/Settings.h"
#include "ui/FileFilters.h"
#include "ui/ReadingOrder.h"
#include "ui/ResourcePictures.h"
#include "ui/frame/CommandIds.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MenuBuilder.h"
#include "ui/panes/CurrentPlaylist.h"
#include "ui/panes/FileDeletion.h"

namespace {

constexpr int kColumnWidth = 150;
// Zero-based position of the row icon in image strip 160; a strip with fewer pictures gives an
// empty icon.
constexpr int kPlaylistImage = 7;

QString Text(const CStringTable& strings, int id) {
  return QString::fromStdString(strings.Get(id));
}

// Playlist names and folders are kept as raw file name bytes, so they are decoded the way the
// platform decodes file names. Table strings go through Text instead, which reads UTF-8.
QString DisplayName(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// The key comes from the settings and may hold any number; anything but 1, -1, 4 or -4 becomes 1,
// so later sign flips always start from a key that Sort accepts.
int ValidSortKey(int key) {
  return key == 1 || key == -1 || key == 4 || key == -4 ? key : kPlaylistSortByName;
}

// The sum of the entries' sizes and times, kept within what the status texts take.
int ClampedSum(long long sum) {
  // The formatters get an int, while the sum is a long long: 3000000000 is shown as 2147483647
  // instead of wrapping to a negative number, and a negative sum becomes 0.
  return static_cast<int>(std::clamp<long long>(sum, 0, std::numeric_limits<int>::max()));
}

}  // namespace

// With key 1, a click on column 1 gives 4, a second click there -4, a third 4 again; a click on
// column 0 then gives 1, whatever the sign was.
int PlaylistSortKeyAfterClick(int current, int column) {
  const int clicked = column == 0 ? kPlaylistSortByName : kPlaylistSortByFolder;
  if (current == clicked || current == -clicked) return -current;
  return clicked;
}

// Any filter other than 2 counts as M3U, so the type and the extension cannot disagree.
std::string PlaylistSaveName(std::string_view enteredName, int filter, int& type) {
  type = filter == 2 ? static_cast<int>(PlaylistType::Pls) : static_cast<int>(PlaylistType::M3u);
  return WithExtension(enteredName, filter == 2 ? ".pls" : ".m3u");
}

bool PlaylistFolderInAddress(std::string_view folder, std::string_view address,
                             const std::vector<std::string>& favourites) {
  // Compares whole path components, not just leading characters. With base "/music", "/music/rock"
  // matches because its character 6 is "/", while "/musical" has "a" there and does not. One
  // trailing "/" of the base is dropped first, so "/music/" behaves like "/music". An empty base
  // matches nothing, and "/" matches any folder that starts with "/".
  const auto under = [folder](std::string_view base) {
    if (base.empty()) return false;
    if (base == "/") return !folder.empty() && folder.front() == '/';
    if (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return folder == base || (folder.size() > base.size() && folder.substr(0, base.size()) == base &&
                              folder[base.size()] == '/');
  };
  // "*" stands for the favourites, so the address itself is not compared; with no favourites the
  // answer is false.
  if (address == "*") return std::any_of(favourites.begin(), favourites.end(), under);
  return under(address);
}

std::optional<CPlaylistSaveChoice> RunPlaylistSaveDialog(QWidget* parent, const QString& initial,
                                                         const QStringList& filters, int filter) {
  const std::optional<CSaveDialogAnswer> answer = RunSaveFileDialog(parent, initial, filters, filter);
  if (!answer) return std::nullopt;
  const QFileInfo chosen(answer->m_strPath);
  CPlaylistSaveChoice choice;
  choice.m_strFolder = QFile::encodeName(chosen.absolutePath()).toStdString();
  choice.m_strFileName = QFile::encodeName(chosen.fileName()).toStdString();
  choice.m_nFilter = answer->m_nFilter;
  return choice;
}

// --- CPlaylistListModel -------------------------------------------------------------------------

CPlaylistListModel::CPlaylistListModel(QStringList headings, QIcon icon, QObject* parent)
    : QAbstractTableModel(parent), m_headings(std::move(headings)), m_icon(std::move(icon)) {}

// A full reset: views drop their selection and scroll state, so callers select a row again
// afterwards. The pointers are borrowed and must stay valid until they are replaced or removed.
void CPlaylistListModel::SetPlaylists(std::vector<CPlaylist*> playlists) {
  beginResetModel();
  m_playlists = std::move(playlists);
  endResetModel();
}

// Reorders through the layout signals rather than a reset, so that selection and current row
// follow their playlists to the new rows.
void CPlaylistListModel::Sort(int key) {
  const int field = key < 0 ? -key : key;
  if (field != kPlaylistSortByName && field != kPlaylistSortByFolder) return;
  Q_EMIT layoutAboutToBeChanged();
  const std::vector<CPlaylist*> before = m_playlists;
  // order[row] is the old position of the playlist that now belongs in that row: A, B, C with
  // order 2, 0, 1 becomes C, A, B. The keys are read from the copy, because m_playlists is
  // overwritten in the loop below.
  const std::vector<std::size_t> order = CReadingOrder().StableOrder(
      before.size(),
      [&before, field](std::size_t row) {
        return DisplayName(field == kPlaylistSortByName ? before[row]->m_strFileName
                                                        : before[row]->m_strFolder);
      },
      key < 0);
  for (std::size_t row = 0; row < order.size(); ++row) m_playlists[row] = before[order[row]];
  // The persistent indexes are what views hold their selection by. Each is moved to the new row of
  // the same playlist pointer; in the example above, an index on A goes from row 0 to row 1. This
  // has to happen before layoutChanged is emitted.
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  for (const QModelIndex& old : from) {
    const int row =
        old.row() >= 0 && old.row() < static_cast<int>(before.size()) ? RowOf(before[old.row()]) : -1;
    to << (row < 0 ? QModelIndex() : index(row, old.column()));
  }
  changePersistentIndexList(from, to);
  Q_EMIT layoutChanged();
}

// An out-of-range row is ignored, so the -1 that RowOf gives for an unlisted playlist can be
// passed straight in. Only the pointer is erased; the playlist itself belongs to someone else.
void CPlaylistListModel::RemoveRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  beginRemoveRows(QModelIndex(), row, row);
  m_playlists.erase(m_playlists.begin() + row);
  endRemoveRows();
}

// The number of headings is the column count, so changing them needs a reset, which also clears
// the views' selection.
void CPlaylistListModel::SetHeadings(QStringList headings) {
  beginResetModel();
  m_headings = std::move(headings);
  endResetModel();
}

CPlaylist* CPlaylistListModel::Playlist(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return m_playlists[static_cast<std::size_t>(row)];
}

// Compares addresses only and never reads through the pointer; -1 when the playlist has no row, as
// for a current playlist that is not listed.
int CPlaylistListModel::RowOf(const CPlaylist* playlist) const {
  const auto found = std::find(m_playlists.begin(), m_playlists.end(), playlist);
  return found == m_playlists.end() ? -1 : static_cast<int>(found - m_playlists.begin());
}

// A table has no child rows, so a valid parent has to give 0.
int CPlaylistListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_playlists.size());
}

int CPlaylistListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_headings.size());
}

QVariant CPlaylistListModel::data(const QModelIndex& index, int role) const {
  const CPlaylist* playlist = index.isValid() ? Playlist(index.row()) : nullptr;
  if (playlist == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      if (index.column() == 0) return DisplayName(playlist->m_strFileName);
      if (index.column() == 1) return DisplayName(playlist->m_strFolder);
      return {};
    case Qt::DecorationRole:
      return index.column() == 0 ? QVariant(m_icon) : QVariant();
    case PlaylistRole:
      // Handed out as void*, so the receiver must cast it back to CPlaylist*.
      return QVariant::fromValue(static_cast<void*>(const_cast<CPlaylist*>(playlist)));
    default:
      return {};
  }
}

QVariant CPlaylistListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= m_headings.size()) return {};
  return m_headings.at(section);
}

Qt::ItemFlags CPlaylistListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// --- CPlaylistView ------------------------------------------------------------------------------

CPlaylistView::CPlaylistView(const CPlaylistViewContext& context, CMainFrame* frame, QWidget* parent)
    : CListViewEx(parent), m_context(context), m_pFrame(frame), m_saveDialog(&RunPlaylistSaveDialog) {
  m_nSortKey = ValidSortKey(m_context.settings.PlaylistSortingColumn);
  // Stands in when the context brings no resources; it is needed only while the icon strip is
  // loaded.
  const CBuiltInResourceModule builtIn(LanguageFromEnvironment());
  const QList<QIcon> strip =
      LoadImageStrip(m_context.resources ? *m_context.resources : builtIn, 160, 16, MagentaKey());
  m_pModel = new CPlaylistListModel({}, strip.value(kPlaylistImage), this);
  SetModel(m_pModel);
  // Both views get the same limits. Single selection matters to the commands, which act on exactly
  // one playlist.
  for (QAbstractItemView* view :
       {static_cast<QAbstractItemView*>(DetailsView()), static_cast<QAbstractItemView*>(IconsView())}) {
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setDragEnabled(false);
    view->setDragDropMode(QAbstractItemView::NoDragDrop);
  }
  SetShowSelectionAlways(true);
  SetUpColumns();
  // Done last, because the hint handler works on the model and the columns set up above.
  m_context.document.AddObserver(this);
}

CPlaylistView::~CPlaylistView() {
  // The document outlives the pane and would otherwise go on sending hints to a destroyed object.
  m_context.document.RemoveObserver(this);
}

void CPlaylistView::SetUpColumns() {
  // The model's headings are its columns: setting them replaces whatever columns there were.
  m_pModel->SetHeadings(
      {Text(m_context.strings, kStringPlaylistFiles), Text(m_context.strings, kStringLocation)});
  // The widths come after the headings: the model is built without any, so until they are set
  // there are no sections to resize.
  QHeaderView* header = DetailsView()->header();
  for (int column = 0; column < 2; ++column) header->resizeSection(column, kColumnWidth);
}

void CPlaylistView::OnDocumentUpdate(DocumentHint hint) {
  switch (hint) {
    case DocumentHint::HINT_CATALOGUE_CLEARING:
      // Forgets a path kept by an earlier clearing, so that only a clearing for disk changes
      // brings the selection back.
      m_bKeepPending = false;
      if (m_context.document.TakingDiskChanges()) {
        if (const CPlaylist* selected = SelectedPlaylist()) {
          m_bKeepPending = true;
          // Kept as a path, since the playlist object will not survive the clearing. It must be
          // read before SetPlaylists below, which resets the selection.
          m_strKept = selected->GetType() == PlaylistType::None ? std::string() : selected->GetFullPath();
        }
      }
      // From here until the rows are rebuilt, OnSelectionChanged does nothing.
      m_bReady = false;
      // The document is about to delete the playlists the rows point to.
      m_bFilling = true;
      // The working playlist is not among those being deleted, so its row can stay.
      m_pModel->SetPlaylists({&m_context.document.WorkingPlaylist()});
      m_bFilling = false;
      break;
    case DocumentHint::HINT_CATALOGUE_READY:
    case DocumentHint::HINT_SETTINGS_CHANGED:
      SetUpColumns();
      Fill();
      m_bReady = true;
      // The exchange uses the kept path up, so a later settings hint selects the working playlist
      // as usual. An empty path, or one that no row has any more, also ends at
      // SelectWorkingPlaylist.
      if (std::exchange(m_bKeepPending, false) && !m_strKept.empty()) {
        for (int row = 0; row < m_pModel->rowCount(); ++row) {
          CPlaylist* playlist = m_pModel->Playlist(row);
          if (playlist->GetType() == PlaylistType::None || playlist->GetFullPath() != m_strKept) continue;
          m_context.current.Set(playlist);
          SelectRow(row);
          m_context.current.Show();
          return;
        }
      }
      SelectWorkingPlaylist();
      break;
    default:
      break;
  }
}

void CPlaylistView::Fill() {
  // Resetting and sorting can change the selection; the flag stops that from switching the current
  // playlist. No row is selected afterwards, which is left to the caller.
  m_bFilling = true;
  std::vector<CPlaylist*> rows;
  rows.reserve(m_context.document.Playlists().GetCount() + 1);
  rows.push_back(&m_context.document.WorkingPlaylist());
  for (const auto& playlist : m_context.document.Playlists()) rows.push_back(playlist.get());
  m_pModel->SetPlaylists(std::move(rows));
  // The working playlist is sorted along with the others, so it need not stay in row 0.
  m_pModel->Sort(m_nSortKey);
  m_bFilling = false;
}

// Selecting goes through the selection model, outside m_bFilling for the callers here, so it can
// set off OnSelectionChanged like a click. Rows out of range are ignored.
void CPlaylistView::SelectRow(int row) {
  QItemSelectionModel* selection = SelectionModel();
  if (selection == nullptr || row < 0 || row >= m_pModel->rowCount()) return;
  const QModelIndex index = m_pModel->index(row, 0);
  selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  CurrentView()->scrollTo(index);
}

void CPlaylistView::SelectWorkingPlaylist() {
  int row = -1;
  for (int i = 0; i < m_pModel->rowCount(); ++i) {
    // Found by its type, None, because sorting may have put it in any row.
    if (m_pModel->Playlist(i)->GetType() == PlaylistType::None) {
      row = i;
      break;
    }
  }
  if (row < 0) return;
  m_context.current.Set(m_pModel->Playlist(row));
  SelectRow(row);
  m_context.current.Show();
}

CPlaylist* CPlaylistView::SelectedPlaylist() const {
  const QList<int> rows = SelectedRows();
  // Null for no selection as well as for more than one row.
  return rows.size() == 1 ? m_pModel->Playlist(rows.front()) : nullptr;
}

// Sets the current playlist without showing it, so that reset and shuffle can change the entries
// first and show the result once.
CPlaylist* CPlaylistView::MakeSelectedCurrent() {
  CPlaylist* playlist = SelectedPlaylist();
  if (playlist != nullptr) m_context.current.Set(playlist);
  return playlist;
}

void CPlaylistView::OnSelectionChanged() {
  // Skips changes caused by filling, sorting or removing rows, and those between the clearing and
  // ready hints, when the playlists are being replaced.
  if (!m_bReady || m_bFilling) return;
  if (MakeSelectedCurrent() != nullptr) m_context.current.Show();
  UpdateStatus();
}

// Describes the current playlist, which need not have a row. The sums are long long, so many large
// files cannot overflow them before ClampedSum limits the result.
void CPlaylistView::UpdateStatus() {
  const CPlaylist* playlist = m_context.current.Get();
  if (playlist == nullptr || m_pFrame == nullptr) return;
  long long size = 0;
  long long time = 0;
  for (const auto& entry : playlist->Entries()) {
    size += entry->m_nSize;
    time += entry->m_nTime;
  }
  const CStringTable& strings = m_context.strings;
  m_pFrame->SetStatusTexts(
      DisplayName(playlist->m_strFileName),
      QString::fromStdString(ReplaceArg1(strings.Get(kStringPlaylistPath), playlist->GetFullPath())),
      QString::fromStdString(
          FormatInt(strings.Get(kStringPlaylistContents), static_cast<long long>(playlist->GetCount()))),
      QString::fromStdString(CAudioFile::FormatSize(ClampedSum(size), strings)),
      QString::fromStdString(CAudioFile::FormatTime(ClampedSum(time))));
}

void CPlaylistView::ColumnClicked(int column) {
  if (column < 0 || column > 1) return;
  m_nSortKey = PlaylistSortKeyAfterClick(m_nSortKey, column);
  m_context.settings.PlaylistSortingColumn = m_nSortKey;
  // The sort moves the selected row but not the selection itself, so the entries need no
  // reloading.
  m_bFilling = true;
  m_pModel->Sort(m_nSortKey);
  m_bFilling = false;
}

void CPlaylistView::SendCurrentToPlayer(PlayerKind kind) {
  const CPlaylist* playlist = m_context.current.Get();
  if (playlist == nullptr || m_context.player == nullptr) return;
  std::vector<const CAudioFile*> entries;
  entries.reserve(playlist->GetCount());
  // Borrowed pointers in playlist order; the playlist keeps owning the entries.
  for (const auto& entry : playlist->Entries()) entries.push_back(entry.get());
  SendToPlayer(*m_context.player, kind, entries);
}

void CPlaylistView::ResetSelected() {
  CPlaylist* playlist = MakeSelectedCurrent();
  if (playlist == nullptr) return;
  playlist->RemoveAllEntries();
  m_context.current.Show();
  UpdateStatus();
}

void CPlaylistView::ShuffleSelected() {
  CPlaylist* playlist = MakeSelectedCurrent();
  if (playlist == nullptr) return;
  playlist->Shuffle();
  m_context.current.Show();
  UpdateStatus();
}

void CPlaylistView::SaveFlow(bool saveAs) {
  CPlaylist* playlist = m_context.current.Get();
  if (playlist == nullptr) return;
  // A playlist without a file is known by the "not saved" text standing in its folder field. It
  // always gets the dialog, even for a plain Save.
  const bool notSaved = playlist->m_strFolder == m_context.strings.Get(kStringNotSaved);
  if (!notSaved && !saveAs) {
    playlist->Save();
    return;
  }
  const QStringList filters = QtFileFilters(m_context.strings.Get(kStringPlaylistFilters));
  // The document's title is a folder for a folder address; the other titles leave the dialog
  // where it opens by itself.
  const std::string& title = m_context.document.GetTitle();
  QString initial = CMelodromeDoc::FolderExists(title) ? DisplayName(title) : QString();
  std::optional<CPlaylistSaveChoice> choice;
  std::string fileName;
  int type = 0;
  int filter = 1;
  for (;;) {
    // For folder "/music", name "rock" and filter 2, the file asked about is "/music/rock.pls". If
    // the user refuses, the dialog opens again with "/music/rock" and filter 2; cancelling leaves
    // the flow with nothing changed.
    choice = m_saveDialog(this, initial, filters, filter);
    if (!choice) return;
    fileName = PlaylistSaveName(choice->m_strFileName, choice->m_nFilter, type);
    // The name with its extension is the file written: that one is asked about. No goes back to
    // the dialog as the user left it: its folder, the name typed, the type chosen.
    if (MayWriteFile(ChildPath(choice->m_strFolder, fileName), m_context.strings, m_context.reporter)) break;
    initial = DisplayName(ChildPath(choice->m_strFolder, choice->m_strFileName));
    filter = choice->m_nFilter;
  }

  // Name, folder and type are set on a copy, so the playlist saved from, often the working one,
  // keeps its own.
  auto copy = std::make_unique<CPlaylist>(*playlist);
  copy->m_strFolder = choice->m_strFolder;
  copy->m_strFileName = fileName;
  copy->m_nType = type;
  // Listed only once it is on disk: a playlist that could not be written would otherwise be
  // listed, and cached, as a file that does not exist. It stays current either way, so its
  // entries are not lost and Save can be tried again.
  const bool saved = copy->Save() == 1;
  // A file saved outside the shown address does not belong in this list, even though it was
  // written.
  const bool listed =
      saved && PlaylistFolderInAddress(copy->m_strFolder, m_context.document.GetAddress(),
                                       CMelodromeDoc::SplitFavourites(m_context.settings.FavoriteAddresses));
  if (!listed) {
    // No list owns this copy, so the current playlist holder takes it over.
    m_context.current.SetOwned(std::move(copy));
    m_context.current.Show();
    return;
  }
  // Read before the move below, which leaves copy null.
  const std::string path = copy->GetFullPath();
  CPlaylistList& list = m_context.document.Playlists();
  CPlaylist* added = list.Add(std::move(copy));
  // The new playlist becomes current before the duplicates go, because the one replaced may be the
  // current one.
  m_context.current.Set(added);
  m_context.current.Show();
  // A file saved over a listed playlist replaces it, so the list (and the cache) name each file
  // once.
  m_bFilling = true;
  // The index advances only when nothing was removed, since a removal brings the next playlist to
  // the same position. The row is looked up before the document drops the playlist.
  for (std::size_t i = 0; i < list.GetCount();) {
    CPlaylist* other = list.GetAt(i);
    if (other != added && other->GetFullPath() == path) {
      const int row = m_pModel->RowOf(other);
      m_context.document.RemovePlaylist(other);
      m_pModel->RemoveRow(row);
    } else {
      ++i;
    }
  }
  m_bFilling = false;
}

void CPlaylistView::SaveCurrent(bool saveAs) {
  SaveFlow(saveAs);
  // Runs after a cancelled dialog too. Filling clears the selection, so the current playlist's row
  // is selected again if it has one.
  Fill();
  if (const int row = m_pModel->RowOf(m_context.current.Get()); row >= 0) SelectRow(row);
  m_context.document.WriteCaches();
}

void CPlaylistView::DeleteSelected() {
  CPlaylist* playlist = SelectedPlaylist();
  if (playlist == nullptr) return;
  const CStringTable& strings = m_context.strings;
  if (playlist->GetType() == PlaylistType::None) {
    m_context.reporter.ShowMessage(strings.Get(kStringCannotDeleteWorking), IReporter::Icon::Warning);
    return;
  }
  const CDeletion deletion =
      PlanDeletion({playlist->GetFullPath()}, m_context.settings.DeleteToTrash, strings);
  // The question comes before anything is touched; a refusal leaves file, list and rows as they
  // were.
  if (!AskDeletion(deletion, m_context.reporter)) return;
  // A playlist whose file the trash refused stays listed: it is still there.
  if (!CarryOutDeletion(deletion, strings, m_context.reporter).front()) return;
  // Removing the row would otherwise let the view pick a neighbour and make it current halfway
  // through.
  m_bFilling = true;
  // The entry pane lets go of the entries before the playlist is deleted.
  if (m_context.current.Get() == playlist) {
    m_context.current.Set(&m_context.document.WorkingPlaylist());
    m_context.current.Show();
  }
  // The row must be found while the playlist still exists in the list; afterwards only the number
  // is used.
  const int row = m_pModel->RowOf(playlist);
  m_context.document.RemovePlaylist(playlist);
  m_pModel->RemoveRow(row);
  m_bFilling = false;
  SelectWorkingPlaylist();
  m_context.document.WriteCaches();
}

bool CPlaylistView::OnKeyPress(QKeyEvent* event) {
  // Delete together with a modifier is left to the base class.
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    DeleteSelected();
    return true;
  }
  return CListViewEx::OnKeyPress(event);
}

void CPlaylistView::OnActivate() {
  // Plays the current playlist, which the selection has already set, rather than looking up the
  // activated row.
  SendCurrentToPlayer(PlayerKind::Play);
}

void CPlaylistView::OnContextMenu(const QPoint& globalPos) {
  if (m_pFrame != nullptr) {
    QMenu* menu = m_pFrame->CreateContextMenu(kPlaylistContextMenu, this);
    menu->exec(globalPos);
    menu->deleteLater();
    return;
  }
  // Without a main window the pane carries out the chosen command itself.
  const CBuiltInResourceModule builtIn(LanguageFromEnvironment());
  const std::optional<CMenuResource> resource =
      LoadMenu(m_context.resources ? *m_context.resources : builtIn, kPlaylistContextMenu);
  const CMenuItem* popup = resource ? resource->FirstPopup() : nullptr;
  if (popup == nullptr) return;
  QMenu menu(this);
  CCommandActions actions(&menu);
  BuildMenu(&menu, *popup, actions, m_context.strings);
  for (int command : actions.Commands()) {
    CCommandState state;
    // A command this pane does not know makes OnUpdatePaneCommand return false and is greyed out,
    // whatever the state says.
    state.m_bEnabled = OnUpdatePaneCommand(command, state) && state.m_bEnabled;
    actions.Find(command)->setEnabled(state.m_bEnabled);
  }
  QAction* chosen = menu.exec(globalPos);
  for (int command : actions.Commands()) {
    // A dismissed menu gives null, and then no command runs.
    if (chosen == nullptr || actions.Find(command) != chosen) continue;
    if (command == cmd::kPlay) OnPaneMessage(PaneMessage::Play);
    if (command == cmd::kEnqueue) OnPaneMessage(PaneMessage::Enqueue);
    if (command == cmd::kDelete) OnPaneMessage(PaneMessage::Delete);
    // Play, enqueue and delete were handled as messages above; OnPaneCommand returns false for
    // them, so nothing is done twice.
    OnPaneCommand(command);
  }
}

bool CPlaylistView::OnPaneCommand(int command) {
  switch (command) {
    case cmd::kClearPlaylist:
      ResetSelected();
      return true;
    case cmd::kShuffle:
      ShuffleSelected();
      return true;
    case cmd::kSavePlaylist:
      SaveCurrent(false);
      return true;
    case cmd::kSavePlaylistAs:
      SaveCurrent(true);
      return true;
    default:
      return false;  // play, enqueue and delete come back as the frame's messages
  }
}

bool CPlaylistView::OnUpdatePaneCommand(int command, CCommandState& state) {
  switch (command) {
    case cmd::kPlay:
    case cmd::kEnqueue: {
      const CPlaylist* playlist = m_context.current.Get();
      // Depends on the current playlist, not the selected row, so a current playlist without a row
      // can still be played.
      state.m_bEnabled = playlist != nullptr && !playlist->IsEmpty();
      return true;
    }
    case cmd::kDelete:
    case cmd::kClearPlaylist:
    case cmd::kShuffle:
    case cmd::kSavePlaylist:
    case cmd::kSavePlaylistAs:
      state.m_bEnabled = SelectedPlaylist() != nullptr;
      return true;
    default:
      return false;
  }
}

// The commands that OnPaneCommand declines arrive here, from the frame or from the pane's own
// menu.
void CPlaylistView::OnPaneMessage(PaneMessage message) {
  switch (message) {
    case PaneMessage::Play:
      SendCurrentToPlayer(PlayerKind::Play);
      break;
    case PaneMessage::Enqueue:
      SendCurrentToPlayer(PlayerKind::Enqueue);
      break;
    case PaneMessage::Delete:
      DeleteSelected();
      break;
  }
}
