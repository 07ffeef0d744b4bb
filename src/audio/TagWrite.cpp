#include "audio/TagWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "audio/AudioOptions.h"
#include "audio/GenreTable.h"
#include "audio/Id3v2Edit.h"
#include "audio/Id3v2Tag.h"
#include "audio/MpegStream.h"
#include "platform/AtomicFile.h"
#include "platform/FileIo.h"
#include "platform/TextCodec.h"
#include "resources/StringTable.h"

namespace {

std::atomic<int> g_nLockWaitMs{5000};

// The genre `values` give: kept, an index of the table (or a byte the caller chose), or a name
// outside the table.
struct CGenreEdit {
  enum class Kind { Keep, Index, Name } eKind = Kind::Keep;
  std::uint8_t nIndex = kNoGenre;
  std::string strName;
};

CGenreEdit GenreEditOf(const CTagValues& values) {
  CGenreEdit edit;
  if (!values.m_strGenre.empty()) {
    for (std::size_t i = 0; i < kNoGenre; ++i) {
      if (kGenreNames[i] == values.m_strGenre) {
        edit.eKind = CGenreEdit::Kind::Index;
        edit.nIndex = static_cast<std::uint8_t>(i);
        return edit;
      }
    }
    edit.eKind = CGenreEdit::Kind::Name;
    edit.strName = values.m_strGenre;
    return edit;
  }
  if (values.m_nGenre != kNoGenre) {
    edit.eKind = CGenreEdit::Kind::Index;
    edit.nIndex = values.m_nGenre;
  }
  return edit;
}

std::string TrimmedEnd(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || (text[n - 1] >= '\t' && text[n - 1] <= '\r'))) --n;
  return std::string(text.substr(0, n));
}

// Whether an ID3v1 field of `length` bytes holds `text` as it is (its trailing blanks aside, which
// no reader of the field keeps).
bool FitsId3v1(const std::string& text, std::size_t length, const CTextCodec& codec) {
  const std::string bytes = codec.Encode(text);
  return bytes.size() <= length && TrimmedEnd(codec.Decode(bytes)) == TrimmedEnd(text);
}

struct CTextField {
  FieldId eField;
  const std::string CTagValues::*pValue;
  std::size_t nLength;
};
constexpr std::array<CTextField, 5> kTextFields{{
    {FieldId::Title, &CTagValues::m_strTitle, kId3v1TextLength},
    {FieldId::Artist, &CTagValues::m_strArtist, kId3v1TextLength},
    {FieldId::Album, &CTagValues::m_strAlbum, kId3v1TextLength},
    {FieldId::Date, &CTagValues::m_strDate, kId3v1DateLength},
    {FieldId::Comment, &CTagValues::m_strComment, kId3v1TextLength},
}};

// Whether an ID3v1 tag holds the track number `track` (0: none, which it holds too).
bool TrackFitsId3v1(int track) {
  return track >= 0 && track <= kId3v1MaxTrack;
}

// The edited fields of `values` an ID3v1 tag cannot hold, its comment taking `commentLength`
// bytes (28 beside a track number).
std::vector<FieldId> NotFitting(const CTagValues& values, const CTextCodec& codec,
                                std::size_t commentLength = kId3v1TextLength) {
  std::vector<FieldId> fields;
  for (const CTextField& f : kTextFields) {
    const std::string& text = values.*f.pValue;
    const std::size_t length = f.eField == FieldId::Comment ? commentLength : f.nLength;
    if (!text.empty() && !FitsId3v1(text, length, codec)) fields.push_back(f.eField);
  }
  if (GenreEditOf(values).eKind == CGenreEdit::Kind::Name) fields.push_back(FieldId::Genre);
  if (values.m_nTrack >= 0 && !TrackFitsId3v1(values.m_nTrack)) fields.push_back(FieldId::Track);
  return fields;
}

