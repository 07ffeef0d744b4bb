// The toolbar, the address band with its box, the filter box and the search animation.
#include <algorithm>
#include <iterator>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMovie>
#include <QScreen>
#include <QShortcut>
#include <QStyle>

#include "catalogue/RecordFilter.h"
#include "platform/Mounts.h"
#include "resources/ResourceModule.h"
#include "ui/ResourcePictures.h"
#include "ui/frame/CommandIds.h"
#include "ui/frame/FilterBox.h"
#include "ui/frame/MainFrame.h"
#include "ui/panes/ListViewEx.h"

namespace {

// The toolbar's eleven buttons: command and label string; button i shows image i.
struct ToolButton {
  int command;
  int label;
};
constexpr ToolButton kToolButtons[] = {{cmd::kPlay, 113},           {cmd::kEnqueue, 114},
                                       {cmd::kProperties, 115},     {cmd::kDelete, 120},
                                       {cmd::kCopy, 125},           {cmd::kOrgArtistAlbum, 106},
                                       {cmd::kOrgGenreArtist, 109}, {cmd::kOrgAlbumArtist, 107},
                                       {cmd::kAllColumns, 149},     {cmd::kViewStyleButton, 160},
                                       {cmd::kTunelet, 186}};

constexpr int kAddressMaxChars = 259;
constexpr int kMinButtonWidth = 50;
constexpr int kMaxButtonWidth = 150;
constexpr int kStringFilterPlaceholder = 240;  // "Find (Ctrl+F)"
constexpr int kStringFilterTip = 241;  // "Shows the files whose name, title, ... hold every word typed"

QString Text(const CStringTable& strings, int id) {
  return QString::fromStdString(strings.Get(id));
}

}  // namespace

