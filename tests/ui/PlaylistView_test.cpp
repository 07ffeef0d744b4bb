/*
 * Checks the playlist files pane: which playlist is current, how it is saved, deleted, sorted and
 * played, and when its commands are enabled. Selecting a row makes that playlist current, and the
 * entry pane, the status texts and later additions follow it. The document keeps the working
 * playlist and the playlists found under its address, while a playlist saved elsewhere is owned by
 * the current-playlist object until another row is selected. Save dialogs are replaced by
 * CDialogAnswer and questions by the recording reporter, so no test waits for a user. Two
 * data-driven tests also call the free functions for file names and folders directly.
 */
#include <QtTest>

#include <QCollator>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QTimer>
#include <QTreeView>

#include "ui/PlaylistPanesFixture.h"
#include "ui/frame/CommandIds.h"
#include "ui/panes/LeftView.h"

using namespace playlist_panes_test;

namespace {

// A save dialog that answers `choice` (or cancels) and remembers the folder it opened in.
struct CDialogAnswer {
  // Empty means that the dialog was cancelled.
  std::optional<CPlaylistSaveChoice> choice;
  QString initialFolder;
  QStringList filters;
  // Filters count from 1: 1 is M3U and 2 is PLS, in the order of the `filters` texts.
  int filter = 0;
  int shown = 0;
  // The returned function keeps a pointer to this object, so the object must live as long as the
  // pane may open the dialog. In return a test can change `choice` between two saves without
  // setting the dialog again.
  PlaylistSaveDialog Dialog() {
    return [this](QWidget*, const QString& initial, const QStringList& given, int chosen) {
      ++shown;
      initialFolder = initial;
      filters = given;
      filter = chosen;
      return choice;
    };
  }
};

}  // namespace

class PlaylistViewTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // Registers the pictures before any fixture makes a window; Qt needs the explicit call when the
  // resource comes from a static library.
  void initTestCase() { Q_INIT_RESOURCE(pictures); }
  void rebuildKeepsTheWorkingPlaylistCurrent();
  void selectingARowMakesItCurrentWithItsStatusTexts();
  void playAndEnqueueHandTheCurrentPlaylistInItsOrder();
  void saveOfTheWorkingPlaylistInsideTheAddress();
  void saveOutsideTheAddressWritesButDoesNotList();
  void saveOfASavedPlaylistNeedsNoDialog();
  void saveNameTakesTheFilterExtensionOnce_data();
  void saveNameTakesTheFilterExtensionOnce();
  void folderInAddress_data();
  void folderInAddress();
  void deleteAsksAndRemovesTheFile();
  void theWorkingPlaylistCannotBeDeleted();
  void resetAndShuffleMakeTheRowCurrent();
  void columnClicksFlipTheSortAndAreSaved();
  void namesSortAsPeopleRead_data();
  void namesSortAsPeopleRead();
  void commandsNeedARowAndThePane();
  void contextMenuRunsItsCommandsOnThePane();
  void additionsGoToThePlaylistNowCurrent();
};

void PlaylistViewTest::rebuildKeepsTheWorkingPlaylistCurrent() {
  CPanesFixture f;
  // One reference serves the whole test because the document keeps the same working playlist
  // object through a rebuild; the address comparisons below depend on that.
  CPlaylist& working = f.doc->WorkingPlaylist();
  QCOMPARE(f.current->Get(), &working);
  QCOMPARE(f.PlaylistRows(), std::string("< Working playlist >|list.m3u"));
  f.AddFromMainList({1, 3});
  QCOMPARE(f.CurrentEntries(), std::string("b.mp3 d.mp3"));

  // Another playlist is current when the catalogue is rebuilt (F5) and the organisation changes.
  f.SelectPlaylist("list.m3u");
  QVERIFY(f.current->Get() != &working);
  // Round 0 starts with list.m3u current and must fall back to the working playlist. Round 1
  // starts from the result of round 0 and changes the organisation by a command of the frame.
  for (int round = 0; round < 2; ++round) {
    if (round == 0) f.doc->Rebuild();
    if (round == 1) QVERIFY(f.frame->OnCommand(cmd::kOrgGenreArtist));
    QCOMPARE(f.current->Get(), &working);
    QCOMPARE(f.CurrentEntries(), std::string("b.mp3 d.mp3"));
    QCOMPARE(f.EntryRows(), std::string("b.mp3 d.mp3"));
    QCOMPARE(f.playlists->SelectedPlaylist(), &working);
    QCOMPARE(f.PlaylistRows(), std::string("< Working playlist >|list.m3u"));
    // Exactly the two columns, however often the pane is rebuilt.
    QCOMPARE(f.playlists->Model()->columnCount(), 2);
    QCOMPARE(f.playlists->Model()->headerData(0, Qt::Horizontal).toString(), QString("Playlist files"));
    QCOMPARE(f.playlists->Model()->headerData(1, Qt::Horizontal).toString(), QString("Location"));
  }
}

