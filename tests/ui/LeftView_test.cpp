#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "catalogue/CatalogueTestSupport.h"
#include "catalogue/MelodromeDoc.h"
#include "platform/FileIo.h"
#include "player/PlayerCommands.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "support/Files.h"
#include "support/Mp3Bytes.h"
#include "ui/PaneFixture.h"
#include "ui/ResourcePictures.h"
#include "ui/dialogs/Mp3PropertySheet.h"
#include "ui/frame/CommandIds.h"
#include "ui/frame/MainFrame.h"
#include "ui/panes/ExportCommand.h"
#include "ui/panes/FileListModel.h"
#include "ui/panes/LeftView.h"
#include "ui/panes/MelodromeView.h"
#include "ui/panes/PaneDropTarget.h"

namespace {

using pane_test::CDragDriver;
using pane_test::CTrack;

// Case matters to the sort: "abba" and "Beatles" change places when case is ignored. The artist
// "Zappa" is also an album of "Beatles", which sorts before it; the artist "abba" is also an
// album of "Beatles", which sorts after it.
constexpr CTrack kTracks[] = {
    {"01.mp3", "Peaches", "Zappa", "Hot Rats", 17},  // Rock
    {"02.mp3", "Waterloo", "abba", "Gold", 13},      // Pop
    {"03.mp3", "Something", "Beatles", "Abbey Road", 17},
    {"04.mp3", "Tribute", "Beatles", "Zappa", 17},
    {"05.mp3", "Cover", "Beatles", "abba", 13},
    {"06.mp3", "Mamma Mia", "abba", "Gold", 13},
    // Equal to "abba" without regard to case, and found after it: it stays after it.
    {"07.mp3", "Dancing Queen", "ABBA", "Arrival", 13},
};

// A generated folder of tiny tagged MP3 files, opened in a real document, with the frame, the
// main file list and the tree wired as the program wires them.
struct CTreeFixture : pane_test::CPaneFixture {
  CTreeFixture() {
    settings.UseCachedCatalog = false;
    settings.FilePath = folder.path().toStdString();
    pane_test::WriteTracks(settings.FilePath, kTracks);
    Build();
    // The main file list's additions go to the working playlist.
    current->Set(&doc->WorkingPlaylist());
    tree = new CLeftView(CLeftViewContext{*doc, strings, reporter, settings.Export, settings.ViewType,
                                          &resources, player.get()},
                         frame.get());
    frame->SetPane(PaneSlot::Tree, tree);
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame.get())) qWarning("the main window was not shown");
    if (!doc->OpenAddress(settings.FilePath)) qWarning("the generated folder did not open");
  }

  // The child of `parent` showing `text`, or null.
  static QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& text) {
    for (int i = 0; parent != nullptr && i < parent->childCount(); ++i)
      if (parent->child(i)->text(0) == text) return parent->child(i);
    return nullptr;
  }
  static QStringList Texts(const QTreeWidgetItem* parent) {
    QStringList texts;
    for (int i = 0; parent != nullptr && i < parent->childCount(); ++i) texts << parent->child(i)->text(0);
    return texts;
  }
  // The path of the selected node from below the root, "Beatles/Zappa".
  QString SelectedPath() const {
    QStringList parts;
    for (const QTreeWidgetItem* node = tree->SelectedNode(); node != nullptr && node->parent() != nullptr;
         node = node->parent())
      parts.prepend(node->text(0));
    return parts.join(QLatin1Char('/'));
  }
  void Select(const QStringList& path) {
    QTreeWidgetItem* node = tree->RootNode();
    for (const QString& text : path) node = Child(node, text);
    QVERIFY(node != nullptr);
    tree->setCurrentItem(node);
  }
  // Selects the main list's rows whose titles are given.
  void SelectTitles(const QStringList& titles) {
    list->SelectionModel()->clearSelection();
    for (int row = 0; row < list->Model()->rowCount(); ++row) {
      if (titles.contains(QString::fromStdString(list->Model()->Record(row)->m_strTitle)))
        list->SelectionModel()->select(list->Model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  QStringList ListTitles() const {
    QStringList titles;
    for (int row = 0; row < list->Model()->rowCount(); ++row)
      titles << QString::fromStdString(list->Model()->Record(row)->m_strTitle);
    titles.sort();
    return titles;
  }
  QPoint PointOf(QTreeWidgetItem* node) const { return tree->visualItemRect(node).center(); }

  CLeftView* tree = nullptr;
};

QMimeData* PrivateDragData() {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kPrivateDragMime), QByteArray("Melodrome"));
  data->setText(QStringLiteral("dragged rows"));
  return data;
}

