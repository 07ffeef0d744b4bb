#include "catalogue/MelodromeDoc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/Directory.h"
#include "platform/Mounts.h"
#include "platform/Paths.h"
#include "platform/WorkerPool.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

namespace {

CCatalogue::CServices CatalogueServices(const CDocumentServices& services) {
  return CCatalogue::CServices{services.m_pAudioOptions, services.m_pStrings, services.m_pReporter,
                               CCachePlaces{services.m_strCacheFallbackFolder, services.m_strCacheLockFolder,
                                            services.m_nCacheLockWaitMs}};
}

}  // namespace

CMelodromeDoc::CMelodromeDoc(CDocumentServices services, CAppSettings& settings)
    : CCatalogue(CatalogueServices(services)),
      m_services(std::move(services)),
      m_settings(settings),
      m_search(*m_services.m_pAudioOptions, settings, Caches(), [this] {
        if (m_services.m_pReporter)
          m_services.m_pReporter->ShowMessage(m_services.m_pStrings->Get(kStringCacheVersionTooOld),
                                              IReporter::Icon::Warning);
      }) {}

CMelodromeDoc::~CMelodromeDoc() {
  StopCheck();
  m_pWatcher.reset();
  StopSearch();
  ClearCatalogue();
}

std::string AddressErrorText(int error) {
  return error == ENOTDIR ? "not a folder" : std::strerror(error);
}

COpenResult CMelodromeDoc::OpenAddress(const std::string& address, const COpenOptions& options) {
  COpenResult result;
  std::string target = address;
  const std::string favourites = m_services.m_pStrings->Get(kStringFavouriteAddresses);
  if (!favourites.empty() && target == favourites) target = "*";
  if (target != "*")
    target = options.m_bFromWorkingFolder ? AbsolutePath(target) : WithoutTrailingSlash(target);
  result.m_strAddress = target;
  if (m_bSearching) {
    result.m_nError = EBUSY;
    return result;
  }
  if (target != "*") {
    result.m_nError = FolderListError(target);
    if (result.m_nError != 0) return result;
  }

  SetAddress(target);
  m_bCheckWritesCaches = options.m_bWriteCaches;
  result.m_strTitle = m_strDisplayTitle;
  result.m_nKind = m_nAddressKind;
  RunSearch(options.m_bRebuild, [this, options, result]() mutable {
    m_strTitle = m_strDisplayTitle;
    if (options.m_bRememberAddress) {
      if (m_services.m_pSettingsStore)
        SaveFilePath(*m_services.m_pSettingsStore, m_settings, m_strAddress);
      else
        m_settings.FilePath = m_strAddress;
    }
    UpdateAllViews(DocumentHint::HINT_CATALOGUE_READY);
    if (options.m_bWriteCaches) WriteSearchedCaches();
    result.m_bCancelled = m_bCancelled;
    if (options.m_onOpened) options.m_onOpened(result);
    // What was read from the caches is then compared with the disk; a program that follows the
    // changes checks every address, to watch its folders.
    if (options.m_bCheckDisk)
      CheckDisk(m_pWatcher ? CDiskCheck::Scope::Everything : CDiskCheck::Scope::FromCache);
  });
  // Without a runner the search is over by now.
  result.m_bCancelled = !m_bSearching && m_bCancelled;
  return result;
}

bool CMelodromeDoc::Rebuild() {
  if (m_bSearching) return false;
  RunSearch(true, [this] {
    UpdateAllViews(DocumentHint::HINT_CATALOGUE_READY);
    WriteSearchedCaches();
    if (m_pWatcher) CheckDisk(CDiskCheck::Scope::Everything);
  });
  return true;
}

void CMelodromeDoc::RunSearch(bool rebuild, std::function<void()> finish) {
  // A check of the catalogue about to go says nothing of the next one, and the folders watched
  // may be another address's.
  StopCheck();
  m_bWatchStale = true;
  m_bLimitReported = false;
  // Searching from here on: what hint 1 and the first progress report make the window do (a
  // focus leaving the address box, which then reports its entry chosen) may open another address,
  // which must be refused rather than start a second search into this catalogue.
  m_bSearching = true;
  UpdateAllViews(DocumentHint::HINT_CATALOGUE_CLEARING);
  ClearCatalogue();
  const std::vector<std::string> addresses = SearchedAddresses();
  m_search.Begin(addresses);
  SetBusy(true);
  // What a search leaves unfinished is not the address's catalogue: its caches are written only
  // once it completes.
  SetOwnAddresses({}, m_strAddress == "*");
  SetThreads(std::max(m_search.ReadThreads(), DefaultThreads()));
  auto search = [this, rebuild, addresses, workers = Workers()] {
    m_search.Run(addresses, rebuild, Content(), workers);
  };
  auto done = [this, finish = std::move(finish)]() mutable {
    m_search.End();
    m_bSearching = false;
    SetBusy(false);
    m_bCancelled = m_search.WasCancelled();
    if (!m_bCancelled) {
      std::vector<std::string> own;
      for (const std::string& searched : SearchedAddresses()) own.push_back(WithoutTrailingSlash(searched));
      SetOwnAddresses(std::move(own), m_strAddress == "*");
    }
    finish();
  };
  if (m_pSearchRunner) {
    m_pSearchRunner->Start(std::move(search), std::move(done));
  } else {
    search();
    done();
  }
}