void PlaylistViewTest::selectingARowMakesItCurrentWithItsStatusTexts() {
  CPanesFixture f;
  // The unsaved working playlist has a placeholder where a saved one has its folder, joined to the
  // name by the same slash.
  QCOMPARE(f.frame->StatusText(1), QString("Playlist : < Not saved >/< Working playlist >"));
  QCOMPARE(f.frame->StatusText(3), QString("Contents 0 file(s)"));

  f.SelectPlaylist("list.m3u");
  const CPlaylist* listed = f.Listed("list.m3u");
  QCOMPARE(f.current->Get(), listed);
  QCOMPARE(f.EntryRows(), std::string("c.mp3 a.mp3"));  // playlist order
  // The expected totals are added up from the entries themselves, so they need no fixed numbers
  // for the generated files.
  int size = 0;
  int time = 0;
  for (const auto& entry : listed->Entries()) {
    size += entry->m_nSize;
    time += entry->m_nTime;
  }
  // Guards the comparisons below: with zero totals, a status bar that never added anything up
  // could still match.
  QVERIFY(size > 0 && time > 0);
  QCOMPARE(f.frame->StatusText(0), QString("list.m3u"));
  QCOMPARE(f.frame->StatusText(1), QString::fromStdString("Playlist : " + f.music + "/list.m3u"));
  QCOMPARE(f.frame->StatusText(3), QString("Contents 2 file(s)"));
  QCOMPARE(f.frame->StatusText(4), QString::fromStdString(CAudioFile::FormatSize(size, f.strings)));
  QCOMPARE(f.frame->StatusText(5), QString::fromStdString(CAudioFile::FormatTime(time)));
}

void PlaylistViewTest::playAndEnqueueHandTheCurrentPlaylistInItsOrder() {
  CPanesFixture f;
  f.SelectPlaylist("list.m3u");
  f.playlists->OnPaneMessage(PaneMessage::Play);
  QTest::keyClick(f.playlists->DetailsView(), Qt::Key_Return);  // Enter plays too
  f.playlists->OnPaneMessage(PaneMessage::Enqueue);
  // One call for each of the three actions in the order they were made, which the indexes below
  // rely on.
  QCOMPARE(f.launcher.m_calls.size(), std::size_t(3));
  QCOMPARE(f.launcher.m_calls[0].first, std::string("Play"));
  QCOMPARE(f.launcher.m_calls[1].first, std::string("Play"));
  QCOMPARE(f.launcher.m_calls[2].first, std::string("Enqueue"));
  // The player is handed the path of a playlist file. Its lines are full paths, unlike the bare
  // names in list.m3u, and keep the playlist's order, c before a, not the order of the names.
  QCOMPARE(ReadFile(f.launcher.m_calls[2].second), f.music + "/c.mp3\n" + f.music + "/a.mp3\n");
}

