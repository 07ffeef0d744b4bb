/*
 * Keeps the records and playlists of the listed addresses, their index, and the views and cache
 * files that follow them. The content lies address by address: each part counts its records and
 * playlists, positions are found by summing those counts, and code that adds or removes an item
 * must correct them. Observers are told to let go before index nodes are cleared and to read again
 * once they are rebuilt. Cache writes after a disk check are prepared here, carried out by
 * CDiskCacheWrite::Write and taken back by TakeDiskCaches. A generation counter shows whether work
 * prepared earlier still fits the content.
 */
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

// The pools are held by pointer, so the address returned stays good while further pools are added;
// it ends with Clear, or passes on with the pools in KeepCatalogueUntilExit.
CTextPool* CCatalogueContent::NewTextPool() {
  m_textPools.push_back(std::make_unique<CTextPool>());
  return m_textPools.back().get();
}

// The list gets the bare pointer before ownership moves, as record is null afterwards. Both
// containers grow in the same order, which the sums over the parts' counts depend on.
void CCatalogueContent::Append(std::unique_ptr<CAudioFile> record) {
  m_fileList.Add(record.get());
  m_records.push_back(std::move(record));
}

// What refers to the records goes before the records, and the pools go last because the records'
// texts can lie in them.
void CCatalogueContent::Clear() {
  m_parts.clear();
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

// Zero means a count chosen from the machine: 16 usable processors give 8 threads, 4 give 4.
// Another value is taken as it is, without the upper bound.
unsigned ThreadsFor(unsigned threads) {
  return threads != 0 ? threads : std::clamp(UsableProcessors(), 1u, 8u);
}

}  // namespace

unsigned CCatalogue::DefaultThreads() {
  return ThreadsFor(0);
}

void CCatalogue::SetThreads(unsigned threads) {
  m_nThreads = threads;
  // Only a pool of the wrong size is dropped; Workers makes the new one when it is next asked.
  // Pointers to the old pool end here.
  if (m_pWorkers && m_pWorkers->Threads() != ThreadsFor(threads)) m_pWorkers.reset();
}

// Null stands for a single thread, so callers must pass the result on or test it, not use it
// directly. The pool is made at the first call that needs one and then reused.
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
  // BuildIndex lowers the flag, so a caller that rebuilds between the two hints does not cause a
  // second build here. While the catalogue is busy the flag stays up for a later ready hint.
  if (hint == DocumentHint::HINT_CATALOGUE_READY && m_bRebuildBeforeReady && !m_bBusy) {
    m_content.m_index.Clear();
    BuildIndex();
  }
  // A copy: an observer may unregister itself while it is told.
  const std::vector<IDocumentObserver*> observers = m_observers;
  for (IDocumentObserver* observer : observers) {
    // The copy is walked but the live list decides: an observer removed by one told earlier in
    // this round is not called, and one added during the round first hears the next hint.
    if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
      observer->OnDocumentUpdate(hint);
  }
}

// Moves the index nodes, playlists, records and text pools into a holder that is never freed, then
// clears what is left. The clearing has little to destroy, and pointers to the kept records stay
// valid until the process ends. The records and their pools must be kept together, since the texts
// can lie in the pools.
void CCatalogue::KeepCatalogueUntilExit() {
  struct CKept {
    CCategoryIndex::CNodes m_index;
    CPlaylistList m_playlists;
    CAudioFileList m_records;
    std::vector<std::unique_ptr<CTextPool>> m_textPools;
  };
  // Never destroyed, and so never freeing what it holds.
  static auto* const kept = new std::vector<CKept*>;
  // The holder is shared by every catalogue of the process, so adding to it is locked.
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
  // Disk changes and cache writes prepared against the old content carry the old number and are
  // then refused, which matters because they hold pointers to records deleted here.
  ++m_nGeneration;
  m_content.Clear();
  m_bIndexStale = false;
  m_bRebuildBeforeReady = false;
}

// Does not clear the nodes of the index before: the callers here do so first. The list must be
// final by now, as later retags only mark the index stale.
void CCatalogue::BuildIndex() {
  m_content.m_index.Build(m_content.m_fileList, Workers());
  m_bIndexStale = false;
  m_bRebuildBeforeReady = false;
}