void CMelodromeDoc::StopSearch() {
  if (!m_bSearching || !m_pSearchRunner) return;
  CancelSearch();
  m_pSearchRunner->Abandon();
  m_bSearching = false;
  SetBusy(false);
  m_bCancelled = true;
}

void CMelodromeDoc::KeepCatalogueUntilExit() {
  StopCheck();
  StopSearch();
  CCatalogue::KeepCatalogueUntilExit();
}

void CMelodromeDoc::SetFollowChanges(bool follow) {
  if (!follow || !m_pCheckRunner) {
    m_pWatcher.reset();
    return;
  }
  if (m_pWatcher) return;
  // The watcher's thread hands each set of changes to this thread; one that comes once the
  // document is gone finds nobody.
  ISearchRunner* runner = m_pCheckRunner;
  std::weak_ptr<int> alive = m_pAlive;
  m_pWatcher = std::make_unique<CFolderWatcher>(std::vector<std::string>{"*.MP3", "*.M3U", "*.PLS"},
                                                [this, runner, alive](CWatchChanges changes) {
                                                  runner->Post([this, alive, changes = std::move(changes)] {
                                                    if (alive.lock()) OnWatchChanges(changes);
                                                  });
                                                });
  m_bWatchStale = true;
}

bool CMelodromeDoc::WatchLimitReached() const {
  return m_pWatcher && m_pWatcher->Watch().LimitReached();
}

CWorkerPool* CMelodromeDoc::CheckWorkers() {
  // The program's pool, as a search's reading has it: none with one read thread. A search makes
  // it again only once StopCheck waited for the check's thread.
  return m_search.ReadThreads() > 1 ? Workers() : nullptr;
}

void CMelodromeDoc::CheckDisk(CDiskCheck::Scope scope) {
  if (!m_settings.VerifyCache || m_bSearching || m_bCancelled || OwnAddresses().empty()) return;
  if (m_pCheck) {
    m_bCheckAgain = true;
    if (scope == CDiskCheck::Scope::Everything) m_eCheckAgain = scope;
    return;
  }
  auto check = std::make_shared<CDiskCheck>(*this, m_settings, scope);
  if (check->Empty()) return;
  m_pCheck = check;
  m_bStopCheck.store(false);
  CFolderWatch* watch = m_pWatcher ? &m_pWatcher->Watch() : nullptr;
  const bool clearWatch = std::exchange(m_bWatchStale, false);
  CWorkerPool* workers = CheckWorkers();
  auto walk = [this, check, watch, clearWatch, workers] {
    if (watch && clearWatch) watch->Clear();
    check->Walk(workers, &m_bStopCheck, watch);
  };
  auto walked = [this, check] { OnCheckWalked(check); };
  if (m_pCheckRunner) {
    m_pCheckRunner->Start(std::move(walk), std::move(walked));
  } else {
    walk();
    walked();
  }
}

void CMelodromeDoc::OnCheckWalked(const std::shared_ptr<CDiskCheck>& check) {
  if (check != m_pCheck) return;
  if (!m_bLimitReported && WatchLimitReached()) {
    m_bLimitReported = true;
    if (m_onWatchLimit) m_onWatchLimit();
  }
  if (!check->Compare(*this, CheckWorkers())) {
    FinishCheck(check);
    return;
  }
  CWorkerPool* workers = CheckWorkers();
  auto read = [this, check, workers] { check->Read(AudioOptions(), workers, &m_bStopCheck); };
  auto done = [this, check] { FinishCheck(check); };
  if (m_pCheckRunner) {
    m_pCheckRunner->Start(std::move(read), std::move(done));
  } else {
    read();
    done();
  }
}