void PlaylistViewTest::saveOfTheWorkingPlaylistInsideTheAddress() {
  CPanesFixture f;
  f.AddFromMainList({0, 4});
  CDialogAnswer answer;
  // The name is given without an extension; filter 1 makes it rock.m3u.
  answer.choice = CPlaylistSaveChoice{f.music, "rock", 1};
  f.playlists->SetSaveDialog(answer.Dialog());
  // Save (not save as) on the working playlist always asks for a file.
  QVERIFY(f.playlists->OnPaneCommand(cmd::kSavePlaylist));
  QCOMPARE(answer.shown, 1);
  QCOMPARE(answer.initialFolder, QString::fromStdString(f.music));  // the document's title
  QCOMPARE(answer.filters, QStringList({"M3U playlist files (*.m3u)", "PLS playlist files (*.pls)"}));
  QCOMPARE(answer.filter, 1);

  // Entries in the playlist's own folder are written as bare file names.
  QCOMPARE(ReadFile(f.music + "/rock.m3u"), std::string("a.mp3\ne.mp3\n"));
  CPlaylist* rock = f.Listed("rock.m3u");
  QVERIFY(rock != nullptr);
  QCOMPARE(rock->GetType(), PlaylistType::M3u);
  QCOMPARE(f.current->Get(), rock);
  // The document holds a listed playlist, so the current playlist merely refers to it and must not
  // delete it.
  QVERIFY(!f.current->IsOwned());
  QCOMPARE(f.PlaylistRows(), std::string("< Working playlist >|list.m3u|rock.m3u"));
  QCOMPARE(f.playlists->SelectedPlaylist(), rock);
  // Saving made a separate playlist current and left the working playlist with its two entries.
  QCOMPARE(f.doc->WorkingPlaylist().GetCount(), std::size_t(2));
  // The cache lists the new playlist.
  QCOMPARE(ReadFile(f.music + "/mp3cache.tdx"), f.doc->ComposeCache(f.music));
  QVERIFY(ReadFile(f.music + "/mp3cache.tdx").find("rock.m3u") != std::string::npos);

  // Later additions go to rock.m3u's playlist, not to the working playlist.
  f.AddFromMainList({2});
  // c.mp3 joins a and e in rock.m3u's playlist at the end; the working playlist checked below
  // still counts two.
  QCOMPARE(f.CurrentEntries(), std::string("a.mp3 e.mp3 c.mp3"));
  QCOMPARE(f.EntryRows(), std::string("a.mp3 e.mp3 c.mp3"));
  QCOMPARE(f.doc->WorkingPlaylist().GetCount(), std::size_t(2));

  // Saving again over the same file keeps one row for it.
  answer.choice = CPlaylistSaveChoice{f.music, "rock", 1};
  // Save as opens the dialog even though the playlist now has a file.
  QVERIFY(f.playlists->OnPaneCommand(cmd::kSavePlaylistAs));
  QCOMPARE(f.PlaylistRows(), std::string("< Working playlist >|list.m3u|rock.m3u"));
  QCOMPARE(f.CurrentEntries(), std::string("a.mp3 e.mp3 c.mp3"));
  QCOMPARE(ReadFile(f.music + "/rock.m3u"), std::string("a.mp3\ne.mp3\nc.mp3\n"));

  // A cancelled dialog saves nothing; the pane and the cache are done all the same.
  answer.choice.reset();
  // The command counts as handled although nothing was saved; a cancelled dialog is not a failure.
  QVERIFY(f.playlists->OnPaneCommand(cmd::kSavePlaylistAs));
  QCOMPARE(f.PlaylistRows(), std::string("< Working playlist >|list.m3u|rock.m3u"));
  // Looked up by name again and not compared with `rock`, so the check holds whether or not saving
  // over the file replaced the object.
  QCOMPARE(f.current->Get(), f.Listed("rock.m3u"));
}