std::unique_ptr<CMp3File> Reread(const CAudioOptions& options, const QTemporaryDir& folder,
                                 const char* name) {
  auto file = std::make_unique<CMp3File>(options);
  file->Load(folder.path().toStdString(), name, "");
  return file;
}

}  // namespace

class LeftViewTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase() { Q_INIT_RESOURCE(pictures); }
  void treeStructureInEachOrganisation();
  void selectionShowsRecordsAndTotals();
  void reselectionAfterAnOrganisationSwitch();
  void reselectionSearchOrder_data();
  void reselectionSearchOrder();
  void dropOnANodeRetagsTheSelection();
  void dropOnAGenreOutsideTheTable();
  void propertiesShowAtOnceAndInTheOtherOrganisationsLater();
  void dropTagChangeTable_data();
  void dropTagChangeTable();
  void dragRules();
  void dragWithoutThePrivateFormatIsRefused();
  void contextCommandsActOnEveryFileOfTheNode();
  void rightClickSelectsAndShowsMenu182();
  void screenshotDuringADrag();
};

void LeftViewTest::treeStructureInEachOrganisation() {
  CTreeFixture f;
  QTreeWidgetItem* root = f.tree->RootNode();
  QVERIFY(root != nullptr);
  QCOMPARE(f.tree->topLevelItemCount(), 1);
  QCOMPARE(root->text(0), f.folder.path());
  QVERIFY(root->isExpanded());
  // The root lists the catalogue itself, as it is when asked.
  QCOMPARE(CLeftView::RecordsOf(root)->data(), f.doc->GetFileList().Span().data());
  QCOMPARE(CLeftView::RecordsOf(root)->size(), f.doc->GetFileList().size());
  // Alphabetical without regard to case, whatever the index's order of first appearance.
  QCOMPARE(CTreeFixture::Texts(root), QStringList({"abba", "ABBA", "Beatles", "Zappa"}));
  QCOMPARE(CTreeFixture::Texts(CTreeFixture::Child(root, "Beatles")),
           QStringList({"abba", "Abbey Road", "Zappa"}));
  QCOMPARE(CLeftView::RecordsOf(CTreeFixture::Child(root, "abba"))->size(), std::size_t{2});
  // The kind image of a folder on the root, the artist and album images below it.
  const QList<QIcon> strip = LoadImageStrip(f.resources, 160, 16);
  QCOMPARE(root->icon(0).pixmap(16).toImage(), strip[2].pixmap(16).toImage());
  QCOMPARE(root->child(0)->icon(0).pixmap(16).toImage(), strip[4].pixmap(16).toImage());
  QCOMPARE(root->child(0)->child(0)->icon(0).pixmap(16).toImage(), strip[5].pixmap(16).toImage());

  QVERIFY(f.frame->OnCommand(cmd::kOrgGenreArtist));
  QCOMPARE(f.tree->GetOrganisation(), Organisation::GenreArtist);
  root = f.tree->RootNode();
  QCOMPARE(CTreeFixture::Texts(root), QStringList({"Pop", "Rock"}));
  QCOMPARE(CTreeFixture::Texts(CTreeFixture::Child(root, "Pop")), QStringList({"abba", "ABBA", "Beatles"}));
  QCOMPARE(root->child(0)->icon(0).pixmap(16).toImage(), strip[3].pixmap(16).toImage());

  QVERIFY(f.frame->OnCommand(cmd::kOrgAlbumArtist));
  root = f.tree->RootNode();
  QCOMPARE(CTreeFixture::Texts(root),
           QStringList({"abba", "Abbey Road", "Arrival", "Gold", "Hot Rats", "Zappa"}));
  QCOMPARE(CTreeFixture::Texts(CTreeFixture::Child(root, "Zappa")), QStringList({"Beatles"}));
  QCOMPARE(root->child(0)->child(0)->icon(0).pixmap(16).toImage(), strip[4].pixmap(16).toImage());
}

