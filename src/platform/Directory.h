#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CWorkerPool;

// Folder listings and the folder walk of the address search. Names are the bytes the file system
// gives (never re-encoded); folders are held without a trailing "/", the root folder being "/".

// One entry of a folder listing. The kind is that of the entry's target when it is a symbolic
// link; a dangling link is neither a folder nor a regular file.
struct CDirEntry {
  std::string m_strName;
  bool m_bDirectory = false;
  bool m_bRegular = false;
};

// The entries of `folder` other than "." and "..", hidden ones included, sorted by name in byte
// order so that every file system gives the same order. False when the folder cannot be listed.
bool ListDirectory(const std::string& folder, std::vector<CDirEntry>& entries);

// Whether `folder` is a folder that can be listed (a file, a missing path or a folder without
// read permission cannot).
bool CanListFolder(const std::string& folder);
// Why `folder` cannot be listed: 0 when it can, else the errno (ENOENT for a missing path or an
// empty one, ENOTDIR for a file, EACCES without read permission, ...).
int FolderListError(const std::string& folder);

// `folder` + "/" + `name`; "/name" for the root folder "/", `name` alone for an empty folder.
std::string ChildPath(std::string_view folder, std::string_view name);

// `path` without one trailing "/", except for the root folder "/" itself.
std::string WithoutTrailingSlash(std::string_view path);

// Whether `name` matches the wildcard `pattern`: "*" stands for any run of bytes, "?" for one
// byte, ASCII letters compare without regard to case ("*.MP3" matches "x.mp3" and "y.Mp3").
bool MatchesPattern(std::string_view name, std::string_view pattern);

// One file found by a walk.
struct CFoundFile {
  std::string m_strName;
  std::string m_strFolder;
};

// Counts reported after each folder of a walk.
struct CWalkCounts {
  std::size_t m_nFolders = 0;  // folders listed so far
  std::size_t m_nFiles = 0;    // matches so far, all patterns together
};

// Called after each folder; returns false to stop the walk.
using WalkCallback = std::function<bool(const CWalkCounts&)>;

// Walks `folder` and every folder below it, and appends to found[i] the regular files whose
// names match patterns[i] (`found` is resized to the number of patterns). Order: the matches of
// a folder come before those of its subfolders, and subfolders are walked in listing order,
// exactly as a walk of the tree once per pattern would give them.
//
// Only regular files (also through a symbolic link) are matches: a FIFO, a device, a dangling
// link or a folder whose name ends in ".mp3" is never handed on to be opened; such a folder is
// still walked as a folder. Each folder (by device and inode) is walked at most once within one
// walk, so a symbolic-link loop ends. A folder reached through a symbolic link is walked only
// after every real folder of the walk (links in the order the walk met them, each with its own
// real subfolders in the order above), so the real path of a folder wins over a link to it.
// The walk keeps its own stack, so depth costs no call stack.
// A folder that cannot be listed (permissions, vanished, path too long) yields nothing.
//
// Returns false when `callback` stopped the walk; what was found until then is kept. `tooLong`
// (optional) receives, in walk order, the folders that could not be listed and the matches that
// cannot be opened because their path is longer than the system allows (the matches are still
// in `found`).
//
// With `workers`, the real folders are listed on those threads first, a level of the tree at a
// time, and the walk then goes through the listings in the order above, with the same result;
// only the folders reached through links (and one reached twice without a link, through a bind
// mount) are listed as the walk meets them. `callback` is then told of the listing in steps of
// many folders; a walk it stops keeps the matches of the folders listed until then that come
// before the first one not listed, in walk order.
bool WalkFolders(const std::string& folder, const std::vector<std::string>& patterns,
                 std::vector<std::vector<CFoundFile>>& found, const WalkCallback& callback = {},
                 std::vector<std::string>* tooLong = nullptr, CWorkerPool* workers = nullptr);