void PlaylistViewTest::saveOutsideTheAddressWritesButDoesNotList() {
  CPanesFixture f;
  f.AddFromMainList({1});
  const std::string elsewhere = f.outside.path().toStdString();
  CDialogAnswer answer;
  // Filter 2 chooses the PLS format, so the file becomes away.pls.
  answer.choice = CPlaylistSaveChoice{elsewhere, "away", 2};
  f.playlists->SetSaveDialog(answer.Dialog());
  QVERIFY(f.playlists->OnPaneCommand(cmd::kSavePlaylistAs));
  QVERIFY(Exists(elsewhere + "/away.pls"));
  QVERIFY(ReadFile(elsewhere + "/away.pls").find("NumberOfEntries=1") != std::string::npos);
  QCOMPARE(f.PlaylistRows(), std::string("< Working playlist >|list.m3u"));
  // The document does not list a playlist outside its address, so the current-playlist object has
  // to own it.
  QVERIFY(f.current->IsOwned());
  QCOMPARE(f.current->Get()->GetFullPath(), elsewhere + "/away.pls");
  // No row stands for the unlisted playlist, so none may be selected.
  QCOMPARE(f.playlists->SelectedPlaylist(), static_cast<CPlaylist*>(nullptr));
  f.AddFromMainList({3});
  QCOMPARE(f.EntryRows(), std::string("b.mp3 d.mp3"));
  // d.mp3 went to the saved playlist; the working playlist still has b.mp3 alone.
  QCOMPARE(f.doc->WorkingPlaylist().GetCount(), std::size_t(1));
  // Saved again without a dialog: it has its file now.
  QVERIFY(f.playlists->OnPaneCommand(cmd::kSavePlaylist));
  QCOMPARE(answer.shown, 1);
  QVERIFY(ReadFile(elsewhere + "/away.pls").find("NumberOfEntries=2") != std::string::npos);

  // Selecting a row lets the unlisted playlist go; the entry pane shows the row's playlist.
  f.SelectPlaylist("< Working playlist >");
  QVERIFY(!f.current->IsOwned());
  // The working playlist shows b.mp3 without d.mp3, which was added while the other playlist was
  // current.
  QCOMPARE(f.EntryRows(), std::string("b.mp3"));

  // A playlist that cannot be written is not listed, and stays current with its entries.
  answer.choice = CPlaylistSaveChoice{f.music + "/no such folder", "lost", 1};
  // The folder of this choice was never made, so the write fails; the command still reports that
  // it was handled.
  QVERIFY(f.playlists->OnPaneCommand(cmd::kSavePlaylistAs));
  QCOMPARE(f.PlaylistRows(), std::string("< Working playlist >|list.m3u"));
  QCOMPARE(f.current->Get()->m_strFileName, std::string("lost.m3u"));
  QCOMPARE(f.EntryRows(), std::string("b.mp3"));
}

void PlaylistViewTest::saveOfASavedPlaylistNeedsNoDialog() {
  CPanesFixture f;
  CDialogAnswer answer;
  // `choice` is left empty, so a dialog opened by mistake would cancel the save, and the count of
  // `shown` would tell.
  f.playlists->SetSaveDialog(answer.Dialog());
  f.SelectPlaylist("list.m3u");
  f.AddFromMainList({4});
  QVERIFY(f.playlists->OnPaneCommand(cmd::kSavePlaylist));
  QCOMPARE(answer.shown, 0);
  // The two entries from the file come first and the added e.mp3 last, written back to the same
  // file.
  QCOMPARE(ReadFile(f.music + "/list.m3u"), std::string("c.mp3\na.mp3\ne.mp3\n"));
  QCOMPARE(f.current->Get(), f.Listed("list.m3u"));
  QCOMPARE(f.playlists->SelectedPlaylist(), f.Listed("list.m3u"));
}

void PlaylistViewTest::saveNameTakesTheFilterExtensionOnce_data() {
  QTest::addColumn<QString>("entered");
  QTest::addColumn<int>("filter");
  QTest::addColumn<QString>("saved");
  QTest::addColumn<int>("type");
  QTest::newRow("typed rock, M3U") << "rock" << 1 << "rock.m3u" << 1;
  QTest::newRow("typed rock.m3u, M3U") << "rock.m3u" << 1 << "rock.m3u" << 1;
  // The extension is recognised without regard to case and kept as typed.
  QTest::newRow("typed Piaf10.M3U, M3U") << "Piaf10.M3U" << 1 << "Piaf10.M3U" << 1;
  // An extension of the other format counts as part of the name: the filter decides the format, so
  // .m3u is added after .pls.
  QTest::newRow("typed rock.pls, M3U") << "rock.pls" << 1 << "rock.pls.m3u" << 1;
  QTest::newRow("typed rock, PLS") << "rock" << 2 << "rock.pls" << 2;
  QTest::newRow("typed rock.Pls, PLS") << "rock.Pls" << 2 << "rock.Pls" << 2;
  QTest::newRow("typed rock.m3u, PLS") << "rock.m3u" << 2 << "rock.m3u.pls" << 2;
  // The dot is needed: a name that merely ends in the letters m3u still gets the extension.
  QTest::newRow("typed rockm3u, M3U") << "rockm3u" << 1 << "rockm3u.m3u" << 1;
}