// The clearing hint must come before the nodes go, and the ready hint after the build, or a pane
// could read freed nodes. The caches are written last, once the views are served.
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
  ++m_nGeneration;
  std::size_t end = 0;
  // The part that held the playlist is the first whose running end lies beyond its position. With
  // parts of 3 and 2 playlists and position 3, the ends are 3 and 5, so the second part loses one.
  for (CAddressPart& part : m_content.m_parts) {
    end += part.m_nPlaylists;
    if (i < end) {
      --part.m_nPlaylists;
      break;
    }
  }
  return true;
}

// The pointer leads into the vector of parts and holds only until that vector changes. Null when
// no part has exactly this address, so a trailing slash makes a difference.
CAddressPart* CCatalogue::PartOf(const std::string& address) {
  for (CAddressPart& part : m_content.m_parts)
    if (part.m_strAddress == address) return &part;
  return nullptr;
}

// The callbacks hold this catalogue and the result holds the address of `written`, so it must not
// outlive either. An address without a part reports a verified time of 0.
COwnCaches CCatalogue::OwnCaches(std::map<std::string, CFileInfo>& written) const {
  COwnCaches own;
  own.m_addresses = m_ownAddresses;
  own.m_compose = [this](const std::string& address) { return ComposeCache(address); };
  own.m_verified = [this](const std::string& address) {
    for (const CAddressPart& part : m_content.m_parts)
      if (part.m_strAddress == address) return part.m_nVerifiedNs;
    return std::int64_t{0};
  };
  own.m_pWritten = &written;
  return own;
}

// Remembers the file state of each cache just written, which a later disk check compares with; an
// address that has no part is passed over.
void CCatalogue::NoteWritten(const std::map<std::string, CFileInfo>& written) {
  for (const auto& [address, file] : written)
    if (CAddressPart* part = PartOf(address)) part->m_cache = file;
}

void CCatalogue::SetOwnAddresses(std::vector<std::string> addresses, bool mayHoldDuplicates) {
  m_ownAddresses = std::move(addresses);
  // Kept because it decides whether FindRecordsOf may stop after its quick pass, and it is handed
  // on whenever a cache is composed.
  m_bMayHoldDuplicates = mayHoldDuplicates;
}

std::string CCatalogue::ComposeCache(const std::string& address) const {
  return ::ComposeCache(m_content.m_fileList, m_content.m_playlists, CacheBase(WithoutTrailingSlash(address)),
                        m_bMayHoldDuplicates);
}

void CCatalogue::WriteCaches() {
  if (m_bBusy) return;
  for (const std::string& folder : m_ownAddresses) {
    // The cache of a folder that cannot be listed now is left alone rather than rewritten from the
    // catalogue.
    if (!CanListFolder(folder)) continue;
    const std::string playlists = ComposePlaylistPart(m_content.m_playlists, CacheBase(folder));
    CCacheUpdate update;
    update.m_pPlaylists = &playlists;
    // Handed over as a callback, so the whole cache is composed only if the update asks for it;
    // the playlist part alone is prepared up front. Both refer to locals of this turn of the loop.
    update.m_compose = [&] { return ComposeCache(folder); };
    CAddressPart* part = PartOf(folder);
    if (part) update.m_nVerifiedNs = part->m_nVerifiedNs;
    CFileInfo written;
    if (std::optional<CCacheFailure> failure = m_caches.Update(folder, update, Workers(), &written))
      ReportCacheFailures({*failure});
    // Noted after a failure too. A state whose inode is 0 makes the next disk check that finds
    // nothing changed write the cache whole.
    if (part) part->m_cache = written;
  }
}