void CMainFrame::CreateToolbar() {
  m_pToolbar = new QToolBar(this);
  m_pToolbar->setObjectName(QStringLiteral("toolbar"));
  m_pToolbar->setMovable(false);
  m_pToolbar->setFloatable(false);
  m_pToolbar->setIconSize(QSize(22, 22));
  m_pToolbar->toggleViewAction()->setVisible(false);
  addToolBar(Qt::TopToolBarArea, m_pToolbar);

  // The hot image (146) shows while the pointer is over the button.
  const QList<QIcon> images = LoadToolbarIcons(*m_context.m_pResources, 147, 146, 22);
  for (int i = 0; i < static_cast<int>(std::size(kToolButtons)); ++i) {
    const ToolButton& b = kToolButtons[i];
    // A command no menu names (the view style button) gets its action here.
    QAction* action = RouteCommand(b.command);
    action->setIcon(i < images.size() ? images[i] : QIcon());
    action->setIconVisibleInMenu(false);
    action->setIconText(Text(m_strings, b.label));
    action->setToolTip(ToolTipText(m_strings, b.command));
    auto* button = new QToolButton(m_pToolbar);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    // Pane 0 shows the button's prompt while the pointer rests on it (eventFilter).
    button->installEventFilter(this);
    if (b.command == cmd::kViewStyleButton) {
      m_pViewStyleButton = button;
      // The arrow drops the first submenu of menu 181 under the button, aligned with its left edge.
      button->setMenu(CreateContextMenu(181, button));
      button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    m_pToolbar->addWidget(button);
    m_toolButtons.append(button);
  }
}

void CMainFrame::CreateAddressBand() {
  addToolBarBreak(Qt::TopToolBarArea);
  m_pAddressBand = new QToolBar(this);
  m_pAddressBand->setObjectName(QStringLiteral("addressBand"));
  m_pAddressBand->setMovable(false);
  m_pAddressBand->setFloatable(false);
  m_pAddressBand->toggleViewAction()->setVisible(false);
  addToolBar(Qt::TopToolBarArea, m_pAddressBand);

  auto* label = new QLabel(Text(m_strings, 112), m_pAddressBand);
  label->setContentsMargins(4, 0, 6, 0);
  m_pAddressBand->addWidget(label);

  m_pAddressBox = new QComboBox(m_pAddressBand);
  m_pAddressBox->setObjectName(QStringLiteral("addressBox"));
  m_pAddressBox->setEditable(true);
  m_pAddressBox->setInsertPolicy(QComboBox::NoInsert);
  // What is typed is what Enter opens: no completion from the history.
  m_pAddressBox->setCompleter(nullptr);
  m_pAddressBox->setMinimumWidth(200);
  m_pAddressBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_pAddressBox->setMaxVisibleItems(6);  // about 120 pixels when dropped
  m_pAddressBox->setIconSize(QSize(16, 16));
  m_pAddressBox->lineEdit()->setMaxLength(kAddressMaxChars);
  // The box holds the focus for its edit field and hands it the keys directly, past any filter
  // of the edit field: Enter is taken from both in eventFilter, so that what is typed is opened
  // as typed, whether or not the history holds it.
  m_pAddressBox->installEventFilter(this);
  m_pAddressBox->lineEdit()->installEventFilter(this);
  // Only a choice from the list arrives here.
  connect(m_pAddressBox, &QComboBox::activated, this, &CMainFrame::OnAddressChosen);
  m_pAddressBand->addWidget(m_pAddressBox);
  CreateFilterBox();

  // The search animation on its band background (bitmap 158).
  m_pAnimationLabel = new QLabel(m_pAddressBand);
  m_pAnimationLabel->setObjectName(QStringLiteral("searchAnimation"));
  m_pAnimationLabel->setFixedSize(50, 50);
  m_pAnimationLabel->setAlignment(Qt::AlignCenter);
  const QPixmap band = LoadBitmap(*m_context.m_pResources, 158, devicePixelRatioF());
  if (!band.isNull()) {
    QPalette palette = m_pAnimationLabel->palette();
    palette.setBrush(QPalette::Window, QBrush(band));
    m_pAnimationLabel->setPalette(palette);
    m_pAnimationLabel->setAutoFillBackground(true);
  }
  // A plug-in names its own clip in string 1003; a clip that is missing or does not play gives
  // way to the program's own clip 166, which always comes from the program itself.
  const std::string clip = m_strings.Get(1003);
  if (clip != "NONE" && !clip.empty() && !m_settings.PluginFolder.empty()) {
    const QString path = QString::fromStdString(m_settings.PluginFolder + clip);
    if (QFileInfo(path).isFile()) {
      m_pMovie = new QMovie(path, QByteArray(), this);
      if (!m_pMovie->isValid()) {
        delete m_pMovie;
        m_pMovie = nullptr;
      }
    }
  }
  if (m_pMovie == nullptr) {
    RegisterBuiltInPictures();
    const bool hiDpi =
        devicePixelRatioF() > 1.0 && QFileInfo::exists(QStringLiteral(":/melodrome/animation/166@2x.gif"));
    m_pMovie = new QMovie(hiDpi ? QStringLiteral(":/melodrome/animation/166@2x.gif")
                                : QStringLiteral(":/melodrome/animation/166.gif"),
                          QByteArray(), this);
    if (hiDpi) m_pMovie->setScaledSize(QSize(50, 50));
  }
  m_pMovie->setCacheMode(QMovie::CacheAll);
  m_pAnimationLabel->setMovie(m_pMovie);
  m_pMovie->jumpToFrame(0);
  auto* spacer = new QWidget(m_pAddressBand);
  spacer->setFixedWidth(6);
  m_pAddressBand->addWidget(spacer);
  m_pAddressBand->addWidget(m_pAnimationLabel);

  // The history, then the start-up address on top.
  for (const std::string& address : m_settings.Address) {
    if (!address.empty()) AddToAddressBox(address);
  }
  AddToAddressBox(m_settings.FilePath);
}

void CMainFrame::CreateFilterBox() {
  auto* gap = new QWidget(m_pAddressBand);
  gap->setFixedWidth(6);
  m_pAddressBand->addWidget(gap);
  m_pFilterBox = new CFilterBox(m_pAddressBand);
  m_pFilterBox->setPlaceholderText(Text(m_strings, kStringFilterPlaceholder));
  m_pFilterBox->setToolTip(Text(m_strings, kStringFilterTip));
  m_pAddressBand->addWidget(m_pFilterBox);
  connect(m_pFilterBox, &QLineEdit::textChanged, this, [this](const QString& text) {
    CMainFileListPane* list = MainFileList();
    if (list == nullptr) return;
    const std::string typed = text.toStdString();
    // What is typed first looks through the whole catalogue; a node chosen afterwards narrows it.
    if (!list->IsFiltering() && !FilterWords(typed).empty()) {
      if (CPane* tree = Pane(PaneSlot::Tree)) tree->SelectWholeCatalogue();
    }
    list->SetFilterText(typed);
  });
  connect(m_pFilterBox, &CFilterBox::LeaveRequested, this, [this] {
    if (CMainFileListPane* list = MainFileList()) list->PaneWidget()->setFocus(Qt::ShortcutFocusReason);
  });
  // From the box the Down key and Enter mean "these rows": they land on a selected row, so that
  // Enter again, Ctrl+R or Delete act at once, instead of on a focus mark with nothing selected.
  connect(m_pFilterBox, &CFilterBox::RowsRequested, this, [this] {
    CMainFileListPane* list = MainFileList();
    if (!list) return;
    list->PaneWidget()->setFocus(Qt::ShortcutFocusReason);
    auto* rows = dynamic_cast<CListViewEx*>(list->PaneWidget());
    if (!rows || !rows->SelectedRows().isEmpty()) return;
    QAbstractItemView* view = rows->CurrentView();
    if (!view->model() || view->model()->rowCount() == 0) return;
    const QModelIndex current = view->currentIndex();
    rows->SelectionModel()->setCurrentIndex(current.isValid() ? current : view->model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  });
  auto* find = new QShortcut(QKeySequence::Find, this);
  connect(find, &QShortcut::activated, this, &CMainFrame::FocusFilterBox);
}

QLineEdit* CMainFrame::FilterBox() const {
  return m_pFilterBox;
}

void CMainFrame::FocusFilterBox() {
  if (!m_bShowAddressBar) {
    m_bShowAddressBar = true;
    RelayoutBands();
  }
  m_pFilterBox->setFocus(Qt::ShortcutFocusReason);
  m_pFilterBox->selectAll();
}

void CMainFrame::RelayoutBands() {
  for (QToolButton* button : m_toolButtons) {
    button->setToolButtonStyle(m_bShowLabels ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    if (m_bShowLabels) {
      button->setMinimumSize(0, 0);
      button->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      const QSize hint = button->sizeHint();
      button->setFixedSize(std::clamp(hint.width(), kMinButtonWidth, kMaxButtonWidth), hint.height());
    } else {
      // Without labels a button is 32 by 30 (the view button keeps room for its arrow).
      const int extra = button->popupMode() == QToolButton::MenuButtonPopup
                            ? button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button)
                            : 0;
      button->setFixedSize(32 + extra, 30);
    }
  }
  if (!m_toolButtons.isEmpty()) m_labelledButtonSize = m_toolButtons.first()->size();
  m_pToolbar->setVisible(m_bShowToolbar);
  m_pAddressBand->setVisible(m_bShowAddressBar);
}

void CMainFrame::AddToAddressBox(const std::string& address) {
  const QString favourites = Text(m_strings, 150);
  QString text = QString::fromStdString(address);
  int image = 2;
  if (text.size() > 3 && text != favourites) {
    // A folder; a mount point (a drive of this system) shows the drive image.
    image = IsMountPoint(address, ReadMountTable()) ? 1 : 2;
  } else if (text != QLatin1String("*") && text != favourites) {
    // A short address is a drive root: on this system "/" (or a short mount point such as "/c").
    if (!text.endsWith(QLatin1Char('/'))) text += QLatin1Char('/');
    image = 1;
  } else {
    text = favourites;
    image = 6;
  }
  text = text.left(kAddressMaxChars);
  // Paths are case-sensitive here, so the duplicate test is too.
  int index = m_pAddressBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0) {
    m_pAddressBox->insertItem(0, image < m_stripIcons.size() ? m_stripIcons[image] : QIcon(), text);
    index = 0;
  }
  m_pAddressBox->setCurrentIndex(index);
}

std::vector<std::string> CMainFrame::AddressEntries() const {
  std::vector<std::string> entries;
  for (int i = 0; i < m_pAddressBox->count(); ++i)
    entries.push_back(m_pAddressBox->itemText(i).toStdString());
  return entries;
}

void CMainFrame::OnAddressEntered() {
  const std::string text = m_pAddressBox->lineEdit()->text().toStdString();
  if (GoToAddress(text)) {
    AddToAddressBox(text);
  } else {
    QApplication::beep();
  }
}

void CMainFrame::OnAddressChosen(int index) {
  // The box reports its entry chosen when the focus leaves it, which happens as the address just
  // entered opens (the box is disabled while it is searched): that is no choice of the user's.
  if (index < 0 || m_bOpeningAddress) return;
  const QString text = m_pAddressBox->itemText(index);
  if (GoToAddress(text.toStdString())) {
    m_pAddressBox->lineEdit()->setText(text);
  } else {
    m_pAddressBox->removeItem(index);
    QApplication::beep();
  }
}

void CMainFrame::OnAddressCommand() {
  const QString folder =
      QFileDialog::getExistingDirectory(this, Text(m_strings, 182), QString(), QFileDialog::ShowDirsOnly);
  if (!folder.isEmpty()) {
    const std::string path = QFile::encodeName(folder).toStdString();
    if (GoToAddress(path)) AddToAddressBox(path);
  }
  if (m_bPane0Saved) OnMenuClosed();
}

void CMainFrame::StartAnimation() {
  if (m_pMovie != nullptr && m_pMovie->state() != QMovie::Running) m_pMovie->start();
}

void CMainFrame::StopAnimation() {
  if (m_pMovie == nullptr) return;
  m_pMovie->stop();
  m_pMovie->jumpToFrame(0);
}

bool CMainFrame::IsAnimationRunning() const {
  return m_pMovie != nullptr && m_pMovie->state() == QMovie::Running;
}