void LeftViewTest::selectionShowsRecordsAndTotals() {
  CTreeFixture f;
  // After the opening the root is selected: every record.
  QCOMPARE(f.tree->SelectedNode(), f.tree->RootNode());
  QCOMPARE(f.list->Model()->rowCount(), 7);
  f.Select({"Beatles"});
  QCOMPARE(f.ListTitles(), QStringList({"Cover", "Something", "Tribute"}));
  QCOMPARE(f.frame->StatusText(0), QStringLiteral("Beatles"));
  QCOMPARE(f.frame->StatusText(3), QStringLiteral("3 file(s)"));
  std::int64_t size = 0;
  std::int64_t time = 0;
  const auto selected = CLeftView::RecordsOf(f.tree->SelectedNode());
  QVERIFY(selected.has_value());
  for (const CAudioFile* record : *selected) {
    size += record->m_nSize;
    time += record->m_nTime;
  }
  QCOMPARE(f.frame->StatusText(4),
           QString::fromStdString(CAudioFile::FormatSize(static_cast<int>(size), f.strings)));
  QCOMPARE(f.frame->StatusText(5), QString::fromStdString(CAudioFile::FormatTime(static_cast<int>(time))));
}

void LeftViewTest::reselectionAfterAnOrganisationSwitch() {
  CTreeFixture f;
  f.Select({"Zappa"});
  QVERIFY(f.frame->OnCommand(cmd::kOrgGenreArtist));
  // Found by its text: the artist under its genre.
  QCOMPARE(f.SelectedPath(), QStringLiteral("Rock/Zappa"));
  QVERIFY(f.tree->SelectedNode()->parent()->isExpanded());
  QCOMPARE(f.ListTitles(), QStringList({"Peaches"}));
  QCOMPARE(f.frame->StatusText(0), QStringLiteral("Zappa"));
  QCOMPARE(f.frame->StatusText(3), QStringLiteral("1 file(s)"));
  QVERIFY(!f.tree->IsRebuilding());
  QVERIFY(!f.frame->IsAnimationRunning());

  // A text found nowhere leaves the root selected.
  f.Select({"Rock"});
  QVERIFY(f.frame->OnCommand(cmd::kOrgArtistAlbum));
  QCOMPARE(f.tree->SelectedNode(), f.tree->RootNode());
  QCOMPARE(f.list->Model()->rowCount(), 7);
}

void LeftViewTest::reselectionSearchOrder_data() {
  QTest::addColumn<QStringList>("selected");
  QTest::addColumn<QString>("reselected");
  // "Zappa" is an artist and an album of "Beatles": Beatles sorts first, so its children are
  // searched after the artist matched, and the album is selected last.
  QTest::newRow("album of an earlier artist") << QStringList{"Zappa"} << "Beatles/Zappa";
  // "abba" is an artist and an album of "Beatles", which sorts after it: never searched. The
  // texts compare with case: "ABBA" is another text.
  QTest::newRow("album of a later artist") << QStringList{"abba"} << "abba";
  QTest::newRow("level two") << QStringList{"Beatles", "Abbey Road"} << "Beatles/Abbey Road";
}

void LeftViewTest::reselectionSearchOrder() {
  QFETCH(QStringList, selected);
  QFETCH(QString, reselected);
  CTreeFixture f;
  f.Select(selected);
  f.doc->RebuildIndex();
  QCOMPARE(f.SelectedPath(), reselected);
}

