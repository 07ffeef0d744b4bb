/*
 * Runs a small fixed-size window that browses the catalogue and hands files to a player. Rows
 * travel from the document as pairs of text and element address; Fill sorts them and stores each
 * address in its list item, and m_eLevel tells which type that address is cast back to. Toolbar
 * buttons arrive in OnCommand, Enter and double clicks in OnDefaultCommand, and these refill the
 * list, send the selected row's files or emit a signal. The rows own nothing, so DropCatalogue has
 * to run before catalogue elements go away, and ShowOrganisationList afterwards to fill the list
 * again. Window events meanwhile schedule placement checks until the framed window sits inside the
 * work area or the tries run out.
 */
#include "ui/tunelet/TuneletDialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <unordered_set>

#include "audio/AudioFile.h"
#include "catalogue/MelodromeDoc.h"
#include "player/PlayerCommands.h"
#include "resources/ResourceModule.h"
#include "settings/Settings.h"
#include "ui/CoverPicture.h"
#include "ui/ReadingOrder.h"
#include "ui/ResourcePictures.h"
#include "ui/WindowFront.h"
#include "ui/frame/CommandIds.h"
#include "ui/frame/MenuBuilder.h"
#include "ui/tunelet/TuneletRowDelegate.h"

namespace {

constexpr int kDialog = 188;
constexpr int kToolbarImages = 189;  // normal; 190 under the pointer
constexpr int kToolbarHotImages = 190;
constexpr int kSideStrip = 192;
constexpr int kImageSize = 18;
// The level icons by TuneletIcon: artist, genre, album, playlist, file.
constexpr int kLevelIcons[] = {196, 195, 197, 194, 193};
// Left to right: play, enqueue, artists, genres, albums, playlists, large mode; button i shows
// image i.
constexpr int kButtons[] = {cmd::kTuneletPlay, cmd::kTuneletEnqueue, cmd::kArtistView, cmd::kGenreView,
                            cmd::kAlbumView,   cmd::kPlaylistView,   cmd::kLargeMode};

// The dialog's layout in dialog units: the window 130 by 145, the toolbar in the top 20, the list
// at 16,20 sized 112 by 123, the side strip at 1,20 sized 15 by 123.
constexpr QRect kListUnits(16, 20, 112, 123);
constexpr QRect kStripUnits(1, 20, 15, 123);
// At level 0 the bottom of the list's place shows the cover of the file the list is on.
constexpr int kCoverBandUnits = 56;
constexpr QSize kWindowUnits(130, 145);

// Dialog units in pixels of `font`: a quarter of its average character width across, an eighth
// of its height down, as dialog templates are laid out.
struct CDialogUnits {
  explicit CDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters' width over 26 is twice the average width, so adding 1 before halving rounds
    // to the nearest pixel: a width of 338 gives 13, then 14 / 2 = 7 for an average of 6.5. The
    // floor of 1 keeps a font without metrics from collapsing the layout to nothing.
    m_nBaseX = std::max(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
    m_nBaseY = std::max(1, metrics.height());
  }
  // Multiplies before dividing, so that whole-number division loses less: with a base of 6, 130
  // units give 780 / 4 = 195 pixels.
  int X(int units) const { return units * m_nBaseX / 4; }
  int Y(int units) const { return units * m_nBaseY / 8; }
  QRect Rect(const QRect& units) const {
    return {X(units.x()), Y(units.y()), X(units.width()), Y(units.height())};
  }
  int m_nBaseX;
  int m_nBaseY;
};

QString DecodedName(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// The names are copied into QStrings, but the addresses still point into the document, so the
// pairs are good only while its nodes stay where they are.
std::vector<std::pair<QString, const void*>> NodeRows(std::span<const CCategoryTop> nodes) {
  std::vector<std::pair<QString, const void*>> rows;
  rows.reserve(nodes.size());
  for (const CCategoryTop& node : nodes) {
    const std::string_view name = node.Name();
    // The cast to the base class comes before the address loses its type, because SelectedRecords
    // and OnDefaultCommand cast it back to CCategoryNode. A void pointer must return to the same
    // type it came from, or a base at another offset would be misread.
    rows.emplace_back(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                      static_cast<const CCategoryNode*>(&node));
  }
  return rows;
}

std::vector<std::pair<QString, const void*>> RecordRows(const std::vector<const CAudioFile*>& records) {
  std::vector<std::pair<QString, const void*>> rows;
  rows.reserve(records.size());
  for (const CAudioFile* record : records)
    rows.emplace_back(QString::fromStdString(record->GetDisplayName()), record);
  return rows;
}

std::vector<const CAudioFile*> FilesOf(const CCategoryNode& node) {
  return {node.Files().begin(), node.Files().end()};
}

// Keeps the playlist's own order, which is the order SelectedRecords passes on to the player; only
// the displayed rows are sorted.
std::vector<const CAudioFile*> EntriesOf(const CPlaylist& playlist) {
  std::vector<const CAudioFile*> entries;
  entries.reserve(playlist.GetCount());
  for (std::size_t i = 0; i < playlist.GetCount(); ++i) entries.push_back(playlist.GetAt(i));
  return entries;
}

// An index at or beyond the count means that the playlist is not in the document's list.
bool ListsPlaylist(const CMelodromeDoc& document, const CPlaylist* playlist) {
  const CPlaylistList& playlists = document.Playlists();
  return playlists.IndexOf(playlist) < playlists.GetCount();
}

}  // namespace

// Places every child by hand inside a fixed size, without a layout. The context's pointers may be
// null, and each is checked before use. The list stays empty here; rows first appear when
// ShowOrganisationList or a toolbar command fills it.
CTuneletDialog::CTuneletDialog(const CTuneletContext& context, QWidget* parent)
    : QDialog(parent), m_context(context) {
  // A window of its own in the task bar, with a close box and a minimize box, and no way to be
  // resized.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setObjectName(QStringLiteral("tunelet"));
  const IResourceModule* resources = m_context.resources;
  if (resources != nullptr)
    setWindowTitle(QString::fromStdString(LoadDialogTexts(*resources, kDialog).Get(0)));

  const CDialogUnits units(font());
  // The window never gets narrower than the buttons plus 8 pixels. With a horizontal base of 6 the
  // units give 195 pixels and win over 182 + 8 = 190; with a base of 5 they give 162, and 190 is
  // used.
  const QSize size(std::max(units.X(kWindowUnits.width()), kButtonsWidth + 8),
                   units.Y(kWindowUnits.height()));
  setFixedSize(size);

  for (std::size_t i = 0; i < m_icons.size(); ++i) {
    if (resources != nullptr)
      m_icons[i] = CTransparentBitmap(LoadBitmap(*resources, kLevelIcons[i], devicePixelRatioF()));
  }

  m_pStrip = new QLabel(this);
  m_pStrip->setObjectName(QStringLiteral("tuneletStrip"));
  m_pStrip->setAlignment(Qt::AlignCenter);
  m_pStrip->setGeometry(units.Rect(kStripUnits));
  if (resources != nullptr) m_pStrip->setPixmap(LoadBitmap(*resources, kSideStrip, devicePixelRatioF()));

  const CRgbColor highlight = m_context.settings != nullptr ? m_context.settings->HighlightColor
                                                            : CAppSettings::kDefaultHighlightColor;
  m_pDelegate = new CTuneletRowDelegate(font(), QColor(highlight.red, highlight.green, highlight.blue), this);
  int iconHeight = 0;
  for (const CTransparentBitmap& icon : m_icons) iconHeight = std::max(iconHeight, icon.Height());
  // Rows are as tall as the taller of a text line and the tallest icon of all five, so the height
  // need not change when SetIcon switches levels.
  m_pDelegate->SetRowHeight(std::max(QFontMetrics(font()).height(), iconHeight));

  m_pList = new QListWidget(this);
  m_pList->setObjectName(QStringLiteral("tuneletList"));
  m_pList->setItemDelegate(m_pDelegate);
  m_pList->setUniformItemSizes(true);
  m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_pList->setFrameShape(QFrame::Box);
  m_pList->setFrameShadow(QFrame::Plain);
  QRect listRect = units.Rect(kListUnits);
  // QRect's right and bottom are the last pixels inside, hence the - 1. The clamp keeps the list
  // within the window where the rounded units would reach past its edge.
  listRect.setRight(std::min(listRect.right(), size.width() - 1));
  listRect.setBottom(std::min(listRect.bottom(), size.height() - 1));
  m_pList->setGeometry(listRect);
  m_listRect = listRect;
  // Key presses go to the list itself and mouse events to its viewport, so the filter is installed
  // on both.
  m_pList->installEventFilter(this);
  connect(m_pList, &QListWidget::currentRowChanged, this, &CTuneletDialog::FollowCurrentRow);

  m_pCover = new QLabel(this);
  m_pCover->setObjectName(QStringLiteral("tuneletCover"));
  m_pCover->setAlignment(Qt::AlignCenter);
  m_pCover->setFrameShape(QFrame::Box);
  m_pCover->setAutoFillBackground(true);
  QPalette coverPalette = m_pCover->palette();
  coverPalette.setColor(QPalette::Window, Qt::white);
  m_pCover->setPalette(coverPalette);
  // The band takes at most half of the list's place, so rows stay visible above it. With a
  // vertical base of 13 the list is 199 pixels high, and the band is the smaller of 91 and 99,
  // that is 91.
  const int band = std::min(units.Y(kCoverBandUnits), listRect.height() / 2);
  m_pCover->setGeometry(listRect.left(), listRect.bottom() - band + 1, listRect.width(), band);
  m_pCover->hide();
  // The loader is asked for device pixels, so covers stay sharp on dense screens: a band of 91
  // gives a side of 87 at ratio 1 and 174 at ratio 2. ShowLoadedCover sets the same ratio on the
  // pixmap to bring it back to 87 on screen.
  const int coverSide = static_cast<int>((band - 4) * devicePixelRatioF());
  m_pCoverLoader = new CCoverLoader(QSize(coverSide, coverSide), this);
  connect(m_pCoverLoader, &CCoverLoader::Loaded, this, &CTuneletDialog::ShowLoadedCover);
  m_pList->viewport()->installEventFilter(this);
  // Needs both the delegate and the list, so it can't move above their creation.
  SetIcon(TuneletIcon::Artist);

  CreateToolbar();
  // F4 switched to the Tunelet; the same key switches back, as the large-mode button does.
  auto* back = new QShortcut(QKeySequence(Qt::Key_F4), this);
  connect(back, &QShortcut::activated, this, [this] { OnCommand(cmd::kLargeMode); });
  PlaceAtScreenCorner();
  m_pList->setFocus(Qt::OtherFocusReason);
}

CTuneletDialog::~CTuneletDialog() = default;

void CTuneletDialog::CreateToolbar() {
  m_pToolbar = new QToolBar(this);
  m_pToolbar->setObjectName(QStringLiteral("tuneletToolbar"));
  m_pToolbar->setMovable(false);
  m_pToolbar->setFloatable(false);
  m_pToolbar->setIconSize(QSize(kImageSize, kImageSize));
  // The buttons side by side, so that the seven take exactly their 182 pixels.
  m_pToolbar->setContentsMargins(0, 0, 0, 0);
  m_pToolbar->layout()->setContentsMargins(0, 0, 0, 0);
  m_pToolbar->layout()->setSpacing(0);
  const QList<QIcon> images =
      m_context.resources != nullptr
          ? LoadToolbarIcons(*m_context.resources, kToolbarImages, kToolbarHotImages, kImageSize)
          : QList<QIcon>();
  for (int i = 0; i < static_cast<int>(std::size(kButtons)); ++i) {
    const int command = kButtons[i];
    auto* action = new QAction(this);
    // Button() finds a button again by this number.
    action->setData(command);
    if (i < images.size()) action->setIcon(images[i]);
    if (m_context.strings != nullptr) {
      action->setToolTip(ToolTipText(*m_context.strings, command));
      action->setStatusTip(PromptText(*m_context.strings, command));
    }
    connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    auto* button = new QToolButton(m_pToolbar);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    // Keeps the buttons out of the Tab order, so the keyboard stays with the list.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setIconSize(QSize(kImageSize, kImageSize));
    m_pToolbar->addWidget(button);
  }
  // Centred on its buttons, 3 pixels from the top.
  m_pToolbar->setGeometry((width() - kButtonsWidth) / 2, 3, width() - 8, kButtonSize);
}

// The + 1 turns the area's last pixel into its outer edge. With a work area of 1920 by 1040 at
// 0,0, a window of 195 by 235 and margins of 4 left, 4 right, 30 top and 4 bottom, the frame goes
// to 1920 - 203 = 1717 and 1040 - 269 = 771.
void CTuneletDialog::PlaceAtScreenCorner() {
  const QScreen* where = screen();
  if (where == nullptr) return;
  const QRect area = where->availableGeometry();
  const QMargins margins = FrameMargins();
  // move() places the frame's top-left corner.
  move(area.right() + 1 - (width() + margins.left() + margins.right()),
       area.bottom() + 1 - (height() + margins.top() + margins.bottom()));
}

// Null margins are read as "not framed yet". The window's own frame wins, then the first framed
// top-level window found; with neither, the result is zero and the placement counts no frame at
// all.
QMargins CTuneletDialog::FrameMargins() const {
  const auto marginsOf = [](const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
  };
  if (const QMargins own = marginsOf(*this); !own.isNull()) return own;
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    // The main window, even just hidden for this one, keeps the frame it was last given.
    if (window == this || !window->testAttribute(Qt::WA_WState_Created)) continue;
    if (const QMargins other = marginsOf(*window); !other.isNull()) return other;
  }
  return {};
}

