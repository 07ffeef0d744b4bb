/*
 * Shows a caller's list of audio file records as rows and carries out commands on the selected
 * ones. Records enter through SetSource as plain pointers and reach the model only when FillList
 * or RefillAndSort runs; InsertColumns empties the model, so a fill has to follow it. Pane
 * commands and pane messages end in the same few selection methods, which read the records back
 * from the model. m_bStatusOn silences the status line while rows are being replaced.
 */
#include "ui/panes/Mp3View.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QPainter>

#include "audio/AudioFile.h"
#include "platform/Profile.h"
#include "player/PlayerCommands.h"
#include "resources/ResourceModule.h"
#include "resources/StringTable.h"
#include "ui/ResourcePictures.h"
#include "ui/frame/CommandIds.h"
#include "ui/frame/MenuBuilder.h"
#include "ui/panes/FileListModel.h"

// A strip that yields no images leaves its size out of the icon, so with both strips empty the
// returned icon is null.
QIcon FileListIcon(const IResourceModule* resources) {
  const CBuiltInResourceModule builtIn(LanguageFromEnvironment());
  const IResourceModule& module = resources ? *resources : builtIn;
  const QList<QIcon> small = LoadImageStrip(module, 160, 16, MagentaKey());
  const QList<QIcon> large = LoadImageStrip(module, 132, 32, Qt::white);
  QIcon icon;
  if (!small.isEmpty()) {
    for (qreal ratio : {1.0, 2.0}) icon.addPixmap(small.front().pixmap(QSize(16, 16), ratio));
  }
  if (!large.isEmpty()) {
    // The overlay image is drawn over the file image, as the list control's overlay mask did.
    for (qreal ratio : {1.0, 2.0}) {
      QPixmap picture = large.front().pixmap(QSize(32, 32), ratio);
      if (large.size() > 1) {
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, large.at(1).pixmap(QSize(32, 32), ratio));
      }
      icon.addPixmap(picture);
    }
  }
  return icon;
}

// m_columns and m_bDisplayAll must be set before BuildShownColumns, which reads both. The model
// gets no columns here: a derived pane calls InsertColumns itself or gets them through
// OnSettingsChanged.
CMp3View::CMp3View(const CFileListContext& context, int menuId, QWidget* parent)
    : CListViewEx(parent), m_context(context), m_nMenuId(menuId), m_pModel(new CFileListModel(this)) {
  const CAppSettings& settings = m_context.settings;
  m_columns = LoadColumns(m_context.settingsFile, settings.ColumnsSettings, m_context.strings);
  m_keys = CSortKeys{settings.SortingColumn, settings.SecondarySortingColumn};
  m_eOrganisation = settings.ViewType;
  m_bDisplayAll = settings.DisplayAll;
  BuildShownColumns();
  SetModel(m_pModel);
  m_pModel->SetFileIcon(FileListIcon(m_context.resources));
  // Until this is set, FillList and RefillAndSort leave the model alone.
  m_bReady = true;
}

CMp3View::~CMp3View() = default;

// The rows keep the earlier pointers after this call, so a fill or ClearSource must come before
// those records are deleted. An empty vector still counts as a source: the next fill then hands
// the model an empty list.
void CMp3View::SetSource(std::vector<CAudioFile*> records) {
  m_source = std::move(records);
  m_bHasSource = true;
}

void CMp3View::ClearSource() {
  m_source.clear();
  m_bHasSource = false;
  m_pModel->Clear();
}

void CMp3View::BuildShownColumns() {
  m_shownColumns = ::BuildShownColumns(m_columns, m_bDisplayAll);
}

void CMp3View::InsertColumns() {
  // The model drops its rows with its columns: whoever inserts columns fills the list again.
  m_pModel->Clear();
  m_pModel->SetColumns(m_shownColumns);
  QHeaderView* header = DetailsView()->header();
  // Section numbers are indexes into m_shownColumns. A negative stored width becomes 0.
  for (std::size_t i = 0; i < m_shownColumns.size(); ++i)
    header->resizeSection(static_cast<int>(i), std::max(0, m_shownColumns[i]->m_nWidth));
}

