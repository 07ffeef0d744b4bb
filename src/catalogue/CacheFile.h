#pragma once

#include <string>
#include <string_view>

// Where the cache of an address lives and how it reaches the disk.
//
// The cache is "mp3cache.tdx" in the address's own folder. An address whose folder cannot be
// written (a CD, a read-only mount) keeps its cache in `fallbackFolder` (CacheFolder() of
// platform/Paths.h) under a name made from the address, so read-only media still reopen
// fast.

inline constexpr std::string_view kCacheFileName = "mp3cache.tdx";
inline constexpr std::string_view kCacheVersion = "CACHEV310";

// The in-folder cache path of `address` (a folder without trailing "/", "/" for the root).
std::string CacheFilePath(std::string_view address);
// The fallback cache path of `address` in `fallbackFolder`; empty when that folder is empty.
std::string FallbackCacheFilePath(std::string_view address, std::string_view fallbackFolder);

// The path of the cache to read for `address`: the in-folder one or the fallback one, whichever
// exists and was written last; empty when there is none.
std::string FindCacheFile(std::string_view address, std::string_view fallbackFolder);

// Writes `bytes` as the file at `path` without ever leaving a partial file there: a temporary
// file in the same folder is written, flushed to disk and renamed over `path`. False (nothing
// changed at `path`, the temporary file removed) when any step fails.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

// Writes the cache of `address`: in its folder, else (folder not writable, disk full) in
// `fallbackFolder`, which is made when missing. An in-folder write removes a fallback copy,
// which would be out of date. False when neither could be written.
bool StoreCacheFile(std::string_view address, std::string_view bytes, std::string_view fallbackFolder);

// The content of the regular file at `path` (never a FIFO or device); false when it cannot be
// read whole.
bool ReadCacheBytes(const std::string& path, std::string& bytes);