// A usual run takes several passes: unframed and inside, it only waits for the next event; framed
// for the first time, it places the window by its real frame; framed, placed and inside, it stops
// for good, and the user may then move the window anywhere.
void CTuneletDialog::KeepInsideWorkArea() {
  // Cleared before the early returns, or event() would never schedule another check after one that
  // found the window hidden or minimized.
  m_bInsideCheckPending = false;
  if (!m_bKeepInside || !isVisible() || isMinimized()) return;
  const QScreen* where = screen();
  if (where == nullptr) return;
  // A window manager that will not have it there, or a work area smaller than the window, gets a
  // few tries, not an endless fight.
  constexpr int kMaxPlacements = 8;
  const QRect frame = frameGeometry();
  // A frame the same size as the window is one the window manager has not drawn yet.
  const bool framed = frame.size() != size();
  const bool inside = where->availableGeometry().contains(frame);
  if (framed && m_bPlacedWithOwnFrame && inside) {
    m_bKeepInside = false;
  } else if (!inside || (framed && !m_bPlacedWithOwnFrame)) {
    // Once its own frame is known, placed by it once, exactly: the estimate from another window
    // may differ (a resizable window's frame has a handle this one lacks).
    m_bPlacedWithOwnFrame = framed;
    // The ninth attempt gives up and leaves the window where it is.
    if (++m_nPlacements > kMaxPlacements) {
      m_bKeepInside = false;
      return;
    }
    PlaceAtScreenCorner();
  }
}