// The comment's room beside the track `track` an ID3v1 tag is written with.
std::size_t CommentLength(int track) {
  return track > 0 && track <= kId3v1MaxTrack ? kId3v1CommentWithTrack : kId3v1TextLength;
}

CTagWriteResult Failure(TagWriteError error, int code = 0) {
  CTagWriteResult result;
  result.eError = error;
  result.nErrno = code;
  return result;
}

// The failure an errno of a write or an open tells.
CTagWriteResult SystemFailure(int code) {
  switch (code) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return Failure(TagWriteError::ReadOnly, code);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Failure(TagWriteError::DiskFull, code);
    default:
      return Failure(TagWriteError::Failed, code);
  }
}

// Opens the file for the write and takes its lock. The lock taken, the path must still name the
// file opened: a writer that waited for it while another replaced the file by a new copy opens
// the new one.
CTagWriteResult OpenLocked(const std::string& path, CFileHandle& file, CFileInfo& info) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    file = OpenRegularFile(path, O_RDWR, &info);
    if (!file) {
      const int error = errno;
      // Gone, or no regular file: nothing to write to, whatever the permissions.
      CFileInfo probe;
      if (error != EACCES && error != EPERM && error != EROFS && !OpenRegularFile(path, O_RDONLY, &probe))
        return Failure(TagWriteError::Unopenable, errno);
      return SystemFailure(error);
    }
    // A file without write permission is left alone whoever writes it (root included), as a file
    // marked read-only is meant to be.
    if ((info.nMode & 0222) == 0) return Failure(TagWriteError::ReadOnly, EACCES);
    if (!LockExclusive(file.Get(), g_nLockWaitMs.load())) {
      return errno == EWOULDBLOCK ? Failure(TagWriteError::Locked, EWOULDBLOCK) : SystemFailure(errno);
    }
    struct stat now {};
    if (::stat(path.c_str(), &now) == 0 && now.st_dev == info.nDevice && now.st_ino == info.nInode) {
      // The size may have changed while the lock was waited for.
      struct stat held {};
      if (::fstat(file.Get(), &held) != 0) return SystemFailure(errno);
      info.nSize = static_cast<std::uint64_t>(held.st_size);
      return {};
    }
    file = CFileHandle();
  }
  return Failure(TagWriteError::Failed, EAGAIN);
}

bool ReadExactly(int fd, std::uint64_t offset, std::string& out, std::size_t count) {
  out.resize(count);
  return ReadAt(fd, offset, out.data(), count) == static_cast<std::ptrdiff_t>(count);
}

// Where `a` and `b` (of one size) first differ, from the start or, `fromEnd`, how many bytes
// from the end agree; compared a block at a time, as a tag is mostly a picture that stays.
std::size_t SameBytes(std::string_view a, std::string_view b, bool fromEnd) {
  constexpr std::size_t kBlock = 4096;
  const std::size_t n = a.size();
  std::size_t same = 0;
  while (same + kBlock <= n) {
    const std::size_t at = fromEnd ? n - same - kBlock : same;
    if (std::memcmp(a.data() + at, b.data() + at, kBlock) != 0) break;
    same += kBlock;
  }
  while (same < n && (fromEnd ? a[n - 1 - same] == b[n - 1 - same] : a[same] == b[same])) ++same;
  return same;
}

// The times the file had, and its owner where this process may give it, on the file that
// replaced it at `path` (`old` still open on the one replaced).
void KeepTimesAndOwner(const std::string& path, int old, const CFileInfo& info) {
  if (CFileHandle replaced = OpenRegularFile(path, O_RDONLY)) {
    SetFileTimes(replaced.Get(), info.atime, info.mtime);
    struct stat now {};
    struct stat was {};
    if (::fstat(replaced.Get(), &now) == 0 && ::fstat(old, &was) == 0 &&
        (now.st_uid != was.st_uid || now.st_gid != was.st_gid))
      (void)::fchown(replaced.Get(), was.st_uid, was.st_gid);
  }
}

