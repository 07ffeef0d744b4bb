#include "ui/panes/LeftView.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "audio/AudioFile.h"
#include "audio/AudioOptions.h"
#include "audio/GenreTable.h"
#include "audio/TagWrite.h"
#include "catalogue/MelodromeDoc.h"
#include "player/PlayerCommands.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"
#include "ui/ReadingOrder.h"
#include "ui/ResourcePictures.h"
#include "ui/dialogs/TagWriteProgress.h"
#include "ui/frame/CommandIds.h"
#include "ui/frame/MainFrame.h"
#include "ui/panes/ExportCommand.h"
#include "ui/panes/MelodromeView.h"

namespace {

constexpr int kRecordsRole = Qt::UserRole + 1;
constexpr int kCategoryRole = Qt::UserRole + 2;  // the index node; none on the root

// Images of the 16-pixel strip by organisation: level one, level two.
constexpr int kLevelOneImage[3] = {4, 3, 5};
constexpr int kLevelTwoImage[3] = {5, 4, 4};

QString NodeText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The node's distance from the root: 0 the root, 1 a category, 2 a sub-category.
int LevelOf(const QTreeWidgetItem* node) {
  int level = 0;
  for (const QTreeWidgetItem* p = node->parent(); p != nullptr; p = p->parent()) ++level;
  return level;
}

// Nodes of one level with their texts, in the tree's order: as people read them, without regard
// to case; nodes of equal text keep the index's order (the later one goes after).
template <typename Node>
std::vector<std::pair<QString, const Node*>> SortedNodes(std::span<const Node> nodes,
                                                         const CReadingOrder& order) {
  std::vector<std::pair<QString, const Node*>> sorted;
  sorted.reserve(nodes.size());
  for (const Node& node : nodes) sorted.emplace_back(NodeText(node.Name()), &node);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&order](const auto& a, const auto& b) { return order(a.first, b.first); });
  return sorted;
}

QTreeWidgetItem* MakeRootNode(const QString& text, const QIcon& image, const CMp3FileList& records) {
  auto* node = new QTreeWidgetItem;
  node->setText(0, text);
  node->setIcon(0, image);
  node->setData(0, kRecordsRole, QVariant::fromValue(reinterpret_cast<quintptr>(&records)));
  node->setData(0, kCategoryRole, QVariant::fromValue(quintptr{0}));
  return node;
}

// A category's node. The tree holds one for every artist and album, tens of thousands, and the
// roles a plain item stores cost several hundred bytes each: this one keeps only its index node
// and its image, and makes its text when asked (the index outlives the tree's nodes).
class CCategoryItem final : public QTreeWidgetItem {
public:
  CCategoryItem(const CCategoryNode& category, const QIcon& image) : m_category(category), m_image(image) {}

  QVariant data(int column, int role) const override {
    if (column != 0) return QTreeWidgetItem::data(column, role);
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        return NodeText(m_category.Name());
      case Qt::DecorationRole:
        return m_image;
      case kCategoryRole:
        return QVariant::fromValue(reinterpret_cast<quintptr>(&m_category));
      case kRecordsRole:
        return QVariant::fromValue(quintptr{0});
      default:
        return QTreeWidgetItem::data(column, role);
    }
  }

private:
  const CCategoryNode& m_category;
  QIcon m_image;
};

// The index key a node shows, byte for byte as the tags hold it; empty for the root.
std::string CategoryName(const QTreeWidgetItem* node) {
  if (node == nullptr) return {};
  const auto* category =
      reinterpret_cast<const CCategoryNode*>(node->data(0, kCategoryRole).value<quintptr>());
  return category != nullptr ? std::string(category->Name()) : std::string();
}

QTreeWidgetItem* NextSibling(const QTreeWidgetItem* node) {
  const QTreeWidgetItem* parent = node->parent();
  if (parent == nullptr) {
    const QTreeWidget* tree = node->treeWidget();
    const int i = tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(node));
    return tree->topLevelItem(i + 1);
  }
  return parent->child(parent->indexOfChild(const_cast<QTreeWidgetItem*>(node)) + 1);
}

