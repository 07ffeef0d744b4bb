#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/FileChange.h"
#include "platform/FolderStatus.h"

class CAudioOptions;
class CCatalogue;
class CStringTable;
class CFolderWatch;
class CWorkerPool;
struct CAppSettings;

// What a check of the disk found, for a message: "3 files changed, 12 added, 1 removed", or that
// an address could not be looked at.
struct CDiskCheckSummary {
  std::size_t m_nChanged = 0;  // records and playlists whose files hold something else now
  std::size_t m_nAdded = 0;
  std::size_t m_nRemoved = 0;
  // An address whose folder could not be read (a medium taken out, a read error): its records
  // were left as they were. The errno of its folder, ENODEV when another medium stands there.
  struct CUnreadable {
    std::string m_strAddress;
    int m_nError = 0;
  };
  std::vector<CUnreadable> m_unreadable;
  bool m_bStopped = false;  // the check was stopped: nothing was changed

  bool Changed() const { return m_nChanged + m_nAdded + m_nRemoved > 0; }
};

// String numbers of what a check found.
inline constexpr int kStringFilesChanged = 260;  // "%1 files changed", first of a list
inline constexpr int kStringFileChanged = 261;   // "1 file changed"
inline constexpr int kStringFilesAdded = 262;
inline constexpr int kStringFileAdded = 263;
inline constexpr int kStringFilesRemoved = 264;
inline constexpr int kStringFileRemoved = 265;
inline constexpr int kStringChanged = 266;  // "%1 changed", after the first of a list
inline constexpr int kStringAdded = 267;
inline constexpr int kStringRemoved = 268;
inline constexpr int kStringAddressUnreadable = 269;  // "%1 cannot be read (%2): its catalogue ..."
inline constexpr int kStringWatchLimit = 259;         // "Too many folders to follow their changes ..."

// The counts of `found` that are not 0, as the status line shows them: "3 files changed, 12
// added, 1 removed"; empty when nothing changed.
std::string CheckCountsText(const CDiskCheckSummary& found, const CStringTable& strings);
// CheckCountsText, then string 269 for each address that could not be read.
std::string CheckFoundText(const CDiskCheckSummary& found, const CStringTable& strings);

// A check of the catalogue against the disk: every folder of its addresses listed and the status
// (statx) of every MP3 and playlist file read, in the search's order (WalkFolderStatus); a file
// whose change time is not older than the time since which its address's records hold
// (CAddressPart::m_nVerifiedNs), or whose size is another, is read again; new files are read,
// those gone dropped. What it finds is handed to the catalogue's one change path
// (CCatalogue::ApplyFileChanges), which makes the catalogue what a search would find now.
//
// Its steps take turns between the catalogue's thread, the only one that reads the catalogue, and
// any other, which reads the disk, so that the disk never holds the catalogue's thread up:
//   the constructor, on the catalogue's thread: what to check;
//   Walk, on any thread: the folders listed and the files' status read;
//   Compare, on the catalogue's thread: the records looked at, the files to read chosen;
//   Read, on any thread: those files read;
//   Changes, on the catalogue's thread: what ApplyFileChanges takes.
// An address whose folder cannot be read (a medium taken out, another medium in its place, a read
// error) keeps its records, and the summary says so.
class CDiskCheck {
public:
  enum class Scope {
    FromCache,   // the addresses read from their caches
    Everything,  // every address (a change followed while open)
  };
  // The kinds of files searched follow `settings` ("ScanMP3", "ScanM3U", "ScanPLS") as they are now.
  CDiskCheck(const CCatalogue& catalogue, const CAppSettings& settings, Scope scope);
  ~CDiskCheck();
  CDiskCheck(const CDiskCheck&) = delete;
  CDiskCheck& operator=(const CDiskCheck&) = delete;

  // Whether there is anything to check.
  bool Empty() const { return m_addresses.empty(); }
  // The addresses to check.
  std::vector<std::string> Addresses() const;

  // Lists the addresses' folders on `workers` (may be null); with `watch`, each folder is watched
  // just before it is listed. `stop` ends it early (from any thread); the check then changes
  // nothing.
  void Walk(CWorkerPool* workers, const std::atomic<bool>* stop, CFolderWatch* watch = nullptr);
  // Compares what Walk found with `catalogue` (the one given to the constructor, on its thread),
  // a large address's records on `workers` (may be null); whether any file is to be read (Read)
  // or anything is to change.
  bool Compare(const CCatalogue& catalogue, CWorkerPool* workers = nullptr);
  // Reads the files Compare chose, on `workers` (may be null).
  void Read(const CAudioOptions& options, CWorkerPool* workers, const std::atomic<bool>* stop);
  // What the check found, for CCatalogue::ApplyFileChanges, and the summary filled in. Once.
  CDiskChanges Changes();
  const CDiskCheckSummary& Summary() const { return m_summary; }

private:
  struct CAddress;
  // A file of a walk: the folder it is in and its entry there.
  struct CFound {
    const CStatusFolder* m_pFolder = nullptr;
    const CStatusFolder::CFile* m_pFile = nullptr;
  };
  void CompareRecords(const CCatalogue& catalogue, CAddress& address, const std::vector<CFound>& found,
                      CWorkerPool* workers);
  void ComparePlaylists(const CCatalogue& catalogue, CAddress& address);

  std::vector<std::unique_ptr<CAddress>> m_addresses;
  std::vector<std::string> m_patterns;        // "*.MP3", then "*.M3U", "*.PLS" as searched
  int m_nMp3 = -1, m_nM3u = -1, m_nPls = -1;  // their places in m_patterns
  std::uint64_t m_nGeneration = 0;
  std::int64_t m_nStartNs = 0;  // when the walk began
  bool m_bStopped = false;
  CDiskCheckSummary m_summary;
};