void LeftViewTest::dropOnANodeRetagsTheSelection() {
  CTreeFixture f;
  f.SelectTitles({"Waterloo", "Something"});
  QTreeWidgetItem* hotRats =
      CTreeFixture::Child(CTreeFixture::Child(f.tree->RootNode(), "Zappa"), "Hot Rats");
  QVERIFY(hotRats != nullptr);
  f.tree->expandItem(hotRats->parent());
  CDragDriver drag(f.tree->viewport(), PrivateDragData());
  QCOMPARE(drag.Enter(f.PointOf(hotRats)), Qt::MoveAction);
  QCOMPARE(drag.Move(f.PointOf(hotRats)), Qt::MoveAction);
  QCOMPARE(f.tree->DropHighlight(), hotRats);
  QVERIFY(drag.Drop(f.PointOf(hotRats)));
  QCOMPARE(f.tree->DropHighlight(), nullptr);

  // The question comes once the drag is over.
  QTRY_COMPARE(f.reporter.m_questions.size(), std::size_t{1});
  QCOMPARE(f.reporter.m_questions[0], f.strings.Get(kStringChangeArtistAndAlbum));
  // The files on disk carry the node's artist and album; their titles and genres stay.
  const std::unique_ptr<CMp3File> waterloo = Reread(*f.options, f.folder, "02.mp3");
  QCOMPARE(waterloo->m_strArtist, std::string("Zappa"));
  QCOMPARE(waterloo->m_strAlbum, std::string("Hot Rats"));
  QCOMPARE(waterloo->m_strTitle, std::string("Waterloo"));
  QCOMPARE(int(waterloo->m_nGenre), 13);
  const std::unique_ptr<CMp3File> something = Reread(*f.options, f.folder, "03.mp3");
  QCOMPARE(something->m_strArtist, std::string("Zappa"));
  QCOMPARE(int(something->m_nGenre), 17);
  // The files not selected are untouched.
  QCOMPARE(Reread(*f.options, f.folder, "06.mp3")->m_strArtist, std::string("abba"));
  // The index was rebuilt: the tree shows the new grouping, the root reselected by its text.
  QCOMPARE(
      CLeftView::RecordsOf(CTreeFixture::Child(CTreeFixture::Child(f.tree->RootNode(), "Zappa"), "Hot Rats"))
          ->size(),
      std::size_t{3});
  QCOMPARE(f.tree->SelectedNode(), f.tree->RootNode());

  // Answered No: nothing changes.
  f.reporter.m_bAnswer = false;
  f.SelectTitles({"Mamma Mia"});
  QTreeWidgetItem* beatles = CTreeFixture::Child(f.tree->RootNode(), "Beatles");
  CDragDriver second(f.tree->viewport(), PrivateDragData(), Qt::ControlModifier);
  QCOMPARE(second.Enter(f.PointOf(beatles)), Qt::CopyAction);
  QCOMPARE(second.Move(f.PointOf(beatles)), Qt::CopyAction);
  QVERIFY(second.Drop(f.PointOf(beatles)));
  QTRY_COMPARE(f.reporter.m_questions.size(), std::size_t{2});
  QCOMPARE(f.reporter.m_questions[1], f.strings.Get(kStringChangeArtist));
  QCOMPARE(Reread(*f.options, f.folder, "06.mp3")->m_strArtist, std::string("abba"));

  // A genre node gives the genre by its name: the tag holds its number.
  f.reporter.m_bAnswer = true;
  QVERIFY(f.frame->OnCommand(cmd::kOrgGenreArtist));
  f.Select({"Pop"});
  f.SelectTitles({"Cover"});
  QTreeWidgetItem* rock = CTreeFixture::Child(f.tree->RootNode(), "Rock");
  CDragDriver third(f.tree->viewport(), PrivateDragData());
  third.Enter(f.PointOf(rock));
  third.Move(f.PointOf(rock));
  QVERIFY(third.Drop(f.PointOf(rock)));
  QTRY_COMPARE(f.reporter.m_questions.size(), std::size_t{3});
  QCOMPARE(f.reporter.m_questions[2], f.strings.Get(kStringChangeGenre));
  const std::unique_ptr<CMp3File> cover = Reread(*f.options, f.folder, "05.mp3");
  QCOMPARE(int(cover->m_nGenre), 17);
  QCOMPARE(cover->m_strArtist, std::string("Beatles"));
  QCOMPARE(cover->m_strAlbum, std::string("abba"));
  // Reselected by its text after the rebuild.
  QCOMPARE(f.SelectedPath(), QStringLiteral("Pop"));
}

