#pragma once

#include <string>
#include <vector>

#include "catalogue/CacheFile.h"

class CAudioFile;
class CAudioOptions;

// One file changed on disk: its path before the change and its record now (new tag values, or
// the new name after a rename, in the same folder), or no record when the file was deleted.
struct CCacheChange {
  std::string m_strOldPath;  // absolute
  const CAudioFile* m_pRecord = nullptr;
};

// Where the caches of UpdateCaches live besides their folders.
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

// Brings every existing catalogue cache that lists a changed file up to date, so that no program
// shows a stale catalogue. The caches looked at are those of the file's folder and of each folder
// above it, in either place (StoreCacheFile), except those of the addresses in `skip` (a caller
// that rewrites them whole). Only the records of changed files are rewritten, or dropped for a
// deleted file; the other records and the playlist part keep their bytes. Each cache is read,
// changed and replaced under its lock (CCacheLock), once whatever the number of changes, and each
// changed MPEG file is read again under that lock (a record changed meanwhile by another process
// is then written as the file now holds it; the record given stands in for a file that cannot
// be read); when its
// folder cannot take it, it goes to the fallback folder, and when neither can, the stale cache
// is removed. A cache that does not exist is not created; one that cannot be parsed, or that was
// written under other reading rules (CachesTrustedSince), is left alone (a search discards it).
// Returns the caches that could not be brought up to date.
std::vector<CCacheFailure> UpdateCaches(const std::vector<CCacheChange>& changes,
                                        const CAudioOptions& options, const CCachePlaces& places,
                                        const std::vector<std::string>& skip = {});
