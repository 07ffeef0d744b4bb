#include "audio/Mp3File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <limits>

#include "audio/GenreTable.h"
#include "audio/Id3v1Tag.h"
#include "audio/Id3v2Tag.h"
#include "audio/MpegStream.h"
#include "platform/FileIo.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"

namespace {

// How long a tag write waits for another writer of the same file.
constexpr int kTagLockWaitMs = 5000;

}  // namespace

CMp3File::CMp3File(const CAudioOptions& options) : CAudioFile(options) {
  m_nType = kAudioTypeMp3;
}

int CMp3File::Load(const std::string& folder, const std::string& fileName,
                   const std::string& fallbackFolder) {
  return LoadInFolder(-1, folder, fileName, fallbackFolder);
}

int CMp3File::LoadInFolder(int folderFd, const std::string& folder, const std::string& fileName,
                           const std::string& fallbackFolder, CTextPool* pool, const CAudioFile* neighbour) {
  // One open serves the tag and the stream: a search loads thousands of these.
  CFileInfo info;
  CFileHandle file;
  if (BeginLoad(folder, fileName, pool, neighbour)) {
    // Only a plain name is looked up in the folder, and only where the full path would be
    // accepted too: the record must stay one that can be opened again by its path.
    const std::size_t pathLength = folder.size() + 1 + fileName.size();
    const bool inFolder = folderFd >= 0 && !fileName.empty() && fileName.find('/') == std::string::npos &&
                          pathLength < PATH_MAX;
    file = inFolder ? OpenRegularFileToReadAt(folderFd, fileName.c_str(), &info)
                    : OpenRegularFileToRead(GetFilePath(), &info);
  }
  if (!file) {
    SetNotAvailable(fallbackFolder);
    return 0;
  }
  // The first block serves the ID3v2 tag and the frame search alike.
  std::array<std::uint8_t, kMpegFirstRead> head;
  const std::ptrdiff_t got = ::ReadAt(
      file.Get(), 0, head.data(), static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), info.nSize)));
  CFileSource source(file.Get(), info.nSize,
                     std::span<const std::uint8_t>(head.data(), got > 0 ? static_cast<std::size_t>(got) : 0));
  if (!ReadTagFrom(source, info, {}, pool, neighbour)) return 0;
  AnalyseFrom(source, info);
  return 1;
}

bool CMp3File::BeginLoad(const std::string& folder, const std::string& fileName, CTextPool* pool,
                         const CAudioFile* neighbour) {
  const CTextPlace place{pool};
  place.Set(m_strFileName, fileName);
  place.Set(m_strLocation, folder, neighbour ? &neighbour->m_strLocation : nullptr);
  return IsOnDisk();
}

int CMp3File::FinishLoad(int fd, const CFileInfo& info, std::span<const std::uint8_t> head,
                         std::span<const std::uint8_t> tail, std::uint64_t moreOffset,
                         std::span<const std::uint8_t> more, CTextPool* pool, const CAudioFile* neighbour) {
  CFileSource source(fd, info.nSize, head);
  source.Hold(moreOffset, more);
  if (!ReadTagFrom(source, info, tail, pool, neighbour)) return 0;
  AnalyseFrom(source, info);
  return 1;
}

int CMp3File::ReadTag(const std::string& fallbackFolder) {
  CFileInfo info;
  CFileHandle file = IsOnDisk() ? OpenRegularFileToRead(GetFilePath(), &info) : CFileHandle();
  if (!file) {
    SetNotAvailable(fallbackFolder);
    return 0;
  }
  CFileSource source(file.Get(), info.nSize);
  return ReadTagFrom(source, info);
}

int CMp3File::ReadTagFrom(CFileSource& source, const CFileInfo& info, std::span<const std::uint8_t> tail,
                          CTextPool* pool, const CAudioFile* neighbour) {
  if (info.nSize < kId3v1Size) return 0;
  CId3v1Block block;
  if (tail.size() == kId3v1Size)
    std::copy(tail.begin(), tail.end(), block.begin());
  else if (source.ReadAt(info.nSize - kId3v1Size, block) != static_cast<std::ptrdiff_t>(block.size()))
    return 0;
  m_nSize = static_cast<std::int32_t>(
      std::min<std::uint64_t>((info.nSize - kId3v1Size) / 1000, std::numeric_limits<std::int32_t>::max()));
  const CTextPlace place{pool};
  auto like = [&](CRecordText CAudioFile::*field) { return neighbour ? &(neighbour->*field) : nullptr; };
  CId3v1Fields fields;
  if (ParseId3v1Tag(block, Options().Id3v1Codec(), fields.strTitle, fields.strArtist, fields.strAlbum,
                    fields.strDate, fields.strComment, m_nGenre)) {
    place.Set(m_strTitle, fields.strTitle);
    place.Set(m_strArtist, fields.strArtist, like(&CAudioFile::m_strArtist));
    place.Set(m_strAlbum, fields.strAlbum, like(&CAudioFile::m_strAlbum));
    place.Set(m_strDate, fields.strDate, like(&CAudioFile::m_strDate));
    place.Set(m_strComment, fields.strComment, like(&CAudioFile::m_strComment));
    return 1;
  }
  // Without an ID3v1 tag, the ID3v2 tag's texts; what it does not give keeps the defaults.
  CId3v2Texts texts;
  if (Options().ReadId3v2() && ReadId3v2Texts(source, Options().Id3v1Codec(), texts)) {
    if (!texts.strTitle.empty()) place.Set(m_strTitle, texts.strTitle);
    if (!texts.strArtist.empty()) place.Set(m_strArtist, texts.strArtist, like(&CAudioFile::m_strArtist));
    if (!texts.strAlbum.empty()) place.Set(m_strAlbum, texts.strAlbum, like(&CAudioFile::m_strAlbum));
    if (!texts.strDate.empty()) place.Set(m_strDate, texts.strDate, like(&CAudioFile::m_strDate));
    if (!texts.strComment.empty()) place.Set(m_strComment, texts.strComment, like(&CAudioFile::m_strComment));
    if (texts.nGenre != kNoGenre) m_nGenre = texts.nGenre;
  }
  return 1;
}