void PlaylistViewTest::saveNameTakesTheFilterExtensionOnce() {
  QFETCH(QString, entered);
  QFETCH(int, filter);
  QFETCH(QString, saved);
  QFETCH(int, type);
  // Starts at 0, which is neither of the expected types 1 and 2, so the comparison shows that the
  // function set it.
  int given = 0;
  QCOMPARE(QString::fromStdString(PlaylistSaveName(entered.toStdString(), filter, given)), saved);
  QCOMPARE(given, type);

  // Through the save flow: the file of that name, in the chosen format.
  CPanesFixture f;
  f.AddFromMainList({0});
  CDialogAnswer answer;
  answer.choice = CPlaylistSaveChoice{f.music, entered.toStdString(), filter};
  f.playlists->SetSaveDialog(answer.Dialog());
  // The working playlist has no file yet, so the dialog is asked and the typed name goes through
  // the same rule as above.
  f.playlists->SaveCurrent(false);
  const std::string text = ReadFile(f.music + "/" + saved.toStdString());
  QCOMPARE(text,
           type == 1 ? std::string("a.mp3\n") : std::string("[playlist]\nNumberOfEntries=1\nFile1=a.mp3\n"));
  // The saved name also has to be the name in the document's list, in the same case.
  QVERIFY(f.Listed(saved.toStdString()) != nullptr);
}

void PlaylistViewTest::folderInAddress_data() {
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("address");
  QTest::addColumn<bool>("inside");
  QTest::newRow("the address") << "/m/music"
                               << "/m/music" << true;
  QTest::newRow("below") << "/m/music/rock"
                         << "/m/music" << true;
  // Sharing the first letters is not enough: "/m/music2" starts with "/m/music", but no separator
  // follows at that point.
  QTest::newRow("same start only") << "/m/music2"
                                   << "/m/music" << false;
  QTest::newRow("above") << "/m"
                         << "/m/music" << false;
  QTest::newRow("case differs") << "/m/Music"
                                << "/m/music" << false;
  // The root already ends in its separator; adding another before comparing would look for "//"
  // and miss "/anything".
  QTest::newRow("root address") << "/anything"
                                << "/" << true;
  // The address "*" stands for the favourite folders given in the call below: "/fav/two/x" lies
  // under "/fav/two".
  QTest::newRow("a favourite") << "/fav/two/x"
                               << "*" << true;
  QTest::newRow("no favourite") << "/elsewhere"
                                << "*" << false;
}

void PlaylistViewTest::folderInAddress() {
  QFETCH(QString, folder);
  QFETCH(QString, address);
  QFETCH(bool, inside);
  QCOMPARE(PlaylistFolderInAddress(folder.toStdString(), address.toStdString(), {"/fav/one", "/fav/two"}),
           inside);
}

void PlaylistViewTest::deleteAsksAndRemovesTheFile() {
  CPanesFixture f;
  f.settings.DeleteToTrash = false;  // deletions for good, as the first design made them
  f.SelectPlaylist("list.m3u");
  // First the answer is no: the question is asked, but the file and its row must stay.
  f.reporter.m_bAnswer = false;
  f.playlists->OnPaneMessage(PaneMessage::Delete);
  QVERIFY(Exists(f.music + "/list.m3u"));
  QCOMPARE(f.PlaylistRows(), std::string("< Working playlist >|list.m3u"));

  f.reporter.m_bAnswer = true;
  f.playlists->OnPaneMessage(PaneMessage::Delete);
  // One question for each attempt, the refused one included; the text compared next is that of the
  // second.
  QCOMPARE(f.reporter.m_questions.size(), std::size_t(2));
  QCOMPARE(f.reporter.m_questions[1],
           "Are you sure you want to delete the file '" + f.music +
               "/list.m3u' ?\nAttention : This file will be deleted definitively and won't appear in the "
               "recycle bin.");
  QVERIFY(!Exists(f.music + "/list.m3u"));
  QCOMPARE(f.PlaylistRows(), std::string("< Working playlist >"));
  // The document's list does not count the working playlist, which is why it is empty while the
  // pane still has one row.
  QCOMPARE(f.doc->Playlists().GetCount(), std::size_t(0));
  // The deleted playlist was current, so the working playlist has to take its place; nothing was
  // added to it, hence the empty entry pane.
  QCOMPARE(f.current->Get(), &f.doc->WorkingPlaylist());
  QCOMPARE(f.playlists->SelectedPlaylist(), &f.doc->WorkingPlaylist());
  QCOMPARE(f.EntryRows(), std::string());
  // The cache on disk equals what the document would compose now, so it was written again after
  // the deletion.
  QCOMPARE(ReadFile(f.music + "/mp3cache.tdx"), f.doc->ComposeCache(f.music));
  QVERIFY(ReadFile(f.music + "/mp3cache.tdx").find("list.m3u") == std::string::npos);
}