// Brings the catalogue, the views, the caches and the history in step with changes the program
// made to files. The caches are followed even when no record here matches, since a cache elsewhere
// may list the file. Does nothing while busy, so such changes are not recorded either.
std::vector<CCacheFailure> CCatalogue::ApplyFileChanges(std::span<const CFileChange> changes,
                                                        IndexRebuild rebuild) {
  if (m_bBusy || changes.empty()) return {};
  ++m_nGeneration;
  CCacheChanges byPath;  // old path -> the record now, or null for a file gone
  bool retagged = false;
  for (const CFileChange& change : changes) {
    // Of two changes with the same old path the later one's record counts, while a retag among
    // them is still remembered.
    byPath[change.m_strOldPath] = change.m_pRecord;
    retagged = retagged || change.m_eKind == CFileChange::Kind::Retagged;
  }
  std::vector<CAudioFile*> changed;
  std::vector<const CAudioFile*> gone;
  FindRecordsOf(byPath, changed, gone);

  // A record that goes needs the full round even when the rebuild may wait: the index and the
  // views could still point at it, so they let go before RemoveRecords deletes it.
  if (!gone.empty() || (rebuild == IndexRebuild::Now && !changed.empty())) {
    UpdateAllViews(DocumentHint::HINT_CATALOGUE_CLEARING);
    RemoveRecords(gone);
    m_content.m_index.Clear();
    BuildIndex();
    UpdateAllViews(DocumentHint::HINT_CATALOGUE_READY);
    m_bTakingDiskChanges = false;
  } else if (!changed.empty()) {
    // Only retags can move a record between categories. After a rename the index still holds, so
    // it is not marked; after a retag it is rebuilt between the next clearing and ready hints.
    m_bIndexStale = m_bIndexStale || retagged;
    // A copy: an observer may unregister itself while it is told.
    const std::vector<IDocumentObserver*> observers = m_observers;
    for (IDocumentObserver* observer : observers) {
      if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
        observer->OnRecordsChanged(changed);
    }
  }

  std::map<std::string, CFileInfo> written;
  std::vector<CCacheFailure> failures = m_caches.FollowChanges(byPath, OwnCaches(written), Workers());
  NoteWritten(written);
  ReportCacheFailures(failures);
  m_history.Record(changes);
  return failures;
}

// Entry i of `undone` is the outcome of file i of the step; the shorter of the two bounds the
// loops. Restored files are written into the catalogue's records first and then passed on as
// ordinary file changes.
void CCatalogue::FinishUndo(const CUndoStep& step, std::vector<CUndoneFile>& undone) {
  if (m_bBusy) return;
  // The catalogue's records of the files put back, found by path, the names compared first.
  std::unordered_set<std::string_view> names;
  for (std::size_t i = 0; i < step.m_files.size() && i < undone.size(); ++i) {
    if (undone[i].eResult != CUndoneFile::Result::Restored) continue;
    const std::string& path = step.m_files[i].m_strPath;
    // The view points into the step's own path, which outlives the set. A path without a slash
    // gives the whole string, as npos + 1 is 0.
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
    // The cast is not checked: a restored file's record must be a CMp3File.
    const auto* fresh = static_cast<const CMp3File*>(done.m_pRecord.get());
    const CAudioFile* changed = fresh;  // a file the catalogue does not hold reaches the caches alone
    const auto found = byPath.find(file.m_strPath);
    for (CAudioFile* record : found != byPath.end() ? found->second : std::vector<CAudioFile*>()) {
      if (file.m_pTags) {
        const auto keys = [](const CAudioFile& r) {
          return std::make_tuple(std::string(r.m_strArtist), std::string(r.m_strAlbum), r.GetGenreIndex(),
                                 std::string(r.m_strGenre));
        };
        // Copied before the record is overwritten in place. A restored title alone leaves the keys
        // equal and needs no rebuild; a restored album does not.
        const auto before = keys(*record);
        if (auto* mp3 = dynamic_cast<CMp3File*>(record))
          mp3->TakeTagsOf(*fresh);
        else
          record->Copy(*fresh);
        regroup = regroup || keys(*record) != before;
      } else {
        record->m_strFileName = fresh->m_strFileName;
      }
      // With several records of one file the first stands for it in the change; the others have
      // been updated by this same loop.
      if (changed == fresh) changed = record;
    }
    changes.push_back(file.m_pTags ? CFileChange::Retagged(*changed)
                                   : CFileChange::Renamed(file.m_strPath, *changed));
    // The path the file has now. If a.mp3 had been renamed to b.mp3, the step holds b.mp3 as path
    // and a.mp3 as old path: the change reported is b.mp3 to a.mp3, and a.mp3 is restamped.
    putBack.push_back(file.m_pTags ? file.m_strPath : file.m_strOldPath);
  }
  if (changes.empty()) return;
  // Tags put back move files between categories as the edit did; names are no keys of the index.
  ApplyFileChanges(changes, regroup ? IndexRebuild::Now : IndexRebuild::Deferred);
  m_history.Restamp(putBack);
}

