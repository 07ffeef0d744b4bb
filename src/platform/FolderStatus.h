#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CWorkerPool;

// What a check of a catalogue against the disk needs to know of a tree of folders: every folder
// listed and the status of every file matching the search's patterns, in the order of the search's
// walk (WalkFolders), without reading any file.

// A file's status as a check compares it with the file's record.
struct CFileStatus {
  std::uint64_t m_nSize = 0;
  // The change time (ctime) in nanoseconds since the epoch: the system sets it at every change of
  // the file, its content, its name or its times, and no program can set it back, so a tagger that
  // restores the modification time still moves it. For a symbolic link, the later of the link's and
  // its target's, so that a link pointed at another file counts as changed.
  std::int64_t m_nChangedNs = 0;
  std::int64_t m_nModifiedNs = 0;
};

// One folder of a status walk.
struct CStatusFolder {
  struct CFile {
    std::uint32_t m_nNameOffset = 0;
    std::uint32_t m_nNameLength = 0;
    std::uint32_t m_nPatterns = 0;  // bit i: the name matches patterns[i]
    CFileStatus m_status;
  };

  std::string m_strPath;
  // 0 when the folder was listed; else why it could not be (the errno of its open or listing),
  // and it has no files.
  int m_nError = 0;
  // The regular files (also through a symbolic link) that match a pattern, in listing order (the
  // names' byte order); their names side by side in m_names.
  std::vector<CFile> m_files;
  std::string m_names;

  std::string_view Name(const CFile& file) const {
    return std::string_view(m_names.data() + file.m_nNameOffset, file.m_nNameLength);
  }
};

// The folders of a tree in walk order, each with its matching files.
struct CStatusWalk {
  // 0 when the tree's own folder was listed; else its errno, and m_folders is empty: nothing is
  // known of the tree (a removed medium, a vanished folder).
  int m_nRootError = 0;
  // The device and inode of the tree's own folder: another after a medium was taken out and the
  // empty folder it was mounted on shows.
  dev_t m_nRootDevice = 0;
  ino_t m_nRootInode = 0;
  // Every folder the walk reached, in its order, those that could not be listed included (with
  // their error); a folder met a second time (a link, a bind mount) is left out, as the walk
  // leaves it out.
  std::vector<CStatusFolder> m_folders;
  std::size_t m_nFiles = 0;  // matches in all
  bool m_bStopped = false;   // `stop` was set: the walk is not whole
};

// Lists `folder` and every folder below it by the rules of WalkFolders (listings in byte order,
// the matches of a folder before its subfolders, each folder once by device and inode, folders
// reached through symbolic links after all the real ones), and reads the status (statx) of every
// regular file whose name matches one of `patterns` (at most 32). A file that vanishes or turns
// into something else than a regular file between the listing and its status is left out, as
// the search would not find it. With `workers` the real folders are listed and their files'
// status read on those threads, a level of the tree at a time, with the same result. `stop`
// (optional) ends the walk early (m_bStopped), from any thread. `beforeListing` (optional) is
// called with each folder's path just before it is listed, on the thread that lists it (to watch
// it first, so that no change falls between its listing and its watch).
void WalkFolderStatus(const std::string& folder, const std::vector<std::string>& patterns, CStatusWalk& walk,
                      CWorkerPool* workers = nullptr, const std::atomic<bool>* stop = nullptr,
                      const std::function<void(const std::string& folder)>& beforeListing = {});

// The status of the file at `path` (following links, as WalkFolderStatus does); false, with
// errno, when it cannot be read or is no regular file (EISDIR for a folder, EINVAL otherwise).
bool ReadFileStatus(const std::string& path, CFileStatus& status);