int CMp3File::Analyse() {
  CFileInfo info;
  const std::string path = GetFilePath();
  CFileHandle file = IsOnDisk() ? OpenRegularFileToRead(path, &info) : CFileHandle();
  if (!file) {
    if (IReporter* reporter = Options().Reporter())
      reporter->ShowMessage("Error opening file: " + path, IReporter::Icon::Error);
    return 0;
  }
  CFileSource source(file.Get(), info.nSize);
  return AnalyseFrom(source, info);
}

int CMp3File::AnalyseFrom(IByteSource& source, const CFileInfo& info) {
  const CMpegStreamInfo stream = FindFirstMpegFrame(source);
  if (stream.bReadError) return 0;
  if (!stream.bFound) return 1;
  const CMpegTechnical t = DescribeMpegStream(stream, m_nSize, info.nSize, Options().EffectiveVbrBitrate());
  // The stream's texts are the tables' own, held once for every record.
  m_strLayer = CRecordText::Static(t.strLayer);
  m_strMode = CRecordText::Static(t.strMode);
  m_strBitrate = CRecordText::Static(t.strBitrate);
  m_nBitrate = t.nBitrate;
  m_strFrequency = CRecordText::Static(t.strFrequency);
  m_nTime = t.nTime;
  return 1;
}

int CMp3File::WriteTag(const CTagValues& values) {
  if (!IsOnDisk()) return 0;
  const std::string path = GetFilePath();
  CFileInfo before;
  CFileHandle reader = OpenRegularFile(path, O_RDONLY, &before);
  if (!reader || before.nSize < kId3v1Size) return 0;
  // Another process may write this tag at the same time (two tag runs on one folder): the tag is
  // read and written under the file's lock, and a field the values leave alone keeps what the
  // file holds now, so that neither writer undoes the other's change.
  if (!LockExclusive(reader.Get(), kTagLockWaitMs)) return 0;
  CId3v1Block old;
  if (ReadAt(reader.Get(), before.nSize - kId3v1Size, old.data(), old.size()) !=
      static_cast<std::ptrdiff_t>(old.size()))
    return 0;
  const bool hadTag = HasId3v1Tag(old);
  CId3v1Fields current{m_strTitle, m_strArtist, m_strAlbum, m_strDate, m_strComment, m_nGenre};
  if (hadTag) {
    if (auto onDisk = ParseId3v1Tag(old, Options().Id3v1Codec())) current = std::move(*onDisk);
  }
  CId3v1Fields fields;
  fields.strTitle = values.m_strTitle.empty() ? current.strTitle : values.m_strTitle;
  fields.strArtist = values.m_strArtist.empty() ? current.strArtist : values.m_strArtist;
  fields.strAlbum = values.m_strAlbum.empty() ? current.strAlbum : values.m_strAlbum;
  fields.strDate = values.m_strDate.empty() ? current.strDate : values.m_strDate;
  fields.strComment = values.m_strComment.empty() ? current.strComment : values.m_strComment;
  fields.nGenre = values.m_nGenre == kNoGenre ? current.nGenre : values.m_nGenre;
  const CId3v1Block block = BuildId3v1Tag(fields, Options().Id3v1Codec());
  // A read-only file is made writable, and stays so.
  if (!(before.nMode & S_IWUSR) && ::fchmod(reader.Get(), (before.nMode & 07777) | S_IWUSR) != 0) return 0;

  CFileInfo now;
  CFileHandle writer = OpenRegularFile(path, O_RDWR, &now);
  // The file must be the one just read: a replacement in between gets no stray tag.
  if (!writer || now.nDevice != before.nDevice || now.nInode != before.nInode || now.nSize != before.nSize)
    return 0;
  // Only the tag's bytes are written; the audio before it is never rewritten.
  const std::uint64_t offset = hadTag ? before.nSize - kId3v1Size : before.nSize;
  if (!WriteAt(writer.Get(), offset, block.data(), block.size())) {
    if (!hadTag)
      (void)::ftruncate(writer.Get(), static_cast<off_t>(before.nSize));  // no half tag left behind
    return 0;
  }
  SetFileTimes(writer.Get(), before.atime, before.mtime);
  if (!writer.Close()) return 0;

  // The record shows what a new read of the file gives: cut and re-encoded values included.
  const auto written = ParseId3v1Tag(block, Options().Id3v1Codec());
  m_strTitle = written->strTitle;
  m_strArtist = written->strArtist;
  m_strAlbum = written->strAlbum;
  m_strDate = written->strDate;
  m_strComment = written->strComment;
  m_nGenre = written->nGenre;
  return 1;
}

std::string CMp3File::GetExtension() const {
  return ".mp3";
}

std::string CMp3File::GetGenreName() const {
  if (m_nGenre >= kNoGenre) return Options().Strings().Get(kStringUndefined);
  return std::string(GenreName(m_nGenre));
}

void CMp3File::SetGenre(std::uint8_t index, const std::string&) {
  m_nGenre = index;
}

std::uint8_t CMp3File::GetGenreIndex() const {
  return m_nGenre;
}

std::unique_ptr<CAudioFile> CMp3File::Clone() const {
  auto clone = std::make_unique<CMp3File>(Options());
  clone->Copy(*this);
  return clone;
}
