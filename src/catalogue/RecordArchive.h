#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "audio/AudioFile.h"

class CArchive;
class CMp3FileList;

// The audio file records in the catalogue cache. Folders are stored relative to the cache's
// base (its address followed by "/"), so a folder moved together with its cache stays valid.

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

// Writes or reads one record in the field order of the cache: file name, title, relative
// folder, artist, album, comment, genre index, size, time, bit-rate text, frequency, layer, mode,
// date, kind, genre text, reserved. The bit rate, fallback folder and path key are not stored.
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
inline constexpr std::size_t kMinStoredRecordBytes = 33;