// The toolbar wraps each added widget in an action of its own, so the command number is not on the
// actions listed here but on the default action of the button behind each.
QToolButton* CTuneletDialog::Button(int command) const {
  for (QAction* action : m_pToolbar->actions()) {
    auto* button = qobject_cast<QToolButton*>(m_pToolbar->widgetForAction(action));
    if (button != nullptr && button->defaultAction() != nullptr &&
        button->defaultAction()->data().toInt() == command)
      return button;
  }
  return nullptr;
}

QStringList CTuneletDialog::RowTexts() const {
  QStringList texts;
  for (int row = 0; row < m_pList->count(); ++row) texts << m_pList->item(row)->text();
  return texts;
}

// One icon serves all rows. The delegate gets a pointer into m_icons, which stays valid because
// the array is a member and is filled only in the constructor.
void CTuneletDialog::SetIcon(TuneletIcon icon) {
  m_eIcon = icon;
  CTransparentBitmap& bitmap = m_icons[static_cast<std::size_t>(icon)];
  m_pDelegate->SetIcon(bitmap.IsNull() ? nullptr : &bitmap);
  // Changing the delegate's icon alters no item, so the repaint is asked for here.
  m_pList->viewport()->update();
}

// The list ends two pixels above the band's top, which leaves one free row between them: a band
// starting at 140 gives a list whose last row is 138. The old cover is cleared each time, so it
// can't show beside a new list.
void CTuneletDialog::ShowCoverBand(bool shown) {
  QRect list = m_listRect;
  if (shown) list.setBottom(m_pCover->geometry().top() - 2);
  m_pList->setGeometry(list);
  m_pCover->clear();
  m_pCover->setVisible(shown);
}