QTreeWidgetItem* PreviousSibling(const QTreeWidgetItem* node) {
  const QTreeWidgetItem* parent = node->parent();
  if (parent == nullptr) {
    const QTreeWidget* tree = node->treeWidget();
    const int i = tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(node));
    return i > 0 ? tree->topLevelItem(i - 1) : nullptr;
  }
  const int i = parent->indexOfChild(const_cast<QTreeWidgetItem*>(node));
  return i > 0 ? parent->child(i - 1) : nullptr;
}

}  // namespace

std::optional<CDropTagChange> DropTagChange(Organisation organisation, int level, const std::string& nodeText,
                                            const std::string& parentText, const std::string& undefinedText) {
  // The root stands for the whole address and has no category value.
  if (level < 1 || level > 2) return std::nullopt;
  CDropTagChange change;
  const std::string& own = nodeText;
  if (level == 1) {
    switch (organisation) {
      case Organisation::ArtistAlbum:
        change = {own, {}, {}, kStringChangeArtist};
        break;
      case Organisation::GenreArtist:
        change = {{}, {}, own, kStringChangeGenre};
        break;
      case Organisation::AlbumArtist:
        change = {{}, own, {}, kStringChangeAlbum};
        break;
    }
  } else {
    switch (organisation) {
      case Organisation::ArtistAlbum:
        change = {parentText, own, {}, kStringChangeArtistAndAlbum};
        break;
      case Organisation::GenreArtist:
        change = {own, {}, parentText, kStringChangeArtistAndGenre};
        break;
      case Organisation::AlbumArtist:
        change = {own, parentText, {}, kStringChangeArtistAndAlbum};
        break;
    }
  }
  for (std::string* value : {&change.m_strArtist, &change.m_strAlbum, &change.m_strGenre}) {
    if (*value == undefinedText) value->clear();
  }
  if (change.m_strArtist.empty() && change.m_strAlbum.empty() && change.m_strGenre.empty())
    return std::nullopt;
  return change;
}

CLeftView::CLeftView(const CLeftViewContext& context, CMainFrame* frame, QWidget* parent)
    : QTreeWidget(parent), m_context(context), m_pFrame(frame) {
  m_eOrganisation = context.organisation;
  setColumnCount(1);
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setItemsExpandable(true);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFocusPolicy(Qt::StrongFocus);
  setAutoScroll(false);  // the drag rules scroll by themselves
  // The selection stays visible while another pane has the focus.
  QPalette colours = palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
  setPalette(colours);
  m_normalPalette = colours;

  if (context.resources != nullptr) {
    m_images = LoadImageStrip(*context.resources, 160, 16);
  } else {
    m_images = LoadImageStrip(CBuiltInResourceModule(LanguageFromEnvironment()), 160, 16);
  }
  m_pDropTarget = new CPaneDropTarget(viewport(), *this);
  connect(this, &QTreeWidget::itemSelectionChanged, this, &CLeftView::OnSelectionChange);
  m_context.document.AddObserver(this);
}

CLeftView::~CLeftView() {
  m_context.document.RemoveObserver(this);
}

CMelodromeView* CLeftView::MainList() const {
  if (m_pMainList != nullptr) return m_pMainList;
  return m_pFrame != nullptr ? dynamic_cast<CMelodromeView*>(m_pFrame->MainFileList()) : nullptr;
}

std::int64_t CLeftView::Ticks() const {
  if (m_ticks) return m_ticks();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QTreeWidgetItem* CLeftView::SelectedNode() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? nullptr : selected.front();
}

std::optional<std::span<CAudioFile* const>> CLeftView::RecordsOf(const QTreeWidgetItem* node) {
  if (node == nullptr) return std::nullopt;
  // A category's records are its node's; the root's are the catalogue's as it is now.
  const auto* category =
      reinterpret_cast<const CCategoryNode*>(node->data(0, kCategoryRole).value<quintptr>());
  if (category != nullptr) return category->Files();
  const auto* records = reinterpret_cast<const CMp3FileList*>(node->data(0, kRecordsRole).value<quintptr>());
  if (records == nullptr) return std::nullopt;
  return records->Span();
}

// ---- Document hints.

