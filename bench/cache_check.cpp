// The check of a catalogue against the disk ("VerifyCache"), at 100,000 files (or as many as
// --files says), beside its floor: the listing of every folder of the corpus and the status
// (statx) of every MP3 and playlist file in it, on as many threads, which no check can leave out;
// beside the reopening of the address from its cache, which the check follows; and a check that
// finds 100 files changed beside the reading of those 100 files. Warm page cache.
//
//   bench_cache_check [--files N] [--threads T] [--dir DIR] [--rounds R]
//
// The corpus is generated in a tmpfs (/dev/shm) where there is one, so that the figures measure
// the program and not the disk. Figures are the best of R rounds (5 unless told), the floor and
// the check measured in turns, since the machine may be shared. A check is timed as the desktop
// program runs it: its walk on the check's threads, its comparison and its changes on the
// document's thread (printed apart: the time the window's thread is held).

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "BenchCatalogue.h"
#include "audio/AudioOptions.h"
#include "catalogue/CacheFile.h"
#include "catalogue/MelodromeDoc.h"
#include "catalogue/RecordReading.h"
#include "platform/FolderStatus.h"
#include "platform/WorkerPool.h"
#include "settings/Settings.h"

using namespace bench_catalogue;

namespace {

const std::vector<std::string> kPatterns{"*.mp3", "*.m3u", "*.pls"};
const std::vector<std::string> kEndings{".mp3", ".m3u", ".pls"};

// Runs the steps of a check one after the other as they are started (Run), timing the part of
// them on the document's thread (`done`).
class CTimingRunner final : public ISearchRunner {
public:
  void Start(std::function<void()> work, std::function<void()> done) override {
    m_steps.emplace_back(std::move(work), std::move(done));
  }
  void Abandon() override { m_steps.clear(); }
  void Post(std::function<void()> call) override { call(); }
  void Run() {
    while (!m_steps.empty()) {
      auto [work, done] = std::move(m_steps.front());
      m_steps.erase(m_steps.begin());
      work();
      const double start = Seconds();
      done();
      m_nOwnThread += Seconds() - start;
    }
  }
  double m_nOwnThread = 0;

private:
  std::vector<std::pair<std::function<void()>, std::function<void()>>> m_steps;
};

struct CBench {
  CStringTable strings = BenchStrings();
  CAudioOptions options{strings};
  CAppSettings settings;
  CDocumentServices services;

  CBench() {
    services.m_pAudioOptions = &options;
    services.m_pStrings = &strings;
    settings.UseCachedCatalog = true;
  }

