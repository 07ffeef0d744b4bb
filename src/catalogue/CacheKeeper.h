#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/CacheFile.h"
#include "catalogue/CacheFormat.h"

class CAudioOptions;
class CWorkerPool;

// Where the caches live besides their folders.
struct CCachePlaces {
  std::string m_strFallbackFolder;       // CacheFolder(); empty: no fallback copies
  std::string m_strLockFolder;           // DefaultPrivateFolder(); empty: no locking
  int m_nLockWaitMs = kCacheLockWaitMs;  // how long a lock another process holds is waited for
};

// A cache that could not be brought up to date.
struct CCacheFailure {
  std::string m_strPath;    // the cache's path in its folder
  std::string m_strReason;  // why, for a message
  bool m_bLocked = false;   // another process held the cache's lock all the time a writer waits
};

// What one cache is brought up to date with (CCacheKeeper::Update).
struct CCacheUpdate {
  // The records of changed files, by their path before the change: rewritten, or dropped for a
  // file deleted, wherever the cache lists them. May be null.
  const CCacheChanges* m_pChanges = nullptr;
  // The playlist part the cache is to hold (StorePlaylists); null: it stays as it is.
  const std::string* m_pPlaylists = nullptr;
  // The whole cache, for an address whose catalogue is here: written when the file holds no
  // cache that can be patched (none, a damaged one). Null: such a file is left as it is, and
  // none is made.
  std::function<std::string()> m_compose;
  // Written whole, whatever the file holds (the catalogue of a search just made).
  bool m_bWhole = false;
  // A cache written whole takes this as the time since when its records hold (CacheFile.h; 0:
  // the write's); a patched one keeps the time it had.
  std::int64_t m_nVerifiedNs = 0;
};

// How CCacheKeeper::FollowChanges treats the caches of the addresses whose catalogue is here.
struct COwnCaches {
  std::vector<std::string> m_addresses;
  // The whole cache of one of them, written when its file cannot be patched, with the time
  // m_verified gives (CacheFile.h; 0 without it).
  std::function<std::string(const std::string& address)> m_compose;
  std::function<std::int64_t(const std::string& address)> m_verified;
  // Addresses whose caches are left alone (their writer writes them whole).
  std::vector<std::string> m_skip;
  // Receives, for each of m_addresses whose cache was looked at, its status afterwards.
  std::map<std::string, CFileInfo>* m_pWritten = nullptr;
};

// Everything that touches the cache files of the catalogue: reading one, writing one whole,
// patching the records of changed files into every cache that lists them, each under its lock
// (CCacheLock) from read to rename, so that no writer undoes what another wrote; in its folder or
// else the fallback folder (StoreCacheFile); read only when every record of it states the reading
// rules in force (ReadingRules.h). A patch keeps every byte it does not change: the records of other
// files are as their writer left them, whatever this program's catalogue holds.
class CCacheKeeper {
public:
  CCacheKeeper(CCachePlaces places, const CAudioOptions& options)
      : m_places(std::move(places)), m_options(options) {}

  const CCachePlaces& Places() const { return m_places; }

  enum class Read { Read, Absent, OtherVersion, Damaged };
  // Reads the cache of `address` (a folder without trailing "/") into `out`: Absent when there
  // is none, or only one whose records were read under other reading rules; `out` is filled
  // only when Read. With
  // `workers`, a large cache is read and parsed on their threads.
  // `file` (optional) receives the cache file's status as it was read.
  Read ReadCache(const std::string& address, CParsedCache& out, CWorkerPool* workers = nullptr,
                 CFileInfo* file = nullptr) const;

  // Brings the cache of `address` up to date as `update` says; the failure, if any. A lock that
  // another process keeps is a failure only when the cache had to change. With `workers`, a
  // large cache is read on their threads. `file` (optional) receives the status of the cache as
  // it stands afterwards (none: nothing at all when there is no cache).
  std::optional<CCacheFailure> Update(const std::string& address, const CCacheUpdate& update,
                                      CWorkerPool* workers = nullptr, CFileInfo* file = nullptr) const;

  // A check of the disk found that the records of the cache of `address` still hold what their
  // files do as of `verifiedNs`: when the cache is still the file `known` (same device, inode,
  // size and change time: nobody wrote it since), it takes that time (CacheFile.h) and `known`
  // its new status; false, changing nothing, otherwise. Under the cache's lock, not waited for.
  bool Confirm(const std::string& address, std::int64_t verifiedNs, CFileInfo& known) const;

  // Brings every existing cache that lists a changed file up to date: those of the file's folder
  // and of each folder above it, in either place. The caches of `own` addresses, whose catalogue
  // is here, are made whole when they cannot be patched; the others are left alone then (a search
  // discards them), and a cache that does not exist is not made. Each cache is read, changed and
  // replaced once whatever the number of changes, and each changed MPEG file is read again under
  // its lock (a record changed meanwhile by another process is then written as the file now holds
  // it; the record given stands in for a file that cannot be read). With `workers`, a large cache
  // is read on their threads. Returns the caches that could not be brought up to date.
  std::vector<CCacheFailure> FollowChanges(const CCacheChanges& changes, const COwnCaches& own = {},
                                           CWorkerPool* workers = nullptr) const;

private:
  CCachePlaces m_places;
  const CAudioOptions& m_options;
};
