// The menus, the accelerators, command routing, availability and marks.
#include <QActionGroup>
#include <QApplication>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>

#include "catalogue/Catalogue.h"
#include "resources/ResourceModule.h"
#include "ui/dialogs/UndoCommand.h"
#include "ui/frame/CommandIds.h"
#include "ui/frame/MainFrame.h"

// Turns numeric command ids into shared actions and carries each one from a menu or key to the
// code that runs it. A triggered action arrives in OnCommand, which refreshes the states, refuses
// a disabled command, and offers the rest to the active pane before OnFrameCommand. Availability
// takes the same way round: UpdateCommandStates asks CommandState about each known command, pane
// first and frame second, and writes the answer into the action. Marks are derived from the
// frame's members, so a command changes the member and the next refresh moves the mark. Menus and
// accelerators are set up before the routing loop, which covers the actions known by then.
void CMainFrame::CreateMenusAndAccelerators() {
  const std::optional<CMenuResource> menu = LoadMenu(*m_context.m_pResources, 128);
  if (menu) BuildMenuBar(menuBar(), *menu, m_actions, m_strings);
  for (QMenu* sub : menuBar()->findChildren<QMenu*>()) WatchMenu(sub);
  ApplyAccelerators(LoadAccelerators(*m_context.m_pResources, 128), m_actions);
  // F10 opens the first menu, as on every desktop of this platform.
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(menuKey, &QShortcut::activated, this, [this] {
    for (QAction* menu : menuBar()->actions()) {
      if (!menu->isVisible()) continue;
      menuBar()->setActiveAction(menu);
      return;
    }
  });
  // Actions of an exclusive group are drawn with a radio mark.
  for (const auto& group :
       {std::initializer_list<int>{cmd::kOrgArtistAlbum, cmd::kOrgGenreArtist, cmd::kOrgAlbumArtist},
        std::initializer_list<int>{cmd::kSmallIcons, cmd::kLargeIcons, cmd::kList, cmd::kDetails}}) {
    // A QActionGroup is exclusive unless told otherwise, so checking one of its actions unchecks
    // the one checked before.
    auto* actionGroup = new QActionGroup(this);
    for (int command : group) actionGroup->addAction(m_actions.Action(command));
  }
  // Every command has one action; those no menu shows still need to be in the window for their
  // keys to work.
  for (int command : m_actions.Commands()) RouteCommand(command);
}

// May be called again for the same command, as TrayMenu does for Exit. The property on the action
// remembers the first call; without it a second connection would run the command twice for each
// trigger.
QAction* CMainFrame::RouteCommand(int command) {
  QAction* action = m_actions.Action(command);
  if (action->property("melodromeRouted").toBool()) return action;
  action->setProperty("melodromeRouted", true);
  // A window shortcut fires only when its action belongs to a widget of the active window, so the
  // action is added to the frame as well as to its menu.
  addAction(action);
  action->setShortcutContext(Qt::WindowShortcut);
  connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
  return action;
}

// Returns a menu even when the resource is missing or has no popup; it is then empty. A parent, if
// given, owns it.
QMenu* CMainFrame::CreateContextMenu(int id, QWidget* parent) {
  auto* menu = new QMenu(parent);
  const std::optional<CMenuResource> resource = LoadMenu(*m_context.m_pResources, id);
  if (resource && resource->FirstPopup() != nullptr) {
    BuildMenu(menu, *resource->FirstPopup(), m_actions, m_strings);
  }
  // Actions new to this menu (a context menu's own commands) are routed like the others.
  for (QAction* action : menu->actions()) {
    // Entries without a command carry no data, which reads as 0, and are passed over.
    if (const int command = action->data().toInt(); command != 0) RouteCommand(command);
  }
  connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
  WatchMenu(menu);
  return menu;
}

// Returns true when a pane or the frame took the command, false when it was refused or nobody
// knows it.
bool CMainFrame::OnCommand(int command) {
  // While a search runs only the window itself answers (the progress line has its own button).
  if (m_bSearching) return false;
  // The states may date from before the last change of selection or focus, so they are renewed
  // before the enabled flag is trusted. An id without an action passes the check below.
  UpdateCommandStates();
  if (QAction* action = m_actions.Find(command); action != nullptr && !action->isEnabled()) return false;
  if (CPane* pane = ActivePane(); pane != nullptr && pane->OnPaneCommand(command)) return true;
  return OnFrameCommand(command);
}

