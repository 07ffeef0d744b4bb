#include <fcntl.h>
#include <sys/file.h>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fstream>
#include <memory>

#include "audio/AudioOptions.h"
#include "audio/Mp3File.h"
#include "platform/FileIo.h"
#include "platform/Profile.h"
#include "player/DesktopLauncher.h"
#include "player/PlayerCommands.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"
#include "support/Files.h"
#include "support/Mp3Bytes.h"
#include "ui/PaneFixture.h"
#include "ui/dialogs/Mp3PropertySheet.h"
#include "ui/dialogs/TagWriteProgress.h"

#include <QProgressBar>
#include "ui/panes/FileListModel.h"
#include "ui/panes/MelodromeView.h"

namespace {

class CFakeHost : public IMainFileListHost {
public:
  std::vector<CAudioFile*> Catalogue() const override { return m_catalogue; }
  void ApplyFileChanges(std::span<const CFileChange> changes, IndexRebuild rebuild) override {
    m_changed.insert(m_changed.end(), changes.begin(), changes.end());
    ++(rebuild == IndexRebuild::Now ? m_nRebuildIndex : m_nDeferred);
  }
  void Rebuild() override {}
  void AddToCurrentPlaylist(std::vector<std::unique_ptr<CAudioFile>> copies) override {
    for (auto& copy : copies) m_playlist.push_back(std::move(copy));
  }
  std::vector<CAudioFile*> m_catalogue;
  int m_nRebuildIndex = 0;  // batches of changes that rebuild the index at once
  int m_nDeferred = 0;      // those that leave it for later
  std::vector<CFileChange> m_changed;
  std::vector<std::unique_ptr<CAudioFile>> m_playlist;
};

}  // namespace

class FileListsTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void init();
  void cleanup();
  void modelPassesTheTester();
  void columnClicksSortTwoLevels();
  void headerClicksSortAsPeopleRead_data();
  void headerClicksSortAsPeopleRead();
  void maxRowBoundsTheList();
  void columnSettingsAreSaved();
  void copyPutsTheShownColumnsOnTheClipboard();
  void statusTextsForOneAndTwoFiles();
  void enterEnqueuesTheSelectionByTheDoubleClickAction();
  void dragOffersTextUrisAndThePrivateFormat();
  void deleteAsksOnceAndRemovesDeletedFiles();
  void addToPlaylistAppendsCopies();
  void propertiesForOneFile();
  void propertiesForSeveralFiles();
  void propertiesTakeLongId3v2Texts();
  void propertiesWriteTextsWhole();
  void propertiesShowAGenreOutsideTheTable();
  void propertiesForManyFilesShowProgressAndStop();
  void contextMenuSendsTheChosenCommand();
  void shortenTextEndsInDots();
  void fullRowDrawingReachesThePaneEdge();

private:
  CMp3File& Add(const std::string& name, const std::string& title, const std::string& artist,
                const std::string& album, int genre, int sizeBytes);
  std::vector<CAudioFile*> Records() const;
  std::unique_ptr<CMelodromeView> MakeList();

  std::unique_ptr<QTemporaryDir> m_dir;
  CStringTable m_strings;
  // Declared before the records built from it, so that it is destroyed after them.
  std::unique_ptr<CAudioOptions> m_options;
  std::vector<std::unique_ptr<CMp3File>> m_records;
  test_support::CRecordingReporter m_reporter;
  CFakeHost m_host;
  // The list works on this object and not on a copy: column clicks store their sort keys here, and
  // a new DoubleClickAction counts from the next key press.
  CAppSettings m_settings;
  CProfile m_settingsFile;
};

void FileListsTest::init() {
  // Qt needs this call to register pictures that are compiled into a static library.
  Q_INIT_RESOURCE(pictures);
  m_dir = std::make_unique<QTemporaryDir>();
  m_strings = BuiltInStringTable(Language::English);
  m_options = std::make_unique<CAudioOptions>(m_strings);
  m_records.clear();
  m_reporter = test_support::CRecordingReporter();
  // Questions are answered with yes unless a test changes this.
  m_reporter.m_bAnswer = true;
  m_host = CFakeHost();
  m_settings = CAppSettings();
  m_settingsFile = CProfile();
  // Artist, title: two records share an artist, two share a title.
  Add("b.mp3", "Song B", "Zed", "Two", 17, 5000);
  Add("a.mp3", "Song A", "Abe", "One", 13, 2000);
  Add("c.mp3", "Song A", "Zed", "One", 148, 9000);
  // The odd one out: with no title, the properties sheet offers the file's name instead, and genre
  // 255 is listed as <Undefined> and matches no entry of the genre list.
  Add("d.mp3", "", "Moe", "Three", 255, 1000);
}

void FileListsTest::cleanup() {
  m_records.clear();
  QLocale::setDefault(QLocale::system());
}

// Writes a real file and loads the record from it, so the two agree at the start. The reference
// stays good while further records are added, because the vector holds pointers; cleanup() ends
// it.
CMp3File& FileListsTest::Add(const std::string& name, const std::string& title, const std::string& artist,
                             const std::string& album, int genre, int sizeBytes) {
  const std::string folder = m_dir->path().toStdString();
  // A body of zeros (no MPEG frames) and an ID3v1 tag padded with spaces.
  test_support::WriteFile(
      folder + "/" + name,
      std::string(static_cast<std::size_t>(sizeBytes), '\0') +
          test_support::Id3v1Block(title, artist, album, "", "", static_cast<std::uint8_t>(genre), ' '));
  auto record = std::make_unique<CMp3File>(*m_options);
  record->Load(folder, name, "");
  // Round numbers keep the status line's sums easy to follow: 9000 and 5000 together are shown as
  // 14.0 MB.
  record->m_nSize = sizeBytes;  // as if the files were a thousand times larger
  m_records.push_back(std::move(record));
  return *m_records.back();
}