// Only at the Files level is the stored address a CAudioFile, so the level is tested before the
// cast. With no such record, or one not on disk, the path requested is empty.
void CTuneletDialog::FollowCurrentRow() {
  const QListWidgetItem* item = m_pList->currentItem();
  const auto* record = m_eLevel == TuneletLevel::Files && item != nullptr
                           ? reinterpret_cast<const CAudioFile*>(item->data(Qt::UserRole).value<quintptr>())
                           : nullptr;
  // The cover shown stays until the next is read: rows held down by a key do not flicker.
  m_pCoverLoader->Request(record != nullptr && record->IsOnDisk() ? record->GetFilePath() : std::string());
}

void CTuneletDialog::ShowLoadedCover(const CCover& cover) {
  if (cover.IsNull()) {
    m_pCover->clear();
    return;
  }
  QPixmap pixmap = QPixmap::fromImage(cover.image);
  pixmap.setDevicePixelRatio(devicePixelRatioF());
  m_pCover->setPixmap(pixmap);
}

// Takes the level from m_eLevel to decide on the cover band, so callers set it first. The elements
// must outlive the rows, which keep only their addresses.
void CTuneletDialog::Fill(std::vector<std::pair<QString, const void*>> rows) {
  // As people read them, without regard to case; rows of equal text keep the document's order.
  const std::vector<std::size_t> order =
      CReadingOrder().StableOrder(rows.size(), [&rows](std::size_t row) { return rows[row].first; });
  ShowCoverBand(m_eLevel == TuneletLevel::Files);
  m_pList->clear();
  for (std::size_t row : order) {
    const auto& [text, element] = rows[row];
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(element)));
    m_pList->addItem(item);
  }
  // Also selects the row, so play and enqueue have a target at once, and at the Files level sets
  // off the request for its cover.
  if (m_pList->count() > 0) m_pList->setCurrentRow(0);
}