// The message is delivered from the event loop, after the current command has returned, and to the
// pane that was active when the command was given, even if the focus has moved since.
void CMainFrame::PostToActivePane(PaneMessage message) {
  CPane* pane = ActivePane();
  if (pane == nullptr) return;
  // The QPointer becomes null when the widget is destroyed; the raw pane pointer is used only
  // while the widget still exists, otherwise the message is dropped.
  QPointer<QWidget> widget = pane->PaneWidget();
  QMetaObject::invokeMethod(
      this,
      [widget, pane, message] {
        if (widget) pane->OnPaneMessage(message);
      },
      Qt::QueuedConnection);
}

// True means that the id belongs to the frame, even if there was nothing to do, such as undo
// without a catalogue. Only ids without a case give false.
bool CMainFrame::OnFrameCommand(int command) {
  switch (command) {
    case cmd::kAddress:
      OnAddressCommand();
      return true;
    case cmd::kPlay:
      PostToActivePane(PaneMessage::Play);
      return true;
    case cmd::kEnqueue:
      PostToActivePane(PaneMessage::Enqueue);
      return true;
    case cmd::kDelete:
      PostToActivePane(PaneMessage::Delete);
      return true;
    case cmd::kRebuildCache:
      if (m_settings.UseCachedCatalog) RunRebuild();
      return true;
    case cmd::kTunelet:
      m_bTuneletMode = true;
      ApplyShowRule();
      return true;
    case cmd::kAbout:
      ShowAboutBox();
      return true;
    case cmd::kOptions:
      RunOptions();
      return true;
    case cmd::kExit:
      close();
      return true;
    case cmd::kUndo:
      if (CCatalogue* catalogue = m_pDocument != nullptr ? m_pDocument->Catalogue() : nullptr)
        RunUndoCommand(this, *catalogue, m_strings, Reporter());
      // The history may have changed, and with it the caption and availability of the undo item.
      UpdateCommandStates();
      return true;
    case cmd::kSelectAll:
      if (CMainFileListPane* list = MainFileList()) {
        list->PaneWidget()->setFocus(Qt::OtherFocusReason);
        list->SelectAll();
      }
      return true;
    case cmd::kOrgArtistAlbum:
      SetOrganisation(Organisation::ArtistAlbum);
      return true;
    case cmd::kOrgGenreArtist:
      SetOrganisation(Organisation::GenreArtist);
      return true;
    case cmd::kOrgAlbumArtist:
      SetOrganisation(Organisation::AlbumArtist);
      return true;
    case cmd::kAllColumns:
      if (CMainFileListPane* list = MainFileList()) list->ToggleAllColumns();
      if (CPane* entries = Pane(PaneSlot::PlaylistEntries)) entries->ToggleAllColumns();
      return true;
    case cmd::kToolbar:
      m_bShowToolbar = !m_bShowToolbar;
      RelayoutBands();
      return true;
    case cmd::kAddressBar:
      m_bShowAddressBar = !m_bShowAddressBar;
      RelayoutBands();
      return true;
    case cmd::kTextLabels:
      m_bShowLabels = !m_bShowLabels;
      RelayoutBands();
      return true;
    case cmd::kStatusBar:
      statusBar()->setVisible(!statusBar()->isVisible());
      return true;
    case cmd::kSmallIcons:
    case cmd::kLargeIcons:
    case cmd::kList:
    case cmd::kDetails:
    case cmd::kArrangeIcons:
    case cmd::kSortIcons:
      SetViewStyle(command);
      return true;
    // The sum relies on the four style ids being consecutive and in the order of ListViewStyle.
    // With the style at 3, (3 + 1) % 4 is 0 and the command is kSmallIcons again.
    case cmd::kViewStyleButton:
      // From details: small icons, large icons, list, details again.
      SetViewStyle(cmd::kSmallIcons + (static_cast<int>(m_eViewStyle) + 1) % 4);
      return true;
    case cmd::kNextPane:
      MovePaneFocus(1);
      return true;
    case cmd::kPrevPane:
      MovePaneFocus(-1);
      return true;
    default:
      return false;
  }
}