void PlaylistViewTest::theWorkingPlaylistCannotBeDeleted() {
  CPanesFixture f;
  f.AddFromMainList({0});
  // The pane starts with the working playlist selected, so no row has to be chosen first.
  f.playlists->OnPaneMessage(PaneMessage::Delete);
  QCOMPARE(f.reporter.m_messages, std::vector<std::string>{"Cannot delete the working playlist !"});
  QCOMPARE(f.reporter.m_icons.front(), IReporter::Icon::Warning);
  // The refusal comes before the question, not after a yes.
  QVERIFY(f.reporter.m_questions.empty());
  QCOMPARE(f.CurrentEntries(), std::string("a.mp3"));
}

void PlaylistViewTest::resetAndShuffleMakeTheRowCurrent() {
  CPanesFixture f;
  f.AddFromMainList({0, 1, 2, 3, 4});
  f.SelectPlaylist("list.m3u");
  // The selected row becomes current even when another playlist was made current meanwhile.
  f.current->Set(&f.doc->WorkingPlaylist());
  // The row of list.m3u is still selected while the working playlist is current: the command must
  // act on the row.
  QVERIFY(f.playlists->OnPaneCommand(cmd::kClearPlaylist));
  QCOMPARE(f.current->Get(), f.Listed("list.m3u"));
  QCOMPARE(f.EntryRows(), std::string());
  QCOMPARE(ReadFile(f.music + "/list.m3u"), std::string("c.mp3\na.mp3\n"));  // the file stays

  f.SelectPlaylist("< Working playlist >");
  // A shuffle may by chance give the old order, so the order itself is not checked. The pane must
  // agree with the playlist, and the sorted names must show that no entry was lost or doubled.
  QVERIFY(f.playlists->OnPaneCommand(cmd::kShuffle));
  QCOMPARE(f.current->Get(), &f.doc->WorkingPlaylist());
  const std::string shuffled = f.CurrentEntries();
  QCOMPARE(f.EntryRows(), shuffled);
  std::vector<std::string> names;
  for (const auto& entry : f.doc->WorkingPlaylist().Entries()) names.push_back(entry->m_strFileName);
  std::sort(names.begin(), names.end());
  QCOMPARE(names, (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"}));
}

// The pane starts ascending by name, so 0 clicks test the first order and 1 click the reversed
// one. The working playlist is sorted like the other rows and moves from first to last.
void PlaylistViewTest::namesSortAsPeopleRead_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<int>("clicks");  // on the heading of the file names
  QTest::addColumn<QString>("rows");
  for (const char* locale : {"en_US", "fr_FR"}) {
    const QByteArray name(locale);
    QTest::newRow(name + " ascending")
        << locale << 0 << "< Working playlist >|eddy.m3u|Élodie.m3u|list.m3u|Zoë.m3u";
    QTest::newRow(name + " descending")
        << locale << 1 << "Zoë.m3u|list.m3u|Élodie.m3u|eddy.m3u|< Working playlist >";
  }
}

// The playlists' names read in the locale's order, without regard to case: "Élodie" among the
// E's, not after "Zoë" as its bytes would put it.
void PlaylistViewTest::namesSortAsPeopleRead() {
  QFETCH(QString, locale);
  QFETCH(int, clicks);
  QFETCH(QString, rows);
  // Asks the collator itself whether it knows the order, because without collation data for the
  // locale the expected rows cannot come out.
  if (QCollator(QLocale(locale)).compare("Élodie", "Zoë") > 0)
    QSKIP(qPrintable("this Qt does not collate for " + locale + " (no ICU and no such system locale)"));
  // Set before the fixture is built, so that the pane's first sort already uses this locale.
  QLocale::setDefault(QLocale(locale));
  CPanesFixture f(1, {"Zoë.m3u", "eddy.m3u", "Élodie.m3u"});
  QHeaderView* header = f.playlists->DetailsView()->header();
  for (int click = 0; click < clicks; ++click)
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, 5));
  // Put back before the comparison, because a failing QCOMPARE leaves the function at once and
  // later tests would run in the wrong locale.
  QLocale::setDefault(QLocale::system());
  QCOMPARE(QString::fromStdString(f.PlaylistRows()), rows);
}

