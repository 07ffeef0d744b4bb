#include "catalogue/Catalogue.h"

#include <algorithm>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "audio/Mp3File.h"
#include "catalogue/CacheFormat.h"
#include "platform/Directory.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"

CTextPool* CCatalogueContent::NewTextPool() {
  m_textPools.push_back(std::make_unique<CTextPool>());
  return m_textPools.back().get();
}

void CCatalogueContent::Append(std::unique_ptr<CAudioFile> record) {
  m_fileList.Add(record.get());
  m_records.push_back(std::move(record));
}

void CCatalogueContent::Clear() {
  m_index.Clear();
  m_fileList.RemoveAll();
  m_playlists.RemoveAll();
  m_records.clear();
  m_textPools.clear();
}

CCatalogue::CCatalogue(const CServices& services)
    : m_services(services),
      m_workingPlaylist(CPlaylist::MakeWorkingPlaylist(*services.m_pAudioOptions)),
      m_caches(services.m_places, *services.m_pAudioOptions) {}

CCatalogue::~CCatalogue() = default;

namespace {

unsigned ThreadsFor(unsigned threads) {
  return threads != 0 ? threads : std::clamp(UsableProcessors(), 1u, 8u);
}

}  // namespace

unsigned CCatalogue::DefaultThreads() {
  return ThreadsFor(0);
}

void CCatalogue::SetThreads(unsigned threads) {
  m_nThreads = threads;
  if (m_pWorkers && m_pWorkers->Threads() != ThreadsFor(threads)) m_pWorkers.reset();
}

CWorkerPool* CCatalogue::Workers() {
  const unsigned threads = ThreadsFor(m_nThreads);
  if (threads < 2) return nullptr;
  if (!m_pWorkers) m_pWorkers = std::make_unique<CWorkerPool>(threads);
  return m_pWorkers.get();
}

void CCatalogue::AddObserver(IDocumentObserver* observer) {
  if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
    m_observers.push_back(observer);
}