// A genre outside the genre table (an ID3v2 genre name) is a node of its own; a drop on it gives
// the files that name, in their ID3v2 tags ("no genre", 255, in the ID3v1 ones). Where only ID3v1
// tags are written, such a genre cannot be held: the user is told and nothing is written.
void LeftViewTest::dropOnAGenreOutsideTheTable() {
  using namespace test_support;
  CTreeFixture f;
  const std::string folder = f.folder.path().toStdString();
  WriteFile(folder + "/08.mp3", Id3v2TagBytes(4,
                                              Id3v2Frame("TIT2", Id3v2Text(3, "Ein Lied"), 4) +
                                                  Id3v2Frame("TPE1", Id3v2Text(3, "Heino"), 4) +
                                                  Id3v2Frame("TCON", Id3v2Text(3, "Schlager"), 4),
                                              512) +
                                    MpegFrames(4));
  QVERIFY(f.doc->OpenAddress(f.settings.FilePath));
  QVERIFY(f.frame->OnCommand(cmd::kOrgGenreArtist));
  QTreeWidgetItem* schlager = CTreeFixture::Child(f.tree->RootNode(), "Schlager");
  QVERIFY(schlager != nullptr);
  const std::string before = ReadFile(folder + "/05.mp3");
  for (const bool writeId3v2 : {false, true}) {
    f.options->SetWriteId3v2(writeId3v2);
    f.Select({"Pop"});
    f.SelectTitles({"Cover"});
    schlager = CTreeFixture::Child(f.tree->RootNode(), "Schlager");
    CDragDriver drag(f.tree->viewport(), PrivateDragData());
    drag.Enter(f.PointOf(schlager));
    drag.Move(f.PointOf(schlager));
    QVERIFY(drag.Drop(f.PointOf(schlager)));
    QTRY_COMPARE(f.reporter.m_questions.size(), std::size_t{writeId3v2 ? 2u : 1u});
    if (!writeId3v2) {
      QTRY_COMPARE(f.reporter.m_messages.size(), std::size_t{1});
      QVERIFY(f.reporter.m_messages[0].find("ID3v1") != std::string::npos);
      QCOMPARE(ReadFile(folder + "/05.mp3"), before);
      continue;
    }
  }
  const std::unique_ptr<CMp3File> cover = Reread(*f.options, f.folder, "05.mp3");
  QCOMPARE(cover->GetGenreName(), std::string("Schlager"));
  QCOMPARE(cover->m_strTitle, std::string("Cover"));
  const std::string bytes = ReadFile(folder + "/05.mp3");
  QCOMPARE(static_cast<unsigned char>(bytes.back()), 255u);
  QCOMPARE(f.reporter.m_messages.size(), std::size_t{1});
  // The node holds both files now.
  QCOMPARE(CLeftView::RecordsOf(CTreeFixture::Child(f.tree->RootNode(), "Schlager"))->size(), std::size_t{2});
}