namespace {

// Whether the two records stand in the same places of the index's three organisations.
bool SameIndexKeys(const CAudioFile& a, const CAudioFile& b) {
  // Must cover every value the index groups by, since a difference found here is what makes a disk
  // change rebuild it. A new title or length gives true and leaves the nodes alone.
  return a.m_strArtist == b.m_strArtist && a.m_strAlbum == b.m_strAlbum && a.m_nGenre == b.m_nGenre &&
         a.m_strGenre == b.m_strGenre;
}

// `kept` takes every value of `fresh`, the record its file gives now.
void TakeValues(CAudioFile& kept, const CAudioFile& fresh) {
  kept.Copy(fresh);
  // Set apart from Copy, so that these two match the fresh record whatever Copy carries over.
  kept.m_strGenre = fresh.m_strGenre;
  kept.m_nReserved = fresh.m_nReserved;
}

}  // namespace

// Takes over what a check of the disk found. It first works out what differs without touching the
// content, then either rebuilds lists and index or updates values in place, and last prepares the
// cache writes for the caller to run.
CCatalogue::CDiskApplied CCatalogue::ApplyFileChanges(CDiskChanges changes) {
  CDiskApplied applied;
  std::vector<CAddressPart>& parts = m_content.m_parts;
  // The rows point at records of the generation they were made from. After any change since, those
  // may be deleted, so the whole result is refused before a pointer is followed.
  if (m_bBusy || changes.m_nGeneration != m_nGeneration) return applied;
  for (const CDiskChanges::CAddress& address : changes.m_addresses)
    if (address.m_nPart >= parts.size()) return applied;
  applied.m_bApplied = true;
  std::vector<std::size_t> recordStart, playlistStart;
  for (std::size_t records = 0, playlists = 0; const CAddressPart& part : parts) {
    // Each start is the sum of the counts before it: parts of 3, 2 and 4 records start at 0, 3 and
    // 5. They are fixed here because the counts are overwritten part by part below.
    recordStart.push_back(records);
    playlistStart.push_back(playlists);
    records += part.m_nRecords;
    playlists += part.m_nPlaylists;
  }

  // What differs: records or playlists that come, go or move; records whose values changed.
  CMp3FileList& list = m_content.m_fileList;
  CPlaylistList& playlists = m_content.m_playlists;
  bool structure = false, keys = false;
  std::vector<CAudioFile*> changed;
  std::vector<const CAudioFile*> fresh;  // beside `changed`
  CCacheChanges byPath;                  // for the other caches: the record now, or null for a file gone
  std::vector<char> addressChanged(changes.m_addresses.size(), 0);
  std::vector<char> addressMoved(changes.m_addresses.size(), 0);  // records came, went or moved
  for (std::size_t a = 0; a < changes.m_addresses.size(); ++a) {
    const CDiskChanges::CAddress& address = changes.m_addresses[a];
    const CAddressPart& part = parts[address.m_nPart];
    const std::size_t first = recordStart[address.m_nPart], count = part.m_nRecords;
    bool differs = address.m_playlists.size() != part.m_nPlaylists;
    {
      // The records in their places, as nearly always: none came or went.
      bool inPlace = address.m_bRecordsKept || address.m_records.size() == count;
      for (std::size_t i = 0; i < address.m_records.size(); ++i) {
        const CDiskChanges::CRecord& row = address.m_records[i];
        // With m_bRecordsKept the rows are not compared by position. Otherwise the list is read
        // only while inPlace holds, which requires as many rows as the part has records, so first
        // + i stays inside the part.
        inPlace = inPlace && (address.m_bRecordsKept || row.m_pKept == list[first + i]);
        if (row.m_bGone && row.m_pKept) {
          differs = true;
          byPath[row.m_pKept->GetFilePath()] = nullptr;
          continue;
        }
        // Same file, other values: the record object stays and takes the values later, so pointers
        // to it remain good. `changed` and `fresh` are filled together and must keep matching
        // positions.
        if (row.m_pKept && row.m_fresh && !SameStoredValues(*row.m_pKept, *row.m_fresh)) {
          addressChanged[a] = 1;
          changed.push_back(row.m_pKept);
          fresh.push_back(row.m_fresh.get());
          keys = keys || !SameIndexKeys(*row.m_pKept, *row.m_fresh);
          byPath[row.m_pKept->GetFilePath()] = row.m_fresh.get();
        }
      }
      if (!inPlace) {
        differs = true;
        std::unordered_set<const CAudioFile*> kept;
        for (const CDiskChanges::CRecord& row : address.m_records)
          if (row.m_pKept) kept.insert(row.m_pKept);
        // Records of the part that no row mentions are gone. If the part lists A, B and C and the
        // rows give A, C and a new D, then B is entered here with null.
        for (std::size_t i = first; i < first + count && i < list.size(); ++i)
          if (!kept.contains(list[i])) byPath[list[i]->GetFilePath()] = nullptr;
      }
    }
    for (std::size_t i = 0; i < address.m_playlists.size(); ++i) {
      const CDiskChanges::CPlaylistRow& row = address.m_playlists[i];
      // A playlist read again or new, one beyond the old count, or one in another place counts as
      // a difference; the bound is tested before the old playlist is fetched.
      differs = differs || !row.m_pKept || i >= part.m_nPlaylists ||
                playlists.GetAt(playlistStart[address.m_nPart] + i) != row.m_pKept;
    }
    structure = structure || differs;
    // Playlist differences count as moved too, so they also lead to the cache being written whole.
    addressMoved[a] = differs ? 1 : 0;
    if (differs) addressChanged[a] = 1;
  }
  // The playlists' entries follow the files changed, new or gone, as a search would read them;
  // a playlist that shows one of them is shown again.
  std::unordered_set<std::string> entryPaths;
  for (const auto& [path, record] : byPath) entryPaths.insert(path);
  for (const CDiskChanges::CAddress& address : changes.m_addresses)
    for (const CDiskChanges::CRecord& row : address.m_records)
      if (!row.m_pKept && row.m_fresh) entryPaths.insert(row.m_fresh->GetEntryPath());
  // A retag that would otherwise be updated in place takes the full round if some playlist shows
  // the file, because its entries must be refreshed while the views have let go.
  if (!entryPaths.empty()) {
    for (const auto& playlist : playlists)
      for (const auto& entry : playlist->Entries())
        structure = structure || entryPaths.contains(entry->GetEntryPath());
  }

  if (structure || keys) {
    // Up while both hints are sent, and lowered after the second.
    m_bTakingDiskChanges = true;
    UpdateAllViews(DocumentHint::HINT_CATALOGUE_CLEARING);
    for (std::size_t i = 0; i < changed.size(); ++i) TakeValues(*changed[i], *fresh[i]);
    std::vector<CDiskChanges::CAddress*> byPart(parts.size(), nullptr);
    for (CDiskChanges::CAddress& address : changes.m_addresses) byPart[address.m_nPart] = &address;
    // The records, part by part: those of an address checked in the check's order, the others
    // as they were. What is not taken over (the records of files gone) is deleted at the end.
    CAudioFileList& owned = m_content.m_records;
    CAudioFileList records;
    records.reserve(owned.size());
    for (std::size_t k = 0; k < parts.size(); ++k) {
      // The part's count is still the old one here; it is replaced only at the end of its turn.
      // Owned records and list share one order, so the same start serves both.
      const std::size_t first = recordStart[k], end = std::min(owned.size(), first + parts[k].m_nRecords);
      CDiskChanges::CAddress* address = byPart[k];
      if (!address || address->m_bRecordsKept) {
        std::unordered_set<const CAudioFile*> gone;
        if (address)
          for (const CDiskChanges::CRecord& row : address->m_records)
            if (row.m_bGone) gone.insert(row.m_pKept);
        std::size_t taken = 0;
        for (std::size_t i = first; i < end; ++i) {
          // Left behind in `owned`, and deleted when that vector is replaced further down.
          if (gone.contains(owned[i].get())) continue;
          records.push_back(std::move(owned[i]));
          ++taken;
        }
        parts[k].m_nRecords = taken;
        continue;
      }
      std::unordered_map<const CAudioFile*, std::size_t> slot;
      // Mapped before the first move of this part, since a moved-from slot no longer gives its
      // pointer. A row that names a record already taken finds an empty slot and is skipped.
      for (std::size_t i = first; i < end; ++i) slot.emplace(owned[i].get(), i);
      std::size_t taken = 0;
      for (CDiskChanges::CRecord& row : address->m_records) {
        std::unique_ptr<CAudioFile> record;
        if (row.m_pKept) {
          const auto it = slot.find(row.m_pKept);
          if (it != slot.end()) record = std::move(owned[it->second]);
        } else {
          // A new file's record becomes the catalogue's and leaves its row empty, so it is not
          // among the records handed to the cache writer at the end.
          record = std::move(row.m_fresh);
        }
        if (!record) continue;
        records.push_back(std::move(record));
        ++taken;
      }
      parts[k].m_nRecords = taken;
    }
    // The playlists the same way; those read again or new are looked up among the records now.
    list.RemoveAll();
    list.Reserve(records.size());
    // The list must hold the new records before the playlists are resolved, as the lookup is made
    // from it.
    for (const auto& record : records) list.Add(record.get());
    std::vector<std::string> wanted;
    for (const CDiskChanges::CAddress& address : changes.m_addresses)
      for (const CDiskChanges::CPlaylistRow& row : address.m_playlists)
        if (row.m_fresh)
          for (const CEntryText& entry : row.m_entries) {
            std::string key = row.m_fresh->EntryKey(entry);
            if (!key.empty()) wanted.push_back(std::move(key));
          }
    const CEntryLookup lookup = CEntryLookup::FromRecords(list, wanted);
    std::vector<std::unique_ptr<CPlaylist>> oldPlaylists;
    while (playlists.GetCount() > 0) oldPlaylists.push_back(playlists.RemoveAt(0));
    for (std::size_t k = 0; k < parts.size(); ++k) {
      const std::size_t first = playlistStart[k],
                        end = std::min(oldPlaylists.size(), first + parts[k].m_nPlaylists);
      CDiskChanges::CAddress* address = byPart[k];
      if (!address) {
        for (std::size_t i = first; i < end; ++i) playlists.Add(std::move(oldPlaylists[i]));
        continue;
      }
      std::size_t taken = 0;
      for (CDiskChanges::CPlaylistRow& row : address->m_playlists) {
        std::unique_ptr<CPlaylist> playlist;
        if (row.m_pKept) {
          // Searched only within the old playlists of this part. Taking one empties its slot, so
          // it cannot be added twice.
          for (std::size_t i = first; i < end && !playlist; ++i)
            if (oldPlaylists[i].get() == row.m_pKept) playlist = std::move(oldPlaylists[i]);
        } else if (row.m_fresh) {
          playlist = std::move(row.m_fresh);
          playlist->ResolveEntries(row.m_entries, lookup);
        }
        if (!playlist) continue;
        playlists.Add(std::move(playlist));
        ++taken;
      }
      parts[k].m_nPlaylists = taken;
    }
    if (!entryPaths.empty()) {
      const CEntryLookup entries =
          CEntryLookup::FromRecords(list, std::vector<std::string>(entryPaths.begin(), entryPaths.end()));
      for (const auto& playlist : playlists) playlist->RefreshEntries(entryPaths, entries);
    }
    // Only now are the records of gone files deleted: the index was told to let go, the list was
    // refilled and the playlists refreshed before this.
    owned = std::move(records);
    // The records taken over can have their texts in these pools, so the pools must live as long
    // as the content.
    for (auto& pool : changes.m_pools) m_content.m_textPools.push_back(std::move(pool));
    changes.m_pools.clear();
    ++m_nGeneration;
    m_content.m_index.Clear();
    BuildIndex();
    UpdateAllViews(DocumentHint::HINT_CATALOGUE_READY);
    m_bTakingDiskChanges = false;
  } else if (!changed.empty()) {
    // No key, place or playlist entry is affected, so the index stands and the views are told only
    // which records to show again.
    for (std::size_t i = 0; i < changed.size(); ++i) TakeValues(*changed[i], *fresh[i]);
    for (auto& pool : changes.m_pools) m_content.m_textPools.push_back(std::move(pool));
    changes.m_pools.clear();
    ++m_nGeneration;
    // A copy: an observer may unregister itself while it is told.
    const std::vector<IDocumentObserver*> observers = m_observers;
    for (IDocumentObserver* observer : observers) {
      if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
        observer->OnRecordsChanged(changed);
    }
  }

  // The caches, to be written apart: each address's own one patched with the files read again,
  // written whole (composed here, from the catalogue) when records came or went, or only given
  // the check's time when nothing changed; then those above and below that list a changed file.
  for (const CDiskChanges::CAddress& address : changes.m_addresses)
    parts[address.m_nPart].m_nVerifiedNs = address.m_nVerifiedNs;
  // The verified times are already noted on the parts, even when no cache is to be written.
  if (!changes.m_bWriteCaches) return applied;
  auto write = std::make_shared<CDiskCacheWrite>();
  write->m_pCaches = &m_caches;
  write->m_pWorkers = Workers();
  // Read after the increments above, so that TakeDiskCaches accepts the result unless the content
  // changes again meanwhile.
  write->m_nGeneration = m_nGeneration;
  for (std::size_t a = 0; a < changes.m_addresses.size(); ++a) {
    const CDiskChanges::CAddress& address = changes.m_addresses[a];
    const CAddressPart& part = parts[address.m_nPart];
    if (std::find(m_ownAddresses.begin(), m_ownAddresses.end(), part.m_strAddress) == m_ownAddresses.end())
      continue;
    // Entered before the folder is tested: an address that cannot be listed is then left out of
    // the pass over the other caches as well.
    write->m_skip.push_back(part.m_strAddress);
    CDiskCacheWrite::CAddress cache;
    cache.m_strAddress = part.m_strAddress;
    cache.m_nVerifiedNs = address.m_nVerifiedNs;
    cache.m_known = part.m_cache;
    using Mode = CDiskCacheWrite::CAddress::Mode;
    // Whole when items came, went or moved, or when nothing changed but no cache file is known to
    // confirm (inode 0). Values alone give a patch.
    if (addressMoved[a] || (!addressChanged[a] && part.m_cache.nInode == 0)) {
      if (!CanListFolder(part.m_strAddress)) continue;
      cache.m_eMode = Mode::Whole;
      // Composed now and stored as text, so the writing does not read the catalogue's lists while
      // they may change.
      cache.m_whole = ComposeCache(part.m_strAddress);
    } else if (addressChanged[a]) {
      cache.m_eMode = Mode::Patch;
      const std::string base = CacheBase(part.m_strAddress);
      for (const auto& [path, record] : byPath)
        if (record && path.starts_with(base)) cache.m_changes.emplace(path, record);
    }
    write->m_addresses.push_back(std::move(cache));
  }
  // These entries point at fresh records still owned by the rows. Moving the owning pointers into
  // the write below does not move the records, so the entries stay valid.
  write->m_others = byPath;
  // What the changes point at lives as long as the writing.
  for (CDiskChanges::CAddress& address : changes.m_addresses)
    for (CDiskChanges::CRecord& row : address.m_records)
      if (row.m_fresh) write->m_records.push_back(std::move(row.m_fresh));
  applied.m_pCaches = std::move(write);
  return applied;
}

