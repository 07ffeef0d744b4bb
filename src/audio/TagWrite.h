#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioFile.h"
#include "audio/Id3v1Tag.h"
#include "platform/ByteDelta.h"

class CAudioOptions;
class CStringTable;
struct CFileInfo;

// What a tag write replaced, for RestoreMp3Tags to put back: the file's ID3v2 and ID3v1 tags as
// they were, the ID3v2 one told against the tag the write left (a picture it kept is not held
// twice), and what the write left, to know the file still holds it.
struct CTagUndo {
  bool bId3v2Written = false;              // the file's first bytes were replaced by a new tag
  std::uint64_t nNewId3v2Size = 0;         // with bId3v2Written: the bytes of the new tag
  std::uint64_t nNewId3v2Fingerprint = 0;  // ... and their fingerprint
  CByteDelta id3v2Before;                  // ... and the bytes they replaced (none: no tag)
  bool bHadId3v1 = false;                  // the write replaced an ID3v1 tag, or appended one
  CId3v1Block id3v1Before{};
  CId3v1Block id3v1After{};
  // The bytes this keeps in memory.
  std::size_t HeldBytes() const { return sizeof(CTagUndo) + id3v2Before.HeldBytes(); }
};

// Why a tag write left a file as it was.
enum class TagWriteError : int {
  None = 0,
  Unopenable,      // gone, not a regular file, shorter than an ID3v1 tag, or not to be opened (nErrno)
  ReadOnly,        // no write permission, or a read-only file system
  Locked,          // another program holds the file's lock
  DiskFull,        // no room for the file's new bytes
  FolderReadOnly,  // the tag outgrew its room, and the folder takes no copy of the file
  BadId3v2,        // an ID3v2 tag that cannot be taken apart
  NotHeld,         // typed texts that an ID3v1 tag cannot hold, with ID3v2 tags not written
  Failed,          // any other failure of the system (nErrno)
};

struct CTagWriteResult {
  TagWriteError eError = TagWriteError::None;
  int nErrno = 0;
  std::vector<FieldId> notHeld;  // with NotHeld: the fields, in the order of the tag
  // After a write: what it replaced (shared: the undo history keeps it).
  std::shared_ptr<const CTagUndo> undo;
  bool Ok() const { return eError == TagWriteError::None; }
};

// The fields of `values` whose typed text an ID3v1 tag cannot hold as it is (more bytes of the
// options' code page than its field has, or letters that code page lacks), and the genre when it
// names one outside the genre table; only where the options write no ID3v2 tag ("WriteID3v2" 0):
// empty otherwise, an ID3v2 tag holds every text whole.
std::vector<FieldId> TagValuesNotHeld(const CTagValues& values, const CAudioOptions& options);

// Writes the tags of the MPEG file at `path` for `values` (empty texts, and the genre 148 with
// no genre name, keep what the file holds): the ID3v1 tag always, its fields left alone taken
// from the file's ID3v1 tag, or from `fallback` (the record's values) for a file without one; a
// genre kept or set as "none" is the byte 255. With "WriteID3v2" on, the file's ID3v2 tag too,
// only the edited fields' frames replaced (Id3v2Edit.h); a file without one gets one only when an
// edited text does not fit its ID3v1 field exactly. A genre name outside the table is the byte
// 255 in the ID3v1 tag and the name in the ID3v2 one.
//
// The audio bytes never change, and a stop at any moment leaves the file with its old tags or its
// new ones. A tag that fits the room it had is written in place, in one write from the first byte
// that changes to the last; one that outgrows it is written with the rest of the file to a new
// file of the same folder, synced, then renamed over the old one (ReplaceFileAtomically: the mode
// is kept). The modification time is kept either way. The file's advisory lock is held from the
// read of its tags to the end of the write, so that two writers never undo each other's fields.
// Nothing is written when any step fails: a file without write permission ("read-only"), a full
// disk, a file locked elsewhere for longer than a few seconds, typed texts not held (NotHeld).
CTagWriteResult WriteMp3Tags(const std::string& path, const CTagValues& values, const CId3v1Fields& fallback,
                             const CAudioOptions& options);

enum class TagRestoreResult : int {
  Restored = 0,
  ChangedSince,  // the file is not as the write left it (another program, or a later edit): left alone
  Failed,        // the file could not be written (nErrno), and is as it was
};
struct CTagRestore {
  TagRestoreResult eResult = TagRestoreResult::Restored;
  int nErrno = 0;
};

// Puts back into the MPEG file at `path` the tag bytes a write replaced (`undo`, its result), the
// file being as that write left it: `left`, its status then (device, inode, size, modification
// and change times), and the tag bytes `undo` names. Anything else and the file is left alone
// (ChangedSince). Written as the writer writes (WriteMp3Tags): under the file's lock, in place
// when the old tag takes the room the new one has, else the whole file anew beside it and
// renamed over it; the modification time is kept, the audio bytes never change.
CTagRestore RestoreMp3Tags(const std::string& path, const CTagUndo& undo, const CFileInfo& left);

// Whether `now` is the file `then` was, unchanged since: same device and inode, size,
// modification and change times.
bool SameFileState(const CFileInfo& now, const CFileInfo& then);

// The message that says why the write of the file shown as `shownPath` failed, from `strings`:
// string 126 then the reason, or for NotHeld the fields that cannot be held.
std::string TagWriteMessage(const CTagWriteResult& result, const std::string& shownPath,
                            const CStringTable& strings);

// For tests: how long a write waits for the file's lock (5 seconds when not set).
void SetTagLockWaitForTesting(int milliseconds);

// String numbers of the messages.
inline constexpr int kStringTagWriteFailed = 126;  // "Failed to create or modify ID3 tag !"
inline constexpr int kStringTagReadOnly = 250;     // "%1: the file is read-only..."
inline constexpr int kStringTagLocked = 251;       // "%1: the file is in use by another program..."
inline constexpr int kStringTagDiskFull = 252;     // "%1: the disk is full..."
inline constexpr int kStringTagFolderFull = 253;   // "%1: the tag needs more room ... folder ..."
inline constexpr int kStringTagBadId3v2 = 254;     // "%1: its ID3v2 tag cannot be read..."
inline constexpr int kStringTagSystemError = 255;  // "%1: %2; the file was not changed."
inline constexpr int kStringTagNotHeld = 256;      // "An ID3v1 tag cannot hold the %1 as typed..."
inline constexpr int kStringTagProgress = 257;     // "Writing the tags: %1 of %2 files"
inline constexpr int kStringTagFailures = 258;     // "The tags of %1 of %2 files were not written:"