// At the Categories level m_eIcon is more than decoration: it tells which organisation is listed,
// with artists for anything but genre and album.
std::vector<std::pair<QString, const void*>> CTuneletDialog::CurrentRows() const {
  const CMelodromeDoc* document = m_context.document;
  if (document == nullptr || m_bCatalogueChanging) return {};
  switch (m_eLevel) {
    case TuneletLevel::Categories:
      switch (m_eIcon) {
        case TuneletIcon::Genre:
          return NodeRows(document->Genres());
        case TuneletIcon::Album:
          return NodeRows(document->Albums());
        default:
          return NodeRows(document->Artists());
      }
    case TuneletLevel::Playlists: {
      std::vector<std::pair<QString, const void*>> rows;
      for (const auto& playlist : document->Playlists())
        rows.emplace_back(DecodedName(playlist->GetTitle()), playlist.get());
      return rows;
    }
    case TuneletLevel::Files:
      if (m_pSourceNode != nullptr) return RecordRows(FilesOf(*m_pSourceNode));
      if (m_pSourcePlaylist != nullptr) return RecordRows(EntriesOf(*m_pSourcePlaylist));
      return {};
  }
  return {};
}

void CTuneletDialog::FillCategories(TuneletIcon icon) {
  m_eLevel = TuneletLevel::Categories;
  m_pSourceNode = nullptr;
  m_pSourcePlaylist = nullptr;
  // Comes before CurrentRows, which reads the icon just set here.
  SetIcon(icon);
  Fill(CurrentRows());
}

void CTuneletDialog::FillPlaylists() {
  m_eLevel = TuneletLevel::Playlists;
  m_pSourceNode = nullptr;
  m_pSourcePlaylist = nullptr;
  SetIcon(TuneletIcon::Playlist);
  Fill(CurrentRows());
}

// Leaves the two source pointers alone: OnDefaultCommand has set one of them, and CurrentRows
// needs it later to list the same files again.
void CTuneletDialog::FillFiles(const std::vector<const CAudioFile*>& records) {
  m_eLevel = TuneletLevel::Files;
  SetIcon(TuneletIcon::File);
  Fill(RecordRows(records));
}