// Works from what was prepared and does not touch the content, but its caches and workers are
// pointers from the catalogue, which must keep both until this returns.
void CDiskCacheWrite::Write() {
  using Mode = CAddress::Mode;
  for (CAddress& cache : m_addresses) {
    if (cache.m_eMode == Mode::Confirm) {
      cache.m_written = cache.m_known;
      // A refusal is only marked here, because writing the cache whole needs the catalogue;
      // TakeDiskCaches does that.
      cache.m_bNeedsWhole = !m_pCaches->Confirm(cache.m_strAddress, cache.m_nVerifiedNs, cache.m_written);
      continue;
    }
    CCacheUpdate update;
    if (cache.m_eMode == Mode::Whole) {
      update.m_bWhole = true;
      update.m_nVerifiedNs = cache.m_nVerifiedNs;
      update.m_compose = [&cache] { return cache.m_whole; };
    } else {
      update.m_pChanges = &cache.m_changes;
    }
    if (std::optional<CCacheFailure> failure =
            m_pCaches->Update(cache.m_strAddress, update, m_pWorkers, &cache.m_written)) {
      // One failed address does not stop the others; the failures are collected for the report.
      m_failures.push_back(std::move(*failure));
      continue;
    }
    // Patched, the cache kept its time: the records it holds all hold as of the check's.
    if (cache.m_eMode == Mode::Patch && cache.m_written.nInode != 0)
      m_pCaches->Confirm(cache.m_strAddress, cache.m_nVerifiedNs, cache.m_written);
  }
  if (!m_others.empty()) {
    // No composing callback is given: the catalogue's own addresses are in the skip list and were
    // dealt with above.
    COwnCaches own;
    own.m_skip = m_skip;
    std::vector<CCacheFailure> failures = m_pCaches->FollowChanges(m_others, own, m_pWorkers);
    m_failures.insert(m_failures.end(), failures.begin(), failures.end());
  }
}