void PlaylistViewTest::columnClicksFlipTheSortAndAreSaved() {
  CPanesFixture f;
  CDialogAnswer answer;
  f.playlists->SetSaveDialog(answer.Dialog());
  QDir().mkpath(QString::fromStdString(f.music + "/a"));
  // A playlist in a subfolder gives the second column three different locations to sort.
  answer.choice = CPlaylistSaveChoice{f.music + "/a", "zz", 1};
  f.playlists->SaveCurrent(true);
  // Rows by name: "< Working playlist >", "list.m3u", "zz.m3u".
  QCOMPARE(f.PlaylistRows(), std::string("< Working playlist >|list.m3u|zz.m3u"));
  QHeaderView* header = f.playlists->DetailsView()->header();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(1) + 5, 5));
  // The number of the key names the column and its sign the direction. A click on another column
  // starts ascending, here 1 to 4; a click on the same column flips the sign, 4 to -4.
  QCOMPARE(f.playlists->SortKey(), 4);
  QCOMPARE(f.PlaylistRows(), std::string("list.m3u|zz.m3u|< Working playlist >"));  // "/..." < "/.../a" < "<"
  f.playlists->ColumnClicked(1);
  QCOMPARE(f.playlists->SortKey(), -4);
  QCOMPARE(f.PlaylistRows(), std::string("< Working playlist >|zz.m3u|list.m3u"));
  QCOMPARE(f.settings.PlaylistSortingColumn, -4);
  f.playlists->ColumnClicked(0);
  // Coming from -4 the other column starts at 1, not at -1: the descending direction is not
  // carried over.
  QCOMPARE(f.playlists->SortKey(), 1);
  f.playlists->ColumnClicked(0);
  QCOMPARE(f.PlaylistRows(), std::string("zz.m3u|list.m3u|< Working playlist >"));
  // The selection follows its row through a sort.
  QCOMPARE(f.playlists->SelectedPlaylist(), f.current->Get());

  // The key is saved at exit, and the next start keeps the last order.
  f.playlists->ColumnClicked(1);
  f.frame->close();
  // The last click went from the name column to the location column, which gives 4; closing the
  // window writes it to the store.
  QCOMPARE(f.store.ReadInt("User settings", "PlaylistSortingColumn", 0), 4);
  // This fixture has its own store and folder, so the key is handed in as if read at the start.
  // Descending by location puts the working playlist's "<" before the paths.
  CPanesFixture next(-4);
  QCOMPARE(next.playlists->SortKey(), -4);
  QCOMPARE(next.PlaylistRows(), std::string("< Working playlist >|list.m3u"));
}