// A tag edit that keeps the grouping the tree shows (a title, and a genre in Artist / Album) is
// shown at once without the tree built again; the genre's organisation, shown next, has the file
// under its new genre, and the cache on disk holds the edit.
void LeftViewTest::propertiesShowAtOnceAndInTheOtherOrganisationsLater() {
  CTreeFixture f;
  f.settings.DoubleClickAction = 2;  // Enter opens the properties
  f.Select({"Zappa", "Hot Rats"});
  QCOMPARE(f.ListTitles(), QStringList{"Peaches"});
  QTreeWidgetItem* selected = f.tree->SelectedNode();
  QTimer::singleShot(0, [] {
    auto* sheet = dynamic_cast<CMp3PropertySheet*>(QApplication::activeModalWidget());
    QVERIFY(sheet);
    sheet->Page().Edit(IDC_PROP_TITLE)->setText("Peaches en Regalia");
    QComboBox* genres = sheet->Page().GenreList();
    genres->setCurrentIndex(genres->findText("Pop"));
    sheet->accept();
  });
  pane_test::SelectRows(*f.list, {0});
  QTest::keyClick(f.list->DetailsView(), Qt::Key_Enter);
  QCOMPARE(f.ListTitles(), QStringList{"Peaches en Regalia"});
  QCOMPARE(f.tree->SelectedNode(), selected);  // the same node: the tree was not built again
  QCOMPARE(int(Reread(*f.options, f.folder, "01.mp3")->m_nGenre), 13);

  QVERIFY(f.frame->OnCommand(cmd::kOrgGenreArtist));
  QVERIFY(CTreeFixture::Child(CTreeFixture::Child(f.tree->RootNode(), "Pop"), "Zappa") != nullptr);
  QVERIFY(CTreeFixture::Child(CTreeFixture::Child(f.tree->RootNode(), "Rock"), "Zappa") == nullptr);
  std::string cache;
  QVERIFY(ReadWholeFile(f.settings.FilePath + "/mp3cache.tdx", cache));
  QVERIFY(cache.find("Peaches en Regalia") != std::string::npos);
}

void LeftViewTest::dropTagChangeTable_data() {
  QTest::addColumn<int>("organisation");
  QTest::addColumn<int>("level");
  QTest::addColumn<QString>("node");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QStringList>("values");  // artist, album, genre, question
  const QString u = QStringLiteral("<Undefined>");
  QTest::newRow("artist") << 0 << 1 << "A"
                          << "" << QStringList{"A", "", "", "168"};
  QTest::newRow("genre") << 1 << 1 << "Rock"
                         << "" << QStringList{"", "", "Rock", "172"};
  QTest::newRow("album") << 2 << 1 << "L"
                         << "" << QStringList{"", "L", "", "169"};
  QTest::newRow("album of artist") << 0 << 2 << "L"
                                   << "A" << QStringList{"A", "L", "", "170"};
  QTest::newRow("artist of genre") << 1 << 2 << "A"
                                   << "Rock" << QStringList{"A", "", "Rock", "173"};
  QTest::newRow("artist of album") << 2 << 2 << "A"
                                   << "L" << QStringList{"A", "L", "", "170"};
  // "<Undefined>" is no tag value: it is left out, and alone it changes nothing.
  QTest::newRow("undefined album") << 0 << 2 << u << "A" << QStringList{"A", "", "", "170"};
  QTest::newRow("undefined artist") << 0 << 1 << u << "" << QStringList{};
  QTest::newRow("root") << 0 << 0 << "Music"
                        << "" << QStringList{};
}

void LeftViewTest::dropTagChangeTable() {
  QFETCH(int, organisation);
  QFETCH(int, level);
  QFETCH(QString, node);
  QFETCH(QString, parent);
  QFETCH(QStringList, values);
  const std::optional<CDropTagChange> change =
      DropTagChange(static_cast<Organisation>(organisation), level, node.toStdString(), parent.toStdString(),
                    "<Undefined>");
  if (values.isEmpty()) {
    QVERIFY(!change.has_value());
    return;
  }
  QVERIFY(change.has_value());
  QCOMPARE(*change, (CDropTagChange{values[0].toStdString(), values[1].toStdString(), values[2].toStdString(),
                                    values[3].toInt()}));
}