std::string_view Chars(const CId3v1Block& block) {
  return std::string_view(reinterpret_cast<const char*>(block.data()), block.size());
}

// What a write that left `newTag` (or, without it, no new ID3v2 tag) and `newV1` replaced.
std::shared_ptr<const CTagUndo> UndoOf(const std::optional<std::string>& newTag, const std::string& oldTag,
                                       bool hadId3v1, const CId3v1Block& oldV1, const CId3v1Block& newV1) {
  auto undo = std::make_shared<CTagUndo>();
  if (newTag) {
    undo->bId3v2Written = true;
    undo->nNewId3v2Size = newTag->size();
    undo->nNewId3v2Fingerprint = Fingerprint(*newTag);
    undo->id3v2Before = CByteDelta::Between(*newTag, oldTag);
  }
  undo->bHadId3v1 = hadId3v1;
  undo->id3v1Before = oldV1;
  undo->id3v1After = newV1;
  return undo;
}

std::uint8_t GenreByte(std::uint8_t genre) {
  // 148 was written for "no genre" by earlier versions; every other reader takes it for a genre
  // of the longer list, and 255 for none.
  return genre == kNoGenre ? 0xFF : genre;
}

}  // namespace

std::vector<FieldId> TagValuesNotHeld(const CTagValues& values, const CAudioOptions& options) {
  if (options.WriteId3v2()) return {};
  return NotFitting(values, options.Id3v1Codec(), CommentLength(values.m_nTrack));
}

