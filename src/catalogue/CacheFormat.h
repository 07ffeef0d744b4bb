#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "audio/AudioFile.h"
#include "catalogue/CacheFields.h"

class CArchive;
class CWorkerPool;
class CMp3FileList;
class CPlaylist;
class CPlaylistList;

// The catalogue cache's format. The layout: the version text kCacheVersion; the number of
// records, then each record's kind and the record, its fields as the table of CacheFields.h says;
// the number of playlists, then each playlist's record. Folders are stored relative to the
// cache's base (its address followed by "/"), so a folder moved together with its cache stays
// valid. Composed in CacheCompose.cpp, read in CacheParse.cpp, patched in CachePatch.cpp; where
// the file lives and how it reaches the disk is CacheFile.h.

// ---- The records.

// The base of the cache of `address`: the address with "/" appended when it has none.
std::string CacheBase(std::string_view address);

// `folder` without its first base.size() bytes; empty when it is not longer than the base.
std::string RelativeFolder(std::string_view folder, std::string_view base);
// base + `relative` ("\" taken as "/") without a trailing "/" (the root "/" stays), into
// `folder`. False when `relative` could lead outside the base: a "." or ".." part, a leading
// "/", an empty part.
bool JoinRelativeFolder(std::string_view base, std::string relative, std::string& folder);
// Whether `name` is a plain file name: not empty, not "." or "..", no "/" and no NUL.
bool IsPlainFileName(std::string_view name);

// Writes or reads one record's fields (CacheFields.h: file name, title, relative folder, artist,
// album, comment, genre index, size, time, bit-rate text, frequency, layer, mode, date, kind,
// genre text, reserved). The bit rate, fallback folder and path key are not stored.
//
// Storing: the relative folder is m_strLocation without its first base.size() bytes, empty when
// it is not longer than the base. Loading: m_strLocation = base + relative folder ("\" read as
// "/", as a cache written on Windows has it) without a trailing "/" (the root "/" stays), path
// key rebuilt, m_nBitrate 0. A relative folder or file name that could lead outside the base
// ("..", an absolute folder, a "/" in the name) marks the archive as failed.
void SerializeRelative(CArchive& ar, CAudioFile& record, std::string_view base);

// The record part: the number of records of `records` under `base` (IsUnder), then for each, in
// list order, its kind and the record. A file listed twice (a favourite inside another) is
// stored once, at its first place; `mayHoldDuplicates` false skips that check for a list known
// to hold each file once (the search of one address).
void StoreRecords(CArchive& ar, const CMp3FileList& records, std::string_view base,
                  bool mayHoldDuplicates = true);

// Reads the record part and appends the records to `out`: kind 1 makes a CMp3File, kind 2 a
// CWmaFile. A negative count, a count the remaining bytes cannot hold, another kind or any
// malformed record fails the archive and leaves `out` as it was.
bool LoadRecords(CArchive& ar, std::string_view base, const CAudioOptions& options, CAudioFileList& out);

// The fewest bytes one stored record takes, kind prefix included.
inline constexpr std::size_t kMinStoredRecordBytes = cache_fields::kEmptyRecordBytes;

// ---- The playlists.
//
// Type, file name and folder relative to the cache's base. Entries are not stored; they are read
// again from each playlist file when the cache is loaded.

// Writes or reads one playlist's record. Storing: the relative folder is m_strFolder without its
// first base.size() bytes, empty when it is not longer than the base. Loading: m_strFolder = base
// + relative folder ("\" read as "/") without a trailing "/" (the root "/" stays). A relative
// folder or file name that could lead outside the base marks the archive as failed.
void SerializeRelative(CArchive& ar, CPlaylist& playlist, std::string_view base);

// The playlist part: the number of playlists of `playlists` under `base` (IsUnder), then each
// one's record, in list order.
void StorePlaylists(CArchive& ar, const CPlaylistList& playlists, std::string_view base);

// A playlist record as read, before the playlist is made and its file read.
struct CStoredPlaylist {
  std::int32_t m_nType = 0;
  std::string m_strFileName;
  std::string m_strFolder;
};

// Reads the playlist part into `out` (replacing its content). A negative count or one the
// remaining bytes cannot hold, or any malformed record, fails the archive.
bool LoadPlaylists(CArchive& ar, std::string_view base, std::vector<CStoredPlaylist>& out);

// The fewest bytes one stored playlist takes.
inline constexpr std::size_t kMinStoredPlaylistBytes = 6;

// ---- A whole cache.