void PlaylistViewTest::commandsNeedARowAndThePane() {
  CPanesFixture f;
  CCommandState state;
  // The working playlist's row is selected from the start, which is enough to enable these
  // commands, delete included.
  for (int command :
       {cmd::kSavePlaylist, cmd::kSavePlaylistAs, cmd::kClearPlaylist, cmd::kShuffle, cmd::kDelete}) {
    QVERIFY(f.playlists->OnUpdatePaneCommand(command, state));
    QVERIFY(state.m_bEnabled);
  }
  f.playlists->SelectionModel()->clearSelection();
  for (int command :
       {cmd::kSavePlaylist, cmd::kSavePlaylistAs, cmd::kClearPlaylist, cmd::kShuffle, cmd::kDelete}) {
    // The pane still answers for the command without a row; `state` says that it is disabled.
    QVERIFY(f.playlists->OnUpdatePaneCommand(command, state));
    QVERIFY(!state.m_bEnabled);
  }
  // Without a selected row reset, shuffle and delete do nothing.
  f.AddFromMainList({0});
  f.playlists->SelectionModel()->clearSelection();
  f.playlists->OnPaneCommand(cmd::kClearPlaylist);
  f.playlists->OnPaneMessage(PaneMessage::Delete);
  QCOMPARE(f.CurrentEntries(), std::string("a.mp3"));
  QVERIFY(f.reporter.m_messages.empty() && f.reporter.m_questions.empty());

  // The save commands are the frame's only while the playlist pane is active.
  f.SelectPlaylist("list.m3u");
  f.list->setFocus();
  // Lets the focus change be delivered before the frame is asked for the state.
  QApplication::processEvents();
  QVERIFY(!f.frame->CommandState(cmd::kSavePlaylist).m_bEnabled);
  f.playlists->setFocus();
  QApplication::processEvents();
  // Focus reaches the pane only if the platform has made the window active, so the check depends
  // on the pane really being the active one.
  if (f.frame->ActivePane() == f.playlists) QVERIFY(f.frame->CommandState(cmd::kSavePlaylist).m_bEnabled);
}

void PlaylistViewTest::contextMenuRunsItsCommandsOnThePane() {
  CPanesFixture f;
  f.AddFromMainList({0, 1});
  f.frame->activateWindow();
  // The menu's command is routed by the main window to its active pane, and a widget gets the
  // keyboard focus only in an active window.
  QVERIFY(QTest::qWaitForWindowActive(f.frame.get()));
  f.playlists->setFocus();
  QCOMPARE(f.frame->ActivePane(), static_cast<CPane*>(f.playlists));
  pane_test::CShownMenu menu;
  // Set up before the menu opens, as ContextMenuAt does not return until the menu is closed. The
  // item is found by its French text.
  pane_test::AnswerNextMenu(menu, "&Vider");
  f.playlists->ContextMenuAt(QPoint(10, 10));
  QCOMPARE(menu.texts, QStringList({"&Jouer", "&Ajouter", "-", "&Vider", "&Mélanger", "-", "&Enregistrer",
                                    "Enregistrer &sous...", "&Supprimer"}));
  QCOMPARE(f.CurrentEntries(), std::string());  // reset, through the main window's routing
}

void PlaylistViewTest::additionsGoToThePlaylistNowCurrent() {
  CPanesFixture f;
  // The fixture leaves the tree out, so this test adds it; the frame is its parent and deletes it.
  auto* tree = new CLeftView(CLeftViewContext{*f.doc, f.strings, f.reporter, f.settings.Export,
                                              Organisation::ArtistAlbum, &f.resources, f.player.get()},
                             f.frame.get());
  f.frame->SetPane(PaneSlot::Tree, tree);
  f.SelectPlaylist("list.m3u");
  // The tree's "Playlist" command: every file of the main file list.
  tree->AllToPlaylist();
  // The two entries of list.m3u stay in front and the five files follow, so a.mp3 and c.mp3 appear
  // twice: additions do not drop duplicates.
  QCOMPARE(f.CurrentEntries(), std::string("c.mp3 a.mp3 a.mp3 b.mp3 c.mp3 d.mp3 e.mp3"));
  QCOMPARE(f.EntryRows(), f.CurrentEntries());
  // Command 32804 of the main file list (its menu's "Playlist"), once another playlist is current.
  f.SelectPlaylist("< Working playlist >");
  CPanesFixture::SelectRows(*f.list, {4});
  QVERIFY(f.list->OnPaneCommand(cmd::kAddToPlaylist));
  QCOMPARE(f.CurrentEntries(), std::string("e.mp3"));
  // Still 2 + 5 entries, so the last addition went to the working playlist alone.
  QCOMPARE(f.Listed("list.m3u")->GetCount(), std::size_t(7));
}

QTEST_MAIN(PlaylistViewTest)
#include "PlaylistView_test.moc"