void CCatalogue::RemoveObserver(IDocumentObserver* observer) {
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void CCatalogue::UpdateAllViews(DocumentHint hint) {
  // Tags changed without a rebuild of the index are indexed once the panes have let go of its
  // nodes, before they read it again.
  if (hint == DocumentHint::HINT_CATALOGUE_CLEARING && m_bIndexStale) m_bRebuildBeforeReady = true;
  if (hint == DocumentHint::HINT_CATALOGUE_READY && m_bRebuildBeforeReady && !m_bBusy) {
    m_content.m_index.Clear();
    BuildIndex();
  }
  // A copy: an observer may unregister itself while it is told.
  const std::vector<IDocumentObserver*> observers = m_observers;
  for (IDocumentObserver* observer : observers) {
    if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
      observer->OnDocumentUpdate(hint);
  }
}

void CCatalogue::KeepCatalogueUntilExit() {
  struct CKept {
    CCategoryIndex::CNodes m_index;
    CPlaylistList m_playlists;
    CAudioFileList m_records;
    std::vector<std::unique_ptr<CTextPool>> m_textPools;
  };
  // Never destroyed, and so never freeing what it holds.
  static auto* const kept = new std::vector<CKept*>;
  static std::mutex keptMutex;
  auto* catalogue = new CKept{m_content.m_index.TakeNodes(), std::move(m_content.m_playlists),
                              std::move(m_content.m_records), std::move(m_content.m_textPools)};
  {
    const std::lock_guard<std::mutex> lock(keptMutex);
    kept->push_back(catalogue);
  }
  ClearCatalogue();
}

void CCatalogue::ClearCatalogue() {
  m_content.Clear();
  m_bIndexStale = false;
  m_bRebuildBeforeReady = false;
}

void CCatalogue::BuildIndex() {
  m_content.m_index.Build(m_content.m_fileList, Workers());
  m_bIndexStale = false;
  m_bRebuildBeforeReady = false;
}

void CCatalogue::RebuildIndex() {
  if (m_bBusy) return;
  UpdateAllViews(DocumentHint::HINT_CATALOGUE_CLEARING);
  m_content.m_index.Clear();
  BuildIndex();
  UpdateAllViews(DocumentHint::HINT_CATALOGUE_READY);
  WriteCaches();
}

bool CCatalogue::RemovePlaylist(const CPlaylist* playlist) {
  if (m_bBusy) return false;
  CPlaylistList& playlists = m_content.m_playlists;
  const std::size_t i = playlists.IndexOf(playlist);
  if (i >= playlists.GetCount()) return false;
  playlists.RemoveAt(i);
  return true;
}

void CCatalogue::SetOwnAddresses(std::vector<std::string> addresses, bool mayHoldDuplicates) {
  m_ownAddresses = std::move(addresses);
  m_bMayHoldDuplicates = mayHoldDuplicates;
}

std::string CCatalogue::ComposeCache(const std::string& address) const {
  return ::ComposeCache(m_content.m_fileList, m_content.m_playlists, CacheBase(WithoutTrailingSlash(address)),
                        m_bMayHoldDuplicates);
}

void CCatalogue::WriteCaches() {
  if (m_bBusy) return;
  for (const std::string& folder : m_ownAddresses) {
    if (!CanListFolder(folder)) continue;
    const std::string playlists = ComposePlaylistPart(m_content.m_playlists, CacheBase(folder));
    CCacheUpdate update;
    update.m_pPlaylists = &playlists;
    update.m_compose = [&] { return ComposeCache(folder); };
    if (std::optional<CCacheFailure> failure = m_caches.Update(folder, update, Workers()))
      ReportCacheFailures({*failure});
  }
}

std::vector<CCacheFailure> CCatalogue::ApplyFileChanges(std::span<const CFileChange> changes,
                                                        IndexRebuild rebuild) {
  if (m_bBusy || changes.empty()) return {};
  CCacheChanges byPath;  // old path -> the record now, or null for a file gone
  bool retagged = false;
  for (const CFileChange& change : changes) {
    byPath[change.m_strOldPath] = change.m_pRecord;
    retagged = retagged || change.m_eKind == CFileChange::Kind::Retagged;
  }
  std::vector<CAudioFile*> changed;
  std::vector<const CAudioFile*> gone;
  FindRecordsOf(byPath, changed, gone);

  if (!gone.empty() || (rebuild == IndexRebuild::Now && !changed.empty())) {
    UpdateAllViews(DocumentHint::HINT_CATALOGUE_CLEARING);
    RemoveRecords(gone);
    m_content.m_index.Clear();
    BuildIndex();
    UpdateAllViews(DocumentHint::HINT_CATALOGUE_READY);
  } else if (!changed.empty()) {
    m_bIndexStale = m_bIndexStale || retagged;
    // A copy: an observer may unregister itself while it is told.
    const std::vector<IDocumentObserver*> observers = m_observers;
    for (IDocumentObserver* observer : observers) {
      if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
        observer->OnRecordsChanged(changed);
    }
  }

  std::vector<CCacheFailure> failures = m_caches.FollowChanges(
      byPath, m_ownAddresses, [this](const std::string& address) { return ComposeCache(address); },
      Workers());
  ReportCacheFailures(failures);
  m_history.Record(changes);
  return failures;
}

void CCatalogue::FinishUndo(const CUndoStep& step, std::vector<CUndoneFile>& undone) {
  if (m_bBusy) return;
  // The catalogue's records of the files put back, found by path, the names compared first.
  std::unordered_set<std::string_view> names;
  for (std::size_t i = 0; i < step.m_files.size() && i < undone.size(); ++i) {
    if (undone[i].eResult != CUndoneFile::Result::Restored) continue;
    const std::string& path = step.m_files[i].m_strPath;
    names.insert(std::string_view(path).substr(path.rfind('/') + 1));
  }
  std::unordered_map<std::string, std::vector<CAudioFile*>> byPath;
  for (CAudioFile* record : m_content.m_fileList)
    if (names.contains(record->m_strFileName.View())) byPath[record->GetFilePath()].push_back(record);

  std::vector<CFileChange> changes;
  std::vector<std::string> putBack;
  bool regroup = false;
  for (std::size_t i = 0; i < step.m_files.size() && i < undone.size(); ++i) {
    CUndoneFile& done = undone[i];
    if (done.eResult != CUndoneFile::Result::Restored || !done.m_pRecord) continue;
    const CUndoFile& file = step.m_files[i];
    const auto* fresh = static_cast<const CMp3File*>(done.m_pRecord.get());
    const CAudioFile* changed = fresh;  // a file the catalogue does not hold reaches the caches alone
    const auto found = byPath.find(file.m_strPath);
    for (CAudioFile* record : found != byPath.end() ? found->second : std::vector<CAudioFile*>()) {
      if (file.m_pTags) {
        const auto keys = [](const CAudioFile& r) {
          return std::make_tuple(std::string(r.m_strArtist), std::string(r.m_strAlbum), r.GetGenreIndex(),
                                 std::string(r.m_strGenre));
        };
        const auto before = keys(*record);
        if (auto* mp3 = dynamic_cast<CMp3File*>(record))
          mp3->TakeTagsOf(*fresh);
        else
          record->Copy(*fresh);
        regroup = regroup || keys(*record) != before;
      } else {
        record->m_strFileName = fresh->m_strFileName;
      }
      if (changed == fresh) changed = record;
    }
    changes.push_back(file.m_pTags ? CFileChange::Retagged(*changed)
                                   : CFileChange::Renamed(file.m_strPath, *changed));
    putBack.push_back(file.m_pTags ? file.m_strPath : file.m_strOldPath);
  }
  if (changes.empty()) return;
  // Tags put back move files between categories as the edit did; names are no keys of the index.
  ApplyFileChanges(changes, regroup ? IndexRebuild::Now : IndexRebuild::Deferred);
  m_history.Restamp(putBack);
}

void CCatalogue::FindRecordsOf(const CCacheChanges& byPath, std::vector<CAudioFile*>& changed,
                               std::vector<const CAudioFile*>& gone) {
  // Nearly always the changes' own records, found by address alone.
  std::unordered_set<const CAudioFile*> given;
  bool deletions = false;
  for (const auto& [path, record] : byPath) {
    if (record) given.insert(record);
    deletions = deletions || !record;
  }
  const CMp3FileList& records = m_content.m_fileList;
  for (CAudioFile* record : records) {
    if (given.contains(record)) changed.push_back(record);
  }
  // A file gone, one listed twice (a favourite inside another), or a change of a record from
  // elsewhere: the records are found by path, the names compared first. A pass over every name
  // costs a millisecond at 100,000 records, which a tag edit is spared.
  if (!deletions && !m_bMayHoldDuplicates && changed.size() == given.size()) return;
  std::unordered_set<std::string_view> names;
  for (const auto& [path, record] : byPath) names.insert(std::string_view(path).substr(path.rfind('/') + 1));
  for (CAudioFile* record : records) {
    if (given.contains(record) || !names.contains(record->m_strFileName.View())) continue;
    const auto it = byPath.find(record->GetFilePath());
    if (it == byPath.end()) continue;
    if (!it->second) {
      gone.push_back(record);
    } else {
      record->Copy(*it->second);
      changed.push_back(record);
    }
  }
}

void CCatalogue::RemoveRecords(const std::vector<const CAudioFile*>& gone) {
  if (gone.empty()) return;
  const std::unordered_set<const CAudioFile*> leaving(gone.begin(), gone.end());
  CAudioFileList& records = m_content.m_records;
  std::erase_if(records,
                [&](const std::unique_ptr<CAudioFile>& record) { return leaving.contains(record.get()); });
  CMp3FileList& list = m_content.m_fileList;
  list.RemoveAll();
  list.Reserve(records.size());
  for (const auto& record : records) list.Add(record.get());
}

void CCatalogue::ReportCacheFailures(const std::vector<CCacheFailure>& failures) const {
  if (!m_services.m_pReporter) return;
  for (const CCacheFailure& failure : failures) {
    if (!failure.m_bLocked) continue;  // like any cache write that fails, without a word
    std::string text = m_services.m_pStrings->Get(kStringCacheLocked);
    // A plug-in made before this text existed has none.
    if (text.empty()) text = "The cache file %1 is being written by another program; it was not updated.";
    m_services.m_pReporter->ShowMessage(ReplaceArg1(text, failure.m_strPath), IReporter::Icon::Warning);
  }
}