void CMp3View::FillList() {
  if (!m_bHasSource || !m_bReady) return;
  // Default keys are passed instead of m_keys to keep the source's order. The playlist pane
  // depends on this, since its rows must follow the playlist.
  m_pModel->SetRecords(m_source, m_context.settings.MaxRow, CSortKeys{});
}

// Selection changes during the fill reach OnSelectionChanged, which does nothing while the flag is
// off. The flag ends as true whatever it was at the call.
void CMp3View::RefillAndSort() {
  m_bStatusOn = false;
  if (m_bHasSource && m_bReady) m_pModel->SetRecords(m_source, m_context.settings.MaxRow, m_keys);
  m_bStatusOn = true;
}

// A selected row without a record is skipped and not counted, so the result can be lower than the
// number of selected rows.
int CMp3View::GetSelectedRecords(std::vector<CAudioFile*>& records) const {
  int count = 0;
  for (int row : SelectedRows()) {
    if (CAudioFile* record = m_pModel->Record(row)) {
      records.push_back(record);
      ++count;
    }
  }
  return count;
}

// Reads the model, not m_source, so records cut off by "MaxRow" are left out.
int CMp3View::GetAllRecords(std::vector<CAudioFile*>& records) const {
  records.insert(records.end(), m_pModel->Records().begin(), m_pModel->Records().end());
  return static_cast<int>(m_pModel->Records().size());
}

std::string CMp3View::GetSelectionText() const {
  std::vector<CAudioFile*> selected;
  GetSelectedRecords(selected);
  return SelectionText(std::vector<const CAudioFile*>(selected.begin(), selected.end()), m_shownColumns);
}

void CMp3View::UpdateSelectionStatus() {
  std::vector<CAudioFile*> selected;
  GetSelectedRecords(selected);
  const CSelectionStatus status =
      SelectionStatus(std::vector<const CAudioFile*>(selected.begin(), selected.end()), m_context.strings);
  Q_EMIT StatusTexts(QString(), QString::fromStdString(status.m_strDescription),
                     QString::fromStdString(status.m_strCount), QString::fromStdString(status.m_strSize),
                     QString::fromStdString(status.m_strTime));
}

QString CMp3View::RowLimitText() const {
  const std::size_t shown = static_cast<std::size_t>(m_pModel->rowCount());
  // With 800 records in 800 rows there is nothing to report; 1,200 records in 1,000 rows produce
  // the text, with both numbers formatted for the default locale.
  if (!m_bHasSource || m_source.size() <= shown) return {};
  const QLocale locale;
  return QString::fromStdString(
      ReplaceArgs(m_context.strings.Get(kStringRowsShown),
                  {locale.toString(static_cast<qulonglong>(shown)).toStdString(),
                   locale.toString(static_cast<qulonglong>(m_source.size())).toStdString()}));
}

// The flip stays in this pane: settings.DisplayAll is not written. OnSettingsChanged is virtual,
// so a derived pane rebuilds its rows in its own way.
void CMp3View::ToggleAllColumns() {
  m_bDisplayAll = !m_bDisplayAll;
  OnSettingsChanged();
}

// InsertColumns needs the new m_shownColumns and drops the rows, so the fill comes last. The rows
// return in source order, not sorted by m_keys.
void CMp3View::OnSettingsChanged() {
  BuildShownColumns();
  InsertColumns();
  FillList();
}

void CMp3View::CopySelection() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) {
    m_context.reporter.ShowMessage(m_context.strings.Get(kStringClipboardFailed), IReporter::Icon::Warning);
    return;
  }
  clipboard->setText(QString::fromStdString(GetSelectionText()));
}