// A pane that returns true has the last word; otherwise the same state object goes on to the
// frame. During a search neither is asked, so everything is disabled.
CCommandState CMainFrame::CommandState(int command) {
  CCommandState state;
  if (m_bSearching) {
    state.m_bEnabled = false;
    return state;
  }
  CPane* pane = ActivePane();
  if (pane != nullptr && pane->OnUpdatePaneCommand(command, state)) return state;
  UpdateFrameCommand(command, state);
  return state;
}

bool CMainFrame::UpdateFrameCommand(int command, CCommandState& state) {
  using Mark = CCommandState::Mark;
  switch (command) {
    // Commands that act on a selection wait for a pane that has one; the frame alone has none.
    case cmd::kPlay:
    case cmd::kEnqueue:
    case cmd::kProperties:
    case cmd::kTagsFromName:
    case cmd::kDelete:
    case cmd::kRename:
    case cmd::kExport:
    case cmd::kCopy:
    case cmd::kAddToPlaylist:
    case cmd::kSavePlaylist:
    case cmd::kSavePlaylistAs:
    case cmd::kMoveUp:
    case cmd::kMoveDown:
    case cmd::kPaste:
    case cmd::kNewDocument:
    case cmd::kOpenDocument:
    case cmd::kExportAll:
    case cmd::kCategoryToPlaylist:
    case cmd::kShuffle:
    case cmd::kClearPlaylist:
      // Reached only when the active pane has not answered for the command, or there is no active
      // pane.
      state.m_bEnabled = false;
      return true;
    case cmd::kRebuildCache:
      state.m_bEnabled = m_settings.UseCachedCatalog;
      return true;
    case cmd::kUndo: {
      const CCatalogue* catalogue = m_pDocument != nullptr ? m_pDocument->Catalogue() : nullptr;
      state.m_bEnabled = catalogue != nullptr && !catalogue->History().IsEmpty();
      return true;
    }
    case cmd::kOrgArtistAlbum:
    case cmd::kOrgGenreArtist:
    case cmd::kOrgAlbumArtist: {
      const Organisation org = command == cmd::kOrgArtistAlbum   ? Organisation::ArtistAlbum
                               : command == cmd::kOrgGenreArtist ? Organisation::GenreArtist
                                                                 : Organisation::AlbumArtist;
      state.m_mark = Mark::Radio;
      state.m_bMarked = org == m_eOrganisation;
      return true;
    }
    case cmd::kAllColumns: {
      const CMainFileListPane* list = MainFileList();
      state.m_mark = Mark::Check;
      // The mark follows the main list alone, although the command toggles the playlist entries
      // too.
      state.m_bMarked = list != nullptr && list->IsDisplayAll();
      return true;
    }
    case cmd::kToolbar:
      state.m_mark = Mark::Check;
      state.m_bMarked = m_bShowToolbar;
      return true;
    case cmd::kAddressBar:
      state.m_mark = Mark::Check;
      state.m_bMarked = m_bShowAddressBar;
      return true;
    case cmd::kTextLabels:
      state.m_mark = Mark::Check;
      state.m_bMarked = m_bShowLabels;
      return true;
    case cmd::kStatusBar:
      state.m_mark = Mark::Check;
      // isVisibleTo tells whether the bar itself is hidden, so the mark stays right while the
      // whole frame is hidden.
      state.m_bMarked = statusBar()->isVisibleTo(this);
      return true;
    case cmd::kSmallIcons:
    case cmd::kLargeIcons:
    case cmd::kList:
    case cmd::kDetails:
      state.m_mark = Mark::Radio;
      // With the style at 2, the command two above kSmallIcons is marked and the other three are
      // not.
      state.m_bMarked = command - cmd::kSmallIcons == static_cast<int>(m_eViewStyle);
      return true;
    case cmd::kArrangeIcons:
      state.m_bEnabled =
          m_eViewStyle == ListViewStyle::SmallIcons || m_eViewStyle == ListViewStyle::LargeIcons;
      return true;
    default:
      return true;  // always available
  }
}