void CTuneletDialog::ShowOrganisationList(Organisation organisation) {
  // Cleared first, because CurrentRows returns no rows while it is set.
  m_bCatalogueChanging = false;
  switch (organisation) {
    case Organisation::GenreArtist:
      FillCategories(TuneletIcon::Genre);
      return;
    case Organisation::AlbumArtist:
      FillCategories(TuneletIcon::Album);
      return;
    case Organisation::ArtistAlbum:
      break;
  }
  FillCategories(TuneletIcon::Artist);
}

// The source pointers and the rows all refer to catalogue elements, so both are dropped. The level
// itself is kept until the next fill.
void CTuneletDialog::DropCatalogue() {
  m_bCatalogueChanging = true;
  m_pSourceNode = nullptr;
  m_pSourcePlaylist = nullptr;
  m_pList->clear();
  ShowCoverBand(false);
}

// Compares elements by address, not by text. If A, B and C are shown and only A and B remain, C
// marks the list stale; if C is new instead, nothing shown is missing but the counts 2 and 3
// differ. When both tests find no change, the list is left untouched.
void CTuneletDialog::BringUpToDate() {
  if (m_context.document == nullptr || m_bCatalogueChanging) return;
  // Level 0 of a playlist that is gone lists the playlists again.
  if (m_eLevel == TuneletLevel::Files && m_pSourcePlaylist != nullptr &&
      !ListsPlaylist(*m_context.document, m_pSourcePlaylist)) {
    FillPlaylists();
    return;
  }
  std::vector<std::pair<QString, const void*>> rows = CurrentRows();
  std::unordered_set<const void*> now;
  for (const auto& row : rows) now.insert(row.second);
  std::unordered_set<const void*> shown;
  bool stale = false;
  for (int row = 0; row < m_pList->count(); ++row) {
    const auto* element =
        reinterpret_cast<const void*>(m_pList->item(row)->data(Qt::UserRole).value<quintptr>());
    shown.insert(element);
    if (now.count(element) == 0) stale = true;
  }
  if (!stale && shown.size() == now.size()) return;
  // Read before Fill, which deletes the items and selects row 0. If the element is no longer
  // listed, the loop is skipped and row 0 stays selected.
  const void* selected = SelectedElement();
  Fill(std::move(rows));
  for (int row = 0; selected != nullptr && now.count(selected) != 0 && row < m_pList->count(); ++row) {
    if (reinterpret_cast<const void*>(m_pList->item(row)->data(Qt::UserRole).value<quintptr>()) == selected) {
      m_pList->setCurrentRow(row);
      break;
    }
  }
}

void CTuneletDialog::ShowInFront() {
  // The first time: placed with the frame another window of the program has, where one shows.
  if (m_bKeepInside && !isVisible()) PlaceAtScreenCorner();
  BringToFront(*this);
}

// The address has no type of its own; only m_eLevel tells what it may be cast to.
const void* CTuneletDialog::SelectedElement() const {
  const QList<QListWidgetItem*> selected = m_pList->selectedItems();
  if (selected.isEmpty()) return nullptr;
  return reinterpret_cast<const void*>(selected.front()->data(Qt::UserRole).value<quintptr>());
}

// A file row gives one record, a category row all files of its node, and a playlist row its
// entries in playlist order.
std::vector<const CAudioFile*> CTuneletDialog::SelectedRecords() const {
  const void* element = SelectedElement();
  if (element == nullptr) return {};
  switch (m_eLevel) {
    case TuneletLevel::Files:
      return {static_cast<const CAudioFile*>(element)};
    case TuneletLevel::Categories:
      return FilesOf(*static_cast<const CCategoryNode*>(element));
    case TuneletLevel::Playlists:
      return EntriesOf(*static_cast<const CPlaylist*>(element));
  }
  return {};
}

void CTuneletDialog::SendSelected(PlayerKind kind) {
  if (m_bCatalogueChanging || m_context.player == nullptr || SelectedElement() == nullptr) return;
  const SendResult result = SendToPlayer(*m_context.player, kind, SelectedRecords());
  // Comes last, after the records have been used, so a receiver may drop the catalogue straight
  // away.
  if (result == SendResult::FileMissingRefresh) Q_EMIT RefreshRequested();
}