void CMp3View::SendSelectionToPlayer(PlayerKind kind) {
  if (!m_context.player) return;
  std::vector<CAudioFile*> selected;
  GetSelectedRecords(selected);
  if (SendToPlayer(*m_context.player, kind,
                   std::vector<const CAudioFile*>(selected.begin(), selected.end())) ==
      SendResult::FileMissingRefresh)
    OnRefreshRequested();
}

bool CMp3View::HandlesCommand(int command) const {
  switch (command) {
    case cmd::kPlay:
    case cmd::kEnqueue:
    case cmd::kCopy:
    case cmd::kExport:
    case cmd::kDelete:
      return true;
    default:
      return false;
  }
}

// HandlesCommand is virtual, so a command added by a derived pane also needs a selection unless
// that pane overrides this method.
bool CMp3View::IsCommandEnabled(int command) const {
  if (!HandlesCommand(command)) return false;
  return !SelectedRows().isEmpty();
}

// Does not ask IsCommandEnabled: a direct call with nothing selected passes an empty list on.
bool CMp3View::HandleCommand(int command) {
  switch (command) {
    case cmd::kPlay:
      SendSelectionToPlayer(PlayerKind::Play);
      return true;
    case cmd::kEnqueue:
      SendSelectionToPlayer(PlayerKind::Enqueue);
      return true;
    case cmd::kCopy:
      CopySelection();
      return true;
    case cmd::kExport: {
      std::vector<CAudioFile*> selected;
      GetSelectedRecords(selected);
      Q_EMIT ExportRequested(selected);
      return true;
    }
    case cmd::kDelete:
      DeleteSelection();
      return true;
    default:
      return false;
  }
}

// Copy, for example, runs at once and returns true, while play returns false and comes back later
// through RunPaneMessage.
bool CMp3View::RunPaneCommand(int command) {
  if (command == cmd::kPlay || command == cmd::kEnqueue || command == cmd::kDelete) return false;
  return HandlesCommand(command) && HandleCommand(command);
}

bool CMp3View::UpdatePaneCommand(int command, CCommandState& state) const {
  if (!HandlesCommand(command)) return false;
  state.m_bEnabled = IsCommandEnabled(command);
  return true;
}

void CMp3View::RunPaneMessage(PaneMessage message) {
  switch (message) {
    case PaneMessage::Play:
      SendSelectionToPlayer(PlayerKind::Play);
      break;
    case PaneMessage::Enqueue:
      SendSelectionToPlayer(PlayerKind::Enqueue);
      break;
    case PaneMessage::Delete:
      DeleteSelection();
      break;
  }
}

void CMp3View::OnContextMenu(const QPoint& globalPos) {
  const CBuiltInResourceModule builtIn(LanguageFromEnvironment());
  const std::optional<CMenuResource> resource =
      LoadMenu(m_context.resources ? *m_context.resources : builtIn, m_nMenuId);
  const CMenuItem* popup = resource ? resource->FirstPopup() : nullptr;
  if (!popup) return;
  QMenu menu(this);
  CCommandActions actions(&menu);
  BuildMenu(&menu, *popup, actions, m_context.strings);
  // Menu entries this pane does not handle are disabled too, because IsCommandEnabled is false for
  // them.
  for (int command : actions.Commands()) actions.Find(command)->setEnabled(IsCommandEnabled(command));
  QAction* chosen = nullptr;
  connect(&menu, &QMenu::triggered, this, [&chosen](QAction* action) { chosen = action; });
  // The choice arrives through the triggered signal or as the result of exec. When the menu is
  // dismissed both leave `chosen` null and no command is sent.
  if (QAction* returned = menu.exec(globalPos)) chosen = returned;
  if (!chosen) return;
  for (int command : actions.Commands())
    if (actions.Find(command) == chosen) Q_EMIT CommandRequested(command);
}

void CMp3View::OnSelectionChanged() {
  if (m_bStatusOn) UpdateSelectionStatus();
}