void LeftViewTest::dragRules() {
  CTreeFixture f;
  std::int64_t now = 5000;
  f.tree->SetTickSource([&now] { return now; });
  QTreeWidgetItem* root = f.tree->RootNode();
  QTreeWidgetItem* beatles = CTreeFixture::Child(root, "Beatles");
  QTreeWidgetItem* zappa = CTreeFixture::Child(root, "Zappa");
  f.Select({"abba"});
  QTreeWidgetItem* selected = f.tree->SelectedNode();
  QVERIFY(!beatles->isExpanded());

  CDragDriver drag(f.tree->viewport(), PrivateDragData());
  drag.Enter(f.PointOf(beatles));
  QCOMPARE(f.tree->DropHighlight(), nullptr);
  drag.Move(f.PointOf(beatles));
  QCOMPARE(f.tree->DropHighlight(), beatles);
  QVERIFY(beatles->data(0, Qt::BackgroundRole).isValid());
  // Exactly the delay keeps the node closed, a millisecond more opens it.
  now += kDragExpandDelayMs;
  drag.Move(f.PointOf(beatles));
  QVERIFY(!beatles->isExpanded());
  now += 1;
  drag.Move(f.PointOf(beatles));
  QVERIFY(beatles->isExpanded());

  // A new node takes the highlight and starts its own delay.
  drag.Move(f.PointOf(zappa));
  QCOMPARE(f.tree->DropHighlight(), zappa);
  QVERIFY(!beatles->data(0, Qt::BackgroundRole).isValid());
  now += 2 * kDragExpandDelayMs;
  drag.Move(f.PointOf(zappa));
  QVERIFY(zappa->isExpanded());
  // Below the last node: no node, nothing highlighted, a drop there does nothing.
  f.tree->collapseItem(beatles);
  f.tree->collapseItem(zappa);
  const QPoint below(5, f.tree->visualItemRect(zappa).bottom() + 4);
  QVERIFY(below.y() < f.tree->viewport()->height());
  QCOMPARE(f.tree->itemAt(below), nullptr);
  drag.Move(below);
  QCOMPARE(f.tree->DropHighlight(), nullptr);
  QVERIFY(drag.Drop(below));
  QCoreApplication::processEvents();
  QVERIFY(f.reporter.m_questions.empty());

  // Leaving clears the highlight and keeps the selection and the main list as they were.
  CDragDriver again(f.tree->viewport(), PrivateDragData());
  again.Enter(f.PointOf(beatles));
  again.Move(f.PointOf(beatles));
  again.Leave();
  QCOMPARE(f.tree->DropHighlight(), nullptr);
  QVERIFY(!beatles->data(0, Qt::BackgroundRole).isValid());
  QCOMPARE(f.tree->SelectedNode(), selected);
  QCOMPARE(f.ListTitles(), QStringList({"Mamma Mia", "Waterloo"}));
}

void LeftViewTest::dragWithoutThePrivateFormatIsRefused() {
  CTreeFixture f;
  QTreeWidgetItem* beatles = CTreeFixture::Child(f.tree->RootNode(), "Beatles");
  auto* data = new QMimeData;
  data->setText(QStringLiteral("from elsewhere"));
  data->setUrls({QUrl::fromLocalFile(f.folder.filePath("01.mp3"))});
  CDragDriver drag(f.tree->viewport(), data);
  QCOMPARE(drag.Enter(f.PointOf(beatles)), Qt::IgnoreAction);
  QCOMPARE(drag.Move(f.PointOf(beatles)), Qt::IgnoreAction);
  QCOMPARE(f.tree->DropHighlight(), nullptr);
  QVERIFY(!drag.Drop(f.PointOf(beatles)));
  QCoreApplication::processEvents();
  QVERIFY(f.reporter.m_questions.empty());
}