  // The address reopened from its cache in a new document, as at the next start, with no check;
  // then (with `check`) checked against the disk, and what it found written to the cache (with
  // `writeCaches`). Returns the seconds of the reopening; `checked`
  // the check's, `ownThread` the part of it on the document's thread, `found` what it found.
  double Reopen(const std::string& root, bool check, double* checked = nullptr, double* ownThread = nullptr,
                CDiskCheckSummary* found = nullptr, bool writeCaches = true) {
    settings.VerifyCache = false;
    CMelodromeDoc doc(services, settings);
    CTimingRunner runner;
    doc.SetCheckRunner(&runner);
    COpenOptions open;
    open.m_bWriteCaches = writeCaches;
    const double start = Seconds();
    if (!doc.OpenAddress(root, open)) return -1;
    const double reopened = Seconds() - start;
    if (check) {
      settings.VerifyCache = true;
      const double t = Seconds();
      doc.CheckDisk(CDiskCheck::Scope::FromCache);
      runner.Run();
      if (checked) *checked = Seconds() - t;
      if (ownThread) *ownThread = runner.m_nOwnThread;
      if (found) *found = doc.LastCheck();
    }
    return reopened;
  }
};

// Rewrites the title of `count` files spread over `paths` (keeping their size and modification
// time, as a tagger that keeps them does), each to `title`.
bool Retitle(const std::vector<std::string>& paths, std::size_t count, const std::string& title) {
  const std::size_t step = std::max<std::size_t>(1, paths.size() / count);
  for (std::size_t i = 0; i < count && i * step < paths.size(); ++i) {
    const std::string& path = paths[i * step];
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string field = title;
    field.resize(30, '\0');
    const bool ok = pwrite(fd, field.data(), field.size(), st.st_size - 125) == 30;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(fd, times);
    close(fd);
    if (!ok) return false;
  }
  return true;
}

// Reads the records of `count` files spread over `paths`, one after the other; the seconds it took.
double ReadFiles(const CAudioOptions& options, const std::vector<std::string>& paths, std::size_t count) {
  const std::size_t step = std::max<std::size_t>(1, paths.size() / count);
  const double start = Seconds();
  std::size_t read = 0;
  for (std::size_t i = 0; i < count && i * step < paths.size(); ++i) {
    const std::string& path = paths[i * step];
    const std::size_t slash = path.rfind('/');
    read += ReadRecord(options, -1, path.substr(0, slash), path.substr(slash + 1), kAudioTypeMp3) != nullptr;
  }
  const double elapsed = Seconds() - start;
  return read == count ? elapsed : -1;
}

bool Measure(int files, unsigned threads, const std::string& dir, int rounds) {
  const std::string root = MakeCorpusRoot("melodrome-bench-check", dir);
  if (root.empty()) return false;
  double t = Seconds();
  if (!GenerateCorpus(root, files, 6000, false, true)) {
    std::printf("cannot write the corpus in %s\n", root.c_str());
    return false;
  }
  std::printf("== %d files in %s (%s, %.2f s to make), %u threads\n", files, root.c_str(),
              InMemoryFileSystem(root) ? "tmpfs" : "disk", Seconds() - t, threads);
  const std::vector<std::string> folders = CorpusFolders(root);
  const std::vector<std::string> paths = CorpusFiles(root);
  CWorkerPool workers(threads);
  CBench bench;
  {
    // The cache, written once by a search, is what every reopening reads.
    CMelodromeDoc doc(bench.services, bench.settings);
    COpenOptions open;
    open.m_bRebuild = true;
    doc.OpenAddress(root, open);
    if (doc.GetFileList().size() != paths.size()) {
      std::printf("the search found %zu records of %zu\n", doc.GetFileList().size(), paths.size());
      return false;
    }
  }
  // The search's cache holds as of the time it began, two seconds back: checked once, the time
  // moves on to the check's, and a check of the unchanged files then reads none again.
  bench.Reopen(root, true);
  sleep(2);
  bench.Reopen(root, true);

  long long statted = 0;
  StatusFloorOnThreads(folders, kEndings, threads, &statted);
  double floor = 1e9, walked = 1e9, check = 1e9, own = 1e9, reopen = 1e9;
  std::size_t walkFiles = 0;
  bool unchanged = true;
  for (int round = 0; round < rounds; ++round) {
    floor = std::min(floor, StatusFloorOnThreads(folders, kEndings, threads));
    CStatusWalk walk;
    t = Seconds();
    WalkFolderStatus(root, kPatterns, walk, &workers);
    walked = std::min(walked, Seconds() - t);
    walkFiles = walk.m_nFiles;
    double checked = 0, ownThread = 0;
    CDiskCheckSummary found;
    reopen = std::min(reopen, bench.Reopen(root, true, &checked, &ownThread, &found));
    if (checked < check) {
      check = checked;
      own = ownThread;
    }
    unchanged = unchanged && !found.Changed() && found.m_unreadable.empty();
  }
  std::printf("folders: %zu, files whose status is read: %lld (the status walk: %zu)\n", folders.size(),
              statted, walkFiles);
  std::printf("warm  floor: every folder listed, every file's status read:   %8.4f s\n", floor);
  std::printf("warm  the status walk (walk order, links once):             %8.4f s  %.2f times the floor\n",
              walked, walked / floor);
  std::printf(
      "warm  check of the unchanged address:                        %8.4f s  %.2f times the floor "
      "(goal <= 1.5: %s)%s\n",
      check, check / floor, check / floor <= 1.5 ? "met" : "NOT met",
      unchanged ? "" : " [it found changes!]");
  std::printf("warm  (of which on the document's thread: %.4f s)\n", own);
  std::printf("warm  reopening from the cache, before the check:           %8.4f s\n", reopen);

  // 100 files retagged behind the program's back: checked with the cache left as it was (the
  // check alone), then with what it found written to the cache.
  constexpr std::size_t kChanged = 100;
  double check100 = 1e9, own100 = 0, patched100 = 1e9, ownPatched100 = 0, read100 = 1e9;
  std::size_t changed = 0, changedPatched = 0;
  for (int round = 0; round < rounds; ++round) {
    if (!Retitle(paths, kChanged, "Retitled " + std::to_string(round))) return false;
    double checked = 0, ownThread = 0;
    CDiskCheckSummary found;
    bench.Reopen(root, true, &checked, &ownThread, &found, false);
    if (checked < check100) {
      check100 = checked;
      own100 = ownThread;
    }
    changed = found.m_nChanged;
    bench.Reopen(root, true, &checked, &ownThread, &found, true);
    if (checked < patched100) {
      patched100 = checked;
      ownPatched100 = ownThread;
    }
    changedPatched = found.m_nChanged;
    read100 = std::min(read100, ReadFiles(bench.options, paths, kChanged));
  }
  std::printf(
      "warm  check finding %zu files changed:                      %8.4f s  (%.4f s on the document's "
      "thread)\n",
      changed, check100, own100);
  std::printf(
      "warm  the same, what it found then written to the cache:     %8.4f s  (%.4f s on the document's "
      "thread)\n",
      patched100, ownPatched100);
  std::printf(
      "warm  reading those %zu files alone: %.4f s; the check took %.4f s more than the unchanged one\n",
      kChanged, read100, check100 - check);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return walkFiles == static_cast<std::size_t>(statted) && changed == kChanged && changedPatched == kChanged;
}

}  // namespace

int main(int argc, char** argv) {
  int files = 100000;
  int rounds = 5;
  unsigned threads = std::max(2u, std::min(8u, UsableProcessors()));
  std::string dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--files")) files = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--threads"))
      threads = static_cast<unsigned>(std::max(1, std::atoi(argv[i + 1])));
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  return Measure(files, threads, dir, rounds) ? 0 : 1;
}
