// Deleting from the file list and the playlist pane moves the files to the desktop's trash, the
// question saying so; a file whose file system has no trash, or a user who keeps deletions
// permanent, is asked about a deletion for good.
#include <sys/vfs.h>
#include <unistd.h>

#include <QtTest>

#include <QMessageBox>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "player/DesktopTrash.h"
#include "support/Files.h"
#include "ui/ModalDriver.h"
#include "ui/ProgramFixture.h"

using program_test::CProgramFixture;

namespace {

// The test's own home: its trash is the test trash. Set before GLib first reads it.
QTemporaryDir* g_home = nullptr;

QString TrashFiles() {
  return g_home->filePath("data/Trash/files");
}

struct CAnsweredBox {
  QString text;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  bool shown = false;
};

// Answers the next message box once it is up with a click on `click`, keeping what it showed.
void AnswerNextBox(CAnsweredBox& seen, QMessageBox::StandardButton click) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, click] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    seen.shown = true;
    seen.text = box->text();
    seen.defaultButton =
        box->defaultButton() != nullptr ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
    QTest::mouseClick(box->button(click), Qt::LeftButton);
  });
  poll->start(10);
}

bool Exists(const QString& path) {
  return QFileInfo::exists(path);
}

// A folder on a tmpfs that GIO gives no trash (/dev/shm), or empty.
QString FolderWithoutTrash() {
  struct statfs fs {};
  if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != 0x01021994 || ::access("/dev/shm", W_OK) != 0) return {};
  std::string pattern = "/dev/shm/melodrome-no-trash-XXXXXX";
  return ::mkdtemp(pattern.data()) != nullptr ? QString::fromStdString(pattern) : QString();
}

}  // namespace

class TrashTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase();
  void deletingMovesToTheTrash_data();
  void deletingMovesToTheTrash();
  void withoutATrashTheQuestionSaysForGood_data();
  void withoutATrashTheQuestionSaysForGood();
};

void TrashTest::initTestCase() {
  if (HomeTrashFolder() != (g_home->path() + "/data/Trash").toStdString())
    QSKIP("GLib read the data folder before the test could set it");
}

void TrashTest::deletingMovesToTheTrash_data() {
  QTest::addColumn<bool>("playlistPane");
  QTest::addColumn<QList<int>>("rows");  // of the file list, under Debussy
  QTest::addColumn<bool>("deleteKey");   // else Ctrl+D
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QString>("question");  // %1 the music folder
  QTest::newRow("one file, Ctrl+D") << false << QList<int>{0} << false << QStringList{"01.mp3"}
                                    << "Move the file '%1/01.mp3' to the trash?";
  QTest::newRow("two files, the Delete key")
      << false << QList<int>{0, 1} << true << QStringList{"01.mp3", "02.mp3"}
      << "Move the 2 selected files to the trash?";
  QTest::newRow("a playlist, Ctrl+D") << true << QList<int>{} << false << QStringList{"rock.m3u"}
                                      << "Move the file '%1/rock.m3u' to the trash?";
}

