#pragma once

#include <QComboBox>
#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "catalogue/DocumentObserver.h"
#include "resources/MenuResource.h"
#include "resources/StringTable.h"
#include "settings/Settings.h"
#include "ui/frame/MenuBuilder.h"
#include "ui/frame/Pane.h"
#include "ui/tunelet/TuneletDialog.h"

class CFilterBox;
class CCatalogue;
class CMelodromeDoc;
class IReporter;
class IResourceModule;
class QMovie;
class CTrayIcon;
class CStatusPane;

inline constexpr int kStringRestore = 200;              // "&Restore", the notification icon's menu
inline constexpr int kStringFoldersWalked = 194;        // "%1 folders"
inline constexpr int kStringFilesFound = 195;           // "%1 files found"
inline constexpr int kStringFilesRead = 196;            // "%1 of %2 files read"
inline constexpr int kStringIncompleteCatalogue = 198;  // "Search stopped: the catalogue is incomplete ..."

// Where the four panes sit in the two-by-two splitter.
enum class PaneSlot : int { Tree = 0, MainList = 1, Playlists = 2, PlaylistEntries = 3 };

// What the frame needs from the application to build itself: the resources, the texts, the
// settings members and the settings store; all outlive the frame.
struct CPlayerContext;
struct CFrameContext {
  const IResourceModule* m_pResources = nullptr;
  const CStringTable* m_pStrings = nullptr;
  CAppSettings* m_pSettings = nullptr;
  ISettingsStore* m_pStore = nullptr;
  // Messages and questions (the options sheet's); null: message boxes of the frame's own.
  IReporter* m_pReporter = nullptr;
};

// What the main frame asks of the document. The application implements it over CMelodromeDoc
// (CFrameDocument); without one, an address that is a folder opens at once and the hints go
// straight to the panes.
class IFrameDocument {
public:
  virtual ~IFrameDocument() = default;
  // Opens `address`; whether it opened. Its search may still run apart (IsSearching): its end
  // then comes with hint 2 (EndCatalogueChange).
  virtual bool OpenAddress(const std::string& address) = 0;
  // The document's update notification: hints 1, 3 to 5 and 2 around an organisation change, 6
  // after the options sheet.
  virtual void UpdateAllViews(DocumentHint hint) = 0;
  // The rebuild command (F5), also asked for by a player hand-over that missed its file.
  virtual void Rebuild() = 0;
  // The progress line's cancel button, and a close of the window while a search runs.
  virtual void CancelSearch() = 0;
  // Whether the search an open or a rebuild started still runs apart.
  virtual bool IsSearching() const = 0;
  // Whether the catalogue is what a stopped search found; the status line says so until a
  // search completes.
  virtual bool WasCancelled() const = 0;
  // The catalogue whose history Edit > Undo takes back; null: nothing to undo.
  virtual CCatalogue* Catalogue() { return nullptr; }
  // The window got the focus back (where the folders could not all be watched, the catalogue is
  // checked against the disk then).
  virtual void WindowActivated() {}
};

