// The desktop program's search runs on a thread of its own: the window goes on answering while a
// search is under way, takes no command that touches the catalogue meanwhile, stops the search
// from its cancel button, and ends with the catalogue, the order and the hints of a search run on
// one thread.
#include <QtTest>

#include <QMessageBox>
#include <QPushButton>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "catalogue/MelodromeDoc.h"
#include "ui/ProgramFixture.h"
#include "ui/SearchThread.h"
#include "ui/frame/CommandIds.h"

using program_test::CProgramFixture;

namespace {

// Holds the search thread at its first report from there until released; reports are passed on.
class CHeldSearch final : public ISearchObserver {
public:
  explicit CHeldSearch(ISearchObserver* next) : m_pNext(next) {}
  void OnSearchProgress(const CSearchProgress& progress) override {
    if (QThread::currentThread() != qApp->thread()) {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_bHolding = true;
      m_changed.notify_all();
      m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_bReleased; });
      m_bHolding = false;
    }
    if (m_pNext != nullptr) m_pNext->OnSearchProgress(progress);
  }
  bool Holding() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bHolding;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bReleased = true;
    m_changed.notify_all();
  }

private:
  ISearchObserver* m_pNext;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_bHolding = false;
  bool m_bReleased = false;
};

struct CHints final : IDocumentObserver {
  std::vector<int> hints;
  void OnDocumentUpdate(DocumentHint hint) override { hints.push_back(static_cast<int>(hint)); }
};

// The cache of `folder` as a search on one thread, in this thread, with the program's texts and
// settings, composes it.
std::string SingleThreadedCache(const std::string& folder, CMelodromeApp& app) {
  CAppSettings copy = app.Settings();
  CDocumentServices services;
  services.m_pAudioOptions = &app.Document()->AudioOptions();
  services.m_pStrings = &app.Strings();
  CMelodromeDoc doc(services, copy);
  doc.Search().SetReadThreads(1);
  COpenOptions fresh;
  fresh.m_bRebuild = true;
  fresh.m_bRememberAddress = false;
  fresh.m_bWriteCaches = false;
  doc.OpenAddress(folder, fresh);
  return doc.ComposeCache(folder);
}

}  // namespace

class SearchThreadTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void theWindowAnswersWhileASearchRunsAndCancelStopsIt();
  void aSearchRunToItsEndGivesTheSingleThreadedCatalogue();
  void aMessageOfTheSearchIsShownOnTheWindowsThread();
};

void SearchThreadTest::theWindowAnswersWhileASearchRunsAndCancelStopsIt() {
  CProgramFixture f;
  QVERIFY(f.Start());
  CMelodromeDoc& doc = *f.app->Document();
  CHeldSearch held(doc.Search().Observer());
  doc.Search().SetObserver(&held);
  CHints hints;
  doc.AddObserver(&hints);

  // F5 starts the rebuild; the key press returns while the search is held on its own thread.
  QTest::keyClick(f.frame, Qt::Key_F5);
  QVERIFY(doc.IsSearching());
  QTRY_VERIFY(held.Holding());
  QCOMPARE(hints.hints, std::vector<int>({1}));
  QCOMPARE(f.Tree()->topLevelItemCount(), 0);  // the panes let go of the catalogue

  // The event loop runs: a timer fires, the window repaints and shows the progress line.
  bool fired = false;
  QTimer::singleShot(10, [&fired] { fired = true; });
  QTRY_VERIFY(fired);
  auto* cancel = f.frame->findChild<QPushButton*>("cancelSearch");
  QVERIFY(cancel != nullptr);
  QTRY_VERIFY(cancel->isVisible());
  QVERIFY(!f.frame->grab().isNull());
  // What would touch the catalogue is refused: another rebuild, another address.
  QTest::keyClick(f.frame, Qt::Key_F5);
  QVERIFY(!f.frame->AddressBox()->isEnabled());
  QVERIFY(!f.frame->OnCommand(cmd::kRebuildCache));
  QVERIFY(!doc.Rebuild());
  QCOMPARE(doc.OpenAddress(f.other.toStdString()).m_nError, EBUSY);
  QCOMPARE(hints.hints, std::vector<int>({1}));

  // The cancel button stops the search, which ends as a stopped search does.
  QTest::mouseClick(cancel, Qt::LeftButton);
  held.Release();
  QVERIFY(f.WaitForSearch());
  QCOMPARE(hints.hints, std::vector<int>({1, 2}));
  QVERIFY(doc.WasCancelled());
  QTRY_VERIFY(f.frame->IsIncompleteNoticeShown());
  QVERIFY(!cancel->isVisible());
  QVERIFY(f.frame->AddressBox()->isEnabled());
  doc.RemoveObserver(&hints);
  doc.Search().SetObserver(nullptr);
}

void SearchThreadTest::aSearchRunToItsEndGivesTheSingleThreadedCatalogue() {
  CProgramFixture f;
  // Enough files for the reads to go on several threads too.
  std::vector<pane_test::CTrack> tracks;
  std::vector<std::string> names;
  for (int i = 0; i < 150; ++i) names.push_back("n" + std::to_string(i) + ".mp3");
  for (int i = 0; i < 150; ++i)
    tracks.push_back({names[i].c_str(), "Title", i % 3 == 0 ? "Satie" : "Debussy", "Album", 32});
  QVERIFY(QDir(f.music).mkpath("more"));
  pane_test::WriteTracks((f.music + "/more").toStdString(), tracks);
  QVERIFY(f.Start({"-Embedding", f.other}));
  CMelodromeDoc& doc = *f.app->Document();
  CHints hints;
  doc.AddObserver(&hints);
  f.TypeAddress(f.music);
  QCOMPARE(hints.hints, std::vector<int>({1, 2}));
  QVERIFY(!doc.WasCancelled());
  QCOMPARE(doc.GetFileList().size(), std::size(program_test::kTracks) + 150);
  const std::string folder = f.music.toStdString();
  QCOMPARE(doc.ComposeCache(folder), SingleThreadedCache(folder, *f.app));
  QVERIFY(f.Tree()->topLevelItemCount() > 0);
  doc.RemoveObserver(&hints);
}

void SearchThreadTest::aMessageOfTheSearchIsShownOnTheWindowsThread() {
  CProgramFixture f;
  QVERIFY(f.Start({"-Embedding", f.other}));
  // A cache of another version: the search says so in a message box, and waits for its OK.
  {
    std::ofstream old((f.music + "/mp3cache.tdx").toStdString(), std::ios::binary);
    old << std::string(
        "\x09"
        "CACHEV300\0\0\0\0\0\0\0\0",
        18);
  }
  QString shown;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    poll.stop();
    QCOMPARE(box->thread(), qApp->thread());
    shown = box->text();
    QTest::keyClick(box, Qt::Key_Return);
  });
  poll.start(20);
  f.TypeAddress(f.music);
  QCOMPARE(shown, QString("Cache file version is too old ! Press OK to rebuild it."));
  QCOMPARE(f.app->Document()->GetFileList().size(), std::size(program_test::kTracks));
}

QTEST_MAIN(SearchThreadTest)
#include "SearchThread_test.moc"