void CLeftView::OnDocumentUpdate(DocumentHint hint) {
  switch (hint) {
    case DocumentHint::HINT_CATALOGUE_CLEARING:
      if (m_pFrame != nullptr) m_pFrame->BeginCatalogueChange();
      m_kept.m_bPending = false;
      if (m_context.document.TakingDiskChanges()) KeepView();
      ClearTree();
      break;
    case DocumentHint::HINT_CATALOGUE_READY:
      // A rebuild that came without hint 1 (none is expected) must not leave nodes twice.
      if (!m_bRebuilding) ClearTree();
      BuildTree();
      m_bRebuilding = false;
      Reselect();
      RestoreView();
      if (m_pFrame != nullptr) m_pFrame->EndCatalogueChange();
      break;
    case DocumentHint::HINT_ARTIST_ALBUM:
      m_eOrganisation = Organisation::ArtistAlbum;
      break;
    case DocumentHint::HINT_GENRE_ARTIST:
      m_eOrganisation = Organisation::GenreArtist;
      break;
    case DocumentHint::HINT_ALBUM_ARTIST:
      m_eOrganisation = Organisation::AlbumArtist;
      break;
    case DocumentHint::HINT_SETTINGS_CHANGED:
      break;
  }
}

void CLeftView::ClearTree() {
  m_bRebuilding = true;
  if (const QTreeWidgetItem* selected = SelectedNode()) m_strRemembered = selected->text(0);
  // Every node points into the index that is about to go.
  m_pDropHighlight = nullptr;
  m_pEnterSelected = nullptr;
  clear();
  UpdateSelectionLook();
}

void CLeftView::BuildTree() {
  const CMelodromeDoc& doc = m_context.document;
  const auto [title, kind] = doc.GetTitleAndKind();
  // The title may be a folder's path: bytes of the file system.
  QTreeWidgetItem* root = MakeRootNode(QFile::decodeName(QByteArray::fromStdString(title)),
                                       Image(static_cast<int>(kind)), doc.GetFileList());
  addTopLevelItem(root);

  const QIcon levelOne = Image(kLevelOneImage[static_cast<int>(m_eOrganisation)]);
  const QIcon levelTwo = Image(kLevelTwoImage[static_cast<int>(m_eOrganisation)]);
  const CReadingOrder order;
  auto addLevels = [&](const auto& topNodes) {
    QList<QTreeWidgetItem*> categories;
    categories.reserve(static_cast<qsizetype>(topNodes.size()));
    for (const auto& [text, category] : SortedNodes(topNodes, order)) {
      QTreeWidgetItem* node = new CCategoryItem(*category, levelOne);
      QList<QTreeWidgetItem*> subCategories;
      subCategories.reserve(static_cast<qsizetype>(category->Children().size()));
      for (const auto& [subText, sub] : SortedNodes(category->Children(), order))
        subCategories.push_back(new CCategoryItem(*sub, levelTwo));
      node->addChildren(subCategories);
      categories.push_back(node);
    }
    root->addChildren(categories);
  };
  switch (m_eOrganisation) {
    case Organisation::ArtistAlbum:
      addLevels(doc.Artists());
      break;
    case Organisation::GenreArtist:
      addLevels(doc.Genres());
      break;
    case Organisation::AlbumArtist:
      addLevels(doc.Albums());
      break;
  }
  expandItem(root);
}

void CLeftView::SelectNode(QTreeWidgetItem* node) {
  setCurrentItem(node);
  // A selected node is always shown: its branch opens and it scrolls into view.
  for (QTreeWidgetItem* p = node->parent(); p != nullptr; p = p->parent()) expandItem(p);
  scrollToItem(node);
}

namespace {

// The texts of `node` and of the nodes above it, the root's left out, from the top down.
QStringList TextPath(const QTreeWidgetItem* node) {
  QStringList path;
  for (; node != nullptr && node->parent() != nullptr; node = node->parent()) path.prepend(node->text(0));
  return path;
}

QTreeWidgetItem* NodeAt(QTreeWidgetItem* root, const QStringList& path) {
  QTreeWidgetItem* node = root;
  for (const QString& text : path) {
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; node != nullptr && i < node->childCount() && found == nullptr; ++i)
      if (node->child(i)->text(0) == text) found = node->child(i);
    node = found;
  }
  return node;
}

}  // namespace

void CLeftView::KeepView() {
  m_kept = CKeptView();
  m_kept.m_bPending = true;
  QTreeWidgetItem* root = RootNode();
  if (root == nullptr) return;
  for (int i = 0; i < root->childCount(); ++i) {
    if (root->child(i)->isExpanded()) m_kept.m_open.push_back(TextPath(root->child(i)));
  }
  m_kept.m_selected = TextPath(SelectedNode());
  m_kept.m_nScroll = verticalScrollBar()->value();
}