void CCatalogue::TakeDiskCaches(CDiskCacheWrite& written) {
  std::vector<CCacheFailure>& failures = written.m_failures;
  // If the content changed since the write was prepared, or the catalogue is busy, the file states
  // are not taken over and no cache is composed; the failures are still reported.
  if (written.m_nGeneration == m_nGeneration && !m_bBusy) {
    for (CDiskCacheWrite::CAddress& cache : written.m_addresses) {
      CAddressPart* part = PartOf(cache.m_strAddress);
      if (!part) continue;
      if (!cache.m_bNeedsWhole) {
        part->m_cache = cache.m_written;
        continue;
      }
      // Another program wrote the cache since it was read: the catalogue, checked, is written
      // whole over it.
      if (!CanListFolder(cache.m_strAddress)) continue;
      CCacheUpdate update;
      update.m_bWhole = true;
      update.m_nVerifiedNs = cache.m_nVerifiedNs;
      update.m_compose = [&] { return ComposeCache(cache.m_strAddress); };
      if (std::optional<CCacheFailure> failure =
              m_caches.Update(cache.m_strAddress, update, Workers(), &part->m_cache))
        failures.push_back(std::move(*failure));
    }
  }
  ReportCacheFailures(failures);
}

// Sorts the catalogue's records touched by the changes into those that stay and those that go. A
// record given by a change already has its new values; another record found at the same old path
// copies them from it.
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
    // Names are compared before GetFilePath is called. For a change of /m/x.mp3, a record named
    // y.mp3 is passed over at once, while one in /n/x.mp3 goes on to the path lookup and is
    // rejected there.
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

