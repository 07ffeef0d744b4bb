#pragma once

#include <cstddef>
#include <span>
#include <string>

class CAudioFile;

// The document's update notifications: the panes register as observers and receive the hint
// numbers. No object travels with a hint; an observer reads the document again.
enum class DocumentHint : int {
  HINT_CATALOGUE_CLEARING = 1,  // drop every pointer to records, index nodes and playlists
  HINT_CATALOGUE_READY = 2,     // the catalogue and its index are complete: rebuild from them
  HINT_ARTIST_ALBUM = 3,        // the tree shows the Artist / Album organisation
  HINT_GENRE_ARTIST = 4,        // Genre / Artist
  HINT_ALBUM_ARTIST = 5,        // Album / Artist
  HINT_SETTINGS_CHANGED = 6,    // the lists re-read their settings and refill
};

class IDocumentObserver {
public:
  virtual ~IDocumentObserver() = default;
  virtual void OnDocumentUpdate(DocumentHint hint) = 0;
  // Files of `records` (records of the catalogue, still there) changed on disk, their tags or
  // names, without moving in the index the tree shows: what shows them shows them again.
  virtual void OnRecordsChanged(std::span<CAudioFile* const> records) { (void)records; }
};

// Where a long search stands. Counts cover the whole search (every address of the favourites).
struct CSearchProgress {
  std::string m_strAddress;  // the address being searched
  std::size_t m_nFoldersWalked = 0;
  std::size_t m_nFilesFound = 0;   // audio files and playlists found by the walks
  std::size_t m_nFilesRead = 0;    // audio files read so far
  std::size_t m_nFilesToRead = 0;  // audio files found for the address being read
};

// Told how a search goes, at most every few milliseconds: once on the thread that starts it, as
// it starts, then on the thread that runs it (the search runner's), and once more on the starting
// thread as it ends. To cancel, call CMelodromeDoc::CancelSearch (from here or from any thread).
class ISearchObserver {
public:
  virtual ~ISearchObserver() = default;
  virtual void OnSearchProgress(const CSearchProgress& progress) = 0;
};