// The cache of the records and playlists under `base` (StoreRecords, StorePlaylists), version
// text first.
std::string ComposeCache(const CMp3FileList& records, const CPlaylistList& playlists, std::string_view base,
                         bool mayHoldDuplicates = true);
// The playlist part of that cache alone.
std::string ComposePlaylistPart(const CPlaylistList& playlists, std::string_view base);

// One record of a parsed cache and where its bytes stand, kind prefix included.
struct CCachedRecord {
  std::unique_ptr<CAudioFile> m_record;
  std::size_t m_nStart = 0;
  std::size_t m_nEnd = 0;
};

// A cache as ParseCache reads it. The records' texts are in the pools, which whoever takes the
// records keeps at least as long.
struct CParsedCache {
  std::vector<std::unique_ptr<CTextPool>> m_pools;  // before the records: they go first
  std::vector<CCachedRecord> m_records;
  std::vector<CStoredPlaylist> m_playlists;
  std::size_t m_nCountAt = 0;  // where the record count stands
  // A record states other reading rules than the options' (ReadingRules.h), or none (a cache of
  // an earlier version): its texts may not be what a search would read now.
  bool m_bOtherRules = false;
};

enum class CacheParse { Parsed, OtherVersion, Damaged };

// Reads a whole cache of `base` into `out`: the records (LoadRecords) with their byte ranges, and
// the playlists (LoadPlaylists). OtherVersion for another version text; Damaged for anything this
// program would not have written (a cut, a count the bytes cannot hold, another kind, a folder
// leaving the base, bytes after the end). `out` is empty unless the cache is Parsed.
//
// With `workers`, a large cache (kThreadedParseMinimumBytes) has its records made on their
// threads, with the same result.
inline constexpr std::size_t kThreadedParseMinimumBytes = 1 << 20;
CacheParse ParseCache(std::string_view bytes, std::string_view base, const CAudioOptions& options,
                      CParsedCache& out, CWorkerPool* workers = nullptr);

// The files changed on disk, by their path before the change: the record now (new tag values, or
// the new name after a rename), or null for a file deleted.
using CCacheChanges = std::unordered_map<std::string, const CAudioFile*>;

// One record of a skimmed cache: its file name and folder, and where its bytes stand, kind
// prefix included.
struct CSkimmedRecord {
  std::string_view m_name;    // in the cache's bytes
  std::size_t m_nFolder = 0;  // in CSkimmedCache::m_folders
  std::size_t m_nStart = 0;
  std::size_t m_nEnd = 0;
};

// A cache as SkimCache reads it: where each record stands, without the records.
struct CSkimmedCache {
  std::vector<std::string> m_folders;  // the records' folders, as a parsed record holds them
  std::vector<CSkimmedRecord> m_records;
  std::size_t m_nCountAt = 0;      // where the record count stands
  std::size_t m_nPlaylistsAt = 0;  // where the playlist part starts
};

// Checks a whole cache of `base` as ParseCache does and gives the same answer, but makes no
// record: it gives each record's name, folder and byte range, all a patch needs. `out` refers to
// `bytes` and is empty unless the cache is Parsed.
CacheParse SkimCache(std::string_view bytes, std::string_view base, CSkimmedCache& out);

// A cache's bytes after a patch, without a copy of the bytes that stay: in order, runs of the old
// bytes and bytes written anew (the record count, the changed records).
struct CCachePatch {
  struct CPiece {
    bool m_bNew = false;  // in m_new, else in the old bytes
    std::size_t m_nStart = 0;
    std::size_t m_nSize = 0;
  };
  std::string m_new;
  std::vector<CPiece> m_pieces;

  bool Empty() const { return m_pieces.empty(); }
  // The pieces as views of `old` (the bytes patched) and of m_new.
  std::vector<std::string_view> Pieces(std::string_view old) const;
  std::string Join(std::string_view old) const;
};

// `bytes` (skimmed into `skim`) with the records of changed files rewritten, or dropped for a
// deleted file, and the record count set again, and with `playlists` (when given, and other than
// the playlist part there) in place of the playlist part; every other byte stays. Empty when
// nothing changes. Each changed MPEG file is read again (another process may have written its
// tag since; the record given stands in for a file that cannot be read), and of the stored
// record only what the desktop program keeps of its own (kind, genre text, reserved value)
// stays.
CCachePatch PatchCache(std::string_view bytes, std::string_view base, const CSkimmedCache& skim,
                       const CCacheChanges& changes, const CAudioOptions& options,
                       const std::string* playlists = nullptr);