// Deletes the records, so the views must have let go before the call and the index must be rebuilt
// after it.
void CCatalogue::RemoveRecords(const std::vector<const CAudioFile*>& gone) {
  if (gone.empty()) return;
  const std::unordered_set<const CAudioFile*> leaving(gone.begin(), gone.end());
  CAudioFileList& records = m_content.m_records;
  // Each address's part loses the records of it that leave.
  std::size_t at = 0;
  for (CAddressPart& part : m_content.m_parts) {
    // Uses the old count, before it is lowered, and the old positions, so it must run before the
    // erasing. With parts of 3 and 2 records and positions 1 and 4 leaving, the counts become 2
    // and 1.
    const std::size_t end = std::min(records.size(), at + part.m_nRecords);
    std::size_t left = 0;
    for (std::size_t i = at; i < end; ++i) left += leaving.contains(records[i].get());
    at = end;
    part.m_nRecords -= left;
  }
  std::erase_if(records,
                [&](const std::unique_ptr<CAudioFile>& record) { return leaving.contains(record.get()); });
  CMp3FileList& list = m_content.m_fileList;
  // The list still holds pointers to the deleted records; it is emptied without following them and
  // refilled in the owners' order.
  list.RemoveAll();
  list.Reserve(records.size());
  for (const auto& record : records) list.Add(record.get());
}

// Does nothing without a reporter; with one, the string table must be there too. Each locked cache
// gets its own message.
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
