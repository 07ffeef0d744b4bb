#pragma once

#include <ctime>
#include <span>
#include <string>
#include <string_view>

// Replaces the file at `path` with `bytes` so that a crash or a full disk never leaves a damaged
// file: the bytes are written and synced to a file of the same folder that has no name yet
// (O_TMPFILE), which is then linked under a temporary name and renamed over the old one; a new
// file is linked under its own name at once. Where the file system cannot make a file without a
// name, a named temporary (".NAME.XXXXXX") is written instead. A symbolic link is followed (its
// target is replaced, the link stays); an existing file keeps its permission bits, a new one gets
// 0666 less the umask. A folder, device or FIFO under the name is never replaced. Returns false,
// leaving the old file as it was and no temporary behind, when any step fails; errno then tells
// why.
//
// NotSynced leaves out the sync, which on a disk costs far more than the write (tens of
// milliseconds to a second for a few megabytes): for derived data only, whose reader rejects a
// damaged file and which can be made again (a catalogue cache). A crash may then leave the old
// file, the new one or a damaged one under the name, never a mix that reads as valid. Such a
// file swaps places with the old one (no rename over it, which ext4 makes wait for the new
// data), and a crash there may leave the old one under a temporary name.
enum class FileSync { Synced, NotSynced };
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, FileSync sync = FileSync::Synced);
// The same with the file's bytes given as pieces, one after the other: a large file of which a
// little changed is written without putting it together in memory first. With `modified`, the
// new file takes that modification time (a cache's says since when its records hold).
bool ReplaceFileAtomically(const std::string& path, std::span<const std::string_view> bytes,
                           FileSync sync = FileSync::Synced, const timespec* modified = nullptr);

// Removes what a crash in the middle of ReplaceFileAtomically for `path` may have left beside
// it: regular files named as its temporaries (".NAME." and six letters or digits) or as those of
// the program's earlier cache writer ("NAME." and six). Only for a caller that knows no other
// process is writing `path` at the same time (a writer of a cache holds the cache's lock).
void RemoveStaleTemporaries(const std::string& path);

// The moments of a replacement at which a test may stop the writer (to prove what a crash there
// leaves): the bytes are written and synced but the file has no name yet (or only its temporary
// one, where the file system has no nameless files); and the temporary name is about to be
// renamed over the old file.
enum class AtomicWriteStep { Written, Named };
// For tests only: `hook` (null: none) is called at each step of every replacement of this
// process; with `namedTemporaries` the replacement writes a named temporary, as on a file system
// without nameless files.
using AtomicWriteHook = void (*)(AtomicWriteStep step);
void SetAtomicWriteHookForTesting(AtomicWriteHook hook, bool namedTemporaries = false);