CTagWriteResult WriteMp3Tags(const std::string& path, const CTagValues& values, const CId3v1Fields& fallback,
                             const CAudioOptions& options) {
  const CTextCodec& codec = options.Id3v1Codec();
  std::vector<FieldId> notFitting = NotFitting(values, codec, CommentLength(values.m_nTrack));
  if (!options.WriteId3v2() && !notFitting.empty()) {
    CTagWriteResult result = Failure(TagWriteError::NotHeld);
    result.notHeld = notFitting;
    return result;
  }
  CFileHandle file;
  CFileInfo info;
  if (CTagWriteResult opened = OpenLocked(path, file, info); !opened.Ok()) return opened;
  if (info.nSize < kId3v1Size) return Failure(TagWriteError::Unopenable, EINVAL);
  const int fd = file.Get();

  // The ID3v1 tag: the values given, else what the file's tag holds.
  CId3v1Block old;
  if (ReadAt(fd, info.nSize - kId3v1Size, old.data(), old.size()) != static_cast<std::ptrdiff_t>(old.size()))
    return SystemFailure(errno);
  const bool hadId3v1 = HasId3v1Tag(old);
  CId3v1Fields current = fallback;
  if (hadId3v1) {
    if (auto onDisk = ParseId3v1Tag(old, codec)) current = std::move(*onDisk);
  }
  const CGenreEdit genre = GenreEditOf(values);
  CId3v1Fields fields;
  fields.strTitle = values.m_strTitle.empty() ? current.strTitle : values.m_strTitle;
  fields.strArtist = values.m_strArtist.empty() ? current.strArtist : values.m_strArtist;
  fields.strAlbum = values.m_strAlbum.empty() ? current.strAlbum : values.m_strAlbum;
  fields.strDate = values.m_strDate.empty() ? current.strDate : values.m_strDate;
  fields.strComment = values.m_strComment.empty() ? current.strComment : values.m_strComment;
  fields.nGenre = genre.eKind == CGenreEdit::Kind::Keep   ? GenreByte(current.nGenre)
                  : genre.eKind == CGenreEdit::Kind::Name ? std::uint8_t{0xFF}
                                                          : genre.nIndex;
  // The 1.1 form keeps the track the tag had; one it cannot hold is left out of it.
  fields.nTrack = values.m_nTrack >= 0 ? values.m_nTrack : current.nTrack;
  if (!TrackFitsId3v1(fields.nTrack)) fields.nTrack = 0;
  // Beside a track the comment takes 28 bytes: a typed one that no longer fits is told, or goes
  // whole into the ID3v2 tag, as any text too long; a kept one too long for it is cut in the ID3v1
  // tag, and kept whole in the ID3v2 tag where that has no comment of its own.
  const std::size_t commentLength = CommentLength(fields.nTrack);
  notFitting = NotFitting(values, codec, commentLength);
  if (!options.WriteId3v2() && !notFitting.empty()) {
    CTagWriteResult result = Failure(TagWriteError::NotHeld);
    result.notHeld = notFitting;
    return result;
  }
  const bool commentCut = values.m_strComment.empty() && !current.strComment.empty() &&
                          !FitsId3v1(current.strComment, commentLength, codec);
  const CId3v1Block block = BuildId3v1Tag(fields, codec);
  const std::uint64_t audioEnd = hadId3v1 ? info.nSize - kId3v1Size : info.nSize;

  // The ID3v2 tag: the file's own, or a new one for texts the ID3v1 tag cannot hold.
  std::string oldTag;
  std::optional<std::string> id3v2;
  std::uint64_t oldTagEnd = 0;
  bool inPlace = false;
  if (options.WriteId3v2()) {
    std::array<std::uint8_t, 10> head{};
    const std::ptrdiff_t got = ReadAt(fd, 0, head.data(), head.size());
    if (got < 0) return SystemFailure(errno);
    const std::int64_t end =
        Id3v2TagEnd(std::span<const std::uint8_t>(head.data(), static_cast<std::size_t>(got)));
    if (end < 0 || static_cast<std::uint64_t>(end) > audioEnd) return Failure(TagWriteError::BadId3v2);
    oldTagEnd = static_cast<std::uint64_t>(end);
    CId3v2Edit edit;
    edit.strTitle = values.m_strTitle;
    edit.strArtist = values.m_strArtist;
    edit.strAlbum = values.m_strAlbum;
    edit.strDate = values.m_strDate;
    edit.strComment = values.m_strComment;
    if (genre.eKind == CGenreEdit::Kind::Name) edit.genre = genre.strName;
    if (genre.eKind == CGenreEdit::Kind::Index && genre.nIndex < kNoGenre)
      edit.genre = std::string(GenreName(genre.nIndex));
    if (values.m_nTrack >= 0) edit.track = values.m_nTrack;
    if (oldTagEnd > 0 && (!edit.IsEmpty() || commentCut) &&
        !ReadExactly(fd, 0, oldTag, static_cast<std::size_t>(oldTagEnd)))
      return SystemFailure(errno);
    if (commentCut) {
      // The comment the ID3v1 tag can no longer hold whole: the ID3v2 tag keeps it, unless it
      // has a comment of its own (the one a reader shows).
      CId3v2Texts texts;
      CMemorySource source(
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(oldTag.data()), oldTag.size()));
      if (oldTag.empty() || !ReadId3v2Texts(source, codec, texts) || texts.strComment.empty()) {
        edit.strComment = current.strComment;
        notFitting.push_back(FieldId::Comment);
      }
    }
    if ((oldTagEnd > 0 || !notFitting.empty()) && !edit.IsEmpty()) {
      const auto rendered = EditId3v2Tag(
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(oldTag.data()), oldTag.size()),
          edit, options.Id3v2Version());
      if (!rendered) return Failure(TagWriteError::BadId3v2);
      inPlace = rendered->strBytes.size() <= oldTagEnd;
      // A tag that fits takes the room the old one had; one that outgrows it gets room to grow.
      id3v2 = PadId3v2Tag(*rendered, inPlace ? static_cast<std::size_t>(oldTagEnd)
                                             : rendered->strBytes.size() + kId3v2GrowthPadding);
    }
  }
  const std::string_view v1(reinterpret_cast<const char*>(block.data()), block.size());

  if (id3v2 && !inPlace) {
    // The tag outgrew its room: the whole file anew, beside the old one, renamed over it.
    std::string audio;
    if (!ReadExactly(fd, oldTagEnd, audio, static_cast<std::size_t>(audioEnd - oldTagEnd)))
      return SystemFailure(errno);
    const std::string_view pieces[] = {*id3v2, audio, v1};
    if (!ReplaceFileAtomically(path, pieces, FileSync::Synced)) {
      const int error = errno;
      if (error == EACCES || error == EPERM || error == EROFS)
        return Failure(TagWriteError::FolderReadOnly, error);
      return SystemFailure(error);
    }
    KeepTimesAndOwner(path, fd, info);
    CTagWriteResult written;
    written.undo = UndoOf(id3v2, oldTag, hadId3v1, old, block);
    return written;
  }

  // In place: the ID3v1 tag first, as only an appended one may meet a full disk, then the bytes
  // of the ID3v2 tag that change, in one write. The audio between them is never written.
  if (!WriteAt(fd, audioEnd, block.data(), block.size())) {
    const int error = errno;
    if (!hadId3v1) (void)::ftruncate(fd, static_cast<off_t>(info.nSize));  // no half tag left behind
    return SystemFailure(error);
  }
  if (id3v2) {
    const std::string& tag = *id3v2;
    const std::size_t first = SameBytes(tag, oldTag, false);
    const std::size_t last = first == tag.size() ? first : tag.size() - SameBytes(tag, oldTag, true);
    if (first < last && !WriteAt(fd, first, tag.data() + first, last - first)) {
      const int error = errno;
      // The ID3v1 tag goes back to what it was, so that the file is as it was.
      if (hadId3v1)
        (void)WriteAt(fd, audioEnd, old.data(), old.size());
      else
        (void)::ftruncate(fd, static_cast<off_t>(info.nSize));
      return SystemFailure(error);
    }
  }
  SetFileTimes(fd, info.atime, info.mtime);
  if (!file.Close()) return SystemFailure(errno);
  CTagWriteResult written;
  written.undo = UndoOf(id3v2, oldTag, hadId3v1, old, block);
  return written;
}

