#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <array>
#include <vector>

#include "settings/Organisation.h"
#include "ui/frame/TransparentBitmap.h"

class CAudioFile;
class CCategoryNode;
class CCoverLoader;
struct CCover;
class CMelodromeDoc;
class CPlaylist;
class CStringTable;
class CTuneletRowDelegate;
class IResourceModule;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QToolBar;
class QToolButton;
struct CAppSettings;
struct CPlayerContext;
enum class PlayerKind : int;

// What the compact browser reads and hands on; everything outlives it.
struct CTuneletContext {
  CMelodromeDoc* document = nullptr;  // null: every level is empty
  const CStringTable* strings = nullptr;
  const IResourceModule* resources = nullptr;
  const CAppSettings* settings = nullptr;  // "DoubleClickAction" and the highlight colour
  const CPlayerContext* player = nullptr;  // null: play and enqueue do nothing
};

// What the rows list: the top nodes of an organisation, the playlists found, or audio files.
enum class TuneletLevel : int { Files = 0, Categories = 1, Playlists = 2 };
// The five row icons, in the order of the level icon bitmaps.
enum class TuneletIcon : int { Artist = 0, Genre = 1, Album = 2, Playlist = 3, File = 4 };

// CTuneletDialog: the small window that stands in for the main window when the user only picks
// and plays music. Its toolbar switches between the artists, genres, albums and playlists of the
// catalogue; a double click or Enter goes down to the files, and play and enqueue hand what the
// selected row stands for to the player. Rows are sorted as people read them. The main frame
// owns it and decides when it shows; closing it ends the program.
// Its public members are what the main frame and the tests reach of the window.
class CTuneletDialog final : public QDialog {
  Q_OBJECT
public:
  explicit CTuneletDialog(const CTuneletContext& context, QWidget* parent = nullptr);
  ~CTuneletDialog() override;

  // Level 1 of `organisation`: the artists for Artist / Album, the genres for Genre / Artist, the
  // albums for Album / Artist. Also ends a catalogue change.
  void ShowOrganisationList(Organisation organisation);
  // The catalogue is about to change: every row goes, and the commands do nothing until
  // ShowOrganisationList.
  void DropCatalogue();
  // Rows naming what the catalogue no longer lists (a playlist deleted or saved, entries removed
  // while the main window showed) are listed again from the document, the selection kept where
  // its row is still there.
  void BringUpToDate();
  // Shown, restored when minimized, and brought to the front.
  void ShowInFront();

  // Carries out one of the toolbar's commands (32818 to 32821, 32824 to 32826).
  void OnCommand(int command);

  TuneletLevel Level() const { return m_eLevel; }
  TuneletIcon Icon() const { return m_eIcon; }
  QListWidget* List() const { return m_pList; }
  QToolBar* Toolbar() const { return m_pToolbar; }
  // The toolbar button of `command`, or null.
  QToolButton* Button(int command) const;
  // The rows' texts, top to bottom.
  QStringList RowTexts() const;
  // The band under the files' rows that shows the cover of the file the list is on (level 0
  // only), and what reads the covers for it.
  QLabel* Cover() const { return m_pCover; }
  CCoverLoader* CoverLoader() const { return m_pCoverLoader; }

  // The seven buttons of 26 by 26 pixels take 182 pixels; the toolbar is centred on them.
  static constexpr int kButtonSize = 26;
  static constexpr int kButtonsWidth = 7 * kButtonSize;

Q_SIGNALS:
  // The large-mode button: the main window comes back.
  void LargeModeRequested();
  // The close box or the system menu's Close: the program ends.
  void ExitRequested();
  // The window was minimized by the user.
  void Minimized();
  // The one file handed to the player was missing and the user asked for a fresh search.
  void RefreshRequested();

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CreateToolbar();
  // Its frame's bottom-right corner on the work area's, the frame as the window manager draws
  // it, or, before it has framed this window, as it framed another window of the program.
  void PlaceAtScreenCorner();
  QMargins FrameMargins() const;
  // Until the window has once been seen framed and wholly inside the work area, places it again
  // when it is not: the frame is known only some time after the window shows, and the first
  // placement cannot count it.
  void KeepInsideWorkArea();
  // Empties the list and adds one row per (text, element), sorted by text, the first selected.
  void Fill(std::vector<std::pair<QString, const void*>> rows);
  void FillCategories(TuneletIcon icon);
  void FillPlaylists();
  void FillFiles(const std::vector<const CAudioFile*>& records);
  // The rows the current level would list now, from the document.
  std::vector<std::pair<QString, const void*>> CurrentRows() const;
  void SetIcon(TuneletIcon icon);
  // Level 0 shares the list's place with the cover band; the other levels have it whole.
  void ShowCoverBand(bool shown);
  // The list is on another row: its file's cover is asked for (read on the loader's thread).
  void FollowCurrentRow();
  void ShowLoadedCover(const CCover& cover);
  // Double click or Enter on the selected row.
  void OnDefaultCommand();
  // The records the selected row stands for, in the order the player gets them.
  std::vector<const CAudioFile*> SelectedRecords() const;
  void SendSelected(PlayerKind kind);
  const void* SelectedElement() const;

  CTuneletContext m_context;
  TuneletLevel m_eLevel = TuneletLevel::Categories;
  TuneletIcon m_eIcon = TuneletIcon::Artist;
  // The node or playlist whose files level 0 lists; the level-1 or level-2 element.
  const CCategoryNode* m_pSourceNode = nullptr;
  const CPlaylist* m_pSourcePlaylist = nullptr;
  bool m_bCatalogueChanging = false;
  bool m_bKeepInside = true;
  bool m_bInsideCheckPending = false;
  bool m_bPlacedWithOwnFrame = false;
  int m_nPlacements = 0;

  std::array<CTransparentBitmap, 5> m_icons;
  QToolBar* m_pToolbar = nullptr;
  QListWidget* m_pList = nullptr;
  QLabel* m_pStrip = nullptr;
  QLabel* m_pCover = nullptr;
  CCoverLoader* m_pCoverLoader = nullptr;
  QRect m_listRect;  // the list's place without the cover band
  CTuneletRowDelegate* m_pDelegate = nullptr;
};