void LeftViewTest::contextCommandsActOnEveryFileOfTheNode() {
  CTreeFixture f;
  f.Select({"Beatles"});
  f.SelectTitles({"Cover"});
  CCommandState state;
  QVERIFY(f.tree->OnUpdatePaneCommand(cmd::kDelete, state));
  QVERIFY(!state.m_bEnabled);
  QVERIFY(f.tree->OnUpdatePaneCommand(cmd::kExportAll, state));
  QVERIFY(state.m_bEnabled);

  // Play: every file of the list, in display order, through the temporary playlist.
  f.tree->OnPaneMessage(PaneMessage::Play);
  QCOMPARE(f.launcher.m_calls.size(), std::size_t{1});
  QCOMPARE(f.launcher.m_calls[0].first, std::string("Play"));
  std::ifstream playlist(f.launcher.m_calls[0].second);
  std::vector<std::string> lines;
  for (std::string line; std::getline(playlist, line);) lines.push_back(line);
  std::vector<CAudioFile*> shown;
  f.list->GetAllRecords(shown);
  QCOMPARE(lines.size(), std::size_t{3});
  for (std::size_t i = 0; i < shown.size(); ++i) QCOMPARE(lines[i], shown[i]->GetEntryPath());
  f.tree->OnPaneMessage(PaneMessage::Enqueue);
  QCOMPARE(f.launcher.m_calls.back().first, std::string("Enqueue"));

  // Into the playlist: copies of all three, not only the selected one.
  QVERIFY(f.tree->OnPaneCommand(cmd::kCategoryToPlaylist));
  QCOMPARE(f.current->Get()->GetCount(), std::size_t{3});

  // Export all, to the settings' file without a dialog.
  f.settings.Export.ChooseFile = false;
  f.settings.Export.Filename = f.folder.filePath("out.txt").toStdString();
  QVERIFY(f.tree->OnPaneCommand(cmd::kExportAll));
  std::ifstream exported(f.settings.Export.Filename);
  int exportedLines = 0;
  for (std::string line; std::getline(exported, line);) ++exportedLines;
  QCOMPARE(exportedLines, 3);
  QCOMPARE(f.reporter.m_messages.back(), f.strings.Get(kStringExportDone));
}

void LeftViewTest::rightClickSelectsAndShowsMenu182() {
  CTreeFixture f;
  QTreeWidgetItem* zappa = CTreeFixture::Child(f.tree->RootNode(), "Zappa");
  pane_test::CShownMenu shown;
  pane_test::AnswerNextMenu(shown);
  const QPoint at = f.PointOf(zappa);
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, f.tree->viewport()->mapToGlobal(at));
  QApplication::sendEvent(f.tree->viewport(), &click);
  QCOMPARE(f.tree->SelectedNode(), zappa);
  QCOMPARE(f.ListTitles(), QStringList({"Peaches"}));
  QCOMPARE(shown.texts, QStringList({"Jouer tout", "Ajouter tout", "Playlist", "-", "Exporter tout"}));
}

// With MELODROME_SCREENSHOTS naming a folder, the window is saved there with a node selected and
// another under a drag; the pictures are looked at, not compared.
void LeftViewTest::screenshotDuringADrag() {
  CTreeFixture f;
  f.frame->resize(900, 560);
  f.tree->expandItem(CTreeFixture::Child(f.tree->RootNode(), "Beatles"));
  f.Select({"Beatles", "Abbey Road"});
  QApplication::processEvents();
  const QString folder = qEnvironmentVariable("MELODROME_SCREENSHOTS");
  QPixmap shot = f.frame->grab();
  QVERIFY(!shot.isNull());
  if (!folder.isEmpty()) QVERIFY(shot.save(folder + "/tree-selected.png"));
  CDragDriver drag(f.tree->viewport(), PrivateDragData());
  QTreeWidgetItem* zappa = CTreeFixture::Child(f.tree->RootNode(), "Zappa");
  drag.Enter(f.PointOf(zappa));
  drag.Move(f.PointOf(zappa));
  QApplication::processEvents();
  shot = f.frame->grab();
  if (!folder.isEmpty()) QVERIFY(shot.save(folder + "/tree-drag.png"));
  drag.Leave();
}

QTEST_MAIN(LeftViewTest)
#include "LeftView_test.moc"