bool SameFileState(const CFileInfo& now, const CFileInfo& then) {
  const auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  return now.nDevice == then.nDevice && now.nInode == then.nInode && now.nSize == then.nSize &&
         same(now.mtime, then.mtime) && same(now.ctime, then.ctime);
}

CTagRestore RestoreMp3Tags(const std::string& path, const CTagUndo& undo, const CFileInfo& left) {
  const auto failed = [](int code) { return CTagRestore{TagRestoreResult::Failed, code}; };
  const CTagRestore changed{TagRestoreResult::ChangedSince, 0};
  CFileHandle file;
  CFileInfo info;
  if (CTagWriteResult opened = OpenLocked(path, file, info); !opened.Ok()) {
    // Gone, or no longer a regular file: another program's doing.
    return opened.eError == TagWriteError::Unopenable ? changed : failed(opened.nErrno);
  }
  if (!SameFileState(info, left) || info.nSize < kId3v1Size) return changed;
  const int fd = file.Get();
  const std::uint64_t audioEnd = info.nSize - kId3v1Size;
  CId3v1Block v1;
  if (ReadAt(fd, audioEnd, v1.data(), v1.size()) != static_cast<std::ptrdiff_t>(v1.size()))
    return failed(errno);
  if (v1 != undo.id3v1After) return changed;
  std::string newTag, oldTag;
  if (undo.bId3v2Written) {
    if (undo.nNewId3v2Size > audioEnd) return changed;
    if (!ReadExactly(fd, 0, newTag, static_cast<std::size_t>(undo.nNewId3v2Size))) return failed(errno);
    if (Fingerprint(newTag) != undo.nNewId3v2Fingerprint || undo.id3v2Before.SourceSize() != newTag.size())
      return changed;
    oldTag = undo.id3v2Before.Apply(newTag);
  }

  if (undo.bId3v2Written && oldTag.size() != newTag.size()) {
    // The tags differ in size: the whole file anew, as the write that grew the tag made it.
    std::string audio;
    if (!ReadExactly(fd, undo.nNewId3v2Size, audio, static_cast<std::size_t>(audioEnd - undo.nNewId3v2Size)))
      return failed(errno);
    const std::string_view pieces[] = {oldTag, audio,
                                       undo.bHadId3v1 ? Chars(undo.id3v1Before) : std::string_view()};
    if (!ReplaceFileAtomically(path, pieces, FileSync::Synced)) return failed(errno);
    KeepTimesAndOwner(path, fd, info);
    return {};
  }

  // In place: the ID3v2 bytes that differ in one write, then the ID3v1 tag put back (or the one
  // the write appended taken off); a failure there puts the ID3v2 bytes back as they were.
  std::size_t first = 0, last = 0;
  if (undo.bId3v2Written) {
    first = SameBytes(oldTag, newTag, false);
    last = first == oldTag.size() ? first : oldTag.size() - SameBytes(oldTag, newTag, true);
    if (first < last && !WriteAt(fd, first, oldTag.data() + first, last - first)) {
      const int error = errno;
      (void)WriteAt(fd, first, newTag.data() + first, last - first);
      return failed(error);
    }
  }
  const bool v1Back = undo.bHadId3v1 ? WriteAt(fd, audioEnd, undo.id3v1Before.data(), undo.id3v1Before.size())
                                     : ::ftruncate(fd, static_cast<off_t>(audioEnd)) == 0;
  if (!v1Back) {
    const int error = errno;
    if (first < last) (void)WriteAt(fd, first, newTag.data() + first, last - first);
    (void)WriteAt(fd, audioEnd, undo.id3v1After.data(), undo.id3v1After.size());
    return failed(error);
  }
  SetFileTimes(fd, info.atime, info.mtime);
  if (!file.Close()) return failed(errno);
  return {};
}