// Goes down one level from a category or playlist, and at the Files level sends the file instead.
// The way back up is through the toolbar commands.
void CTuneletDialog::OnDefaultCommand() {
  const void* element = SelectedElement();
  if (m_bCatalogueChanging || element == nullptr) return;
  switch (m_eLevel) {
    case TuneletLevel::Categories:
      // The source is set before the refill, which deletes the row this address was read from.
      m_pSourceNode = static_cast<const CCategoryNode*>(element);
      m_pSourcePlaylist = nullptr;
      FillFiles(FilesOf(*m_pSourceNode));
      return;
    case TuneletLevel::Playlists:
      m_pSourceNode = nullptr;
      m_pSourcePlaylist = static_cast<const CPlaylist*>(element);
      FillFiles(EntriesOf(*m_pSourcePlaylist));
      return;
    case TuneletLevel::Files: {
      // Enqueue for "DoubleClickAction" 1; play otherwise, also for the properties action.
      const bool enqueue = m_context.settings != nullptr && m_context.settings->DoubleClickAction == 1;
      SendSelected(enqueue ? PlayerKind::Enqueue : PlayerKind::Play);
      return;
    }
  }
}

// Play and enqueue check for a catalogue change in SendSelected, the view commands check here, and
// large mode works even during one. Other numbers are ignored.
void CTuneletDialog::OnCommand(int command) {
  switch (command) {
    case cmd::kTuneletPlay:
      SendSelected(PlayerKind::Play);
      return;
    case cmd::kTuneletEnqueue:
      SendSelected(PlayerKind::Enqueue);
      return;
    case cmd::kArtistView:
      if (!m_bCatalogueChanging) FillCategories(TuneletIcon::Artist);
      return;
    case cmd::kGenreView:
      if (!m_bCatalogueChanging) FillCategories(TuneletIcon::Genre);
      return;
    case cmd::kAlbumView:
      if (!m_bCatalogueChanging) FillCategories(TuneletIcon::Album);
      return;
    case cmd::kPlaylistView:
      if (!m_bCatalogueChanging) FillPlaylists();
      return;
    case cmd::kLargeMode:
      Q_EMIT LargeModeRequested();
      return;
    default:
      return;
  }
}

bool CTuneletDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pList && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
      OnDefaultCommand();
      // Consumed, so neither the list nor the dialog acts on the same key press.
      return true;
    }
  }
  if (watched == m_pList->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // A double click on the empty space below the rows has no item and goes on to the normal
    // handling, instead of opening whatever row is selected.
    if (mouse->button() == Qt::LeftButton && m_pList->itemAt(mouse->position().toPoint()) != nullptr) {
      OnDefaultCommand();
      // The list may just have been refilled, so its own handling of the double click is skipped.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CTuneletDialog::keyPressEvent(QKeyEvent* event) {
  // Escape hides nothing: in compact mode a hidden Tunelet would leave no window to find.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CTuneletDialog::reject() {
  // The dialog's cancel (Escape) leaves the window where it is.
}

void CTuneletDialog::closeEvent(QCloseEvent* event) {
  // Closing the Tunelet ends the program: the exit is asked for before the window goes.
  Q_EMIT ExitRequested();
  // QDialog::closeEvent is not called: it would run reject(), which does nothing here, and then
  // ignore the close because the window is still visible.
  event->accept();
}

bool CTuneletDialog::event(QEvent* event) {
  // The window manager frames the window some time after it shows, and moves it then: each of
  // these is a moment at which the frame may have become known.
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Paint:
    case QEvent::WindowActivate:
      // The pending flag folds a burst of events into one check. The zero timer runs it after the
      // current event is done, so the move isn't made from inside a move or paint event, and it is
      // dropped if the dialog is destroyed first.
      if (m_bKeepInside && !m_bInsideCheckPending) {
        m_bInsideCheckPending = true;
        QTimer::singleShot(0, this, &CTuneletDialog::KeepInsideWorkArea);
      }
      break;
    default:
      break;
  }
  return QDialog::event(event);
}

void CTuneletDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The state change is also reported on restoring, so the new state is checked before the signal
  // goes out.
  if (event->type() == QEvent::WindowStateChange && isMinimized()) Q_EMIT Minimized();
}