void CMainFrame::UpdateCommandStates() {
  for (int command : m_actions.Commands()) {
    QAction* action = m_actions.Find(command);
    const CCommandState state = CommandState(command);
    action->setEnabled(state.m_bEnabled);
    // Checkable comes before checked, since an action that is not checkable cannot show a mark.
    // setChecked does not emit triggered, so this refresh runs no command.
    action->setCheckable(state.m_mark != CCommandState::Mark::None);
    if (action->isCheckable()) action->setChecked(state.m_bMarked);
  }
  // The undo item names what it would undo; its caption from the menu when there is nothing.
  if (QAction* undo = m_actions.Find(cmd::kUndo)) {
    // The menu's caption is saved on the first pass, before setText replaces it. Later passes read
    // the property; reading the text again would take an earlier undo description for the caption.
    QVariant caption = undo->property("melodromeCaption");
    if (!caption.isValid()) {
      caption = undo->text();
      undo->setProperty("melodromeCaption", caption);
    }
    const CCatalogue* catalogue = m_pDocument != nullptr ? m_pDocument->Catalogue() : nullptr;
    undo->setText(UndoMenuText(catalogue != nullptr ? catalogue->History().Last() : nullptr,
                               caption.toString(), m_strings));
  }
}

// Does nothing without a document, so the menu, the options and the Tunelet can call it without a
// check of their own.
void CMainFrame::RunRebuild() {
  if (!m_pDocument) return;
  StartAnimation();
  m_pDocument->Rebuild();
  EndSearchUnlessRunning();
}

void CMainFrame::SendHint(DocumentHint hint) {
  if (m_pDocument) {
    m_pDocument->UpdateAllViews(hint);
    return;
  }
  // dynamic_cast gives null for an empty slot as well as for a pane that does not observe the
  // document, so both are skipped.
  for (CPane* pane : m_panes) {
    if (auto* observer = dynamic_cast<IDocumentObserver*>(pane)) observer->OnDocumentUpdate(hint);
  }
}

void CMainFrame::SetOrganisation(Organisation organisation) {
  if (organisation == m_eOrganisation) return;
  // Set before the hints go out, so that an observer that asks the frame meanwhile gets the new
  // organisation.
  m_eOrganisation = organisation;
  m_bOrgIconDirty = true;
  // Indexed by the value of Organisation, so the order must match the enum: value 1 picks
  // HINT_GENRE_ARTIST. A new organisation needs its entry here.
  static constexpr DocumentHint kHints[] = {DocumentHint::HINT_ARTIST_ALBUM, DocumentHint::HINT_GENRE_ARTIST,
                                            DocumentHint::HINT_ALBUM_ARTIST};
  SendHint(DocumentHint::HINT_CATALOGUE_CLEARING);
  SendHint(kHints[static_cast<int>(organisation)]);
  SendHint(DocumentHint::HINT_CATALOGUE_READY);
  // The organisation icon follows at the next status update; draw it now if none comes.
  SetStatusTexts({}, StatusText(1), {}, {}, {});
}

void CMainFrame::SetViewStyle(int command) {
  CMainFileListPane* list = MainFileList();
  if (list != nullptr) list->ArrangeItems();
  // These two only arrange the items. Their ids are not styles, so they must not reach the
  // subtraction below.
  if (command == cmd::kArrangeIcons || command == cmd::kSortIcons) return;
  // The style is kept even without a main list, so the marks and the style button still follow it.
  m_eViewStyle = static_cast<ListViewStyle>(command - cmd::kSmallIcons);
  if (list != nullptr) list->SetViewStyle(m_eViewStyle);
  UpdateCommandStates();
}

// Step is 1 or -1. Adding 4 keeps the remainder from going negative: from slot 0 backwards, (0 - 1
// + 4) % 4 is 3. With no active pane found, forward starts at slot 0 and backward at slot 3.
void CMainFrame::MovePaneFocus(int step) {
  int current = -1;
  CPane* active = ActivePane();
  for (int i = 0; i < 4; ++i) {
    if (m_panes[i] == active) current = i;
  }
  // Tree, main list, playlists, entries, and round again.
  const int next = current < 0 ? (step > 0 ? 0 : 3) : (current + step + 4) % 4;
  // If the slot is empty, the focus stays where it is.
  if (m_panes[next] != nullptr)
    m_panes[next]->PaneWidget()->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}