// The main window: menu 128 and its accelerators, the toolbar and address bands with the search
// animation, the six-pane status line, the two-by-two splitter of panes, the notification icon
// and the show rule. Commands go to the pane with the focus first, then to the frame.
// Its many public members are what the panes, the application and the tests reach of the
// window, grouped below by concern, each group's code in a file of its own (MainFrame*.cpp).
class CMainFrame final : public QMainWindow, public ISearchObserver {
  Q_OBJECT
public:
  explicit CMainFrame(const CFrameContext& context, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // --- panes
  // Puts `pane` in `slot` in place of the pane there, which is deleted; the splitter takes the
  // pane's widget (Qt ownership), so the pane lives as long as the frame.
  void SetPane(PaneSlot slot, CPane* pane);
  CPane* Pane(PaneSlot slot) const { return m_panes[static_cast<int>(slot)]; }
  // The active pane: the pane holding the focus; while the focus is outside every pane (the menu
  // bar, an open menu, the address box, another window), the pane that held it last; nullptr
  // before any pane had it.
  CPane* ActivePane() const;
  CMainFileListPane* MainFileList() const;

  // --- the document
  // What the frame opens, rebuilds and sends the hints to; may be null. It must outlive the frame.
  void SetDocument(IFrameDocument* document) { m_pDocument = document; }
  IFrameDocument* Document() const { return m_pDocument; }
  // Sets how the program starts again after a change of plug-in, once the exit settings are
  // written; true when it started. The default runs the program's own executable, detached.
  void SetRestarter(std::function<bool()> restart) { m_restart = std::move(restart); }
  bool IsIncompleteNoticeShown() const;
  // The caption: the document's title, " - ", and the program title.
  void SetDocumentTitle(const QString& title);

  // StartAnimation, open the address, StopAnimation once its search is over.
  bool GoToAddress(const std::string& address);
  void AddToAddressBox(const std::string& address);
  QComboBox* AddressBox() const { return m_pAddressBox; }
  // The filter box beside it (Ctrl+F): its text filters the main file list.
  QLineEdit* FilterBox() const;
  // The address box's entries, top first.
  std::vector<std::string> AddressEntries() const;

  // Called on hints 1 and 2 by the tree pane.
  void BeginCatalogueChange();
  void EndCatalogueChange();
  void StartAnimation();
  void StopAnimation();
  bool IsAnimationRunning() const;

  // --- status line
  void SetStatusTexts(const QString& t0, const QString& t1, const QString& t3, const QString& t4,
                      const QString& t5);
  // The text shown in status pane `index` (0 to 5), for tests.
  QString StatusText(int index) const;
  // What a check of the catalogue against the disk found ("3 files changed, 12 added, 1
  // removed"), or that changes cannot all be followed, at the right end of the line until the
  // next search; an empty text changes nothing.
  void ShowDiskNotice(const QString& text);
  QString DiskNotice() const;
  bool IsMenuMode() const { return m_bMenuMode; }
  // Makes `menu` follow the menu rule (pane 0 shows the prompt of the highlighted item); the
  // panes call it for their context menus.
  void WatchMenu(QMenu* menu);
  // A context menu from menu resource `id` (its first submenu), its commands going to the frame.
  QMenu* CreateContextMenu(int id, QWidget* parent);

  // --- commands
  // Runs `command`: the active pane first, then the frame. Returns whether someone handled it.
  bool OnCommand(int command);
  // The availability and mark of `command` as the menus show them now.
  CCommandState CommandState(int command);
  // Refreshes every action's availability and mark.
  void UpdateCommandStates();
  QAction* CommandAction(int command) const { return m_actions.Find(command); }
  // Posts `message` to the active pane (queued).
  void PostToActivePane(PaneMessage message);

  Organisation GetOrganisation() const { return m_eOrganisation; }
  ListViewStyle ViewStyle() const { return m_eViewStyle; }
  bool ShowLabels() const { return m_bShowLabels; }
  QToolBar* Toolbar() const { return m_pToolbar; }
  QToolBar* AddressBand() const { return m_pAddressBand; }

  // --- show rule
  void UpdateTrayIcon();
  // Hidden in the notification area: no window; in compact mode: the compact browser (made on
  // first use), the main window hidden; otherwise the main window, the compact browser hidden.
  void ApplyShowRule();
  // What the compact browser reads and hands to the player; without them its lists are empty.
  void SetTuneletServices(CMelodromeDoc* document, const CPlayerContext* player);
  bool IsTuneletMode() const { return m_bTuneletMode; }
  // The compact browser once made, else null.
  CTuneletDialog* Tunelet() const { return m_pTunelet.get(); }
  // Minimizes the window the show rule shows (a start minimized without notification area).
  void ShowMinimizedWindow();
  // The about box (modal).
  void ShowAboutBox();
  bool IsHiddenInTray() const { return m_bHidden; }
  void SetHiddenInTray(bool hidden) { m_bHidden = hidden; }
  // What a left press on the notification icon does.
  void OnTrayIconPressed();
  bool HasTrayIcon() const;
  // The notification icon's menu: Restore, then Exit (57665).
  QMenu* TrayMenu();
  // Where the notification icon is on the screen; invalid without one.
  QRect TrayIconGeometry() const;

  // The splash of start-up (bitmap 187, string 187 with `address`).
  void ShowSplash(const std::string& address);

  // ISearchObserver, on the UI thread: the progress line; from the first report to the search's
  // end only the cancel button takes input.
  void OnSearchProgress(const CSearchProgress& progress) override;

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // MainFrame.cpp
  void CreatePanesArea();
  void ApplyComputedSplit();
  // The exit save point: the frame's members into the settings, then the keys in their order.
  void SaveExitSettings();
  // MainFrameBars.cpp
  void CreateToolbar();
  void CreateAddressBand();
  void RelayoutBands();
  void OnAddressEntered();
  void OnAddressChosen(int index);
  void OnAddressCommand();
  void CreateFilterBox();
  // Ctrl+F: the filter box, its text selected, on a shown address band.
  void FocusFilterBox();
  // MainFrameCommands.cpp
  void CreateMenusAndAccelerators();
  // The one action of `command`, in the window (for its keys) and routed to OnCommand; the
  // menus, the toolbar and the context menus all take their actions from here.
  QAction* RouteCommand(int command);
  // The pane `widget` lies in, or nullptr.
  CPane* PaneOf(const QWidget* widget) const;
  // A toolbar button's prompt in pane 0 while the pointer is on it; nullptr puts back pane 0.
  void ShowButtonPrompt(const QToolButton* button);
  bool OnFrameCommand(int command);
  bool UpdateFrameCommand(int command, CCommandState& state);
  void SetOrganisation(Organisation organisation);
  void SetViewStyle(int command);
  void MovePaneFocus(int step);
  void SendHint(DocumentHint hint);
  // MainFrameOptions.cpp: the options sheet, and on OK its values applied in order.
  void RunOptions();
  IReporter& Reporter();
  // The program's own executable started again, detached, in the install folder.
  bool StartAgain() const;
  // MainFrameStatus.cpp
  void CreateStatusLine();
  void OnMenuOpened();
  void OnMenuClosed();
  // Pane 0 over the whole line (a menu is open) or back at its width.
  // Pane 0 over the whole line (the other panes hidden) while a menu is open or a toolbar
  // button's prompt shows, or back to its own width.
  void SpreadPane0(bool spread);
  // A first start (no stored size): the size and place that show the whole toolbar on the screen.
  void FitFirstStartSize();
  void OnMenuHovered(QAction* action);
  void ShowSearchProgressLine(bool show);
  void EndSearchProgress();
  void UpdateIncompleteNotice();
  // Ends the progress line and the animation unless the search runs on apart.
  void EndSearchUnlessRunning();

  CFrameContext m_context;
  const CStringTable& m_strings;
  CAppSettings& m_settings;

  CCommandActions m_actions;
  IFrameDocument* m_pDocument = nullptr;
  std::function<bool()> m_restart;
  bool m_bRestartAtExit = false;
  bool m_bCloseAfterCatalogue = false;  // the window closes when the running search has ended
  std::unique_ptr<IReporter> m_pOwnReporter;
  QWidget* m_pSelf = this;

  // Members of the design, with its start values.
  bool m_bShowToolbar = true;
  bool m_bShowAddressBar = true;
  bool m_bShowLabels = true;
  Organisation m_eOrganisation = Organisation::ArtistAlbum;
  bool m_bOrgIconDirty = true;
  ListViewStyle m_eViewStyle = ListViewStyle::Details;
  bool m_bHidden = false;
  bool m_bTuneletMode = false;
  bool m_bTuneletCreated = false;
  bool m_bMenuMode = false;
  int m_nOpenMenus = 0;
  QString m_strLastPane0;  // the last non-empty pane-0 text of SetStatusTexts
  bool m_bPane0Saved = false;
  bool m_bPane0Spread = false;
  QString m_strSavedPane0;

  // Bars.
  QToolBar* m_pToolbar = nullptr;
  QToolBar* m_pAddressBand = nullptr;
  QComboBox* m_pAddressBox = nullptr;
  CFilterBox* m_pFilterBox = nullptr;
  QLabel* m_pAnimationLabel = nullptr;
  QMovie* m_pMovie = nullptr;
  QToolButton* m_pViewStyleButton = nullptr;
  QList<QToolButton*> m_toolButtons;
  QSize m_labelledButtonSize;
  QList<QIcon> m_stripIcons;  // bitmap 160

  // Status line: six panes and the search progress line.
  std::array<CStatusPane*, 6> m_status{};
  QWidget* m_pProgressLine = nullptr;
  QLabel* m_pProgressText = nullptr;
  CStatusPane* m_pIncomplete = nullptr;
  CStatusPane* m_pDiskNotice = nullptr;

  // Panes.
  QSplitter* m_pRows = nullptr;
  std::array<QSplitter*, 2> m_rowSplitters{};
  std::array<CPane*, 4> m_panes{};
  // The pane that had the focus last: it stays the active pane while the focus is elsewhere (the
  // menu bar, an open menu, the address box).
  CPane* m_pLastPane = nullptr;

  // Whether minimizing may hide the window: an icon is there, and a notification area to show it.
  bool CanHideInTray() const;
  // The rebuild command's work (F5), also asked for by a player hand-over that missed its file.
  void RunRebuild();
  void CreateTunelet();
  void OnTuneletMinimized();
  // A window hidden in the notification area comes back when the area goes.
  void ShowIfTrayGone();

  CMelodromeDoc* m_pTuneletDocument = nullptr;
  const CPlayerContext* m_pTuneletPlayer = nullptr;
  std::unique_ptr<CTuneletDialog> m_pTunelet;

  std::unique_ptr<CTrayIcon> m_pTrayIcon;
  QMenu* m_pTrayMenu = nullptr;
  bool m_bExitSaved = false;
  bool m_bSearching = false;
  bool m_bOpeningAddress = false;  // within GoToAddress
  bool m_bSplitShown = false;
  bool m_bCloseAfterSearch = false;
  static constexpr int kIdleUpdateMs = 250;
};
