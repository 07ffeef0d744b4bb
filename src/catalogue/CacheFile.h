#pragma once

#include <cerrno>
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/FileIo.h"

class CAudioOptions;

// Where the cache of an address lives and how it reaches the disk.
//
// The cache is "mp3cache.tdx" in the address's own folder. An address whose folder cannot be
// written (a CD, a read-only mount, a full disk) keeps its cache in `fallbackFolder`
// (CacheFolder() of platform/Paths.h) under a name made from the address, so such media still
// reopen fast; of the two, the one written last is read.
//
// A cache's modification time says since when its records hold what their files do: a check of
// the catalogue against the disk reads again every file whose change time is not older. A search
// writes its caches with the time it began; a patch keeps the time the cache had (the records it
// did not touch are no newer); a check that found nothing more to change moves it on to the time
// the check began. When the cache was written is its change time, which no program sets.

inline constexpr std::string_view kCacheFileName = "mp3cache.tdx";
inline constexpr std::string_view kCacheVersion = "CACHEV310";

// The in-folder cache path of `address` (a folder without trailing "/", "/" for the root).
std::string CacheFilePath(std::string_view address);
// The fallback cache path of `address` in `fallbackFolder`; empty when that folder is empty.
std::string FallbackCacheFilePath(std::string_view address, std::string_view fallbackFolder);

// The path of the cache to read for `address`: the in-folder one or the fallback one, whichever
// exists and was written last (its change time); empty when there is none.
std::string FindCacheFile(std::string_view address, std::string_view fallbackFolder);

// Since when the records of the cache `file` hold what their files do (its modification time),
// in nanoseconds since the epoch.
inline std::int64_t CacheVerifiedNs(const CFileInfo& file) {
  return static_cast<std::int64_t>(file.mtime.tv_sec) * 1000000000 + file.mtime.tv_nsec;
}
// The time a search or a check that begins now gives the caches it writes: the system's coarse
// clock, which the file systems' time stamps follow (no change made after this moment has an
// older change time), less two seconds for the file systems that keep times to the two seconds.
std::int64_t VerificationStartNs();

// How long a writer waits for the lock of a cache that another process holds.
inline constexpr int kCacheLockWaitMs = 5000;

// The advisory lock on the cache of one address (both its places). Every writer holds it from
// the moment it reads what it will change to the rename of the new file, so that two processes
// never lose each other's updates. The lock is a file named after the address in `lockFolder`
// (DefaultPrivateFolder() of platform/Paths.h, made private when missing), so that nothing is
// added to the music folders; lock files are never removed (two processes could then lock two
// different files of one name).
class CCacheLock {
public:
  // Takes the lock of `address`, trying for up to `waitMs` milliseconds. With an empty
  // `lockFolder` nothing is locked and the lock counts as held.
  CCacheLock(std::string_view address, const std::string& lockFolder, int waitMs = kCacheLockWaitMs);
  bool Held() const { return m_bHeld; }
  // Another process held the lock all that time. A lock that cannot be made at all (the private
  // folder is not safe to use) is not busy: its writer goes on without it, as before locks.
  bool Busy() const { return !m_bHeld && m_nError == EWOULDBLOCK; }
  // Why the lock is not held: EWOULDBLOCK when another process held it all that time, else the
  // errno of the lock file's folder or open.
  int Error() const { return m_nError; }

private:
  CFileHandle m_file;
  bool m_bHeld = false;
  int m_nError = 0;
};

// What StoreCacheFile did.
struct CCacheStore {
  std::string m_strPath;      // the file that now holds the cache; empty when no place took it
  int m_nError = 0;           // then: the errno of the write in the address's own folder
  bool m_bStaleLeft = false;  // then: an older cache that could not be removed is still read
  explicit operator bool() const { return !m_strPath.empty(); }
};

// Writes the cache of `address`, never leaving a partial file (ReplaceFileAtomically, not synced:
// a cache is derived, and a damaged one is discarded when read): in its
// folder, else (folder not writable, disk full) in `fallbackFolder`, which is made when missing.
// Whichever place takes it, the copy in the other is removed (where it can be), since it is out
// of date; when neither does, both are removed, so that no stale catalogue is read next time.
// Temporaries that a crash of an earlier write left beside either file are removed first. The
// caller holds the address's CCacheLock. The file takes the modification time `verifiedNs`
// (CacheVerifiedNs), or the write's when it is 0.
CCacheStore StoreCacheFile(std::string_view address, std::string_view bytes, std::string_view fallbackFolder,
                           std::int64_t verifiedNs = 0);
// The same with the cache's bytes in pieces, one after the other (a patched cache).
CCacheStore StoreCacheFile(std::string_view address, std::span<const std::string_view> bytes,
                           std::string_view fallbackFolder, std::int64_t verifiedNs = 0);

// The cache of a large collection stays far below this (ReadWholeFile of a cache); a bigger file
// is not one of ours.
inline constexpr std::size_t kMaxCacheBytes = std::size_t{1} << 30;
