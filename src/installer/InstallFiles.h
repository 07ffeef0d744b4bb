#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/FileIo.h"

// The folders and files setup makes are reached from an open folder one name at a time, so that
// a symbolic link someone put where setup writes (a "Plugins" that points elsewhere) is never
// written through: a folder is opened with O_NOFOLLOW, and a file is written new beside its name
// and renamed over it, which replaces whatever entry stood there (a link itself, never what it
// points to). Only the folders the user names (the installation folder, the desktop folder, the
// folder of the menu entries) are followed when they are links: those are the user's choice.

// The folder at `path`, links followed; not open (errno set) when it is not a folder.
CFileHandle OpenFolder(const std::string& path);

// The folder `name` (one name, no "/") in the folder open on `parent`, made with `mode` less the
// umask when `create` and it is missing. Never through a symbolic link: a link there gives ELOOP;
// a file there gives ENOTDIR.
CFileHandle OpenSubFolder(int parent, std::string_view name, bool create, mode_t mode);

// A file being made in the folder open on `folder`: a new hidden file (".melodrome-setup-" and six
// letters or digits, created exclusively with `mode` less the umask), removed again unless it is
// renamed into place.
class CNewFile {
public:
  CNewFile(int folder, mode_t mode);
  ~CNewFile();
  CNewFile(const CNewFile&) = delete;
  CNewFile& operator=(const CNewFile&) = delete;

  explicit operator bool() const { return m_file.IsOpen(); }
  int Get() const { return m_file.Get(); }
  // Closes the file; false (errno set) when a delayed write failed.
  bool Close();
  // Renames the closed file to `name` in its folder, replacing the entry there; false with errno
  // set (EISDIR: a folder of that name is in the way). May be tried again.
  bool RenameTo(std::string_view name);

private:
  int m_nFolder;
  CFileHandle m_file;
  std::string m_strName;  // empty once it is in place
};

// `bytes` as the file `name` of the folder open on `folder`, with `mode` less the umask,
// replacing the entry of that name. False, with errno set and nothing left behind, on failure.
bool WriteNewFile(int folder, std::string_view name, std::string_view bytes, mode_t mode);