void CLeftView::RestoreView() {
  if (!std::exchange(m_kept.m_bPending, false)) return;
  QTreeWidgetItem* root = RootNode();
  if (root == nullptr) return;
  for (const QStringList& path : m_kept.m_open)
    if (QTreeWidgetItem* node = NodeAt(root, path)) expandItem(node);
  // The node of the same texts, where the reselection by the text alone found another.
  if (QTreeWidgetItem* node = m_kept.m_selected.isEmpty() ? nullptr : NodeAt(root, m_kept.m_selected);
      node != nullptr && node != SelectedNode())
    SelectNode(node);
  verticalScrollBar()->setValue(m_kept.m_nScroll);
}

void CLeftView::Reselect() {
  QTreeWidgetItem* root = RootNode();
  if (root == nullptr) return;
  SelectNode(root);
  if (!m_strRemembered.isEmpty()) SearchAndSelect(root);
}

// search(node): a node of the remembered text is selected and ends its branch; otherwise the
// following siblings are searched first, then the node's children. So along one chain of
// siblings the texts are compared up to the first match, and then the children of the siblings
// before it are searched, the last of them first.
void CLeftView::SearchAndSelect(QTreeWidgetItem* node) {
  std::vector<QTreeWidgetItem*> unmatched;
  for (QTreeWidgetItem* sibling = node; sibling != nullptr; sibling = NextSibling(sibling)) {
    if (sibling->text(0) == m_strRemembered) {
      SelectNode(sibling);
      break;
    }
    unmatched.push_back(sibling);
  }
  for (auto it = unmatched.rbegin(); it != unmatched.rend(); ++it) {
    if ((*it)->childCount() > 0) SearchAndSelect((*it)->child(0));
  }
}

// ---- Selection.

void CLeftView::OnSelectionChange() {
  if (m_bRebuilding) return;
  const QTreeWidgetItem* node = SelectedNode();
  const std::optional<std::span<CAudioFile* const>> records = RecordsOf(node);
  if (!records) return;
  QString rowLimit;
  CMelodromeView* list = MainList();
  if (list != nullptr) {
    list->ShowRecords(std::vector<CAudioFile*>(records->begin(), records->end()));
    // Pane 1 is free with a node's totals: it says when the list shows only the first records.
    rowLimit = list->RowLimitText();
  }
  if (m_pFrame == nullptr) return;
  // While a filter is typed, the list says what it found within the node once it has it.
  if (list != nullptr && list->IsFiltering()) {
    m_pFrame->SetStatusTexts(node->text(0), QString(), QString(), QString(), QString());
    return;
  }
  const CRecordTotals totals = RecordTotals({records->begin(), records->end()}, m_context.strings);
  m_pFrame->SetStatusTexts(node->text(0), rowLimit, QString::fromStdString(totals.m_strCount),
                           QString::fromStdString(totals.m_strSize),
                           QString::fromStdString(totals.m_strTime));
}

void CLeftView::contextMenuEvent(QContextMenuEvent* event) {
  QPoint at = event->globalPos();
  if (event->reason() == QContextMenuEvent::Mouse) {
    if (QTreeWidgetItem* node = itemAt(event->pos())) SelectNode(node);
  } else if (QTreeWidgetItem* node = SelectedNode()) {
    at = viewport()->mapToGlobal(visualItemRect(node).bottomLeft());
  }
  event->accept();
  if (m_pFrame == nullptr) return;
  // The commands go through the frame, to the active pane first: this one.
  setFocus(Qt::PopupFocusReason);
  std::unique_ptr<QMenu> menu(m_pFrame->CreateContextMenu(kTreeContextMenu, this));
  menu->exec(at);
}

