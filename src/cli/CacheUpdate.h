#pragma once

#include <string>
#include <vector>

class CAudioFile;
class CAudioOptions;

// One file changed on disk by a command: its path before the change and its record now (new
// tag values, or the new name after a rename, in the same folder).
struct CCacheChange {
  std::string m_strOldPath;  // absolute, as AbsolutePath gives it
  const CAudioFile* m_pRecord = nullptr;
};

// Brings every existing catalogue cache that lists a changed file up to date, so that the desktop
// program shows the change without a rebuild. The caches looked at are those of the file's folder
// and of each folder above it: "mp3cache.tdx" in the folder, and the copy kept in
// `fallbackFolder` for a folder that cannot be written (empty: none). Only the records of changed files are
// rewritten; the other records and the playlist part keep their bytes. Each cache is read and replaced once
// (atomically, through a temporary file in its folder), whatever the number of changes. A cache
// that does not exist is not created; one that cannot be parsed is left alone (the desktop
// program discards it and searches anew). Returns the number of caches that could not be
// written; `failed` receives their paths.
int UpdateCaches(const std::vector<CCacheChange>& changes, const CAudioOptions& options,
                 const std::string& fallbackFolder, std::vector<std::string>& failed);