// In the order of the Add() calls, b, a, c, d, which is the source order that the sorting tests
// start from.
std::vector<CAudioFile*> FileListsTest::Records() const {
  std::vector<CAudioFile*> records;
  for (const auto& record : m_records) records.push_back(record.get());
  return records;
}

// The settings are read here, so a test changes them first. The width of 800 leaves free space to
// the right of the default columns, where the full-row test takes a pixel.
std::unique_ptr<CMelodromeView> FileListsTest::MakeList() {
  CFileListContext context{m_strings, m_reporter, m_settings, m_settingsFile};
  auto list = std::make_unique<CMelodromeView>(context, &m_host);
  list->resize(800, 300);
  list->InitialUpdate(Records());
  return list;
}

// Takes a field number and not a column's position: 1 is the file name, 2 the artist and 3 the
// title, while the title stands in column 1 of the default layout. The texts come in the order of
// the rows.
static QStringList Column(const CMelodromeView& list, int field) {
  QStringList texts;
  for (const CAudioFile* record : list.Model()->Records())
    texts << QString::fromStdString(record->GetFieldText(field));
  return texts;
}

void FileListsTest::modelPassesTheTester() {
  auto list = MakeList();
  QAbstractItemModelTester tester(list->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  list->ColumnClicked(1);
  list->ToggleAllColumns();
  list->ShowRecords(Records());
  QCOMPARE(list->Model()->columnCount(), 15);
  QCOMPARE(list->Model()->rowCount(), 4);
  QVERIFY(!list->Model()->data(list->Model()->index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());

  // The four view styles share the model and the selection.
  pane_test::SelectRows(*list, {2});
  for (int style : {0, 1, 2, 3}) {
    list->SetViewStyle(static_cast<ListViewStyle>(style));
    QCOMPARE(list->CurrentView() == list->DetailsView(), style == 3);
    QCOMPARE(list->CurrentView()->model(), list->Model());
    QCOMPARE(list->CurrentView()->selectionModel(), list->SelectionModel());
  }
  QCOMPARE(list->SelectedRows(), QList<int>{2});
  QVERIFY(list->GetShowSelectionAlways());
}

void FileListsTest::columnClicksSortTwoLevels() {
  auto list = MakeList();
  QCOMPARE(list->Model()->FieldOfColumn(1), 3);  // default columns: File, Title, Album, Artist, ...
  QCOMPARE(list->Model()->FieldOfColumn(3), 2);

  list->ColumnClicked(1);  // Title
  // The first key is the primary one, and 0 stands for no secondary key yet.
  QCOMPARE(list->SortKeys(), (CSortKeys{3, 0}));
  // The empty title comes first; a and c share "Song A" and keep the order they had.
  QCOMPARE(Column(*list, 1), (QStringList{"d.mp3", "a.mp3", "c.mp3", "b.mp3"}));
  QCOMPARE(Column(*list, 3), (QStringList{"", "Song A", "Song A", "Song B"}));

  list->ColumnClicked(3);  // Artist, the title becoming the secondary key
  QCOMPARE(list->SortKeys(), (CSortKeys{2, 3}));
  // Abe, Moe, then the two records of Zed: c stands before b because the sort is stable and the
  // titles had left them so.
  QCOMPARE(Column(*list, 1), (QStringList{"a.mp3", "d.mp3", "c.mp3", "b.mp3"}));

  list->ColumnClicked(3);  // Artist again: reversed, ties keep their order
  QCOMPARE(list->SortKeys(), (CSortKeys{-2, 3}));
  // The artists are reversed but c still stands before b; turning the whole list round would have
  // put b first.
  QCOMPARE(Column(*list, 1), (QStringList{"c.mp3", "b.mp3", "d.mp3", "a.mp3"}));

  list->ColumnClicked(1);  // Title
  // The old primary key moves to second place with its sign, so the reversal is remembered.
  QCOMPARE(list->SortKeys(), (CSortKeys{3, -2}));
  QCOMPARE(m_settings.SortingColumn, 3);
  QCOMPARE(m_settings.SecondarySortingColumn, -2);

  // A refill sorts by the secondary key and then the primary one: titles, ties by artist reversed.
  list->ShowRecords(Records());
  // The source has a before c. Sorting by artist reversed puts c, by Zed, ahead of a, by Abe, and
  // the stable sort by title keeps them that way within "Song A".
  QCOMPARE(Column(*list, 1), (QStringList{"d.mp3", "c.mp3", "a.mp3", "b.mp3"}));

  // Size sorts the larger files first for a positive key.
  list->ToggleAllColumns();
  // Size is not among the default columns, so all of them are shown before its position is asked
  // for.
  list->ColumnClicked(list->Model()->ColumnOfField(5));
  QCOMPARE(Column(*list, 1), (QStringList{"c.mp3", "b.mp3", "a.mp3", "d.mp3"}));
}

void FileListsTest::headerClicksSortAsPeopleRead_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QList<int>>("clicks");  // the fields of the column headings clicked, in turn
  QTest::addColumn<QString>("files");      // the rows' file names, top to bottom
  // Titles, artists and times whose byte order is not their reading order (see the test).
  const QList<int> title{3}, titleTwice{3, 3}, time{10}, titleThenArtist{3, 2};
  for (const char* locale : {"en_US", "fr_FR"}) {
    const QByteArray name(locale);
    QTest::newRow(name + " title") << locale << title << "5 2 4 3 6 1";
    QTest::newRow(name + " title reversed") << locale << titleTwice << "1 6 3 2 4 5";
    QTest::newRow(name + " time") << locale << time << "4 1 6 3 2 5";
    QTest::newRow(name + " artist, ties by title") << locale << titleThenArtist << "2 3 6 4 1 5";
  }
  // Swedish reads Å and Ä as letters after Z: the order is the locale's, not one built in.
  QTest::newRow("sv_SE title") << "sv_SE" << title << "2 4 3 6 1 5";
  QTest::newRow("sv_SE artist, ties by title") << "sv_SE" << titleThenArtist << "2 3 4 1 5 6";
}

// Clicks on the column headings sort the rows as people of the locale read them, without regard
// to case, while times sort as numbers ("9:00" before "10:00" before "1:00:00"); rows that read
// alike ("eddy", "Eddy") keep their order. The keys stored are those of the clicks, and a list
// filled by them later shows the same order.
void FileListsTest::headerClicksSortAsPeopleRead() {
  QFETCH(QString, locale);
  QFETCH(QList<int>, clicks);
  QFETCH(QString, files);
  // Without ICU, Qt collates through the C library, which needs the system's locale data.
  if (QCollator(QLocale(locale)).compare("Élodie", "Zoë") > 0 ||
      (locale == "sv_SE" && QCollator(QLocale(locale)).compare("Åsa", "Zoë") < 0))
    QSKIP(qPrintable("this Qt does not collate for " + locale + " (no ICU and no such system locale)"));
  QLocale::setDefault(QLocale(locale));
  m_records.clear();
  struct Row {
    const char* title;
    const char* artist;
    int seconds;
  };
  const Row rows[] = {{"Zoë", "beta", 65}, {"eddy", "Alpha", 600}, {"Élodie", "alpha", 540},
                      {"Eddy", "Beta", 5}, {"Åsa", "Zed", 3600},   {"zebra", "Ärlig", 70}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    CMp3File& record = Add(std::to_string(i + 1) + ".mp3", "", "", "", 148, 1000);
    record.m_strTitle = rows[i].title;
    record.m_strArtist = rows[i].artist;
    record.m_nTime = rows[i].seconds;
  }
  auto list = MakeList();
  list->show();
  QVERIFY(QTest::qWaitForWindowExposed(list.get()));
  QHeaderView* header = list->DetailsView()->header();
  for (int field : clicks) {
    const int column = list->Model()->ColumnOfField(field);
    QVERIFY(column >= 0);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
  }
  const auto shown = [](const CMelodromeView& view) {
    QStringList names;
    for (const CAudioFile* record : view.Model()->Records())
      names << QString::fromStdString(record->m_strFileName).chopped(4);
    return names.join(' ');
  };
  QCOMPARE(shown(*list), files);
  QCOMPARE(list->SortKeys(), (CSortKeys{m_settings.SortingColumn, m_settings.SecondarySortingColumn}));
  auto later = MakeList();
  QCOMPARE(shown(*later), files);
}

void FileListsTest::maxRowBoundsTheList() {
  // Both settings come before MakeList(), which fills the list; the fourth record, d.mp3, is the
  // one left out.
  m_settings.MaxRow = 3;
  m_settings.SortingColumn = 1;
  auto list = MakeList();
  // The first three records of the source, then sorted.
  QCOMPARE(Column(*list, 1), (QStringList{"a.mp3", "b.mp3", "c.mp3"}));
}

void FileListsTest::columnSettingsAreSaved() {
  auto list = MakeList();
  QHeaderView* header = list->DetailsView()->header();
  QCOMPARE(header->sectionSize(0), 150);
  QCOMPARE(header->count(), 7);
  // A dragged divider lives in the header until the widths are saved.
  header->resizeSection(0, 222);
  CProfile profile;
  list->SaveColumnWidths(profile);
  // Sections are named after field numbers, so the header's first section, number 0, is saved as
  // Column1.
  QCOMPARE(profile.GetInt("Column1", "Width", 0), 222);
  QCOMPARE(profile.GetInt("Column10", "Width", 0), 50);
  // Size is hidden at this point, so no width is written for it.
  QVERIFY(!profile.HasKey("Column5", "Width"));

  // The columns are indexed by field number here as well, so entry 5 is the one saved as Column5.
  list->Columns()[5].m_bShown = true;  // Size, as the options sheet would
  list->SaveColumnSettings(profile);
  QCOMPARE(profile.GetInt("User settings", "ColumnsSettings", 0), 1);
  QCOMPARE(profile.GetInt("Column5", "Displayed", 0), 1);
  QCOMPARE(profile.GetInt("Column5", "Alignment", 0), 1);
  QCOMPARE(profile.GetInt("Column7", "Order", 0), 8);

  // Takes the place of a restart: the flag and the saved profile are both in place before a new
  // list is made, which then shows Size as the eighth column and keeps the dragged width.
  m_settings.ColumnsSettings = true;
  m_settingsFile = profile;
  auto next = MakeList();
  QCOMPARE(next->DetailsView()->header()->count(), 8);
  QCOMPARE(next->DetailsView()->header()->sectionSize(0), 222);
}

void FileListsTest::copyPutsTheShownColumnsOnTheClipboard() {
  auto list = MakeList();
  pane_test::SelectRows(*list, {0, 3});
  QVERIFY(list->OnPaneCommand(cmd::kCopy));
  // One line for each selected row, closed by a line break, with tabs between the seven columns.
  // An empty text keeps its tab, so b.mp3 has two in a row between its artist and its genre.
  QCOMPARE(QGuiApplication::clipboard()->text(),
           QStringLiteral("b.mp3\tSong B\tTwo\tZed\t\tRock\t0:00\n"
                          "d.mp3\t\tThree\tMoe\t\t<Undefined>\t0:00\n"));
}

void FileListsTest::statusTextsForOneAndTwoFiles() {
  auto list = MakeList();
  QSignalSpy spy(list.get(), &CMp3View::StatusTexts);
  QItemSelectionModel* selection = list->SelectionModel();
  selection->select(list->Model()->index(2, 0),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // One change of the selection sends the texts once.
  QCOMPARE(spy.count(), 1);
  QList<QVariant> texts = spy.takeLast();
  QCOMPARE(texts.at(0).toString(), QString());
  QCOMPARE(texts.at(1).toString(), QStringLiteral("Zed - Song A - Album : One"));
  QCOMPARE(texts.at(2).toString(), QStringLiteral("1 selected file"));
  // The size is padded to a fixed width: "  9.0 MB" and " 14.0 MB" below are both eight characters
  // long.
  QCOMPARE(texts.at(3).toString(), QStringLiteral("  9.0 MB"));

  // Without ClearAndSelect this adds to the selection, and the signal for it is the one taken
  // next.
  selection->select(list->Model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  texts = spy.takeLast();
  // Artist, title and album are shown for a single file; with two selected the text is emptied, so
  // nothing of the first one stays behind.
  QCOMPARE(texts.at(1).toString(), QString());
  QCOMPARE(texts.at(2).toString(), QStringLiteral("2 selected files"));
  QCOMPARE(texts.at(3).toString(), QStringLiteral(" 14.0 MB"));
  // The files hold no MPEG frames, so the total playing time is zero.
  QCOMPARE(texts.at(4).toString(), QStringLiteral("0:00"));

  // Select all leaves the status line alone.
  spy.clear();
  list->SelectAllFiles();
  QCOMPARE(spy.count(), 0);
  QCOMPARE(list->SelectedRows().size(), 4);
}

void FileListsTest::enterEnqueuesTheSelectionByTheDoubleClickAction() {
  test_support::CRecordingLauncher launcher;
  CPlayerContext player{m_strings, m_reporter, launcher};
  player.strPrivateFolder = (m_dir->path() + "/private").toStdString();
  m_settings.DoubleClickAction = 1;
  // Built here and not by MakeList(), whose context has no player to send files to.
  CFileListContext context{m_strings, m_reporter, m_settings, m_settingsFile, nullptr, &player};
  CMelodromeView list(context, &m_host);
  list.InitialUpdate(Records());
  list.show();
  QVERIFY(QTest::qWaitForWindowExposed(&list));
  // Row 2 is left out on purpose: the playlist must follow the selection and not the range from
  // the first row to the last.
  pane_test::SelectRows(list, {0, 1, 3});
  QTest::keyClick(list.DetailsView(), Qt::Key_Return);
  QCOMPARE(launcher.m_calls.size(), std::size_t(1));
  QCOMPARE(launcher.m_calls[0].first, std::string("Enqueue"));
  // The launcher is handed the path of a playlist file, so the selected files are checked by
  // reading it: one full path a line, in row order.
  QFile playlist(QString::fromStdString(launcher.m_calls[0].second));
  QVERIFY(playlist.open(QIODevice::ReadOnly));
  const QString folder = m_dir->path();
  QCOMPARE(QString::fromUtf8(playlist.readAll()),
           folder + "/b.mp3\n" + folder + "/a.mp3\n" + folder + "/d.mp3\n");

  // Action 0 plays; any other value does nothing.
  m_settings.DoubleClickAction = 0;
  // Key_Enter is the key of the number pad and has to act like Return.
  QTest::keyClick(list.DetailsView(), Qt::Key_Enter);
  QCOMPARE(launcher.m_calls.back().first, std::string("Play"));
  m_settings.DoubleClickAction = 7;
  QTest::keyClick(list.DetailsView(), Qt::Key_Return);
  // Still the two earlier calls, so the third key press started nothing.
  QCOMPARE(launcher.m_calls.size(), std::size_t(2));
}

void FileListsTest::dragOffersTextUrisAndThePrivateFormat() {
  auto list = MakeList();
  pane_test::SelectRows(*list, {1, 2});
  // The caller owns the data. In a real drag QDrag would take it over; here the unique_ptr frees
  // it.
  std::unique_ptr<QMimeData> data(list->CreateDragData());
  QCOMPARE(data->text(), QString::fromStdString(list->GetSelectionText()));
  QCOMPARE(data->urls().size(), 2);
  // The addresses follow the rows, 1 and then 2, and lead to the files themselves.
  QCOMPARE(data->urls().at(0).toLocalFile(), m_dir->path() + "/a.mp3");
  QCOMPARE(data->urls().at(1).toLocalFile(), m_dir->path() + "/c.mp3");
  QVERIFY(data->hasFormat(QString::fromLatin1(kPrivateDragMime)));
}

void FileListsTest::deleteAsksOnceAndRemovesDeletedFiles() {
  m_settings.DeleteToTrash = false;  // deletions for good, as the first design made them
  auto list = MakeList();
  QItemSelectionModel* selection = list->SelectionModel();
  selection->select(list->Model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  m_reporter.m_bAnswer = false;
  list->OnPaneMessage(PaneMessage::Delete);
  QCOMPARE(m_reporter.m_questions.size(), std::size_t(1));
  QVERIFY(QString::fromStdString(m_reporter.m_questions[0]).contains(m_dir->path() + "/b.mp3"));
  QVERIFY(QFile::exists(m_dir->path() + "/b.mp3"));
  QCOMPARE(m_host.m_nRebuildIndex, 0);

  selection->select(list->Model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  m_reporter.m_bAnswer = true;
  list->OnPaneMessage(PaneMessage::Delete);
  QCOMPARE(m_reporter.m_questions.size(), std::size_t(2));
  QCOMPARE(m_reporter.m_questions[1], m_strings.Get(162));
  QVERIFY(!QFile::exists(m_dir->path() + "/b.mp3"));
  QVERIFY(!QFile::exists(m_dir->path() + "/a.mp3"));
  // One batch, the index built again at once: the records leave the catalogue and its caches.
  QCOMPARE(m_host.m_nRebuildIndex, 1);
  QCOMPARE(m_host.m_changed.size(), std::size_t(2));
  QCOMPARE(m_host.m_changed[0].m_strOldPath, m_dir->path().toStdString() + "/b.mp3");
  QCOMPARE(m_host.m_changed[1].m_strOldPath, m_dir->path().toStdString() + "/a.mp3");
  for (const CFileChange& change : m_host.m_changed) {
    QVERIFY(change.m_eKind == CFileChange::Kind::Deleted);
    QVERIFY(change.m_pRecord == nullptr);
  }
  QCOMPARE(list->Model()->rowCount(), 0);  // the list let go of the records
}

void FileListsTest::addToPlaylistAppendsCopies() {
  auto list = MakeList();
  pane_test::SelectRows(*list, {2});
  QVERIFY(list->OnPaneCommand(cmd::kAddToPlaylist));
  QVERIFY(list->OnPaneCommand(cmd::kAddToPlaylist));
  // The same file may be added twice: there is no check for duplicates.
  QCOMPARE(m_host.m_playlist.size(), std::size_t(2));
  // The playlist gets an object of its own, so it does not depend on the life of the list's
  // record.
  QVERIFY(m_host.m_playlist[0].get() != list->Model()->Record(2));
  QCOMPARE(m_host.m_playlist[1]->m_strFileName, std::string("c.mp3"));
  QCOMPARE(m_host.m_playlist[1]->m_nType, 0);
}

static QPushButton* OkButton(const QDialog& sheet) {
  return sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

// Runs `fill` on the properties sheet once it is open, then presses OK.
static void OnSheet(std::function<void(CMp3PropertyPage1&)> fill) {
  // The caller starts the command after this returns, and the timer fires inside the sheet's event
  // loop. `fill` is therefore copied, and whatever it refers to has to live until the command is
  // done. Without the accept() the command would not return.
  QTimer::singleShot(0, [fill] {
    auto* sheet = dynamic_cast<CMp3PropertySheet*>(QApplication::activeModalWidget());
    QVERIFY(sheet);
    fill(sheet->Page());
    sheet->accept();
  });
}

void FileListsTest::propertiesForOneFile() {
  auto list = MakeList();
  QSignalSpy spy(list.get(), &CMp3View::StatusTexts);
  // d.mp3: no title, genre 255.
  pane_test::SelectRows(*list, {3});
  CMp3PropertyValues seen;
  int genreEntry = 0;
  OnSheet([&](CMp3PropertyPage1& page) {
    seen = page.Values();
    genreEntry = page.GenreList()->currentIndex();
    QCOMPARE(page.GenreList()->itemText(0), QString());
    QCOMPARE(page.GenreList()->count(), 149);
    QStringList labels;
    for (const QLabel* label : page.findChildren<QLabel*>()) labels << label->text();
    // The program's own dialog texts, in the language of the locale (English here).
    QCOMPARE(labels,
             (QStringList{"&Title:", "A&rtist:", "&Album:", "&Year:", "Trac&k:", "&Comment:", "&Genre:"}));
    page.Edit(IDC_PROP_COMMENT)->setText("Changed");
    QVERIFY(page.Edit(IDC_PROP_TRACK)->isEnabled());
    QCOMPARE(page.Edit(IDC_PROP_TRACK)->text(), QString());
  });
  QVERIFY(list->OnPaneCommand(cmd::kProperties));
  QCOMPARE(seen.m_strTitle, std::string("d"));
  QCOMPARE(seen.m_strArtist, std::string("Moe"));
  QCOMPARE(seen.m_nGenre, 255);
  QCOMPARE(genreEntry, -1);
  CMp3File& record = *m_records[3];
  QCOMPARE(record.m_strComment, std::string("Changed"));
  QCOMPARE(record.m_strTitle, std::string("d"));
  QCOMPARE(int(record.m_nGenre), 255);
  // Only texts changed: the index is left for later; the change goes to the caches and the panes.
  QCOMPARE(m_host.m_nRebuildIndex, 0);
  QCOMPARE(m_host.m_nDeferred, 1);
  QCOMPARE(m_host.m_changed.size(), std::size_t(1));
  QVERIFY(m_host.m_changed[0].m_eKind == CFileChange::Kind::Retagged);
  QCOMPARE(m_host.m_changed[0].m_strOldPath, m_dir->path().toStdString() + "/d.mp3");
  QVERIFY(m_host.m_changed[0].m_pRecord == &record);

  // The file on disk holds the new tag.
  CMp3File reread(*m_options);
  QCOMPARE(reread.Load(m_dir->path().toStdString(), "d.mp3", ""), 1);
  QCOMPARE(reread.m_strComment, std::string("Changed"));
  QCOMPARE(reread.Track(), 0);

  // The track typed is written; typed away again, the file has none.
  for (const char* typed : {"07", ""}) {
    QTimer::singleShot(0, [typed] {
      auto* sheet = dynamic_cast<CMp3PropertySheet*>(QApplication::activeModalWidget());
      QVERIFY(sheet);
      QLineEdit* box = sheet->Page().Edit(IDC_PROP_TRACK);
      box->setFocus();
      box->selectAll();
      QTest::keyClick(box, Qt::Key_Backspace);
      QTest::keyClicks(box, typed);
      QTest::keyClicks(box, "x");  // not a digit: refused by the box
      QTest::mouseClick(OkButton(*sheet), Qt::LeftButton);
    });
    QVERIFY(list->OnPaneCommand(cmd::kProperties));
    const int track = *typed ? 7 : 0;
    QCOMPARE(record.Track(), track);
    QCOMPARE(reread.Load(m_dir->path().toStdString(), "d.mp3", ""), 1);
    QCOMPARE(reread.Track(), track);
    QCOMPARE(reread.m_strComment, std::string("Changed"));
  }

  // Changing the artist rebuilds the index.
  list->SelectionModel()->select(list->Model()->index(0, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  OnSheet([](CMp3PropertyPage1& page) { page.Edit(IDC_PROP_ARTIST)->setText("Other"); });
  list->OnPaneCommand(cmd::kProperties);
  QCOMPARE(m_host.m_nRebuildIndex, 1);
}

void FileListsTest::propertiesForSeveralFiles() {
  m_settings.ViewType =
      Organisation::GenreArtist;  // genre then artist: an album change only refills the list
  auto list = MakeList();
  pane_test::SelectRows(*list, {0, 1});
  // A failing record reports string 126 and why; the others go on.
  CMp3PropertyValues seen;
  int genreEntry = -2;
  OnSheet([&](CMp3PropertyPage1& page) {
    seen = page.Values();
    genreEntry = page.GenreList()->currentIndex();
    // Each file has its own track: the box is not offered.
    QVERIFY(!page.Edit(IDC_PROP_TRACK)->isEnabled());
    page.Edit(IDC_PROP_ALBUM)->setText("Shared");
  });
  QVERIFY(QFile::remove(m_dir->path() + "/a.mp3"));  // a.mp3 can no longer be written
  list->OnPaneCommand(cmd::kProperties);
  QCOMPARE(seen, CMp3PropertyValues());
  QCOMPARE(genreEntry, 0);  // the empty entry
  QCOMPARE(m_records[0]->m_strAlbum, std::string("Shared"));
  QCOMPARE(m_records[0]->m_strTitle, std::string("Song B"));
  QCOMPARE(int(m_records[0]->m_nGenre), 17);
  QCOMPARE(m_records[1]->m_strAlbum, std::string("One"));
  // One message: string 126 and why, naming the file.
  QCOMPARE(m_reporter.m_messages.size(), std::size_t(1));
  QVERIFY(m_reporter.m_messages[0].starts_with(m_strings.Get(126) + "\n"));
  QVERIFY(m_reporter.m_messages[0].find("a.mp3") != std::string::npos);
  QCOMPARE(m_host.m_nRebuildIndex, 0);
  QCOMPARE(m_host.m_nDeferred, 1);

  // Too long a value put there (an ID3v2 text, a long file name) is taken as it is, since writing
  // cuts it to its field; once the user types into it, it is refused at OK and the sheet stays
  // open until it fits.
  CMp3PropertySheet sheet(m_strings, CStringTable(), m_reporter);
  CMp3PropertyValues longTitle;
  longTitle.m_strTitle = std::string(31, 'x');
  sheet.Page().SetValues(longTitle);
  QCOMPARE(sheet.Page().Values().m_strTitle.size(), std::size_t(31));
  sheet.show();
  QTest::mouseClick(OkButton(sheet), Qt::LeftButton);
  QCOMPARE(sheet.result(), int(QDialog::Accepted));
  QCOMPARE(m_reporter.m_messages.size(), std::size_t(1));

  CMp3PropertySheet typed(m_strings, CStringTable(), m_reporter);
  typed.Page().SetValues(longTitle);
  typed.show();
  QLineEdit* title = typed.Page().Edit(IDC_PROP_TITLE);
  title->setFocus();
  QTest::keyClick(title, Qt::Key_End);
  QTest::keyClicks(title, "y");
  QTest::mouseClick(OkButton(typed), Qt::LeftButton);
  QVERIFY(typed.isVisible());
  QCOMPARE(m_reporter.m_messages.size(), std::size_t(2));
  QTest::keyClick(title, Qt::Key_End);  // the refusal selected the box's text
  QTest::keyClick(title, Qt::Key_Backspace);
  QTest::keyClick(title, Qt::Key_Backspace);
  QTest::mouseClick(OkButton(typed), Qt::LeftButton);
  QCOMPARE(typed.result(), int(QDialog::Accepted));
  QCOMPARE(typed.Page().Values().m_strTitle, std::string(30, 'x'));
}

// A file without ID3v1 tag shows its ID3v2 texts, which may be longer than the ID3v1 fields: OK
// without a change gives it an ID3v1 tag with the texts cut to its fields, and the record still
// shows them whole, as the ID3v2 tag holds them: the file stays in its artist's node.
void FileListsTest::propertiesTakeLongId3v2Texts() {
  using namespace test_support;
  const std::string folder = m_dir->path().toStdString();
  const std::string artist = "An artist whose name is longer than thirty characters";
  WriteFile(folder + "/v2.mp3", Id3v2TagBytes(3, Id3v2Frame("TPE1", Id3v2Text(1, Utf16Le(artist))) +
                                                     Id3v2Frame("TIT2", Id3v2Text(0, "Short title"))) +
                                    std::string(2000, '\0'));
  auto record = std::make_unique<CMp3File>(*m_options);
  QCOMPARE(record->Load(folder, "v2.mp3", ""), 1);
  QCOMPARE(record->m_strArtist, artist);
  m_records.push_back(std::move(record));
  auto list = MakeList();
  pane_test::SelectRows(*list, {4});
  QTimer::singleShot(0, [] {
    auto* sheet = dynamic_cast<CMp3PropertySheet*>(QApplication::activeModalWidget());
    QVERIFY(sheet);
    QTest::mouseClick(OkButton(*sheet), Qt::LeftButton);
  });
  QVERIFY(list->OnPaneCommand(cmd::kProperties));
  QVERIFY(m_reporter.m_messages.empty());
  QCOMPARE(m_records[4]->m_strArtist, artist);
  QCOMPARE(m_records[4]->m_strTitle, std::string("Short title"));
  QCOMPARE(m_host.m_nRebuildIndex, 0);
  const std::string bytes = ReadFile(folder + "/v2.mp3");
  QCOMPARE(bytes.substr(bytes.size() - 128, 3), std::string("TAG"));
  QCOMPARE(bytes.substr(bytes.size() - 128 + 33, 30), artist.substr(0, 30));
}

// Types `text` into `widget` a character at a time, as a keyboard (or an input method) gives
// letters outside ASCII, which QTest::keyClicks does not take.
static void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text)
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Where edits reach ID3v2 tags, the boxes take texts of any length, written and shown whole.
// Where only ID3v1 tags are written, a typed text that one cannot hold is refused at OK with the
// fields named: the sheet stays open and no file is written.
void FileListsTest::propertiesWriteTextsWhole() {
  using test_support::ReadFile;
  const std::string title = "A title of sixty characters, twice what ID3v1 could hold...";
  const std::string path = m_dir->path().toStdString() + "/b.mp3";
  auto list = MakeList();
  pane_test::SelectRows(*list, {0});
  QTimer::singleShot(0, [&] {
    auto* sheet = dynamic_cast<CMp3PropertySheet*>(QApplication::activeModalWidget());
    QVERIFY(sheet);
    QLineEdit* box = sheet->Page().Edit(IDC_PROP_TITLE);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QString::fromStdString(title));
    QTest::mouseClick(OkButton(*sheet), Qt::LeftButton);
  });
  QVERIFY(list->OnPaneCommand(cmd::kProperties));
  QVERIFY(m_reporter.m_messages.empty());
  QCOMPARE(m_records[0]->m_strTitle, title);
  QCOMPARE(ReadFile(path).substr(0, 3), std::string("ID3"));
  QCOMPARE(list->Model()->data(list->Model()->index(0, 0)).toString(), QString("b.mp3"));

  m_options->SetWriteId3v2(false);
  pane_test::SelectRows(*list, {0});
  const std::string before = ReadFile(path);
  bool stayedOpen = false;
  QTimer::singleShot(0, [&] {
    auto* sheet = dynamic_cast<CMp3PropertySheet*>(QApplication::activeModalWidget());
    QVERIFY(sheet);
    QLineEdit* album = sheet->Page().Edit(IDC_PROP_ALBUM);
    album->setFocus();
    album->selectAll();
    TypeText(album, QString::fromUtf8("Ωμέγα"));
    QTest::mouseClick(OkButton(*sheet), Qt::LeftButton);
    stayedOpen = sheet->isVisible();
    sheet->reject();
  });
  QVERIFY(list->OnPaneCommand(cmd::kProperties));
  QVERIFY(stayedOpen);
  QCOMPARE(m_reporter.m_messages.size(), std::size_t(1));
  QVERIFY(m_reporter.m_messages[0].find("ID3v1") != std::string::npos);
  QVERIFY(m_reporter.m_messages[0].find(m_strings.Get(107)) != std::string::npos);  // "Album"
  QCOMPARE(ReadFile(path), before);
}

// A file whose ID3v2 genre is outside the table opens with that genre selected, and keeps it
// when another field is changed.
void FileListsTest::propertiesShowAGenreOutsideTheTable() {
  using namespace test_support;
  const std::string folder = m_dir->path().toStdString();
  WriteFile(folder + "/s.mp3", Id3v2TagBytes(4,
                                             Id3v2Frame("TIT2", Id3v2Text(3, "Ein Lied"), 4) +
                                                 Id3v2Frame("TCON", Id3v2Text(3, "Schlager"), 4),
                                             256) +
                                   std::string(2000, '\0'));
  auto record = std::make_unique<CMp3File>(*m_options);
  QCOMPARE(record->Load(folder, "s.mp3", ""), 1);
  QCOMPARE(record->GetGenreName(), std::string("Schlager"));
  m_records.push_back(std::move(record));
  auto list = MakeList();
  pane_test::SelectRows(*list, {4});
  QString genre;
  OnSheet([&](CMp3PropertyPage1& page) {
    genre = page.GenreList()->currentText();
    page.Edit(IDC_PROP_COMMENT)->setText("Schön");
  });
  QVERIFY(list->OnPaneCommand(cmd::kProperties));
  QCOMPARE(genre, QString("Schlager"));
  QCOMPARE(m_records[4]->GetGenreName(), std::string("Schlager"));
  QCOMPARE(m_records[4]->m_strComment, std::string("Schön"));
  CMp3File reread(*m_options);
  QCOMPARE(reread.Load(folder, "s.mp3", ""), 1);
  QCOMPARE(reread.GetGenreName(), std::string("Schlager"));
}

// Many files are written behind a progress dialog with a bar and Cancel; Cancel stops after the
// file being written, and the files not reached keep their tags, as their records do.
void FileListsTest::propertiesForManyFilesShowProgressAndStop() {
  const int count = 40;
  std::vector<int> rows;
  for (int i = 0; i < count; ++i) {
    Add("m" + std::to_string(100 + i) + ".mp3", "Song", "Many", "Before", 17, 3000);
    rows.push_back(4 + i);
  }
  // The second file is locked by another writer: the writes wait there until the test lets go.
  CFileHandle held = OpenRegularFile(m_records[5]->GetFilePath(), O_RDONLY);
  QVERIFY(held && ::flock(held.Get(), LOCK_EX) == 0);
  auto list = MakeList();
  pane_test::SelectRows(*list, rows);
  OnSheet([](CMp3PropertyPage1& page) { page.Edit(IDC_PROP_ALBUM)->setText("After"); });
  int maximum = 0;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Cancel once the bar shows the first file written.
    auto* progress = dynamic_cast<CTagWriteProgress*>(QApplication::activeModalWidget());
    if (progress == nullptr || !progress->isVisible() || progress->Bar()->value() < 1) return;
    poll.stop();
    maximum = progress->Bar()->maximum();
    QTest::mouseClick(progress->CancelButton(), Qt::LeftButton);
    held = CFileHandle();  // the file being written, if any, is finished; then the writes stop
  });
  poll.start();
  QVERIFY(list->OnPaneCommand(cmd::kProperties));
  QCOMPARE(maximum, count);
  // The files written are the first ones, one or two; each record shows what its file holds.
  int written = 0;
  while (written < count && m_records[static_cast<std::size_t>(4 + written)]->m_strAlbum == "After")
    ++written;
  QVERIFY(written >= 1 && written <= 2);
  for (int i = 0; i < count; ++i) {
    const CMp3File& record = *m_records[static_cast<std::size_t>(4 + i)];
    QCOMPARE(record.m_strAlbum, std::string(i < written ? "After" : "Before"));
    CMp3File reread(*m_options);
    QCOMPARE(reread.Load(m_dir->path().toStdString(), record.m_strFileName, ""), 1);
    QCOMPARE(reread.m_strAlbum, record.m_strAlbum);
  }
  QVERIFY(m_reporter.m_messages.empty());
}

void FileListsTest::contextMenuSendsTheChosenCommand() {
  auto list = MakeList();
  list->show();
  QVERIFY(QTest::qWaitForWindowExposed(list.get()));
  pane_test::SelectRows(*list, {0});
  QSignalSpy spy(list.get(), &CMp3View::CommandRequested);
  pane_test::CShownMenu menu;
  pane_test::AnswerNextMenu(menu, "&Copy");
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), list->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(list->DetailsView()->viewport(), &event);
  QVERIFY(menu.shown);
  QStringList texts = menu.texts;
  texts.removeAll("-");
  QCOMPARE(texts, (QStringList{"&Play", "&Enqueue", "P&laylist", "&Copy", "Re&name...", "&Delete",
                               "Export...", "P&roperties...", "&Tags from file name..."}));
  QVERIFY(menu.enabled.at(menu.texts.indexOf("&Play")));
  QVERIFY(menu.enabled.at(menu.texts.indexOf("&Tags from file name...")));
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy.at(0).at(0).toInt(), cmd::kCopy);
}

void FileListsTest::shortenTextEndsInDots() {
  const QFontMetrics metrics(QApplication::font());
  const QString text = QStringLiteral("A rather long title for a narrow column");
  // The third argument is the width to fit and the fourth a margin counted against it; a text that
  // fits comes back as it was.
  QCOMPARE(CListViewEx::ShortenText(text, metrics, 10000, 12), text);
  const QString cut = CListViewEx::ShortenText(text, metrics, 60, 12);
  QVERIFY(cut.endsWith("..."));
  // With a wide font even one letter and the dots may not fit; those four characters are the
  // shortest result for a longer text.
  QVERIFY(metrics.horizontalAdvance(cut) + 12 <= 60 || cut.size() == 4);
  QCOMPARE(CListViewEx::ShortenText(text, metrics, 1, 12), QStringLiteral("A..."));
  // An empty text stays empty and gets no dots, however narrow the column.
  QCOMPARE(CListViewEx::ShortenText(QString(), metrics, 1, 12), QString());
}

// The style may shade its highlight a little.
static bool Near(QRgb pixel, QColor colour) {
  return std::abs(qRed(pixel) - colour.red()) < 12 && std::abs(qGreen(pixel) - colour.green()) < 12 &&
         std::abs(qBlue(pixel) - colour.blue()) < 12;
}

void FileListsTest::fullRowDrawingReachesThePaneEdge() {
  m_settings.FullRowSelection = true;
  auto list = MakeList();
  // Keeps the highlight from depending on whether the window has the focus while the test runs.
  list->SetShowSelectionAlways(true);
  list->show();
  QVERIFY(QTest::qWaitForWindowExposed(list.get()));
  pane_test::SelectRows(*list, {0});
  QTreeView* view = list->DetailsView();
  const QRect row = view->visualRect(list->Model()->index(0, 0));
  // A point 20 pixels to the right of the last column, where no cell lies. The check after it
  // makes sure that it is still inside the pane, since a pixel outside the image would tell
  // nothing.
  const int pastColumns = view->header()->length() + 20;
  QVERIFY(pastColumns < view->viewport()->width());
  const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);

  QImage image = view->viewport()->grab().toImage();
  QVERIFY(Near(image.pixel(pastColumns, row.center().y()), highlight));
  // The fourth column, two pixels inside its left edge: the highlight has to cover the other
  // columns as well as the space behind them.
  QVERIFY(Near(image.pixel(view->header()->sectionPosition(3) + 2, row.center().y()), highlight));

  // A pane without the focus that does not show its selection always draws it unhighlighted.
  list->SetShowSelectionAlways(false);
  view->clearFocus();
  image = view->viewport()->grab().toImage();
  QVERIFY(!Near(image.pixel(view->header()->sectionPosition(3) + 2, row.center().y()), highlight));
  list->SetShowSelectionAlways(true);

  // Without full-row selection only the first column is highlighted.
  QVERIFY(list->SetFullRowSelection(false));
  QVERIFY(!list->SetFullRowSelection(false));
  image = view->viewport()->grab().toImage();
  QVERIFY(!Near(image.pixel(pastColumns, row.center().y()), highlight));
  QVERIFY(!Near(image.pixel(view->header()->sectionPosition(3) + 2, row.center().y()), highlight));
}

QTEST_MAIN(FileListsTest)
#include "FileLists_test.moc"