void CLeftView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
  const int indent = indentation();
  if (indent <= 0 || rect.width() < indent) return;
  painter->save();
  QPen dotted(palette().color(QPalette::Mid));
  dotted.setStyle(Qt::DotLine);
  painter->setPen(dotted);
  const auto hasNextSibling = [](const QModelIndex& i) { return i.sibling(i.row() + 1, 0).isValid(); };
  // The node's own cell is the last one of the branch area; its ancestors' cells come before.
  const int cell = rect.right() + 1 - indent;
  const int midX = cell + indent / 2;
  const int midY = rect.top() + rect.height() / 2;
  const bool firstOfAll = !index.parent().isValid() && index.row() == 0;
  painter->drawLine(midX, firstOfAll ? midY : rect.top(), midX, hasNextSibling(index) ? rect.bottom() : midY);
  painter->drawLine(midX, midY, cell + indent - 2, midY);
  int x = cell - indent;
  for (QModelIndex ancestor = index.parent(); ancestor.isValid(); ancestor = ancestor.parent(), x -= indent) {
    if (hasNextSibling(ancestor))
      painter->drawLine(x + indent / 2, rect.top(), x + indent / 2, rect.bottom());
  }
  if (model()->hasChildren(index)) {
    const QRect box(midX - 4, midY - 4, 8, 8);
    painter->setPen(palette().color(QPalette::Mid));
    painter->fillRect(box, palette().color(QPalette::Base));
    painter->drawRect(box);
    painter->setPen(palette().color(QPalette::Text));
    painter->drawLine(midX - 2, midY, midX + 2, midY);
    if (!isExpanded(index)) painter->drawLine(midX, midY - 2, midX, midY + 2);
  }
  painter->restore();
}

// ---- Commands.

void CLeftView::SendAllToPlayer(PlayerKind kind) {
  CMelodromeView* list = MainList();
  if (list == nullptr || m_context.player == nullptr) return;
  std::vector<CAudioFile*> all;
  if (list->GetAllRecords(all) == 0) return;
  const SendResult result =
      SendToPlayer(*m_context.player, kind, std::vector<const CAudioFile*>(all.begin(), all.end()));
  // The one file was missing and the user asked for the address to be searched again.
  if (result == SendResult::FileMissingRefresh) m_context.document.Rebuild();
}

void CLeftView::AllToPlaylist() {
  CMelodromeView* list = MainList();
  if (list == nullptr) return;
  list->SelectAllFiles();
  list->HandleCommand(cmd::kAddToPlaylist);
}

void CLeftView::ExportAll() {
  CMelodromeView* list = MainList();
  if (list == nullptr) return;
  list->SelectAllFiles();
  std::vector<CAudioFile*> selected;
  list->GetSelectedRecords(selected);
  RunExportCommand(this, selected, m_context.exportSettings, m_context.strings, m_context.reporter);
}

bool CLeftView::OnPaneCommand(int command) {
  switch (command) {
    case cmd::kCategoryToPlaylist:
      AllToPlaylist();
      return true;
    case cmd::kExportAll:
      ExportAll();
      return true;
    default:
      // Play and enqueue come back as pane messages from the frame.
      return false;
  }
}

bool CLeftView::OnUpdatePaneCommand(int command, CCommandState& state) {
  switch (command) {
    case cmd::kPlay:
    case cmd::kEnqueue:
    case cmd::kCategoryToPlaylist:
    case cmd::kExportAll:
      state.m_bEnabled = true;
      return true;
    case cmd::kDelete:
      state.m_bEnabled = false;
      return true;
    default:
      return false;
  }
}

void CLeftView::OnPaneMessage(PaneMessage message) {
  switch (message) {
    case PaneMessage::Play:
      SendAllToPlayer(PlayerKind::Play);
      break;
    case PaneMessage::Enqueue:
      SendAllToPlayer(PlayerKind::Enqueue);
      break;
    case PaneMessage::Delete:
      break;
  }
}

void CLeftView::SelectWholeCatalogue() {
  if (QTreeWidgetItem* root = RootNode(); root != nullptr && SelectedNode() != root) SelectNode(root);
}

// ---- Drag and drop.

void CLeftView::SetDropHighlighted(QTreeWidgetItem* node, bool on) {
  if (node == nullptr) return;
  if (on) {
    node->setData(0, Qt::BackgroundRole, m_normalPalette.brush(QPalette::Active, QPalette::Highlight));
    node->setData(0, Qt::ForegroundRole, m_normalPalette.brush(QPalette::Active, QPalette::HighlightedText));
  } else {
    node->setData(0, Qt::BackgroundRole, QVariant());
    node->setData(0, Qt::ForegroundRole, QVariant());
  }
}

void CLeftView::UpdateSelectionLook() {
  const bool plain = m_pDropHighlight != nullptr && !m_pDropHighlight->isSelected();
  QPalette colours = m_normalPalette;
  if (plain) {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      colours.setColor(group, QPalette::Highlight, m_normalPalette.color(group, QPalette::Base));
      colours.setColor(group, QPalette::HighlightedText, m_normalPalette.color(group, QPalette::Text));
    }
  }
  setPalette(colours);
}