std::string TagWriteMessage(const CTagWriteResult& result, const std::string& shownPath,
                            const CStringTable& strings) {
  std::string reason;
  switch (result.eError) {
    case TagWriteError::None:
      return {};
    case TagWriteError::ReadOnly:
      reason = ReplaceArg1(strings.Get(kStringTagReadOnly), shownPath);
      break;
    case TagWriteError::Locked:
      reason = ReplaceArg1(strings.Get(kStringTagLocked), shownPath);
      break;
    case TagWriteError::DiskFull:
      reason = ReplaceArg1(strings.Get(kStringTagDiskFull), shownPath);
      break;
    case TagWriteError::FolderReadOnly:
      reason = ReplaceArg1(strings.Get(kStringTagFolderFull), shownPath);
      break;
    case TagWriteError::BadId3v2:
      reason = ReplaceArg1(strings.Get(kStringTagBadId3v2), shownPath);
      break;
    case TagWriteError::NotHeld: {
      std::string names;
      for (FieldId field : result.notHeld) {
        static constexpr std::pair<FieldId, int> kHeadings[] = {
            {FieldId::Title, 105},   {FieldId::Artist, 106}, {FieldId::Album, 107}, {FieldId::Date, 108},
            {FieldId::Comment, 110}, {FieldId::Genre, 109},  {FieldId::Track, 142}};
        for (const auto& [id, heading] : kHeadings)
          if (id == field) names += (names.empty() ? "" : ", ") + strings.Get(heading);
      }
      return ReplaceArg1(strings.Get(kStringTagNotHeld), names);
    }
    case TagWriteError::Unopenable:
    case TagWriteError::Failed:
      reason = ReplaceArgs(strings.Get(kStringTagSystemError),
                           {shownPath, result.nErrno != 0 ? std::strerror(result.nErrno) : "?"});
      break;
  }
  return strings.Get(kStringTagWriteFailed) + "\n" + reason;
}

void SetTagLockWaitForTesting(int milliseconds) {
  g_nLockWaitMs.store(milliseconds);
}