// The question names the trash and has Yes for its default (nothing is lost); Yes moves the files
// there, and the catalogue, its tree and its caches forget them.
void TrashTest::deletingMovesToTheTrash() {
  QFETCH(bool, playlistPane);
  QFETCH(QList<int>, rows);
  QFETCH(bool, deleteKey);
  QFETCH(QStringList, files);
  QFETCH(QString, question);
  CProgramFixture f;
  test_support::WriteFile(f.music.toStdString() + "/rock.m3u", "03.mp3\n");
  QVERIFY(f.Start());
  if (playlistPane) {
    CPlaylistView* playlists = f.Playlists();
    const int row = playlists->Model()->RowOf(f.app->Document()->Playlists().GetAt(0));
    QAbstractItemView* view = playlists->CurrentView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(playlists->Model()->index(row, 0)).center());
  } else {
    f.ClickNode(f.Node("Debussy"));
    for (int i = 0; i < rows.size(); ++i) f.ClickRow(rows[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
  }
  QWidget* focus = QApplication::focusWidget();
  QVERIFY(focus != nullptr);
  CAnsweredBox asked;
  AnswerNextBox(asked, QMessageBox::Yes);
  if (deleteKey)
    QTest::keyClick(focus, Qt::Key_Delete);
  else
    QTest::keyClick(focus, Qt::Key_D, Qt::ControlModifier);
  QTRY_VERIFY(asked.shown);
  QCOMPARE(asked.text, question.contains("%1") ? question.arg(f.music) : question);
  QCOMPARE(asked.defaultButton, QMessageBox::Yes);
  for (const QString& file : files) {
    QTRY_VERIFY(!Exists(f.music + "/" + file));
    QVERIFY2(Exists(TrashFiles() + "/" + file), qPrintable(file));
    // Each row's files under their own names, as a trash without them names them.
    QFile::remove(TrashFiles() + "/" + file);
    QFile::remove(g_home->filePath("data/Trash/info/" + file + ".trashinfo"));
  }
  if (playlistPane) {
    QCOMPARE(f.app->Document()->Playlists().GetCount(), std::size_t(0));
  } else {
    QCOMPARE(f.app->Document()->GetFileList().size(), std::size(program_test::kTracks) - files.size());
    if (files.size() == 2) QVERIFY(f.Node("Debussy") == nullptr);
  }
}

void TrashTest::withoutATrashTheQuestionSaysForGood_data() {
  QTest::addColumn<bool>("trashOn");
  QTest::addColumn<bool>("onTmpfs");
  QTest::newRow("the setting keeps deletions for good") << false << false;
  QTest::newRow("a file system without a trash") << true << true;
}

// The question is the permanent deletion's, with No for its default; Yes deletes the file, which
// the trash never sees.
void TrashTest::withoutATrashTheQuestionSaysForGood() {
  QFETCH(bool, trashOn);
  QFETCH(bool, onTmpfs);
  CProgramFixture f(trashOn ? "" : "[AdvancedOptions]\nDeleteToTrash=0\n");
  QString folder = f.music;
  if (onTmpfs) {
    folder = FolderWithoutTrash();
    if (folder.isEmpty()) QSKIP("no tmpfs at /dev/shm to hold a file without a trash");
    pane_test::WriteTracks(folder.toStdString(), program_test::kTracks);
  }
  QVERIFY(f.Start({"-Embedding", folder}));
  f.ClickNode(f.Node("Satie"));
  f.ClickRow(0);
  QWidget* focus = QApplication::focusWidget();
  QVERIFY(focus != nullptr);
  CAnsweredBox asked;
  AnswerNextBox(asked, QMessageBox::Yes);
  QTest::keyClick(focus, Qt::Key_D, Qt::ControlModifier);
  QTRY_VERIFY(asked.shown);
  QCOMPARE(asked.text,
           "Are you sure you want to delete the file '" + folder +
               "/03.mp3' ?\nAttention : This file will be deleted definitively and won't appear in the "
               "recycle bin.");
  QCOMPARE(asked.defaultButton, QMessageBox::No);
  QTRY_VERIFY(!Exists(folder + "/03.mp3"));
  QVERIFY(!Exists(TrashFiles() + "/03.mp3"));
  if (onTmpfs) {
    std::error_code ec;
    std::filesystem::remove_all(folder.toStdString(), ec);
  }
}

// The home and data folders of the test, set before anything reads them.
int main(int argc, char** argv) {
  QTemporaryDir home;
  g_home = &home;
  ::setenv("HOME", home.path().toUtf8().constData(), 1);
  ::setenv("XDG_DATA_HOME", home.filePath("data").toUtf8().constData(), 1);
  QApplication app(argc, argv);
  TrashTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "Trash_test.moc"