void CMelodromeDoc::FinishCheck(const std::shared_ptr<CDiskCheck>& check) {
  if (check != m_pCheck) return;
  std::shared_ptr<CDiskCacheWrite> caches;
  bool again = false;
  if (!check->Summary().m_bStopped) {
    CDiskChanges changes = check->Changes();
    changes.m_bWriteCaches = m_bCheckWritesCaches;
    CDiskApplied applied = ApplyFileChanges(std::move(changes));
    // The catalogue changed meanwhile (an edit): what the check found is looked for again.
    again = !applied.m_bApplied;
    caches = std::move(applied.m_pCaches);
  }
  if (again) {
    m_bCheckAgain = true;
  } else {
    m_lastCheck = check->Summary();
    if (m_onChecked && !m_lastCheck.m_bStopped) m_onChecked(m_lastCheck);
  }
  if (!caches) {
    EndCheck(again);
    return;
  }
  // The caches are written apart; the check ends once they are.
  auto write = [caches] { caches->Write(); };
  auto written = [this, check, caches, again] {
    if (check != m_pCheck) return;
    TakeDiskCaches(*caches);
    EndCheck(again);
  };
  if (m_pCheckRunner) {
    m_pCheckRunner->Start(std::move(write), std::move(written));
  } else {
    write();
    written();
  }
}

void CMelodromeDoc::EndCheck(bool again) {
  m_pCheck.reset();
  if (m_bCheckAgain) {
    m_bCheckAgain = false;
    const CDiskCheck::Scope scope = std::exchange(m_eCheckAgain, CDiskCheck::Scope::FromCache);
    CheckDisk(again ? CDiskCheck::Scope::Everything : scope);
  }
}

void CMelodromeDoc::StopCheck() {
  m_bCheckAgain = false;
  if (!m_pCheck) return;
  m_bStopCheck.store(true);
  if (m_pCheckRunner) m_pCheckRunner->Abandon();
  m_pCheck.reset();
}

void CMelodromeDoc::OnWatchChanges(const CWatchChanges& changes) {
  if (!m_pWatcher || m_bSearching || changes.Empty()) return;
  CheckDisk(CDiskCheck::Scope::Everything);
}

void CMelodromeDoc::SetAddress(const std::string& address) {
  m_strAddress = address;
  if (address == "*") {
    m_strDisplayTitle = m_services.m_pStrings->Get(kStringFavouriteAddresses);
    m_nAddressKind = AddressKind::Favourites;
    return;
  }
  std::vector<CMountPoint> table = ReadMountTable();
  if (IsMountPoint(address, table)) {
    m_strDisplayTitle = VolumeLabel(address, table) + " (" + address + ")";
    m_nAddressKind = AddressKind::DriveRoot;
  } else {
    m_strDisplayTitle = address;
    m_nAddressKind = AddressKind::Folder;
  }
}

bool CMelodromeDoc::FolderExists(const std::string& folder) {
  return CanListFolder(folder);
}

bool CMelodromeDoc::FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> CMelodromeDoc::SplitFavourites(const std::string& favourites) {
  std::vector<std::string> addresses;
  std::size_t start = 0;
  while (start <= favourites.size()) {
    std::size_t end = favourites.find(';', start);
    if (end == std::string::npos) end = favourites.size();
    std::string entry = favourites.substr(start, end - start);
    // "*" among the favourites would name the favourites themselves.
    if (!entry.empty() && entry != "*") addresses.push_back(std::move(entry));
    start = end + 1;
  }
  return addresses;
}

std::vector<std::string> CMelodromeDoc::SearchedAddresses() const {
  if (m_strAddress == "*") return SplitFavourites(m_settings.FavoriteAddresses);
  if (m_strAddress.empty()) return {};
  return {m_strAddress};
}

void CMelodromeDoc::WriteSearchedCaches() {
  const std::set<std::string>& readFromCache = m_search.ReadFromCache();
  for (const std::string& folder : OwnAddresses()) {
    // A catalogue read whole from its cache is what it holds: writing it again would only cost
    // the time that reading it saved.
    if (readFromCache.contains(folder) || !FolderExists(folder)) continue;
    CCacheUpdate update;
    update.m_bWhole = true;
    update.m_compose = [&] { return ComposeCache(folder); };
    CAddressPart* part = PartOf(folder);
    if (part) update.m_nVerifiedNs = part->m_nVerifiedNs;
    CFileInfo written;
    if (std::optional<CCacheFailure> failure = Caches().Update(folder, update, Workers(), &written))
      ReportCacheFailures({*failure});
    if (part) part->m_cache = written;
  }
}
