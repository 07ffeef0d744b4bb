// The main window opening a cached address of 100,000 records, offscreen: the time from the
// application object to the tree filled and the main file list painted with its first rows; the
// check of the catalogue against the disk that follows ("VerifyCache"), on a thread of its own,
// and the longest the window's event loop was held meanwhile (a timer of 1 ms that cannot fire);
// then a node of 5,000 records selected and sorted by a column click; and how many rows the list
// holds.
//
//   bench_gui_open [--dir FOLDER] [--records N] [--artists A] [--big B] [--rounds R] [--splash]
//                  [--maxrow M]
//
// --splash starts as a user does, with the splash window over the first search; --maxrow sets
// "MaxRow" (5000 or more lets the list hold the whole node).
//
// Without --dir a temporary folder is generated and removed at the end; with --dir the folder is
// generated when it holds no files yet and kept, so later runs reuse it and its cache.

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "BenchCatalogue.h"
#include "audio/AudioOptions.h"
#include "catalogue/CacheFile.h"
#include "catalogue/MelodromeDoc.h"
#include "platform/Profile.h"
#include "settings/Settings.h"
#include "ui/MelodromeApp.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/SplashWindow.h"
#include "ui/panes/FileListModel.h"
#include "ui/panes/LeftView.h"
#include "ui/panes/MelodromeView.h"

using namespace bench_catalogue;