void CLeftView::OnDropEnter() {
  m_pDropHighlight = nullptr;
  m_pEnterSelected = SelectedNode();
  m_bEnterSelected = m_pEnterSelected != nullptr && m_pEnterSelected->isSelected();
  m_bEnterDropHighlighted =
      m_pEnterSelected != nullptr && m_pEnterSelected->data(0, Qt::BackgroundRole).isValid();
}

void CLeftView::OnDropOver(const QPoint& position) {
  QTreeWidgetItem* node = itemAt(position);
  if (node != m_pDropHighlight) {
    SetDropHighlighted(m_pDropHighlight, false);
    m_pDropHighlight = node;
    if (node == nullptr) {
      UpdateSelectionLook();
      return;
    }
    // The neighbours come into view, so the user can move on to them.
    if (QTreeWidgetItem* before = PreviousSibling(node)) {
      scrollToItem(before);
    } else if (node->parent() != nullptr) {
      scrollToItem(node->parent());
    }
    if (QTreeWidgetItem* after = NextSibling(node)) scrollToItem(after);
    SetDropHighlighted(node, true);
    UpdateSelectionLook();
    m_nHighlightTime = Ticks();
  } else if (node != nullptr && Ticks() - m_nHighlightTime > kDragExpandDelayMs) {
    expandItem(node);
  }
}

void CLeftView::OnDropLeave() {
  SetDropHighlighted(m_pDropHighlight, false);
  if (m_pEnterSelected != nullptr) {
    m_pEnterSelected->setSelected(m_bEnterSelected);
    SetDropHighlighted(m_pEnterSelected, m_bEnterDropHighlighted);
  }
  m_pDropHighlight = nullptr;
  m_pEnterSelected = nullptr;
  UpdateSelectionLook();
}

void CLeftView::OnDropped() {
  const QTreeWidgetItem* node = m_pDropHighlight;
  OnDropLeave();
  if (node == nullptr) return;
  const QTreeWidgetItem* parent = node->parent();
  const std::optional<CDropTagChange> change =
      DropTagChange(m_eOrganisation, LevelOf(node), CategoryName(node), CategoryName(parent),
                    m_context.strings.Get(kStringUndefined));
  if (!change) return;
  // The question waits until the drag has ended: a modal box inside the platform's drag loop
  // would hold the drag source (and the pointer) until it is answered.
  QMetaObject::invokeMethod(
      this, [this, values = *change] { ApplyDropChange(values); }, Qt::QueuedConnection);
}

void CLeftView::ApplyDropChange(const CDropTagChange& change) {
  CMelodromeView* list = MainList();
  std::vector<CAudioFile*> selected;
  if (list == nullptr || list->GetSelectedRecords(selected) == 0) return;
  if (!m_context.reporter.AskYesNo(m_context.strings.Get(change.m_nQuestion))) return;
  // The selection as it is once answered: the records it names are the ones to change.
  selected.clear();
  list->GetSelectedRecords(selected);
  if (selected.empty()) return;
  // The values SetArtistAlbumGenre writes, so that failures can be told (many files behind a
  // progress dialog); where only ID3v1 tags are written, a value they cannot hold is told before
  // any file is written.
  CTagValues values;
  values.SetArtist(change.m_strArtist);
  values.SetAlbum(change.m_strAlbum);
  values.SetGenre(GenreIndexFromName(change.m_strGenre), change.m_strGenre);
  CTagWriteResult notHeld;
  notHeld.notHeld = TagValuesNotHeld(values, selected.front()->Options());
  if (!notHeld.notHeld.empty()) {
    notHeld.eError = TagWriteError::NotHeld;
    m_context.reporter.ShowMessage(TagWriteMessage(notHeld, {}, m_context.strings), IReporter::Icon::Warning);
    return;
  }
  const CRecordTagWrites written = WriteRecordTags(
      this, selected, [&values](const CAudioFile&) { return values; }, m_context.strings, m_context.reporter,
      EditKind::Drop);
  // The drop moves them to the node they were dropped on: the tree is built again.
  if (!written.changes.empty()) m_context.document.ApplyFileChanges(written.changes, IndexRebuild::Now);
}
