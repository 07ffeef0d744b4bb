#include "catalogue/MelodromeDoc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Directory.h"
#include "platform/Mounts.h"
#include "platform/Paths.h"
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
  });
  return true;
}

void CMelodromeDoc::RunSearch(bool rebuild, std::function<void()> finish) {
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
  StopSearch();
  CCatalogue::KeepCatalogueUntilExit();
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
    if (std::optional<CCacheFailure> failure = Caches().Update(folder, update, Workers()))
      ReportCacheFailures({*failure});
  }
}