namespace {

struct CCorpus {
  int records = 100000;
  int artists = 5000;
  int big = 5000;  // the records of the first artist
};

std::string ArtistName(int artist) {
  char name[32];
  std::snprintf(name, sizeof name, "Artist %05d", artist);
  return name;
}

// root/Group G/Artist N/Album M/T Track.mp3: the first artist holds `big` records, the other
// artists share the rest evenly; ten tracks an album.
bool Generate(const std::string& root, const CCorpus& corpus) {
  const int others = std::max(1, corpus.artists - 1);
  std::error_code ec;
  for (int i = 0; i < corpus.records; ++i) {
    const int artist = i < corpus.big ? 0 : 1 + (i - corpus.big) % others;
    const int within = i < corpus.big ? i : (i - corpus.big) / others;
    const int album = within / 10, track = within % 10;
    const std::string name = ArtistName(artist);
    const std::string folder =
        root + "/Group " + std::to_string(artist / 100) + "/" + name + "/Album " + std::to_string(album);
    // An album's first track always comes before its others.
    if (track == 0) std::filesystem::create_directories(folder, ec);
    const std::string data =
        Mp3("Track " + std::to_string(i), name, name.substr(7) + " album " + std::to_string(album),
            static_cast<unsigned char>(i % 148), 600);
    const std::string path = folder + "/" + std::to_string(track) + " Track.mp3";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    close(fd);
    if (!ok) return false;
  }
  return true;
}

// The document alone opening the address with the cache on: writes the cache the first time,
// reads it afterwards. Returns the seconds and the records found.
double OpenWithDocument(const std::string& root, std::size_t& records) {
  CStringTable strings = BenchStrings();
  CAudioOptions options(strings);
  CAppSettings settings;
  settings.UseCachedCatalog = true;
  settings.VerifyCache = false;  // the reopening alone: the window's rounds time the check
  CDocumentServices services;
  services.m_pAudioOptions = &options;
  services.m_pStrings = &strings;
  CMelodromeDoc doc(services, settings);
  const double start = Seconds();
  if (!doc.OpenAddress(root)) return -1;
  const double elapsed = Seconds() - start;
  records = doc.GetFileList().size();
  return elapsed;
}

// Lets the window handle what is posted until `done` holds or `seconds` pass.
template <typename Done>
bool ProcessUntil(Done done, double seconds) {
  const double end = Seconds() + seconds;
  while (!done()) {
    if (Seconds() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

QTreeWidgetItem* FindChild(QTreeWidgetItem* parent, const QString& text) {
  for (int i = 0; parent && i < parent->childCount(); ++i)
    if (parent->child(i)->text(0) == text) return parent->child(i);
  return nullptr;
}

struct CRound {
  double init = 0;     // CMelodromeApp constructed and InitInstance returned
  double shown = 0;    // ... and the tree and the first rows painted
  double checked = 0;  // ... and the check of the disk over
  double stall = 0;    // the longest gap between two timer ticks from the window shown to then
  double select = 0;   // the big node selected and its rows painted
  double sort = 0;     // a column click sorted and painted
  double panes = 0;    // the tree and the list emptied and filled again from the index
  int treeNodes = 0;   // level-one nodes
  int firstRows = 0;   // rows of the first list
  int nodeRows = 0;    // rows after selecting the big node
  int maxRow = 0;
  bool ok = false;
};

CRound RunWindow(const std::string& ini, const QString& bigArtist, bool splash) {
  CRound r;
  const double start = Seconds();
  CMelodromeApp app(ini);
  if (!app.InitInstance(splash ? QStringList() : QStringList{"-Embedding"})) return r;
  r.init = Seconds() - start;
  CMainFrame* frame = app.Frame();
  auto* tree = dynamic_cast<CLeftView*>(frame->Pane(PaneSlot::Tree));
  auto* list = dynamic_cast<CMelodromeView*>(frame->MainFileList());
  if (!tree || !list) {
    std::printf("the window has no tree or no main file list\n");
    return r;
  }
  const bool filled = ProcessUntil(
      [&] {
        return frame->windowHandle() && frame->windowHandle()->isExposed() && tree->RootNode() &&
               tree->RootNode()->childCount() > 0 && list->Model()->rowCount() > 0;
      },
      60);
  // What a user sees: the window painted with both panes.
  frame->repaint();
  r.shown = Seconds() - start;
  if (!filled) {
    std::printf("the tree or the list stayed empty\n");
    return r;
  }
  r.treeNodes = tree->RootNode()->childCount();
  r.firstRows = list->Model()->rowCount();
  r.maxRow = app.Settings().MaxRow;

  // The check of the disk runs apart; the window must go on answering meanwhile.
  {
    QTimer ticks;
    ticks.setInterval(1);
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed(), longest = 0;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      longest = std::max(longest, now - last);
      last = now;
    });
    ticks.start();
    ProcessUntil([&] { return !app.Document()->IsChecking(); }, 120);
    ticks.stop();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    r.checked = Seconds() - start;
    r.stall = static_cast<double>(longest) / 1e9;
  }

  QTreeWidgetItem* node = FindChild(tree->RootNode(), bigArtist);
  if (!node) {
    std::printf("no node \"%s\"\n", qPrintable(bigArtist));
    return r;
  }
  // The splash swallows the first mouse press: let it go first.
  ProcessUntil([] { return CSplashWindow::Current() == nullptr; }, 10);
  frame->OnCommand(59411);  // the details style, whose header takes the click
  QCoreApplication::processEvents();
  double t = Seconds();
  tree->setCurrentItem(node);
  ProcessUntil([&] { return tree->SelectedNode() == node; }, 10);
  QCoreApplication::processEvents();
  frame->repaint();
  r.select = Seconds() - t;
  r.nodeRows = list->Model()->rowCount();
  if (r.nodeRows == 0 || list->Model()->Record(0)->m_strArtist != bigArtist.toStdString()) {
    std::printf("the list does not show the records of \"%s\"\n", qPrintable(bigArtist));
    return r;
  }

  QHeaderView* header = list->DetailsView()->header();
  const int title = 3;
  const int column = list->Model()->ColumnOfField(title);
  if (column < 0) {
    std::printf("no Title column\n");
    return r;
  }
  const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
  t = Seconds();
  const QPointF at(x, header->height() / 2);
  const QPointF global = header->viewport()->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(header->viewport(), &press);
  QCoreApplication::sendEvent(header->viewport(), &release);
  QCoreApplication::processEvents();
  frame->repaint();
  r.sort = Seconds() - t;
  if (std::abs(app.Settings().SortingColumn) != title) {
    std::printf("the column click did not sort by the title\n");
    return r;
  }

  // The panes alone built again from the index, as after an organisation change: the part of
  // the start-up that is the window's own.
  t = Seconds();
  app.Document()->UpdateAllViews(DocumentHint::HINT_CATALOGUE_CLEARING);
  app.Document()->UpdateAllViews(DocumentHint::HINT_CATALOGUE_READY);
  frame->repaint();
  r.panes = Seconds() - t;

  frame->close();
  app.ExitInstance();
  r.ok = true;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  CCorpus corpus;
  std::string dir;
  int rounds = 3;
  bool splash = false;
  int maxRow = -1;  // the settings' own unless given
  for (int i = 1; i < argc; ++i) {
    const bool value = i + 1 < argc;
    if (!std::strcmp(argv[i], "--splash"))
      splash = true;
    else if (value && !std::strcmp(argv[i], "--dir"))
      dir = argv[++i];
    else if (value && !std::strcmp(argv[i], "--records"))
      corpus.records = std::max(1, std::atoi(argv[++i]));
    else if (value && !std::strcmp(argv[i], "--artists"))
      corpus.artists = std::max(1, std::atoi(argv[++i]));
    else if (value && !std::strcmp(argv[i], "--big"))
      corpus.big = std::max(1, std::atoi(argv[++i]));
    else if (value && !std::strcmp(argv[i], "--maxrow"))
      maxRow = std::atoi(argv[++i]);
    else if (value && !std::strcmp(argv[i], "--rounds"))
      rounds = std::max(1, std::atoi(argv[++i]));
  }
  corpus.big = std::min(corpus.big, corpus.records);

  const std::string work = MakeTempRoot("melodrome-bench-gui");
  if (work.empty()) return 1;
  const std::string root = dir.empty() ? work + "/music" : dir;
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  const bool empty = std::filesystem::is_empty(root, ec);
  if (empty) {
    const double t = Seconds();
    if (!Generate(root, corpus)) {
      std::printf("cannot write the files under %s\n", root.c_str());
      return 1;
    }
    std::printf("generated %d files, %d artists, under %s: %.1f s\n", corpus.records, corpus.artists,
                root.c_str(), Seconds() - t);
  }
  // Caches that cannot go beside the files go here, for the document and the window alike.
  qputenv("XDG_CACHE_HOME", (work + "/cache").c_str());

  std::size_t records = 0;
  const double first = OpenWithDocument(root, records);
  if (first < 0) {
    std::printf("cannot open %s\n", root.c_str());
    return 1;
  }
  std::printf("%s: %zu records, %.3f s (%s)\n", root.c_str(), records, first,
              std::filesystem::exists(CacheFilePath(root)) ? "cache beside the files" : "fallback cache");
  double coreBest = 1e9;
  for (int i = 0; i < rounds; ++i) coreBest = std::min(coreBest, OpenWithDocument(root, records));

  const std::string ini = work + "/melodrome.ini";
  double t = Seconds();
  QApplication application(argc, argv);
  std::printf("QApplication: %.3f s\n", Seconds() - t);
  QApplication::setQuitOnLastWindowClosed(false);
  const QString bigArtist = QString::fromStdString(ArtistName(0));
  CRound best;
  best.shown = 1e9;
  bool ok = true;
  for (int i = 0; i < rounds; ++i) {
    // Every round starts from the same settings, not from those the last one wrote at exit.
    CProfile profile;
    profile.SetString("MP3", "FilePath", root);
    profile.SetInt(std::string(kAdvancedSection), "UseCachedCatalog", 1);
    profile.SetInt("User settings", "cx", 1000);
    profile.SetInt("User settings", "cy", 700);
    if (maxRow >= 0) profile.SetInt(std::string(kAdvancedSection), "MaxRow", maxRow);
    if (!profile.Save(ini)) return 1;
    // The first round reads the cache file from the disk, as after a reboot.
    const bool cold = i == 0 && DropFromPageCache({CacheFilePath(root)});
    const CRound r = RunWindow(ini, bigArtist, splash);
    if (!r.ok) {
      ok = false;
      break;
    }
    std::printf(
        "round %d: window %.3f s (start-up returned %.3f s), check over at %.3f s (longest stall %.1f ms), "
        "select %.1f ms, sort %.1f ms, panes %.1f ms%s\n",
        i + 1, r.shown, r.init, r.checked, r.stall * 1e3, r.select * 1e3, r.sort * 1e3, r.panes * 1e3,
        cold ? " (cache file not in memory)" : "");
    if (r.shown < best.shown) best = r;
  }
  if (ok) {
    std::printf("document alone, cache read and index (best): %.3f s\n", coreBest);
    std::printf("tree and list emptied and filled from the index: %.1f ms\n", best.panes * 1e3);
    std::printf("window shown, tree and first rows (best): %.3f s (goal 2 s: %s; 0.3 s: %s)\n", best.shown,
                best.shown < 2.0 ? "met" : "NOT met", best.shown < 0.3 ? "met" : "NOT met");
    std::printf(
        "the check of the disk after it: over %.3f s after the start; the event loop held at most %.1f ms "
        "meanwhile (goal 50 ms: %s)\n",
        best.checked, best.stall * 1e3, best.stall < 0.05 ? "met" : "NOT met");
    std::printf("select the node of %d records: %.1f ms; sort it by a column click: %.1f ms\n", corpus.big,
                best.select * 1e3, best.sort * 1e3);
    std::printf("tree: %d artist nodes; rows: %d in the first list, %d for the node (MaxRow %d)\n",
                best.treeNodes, best.firstRows, best.nodeRows, best.maxRow);
    if (best.firstRows > best.maxRow || best.nodeRows > best.maxRow) {
      std::printf("the list holds more than MaxRow rows\n");
      ok = false;
    }
  }
  // The settings file and a fallback cache; a folder given with --dir stays.
  std::filesystem::remove_all(work, ec);
  return ok ? 0 : 1;
}
