#include "audio/Mp3File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <limits>

#include "audio/GenreTable.h"
#include "audio/Id3v1Tag.h"
#include "audio/Id3v2Tag.h"
#include "audio/MpegStream.h"
#include "audio/TagWrite.h"
#include "platform/FileIo.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"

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
  std::array<std::uint8_t, kMpegFirstRead> head;  // NOLINT(cppcoreguidelines-pro-type-member-init): read into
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
  // The record says how its texts were read, for the caches that store it; its track is the
  // file's, or none.
  m_nReserved = WithTrack(WithReadingRules(m_nReserved, Options().ReadingRules()), 0);
  const CTextPlace place{pool};
  auto like = [&](CRecordText CAudioFile::*field) { return neighbour ? &(neighbour->*field) : nullptr; };
  CId3v1Fields fields;
  if (ParseId3v1Tag(block, Options().Id3v1Codec(), fields.strTitle, fields.strArtist, fields.strAlbum,
                    fields.strDate, fields.strComment, m_nGenre)) {
    SetTrack(Id3v1Track(block));
    m_strGenre = std::string_view();
    place.Set(m_strTitle, fields.strTitle);
    place.Set(m_strArtist, fields.strArtist, like(&CAudioFile::m_strArtist));
    place.Set(m_strAlbum, fields.strAlbum, like(&CAudioFile::m_strAlbum));
    place.Set(m_strDate, fields.strDate, like(&CAudioFile::m_strDate));
    place.Set(m_strComment, fields.strComment, like(&CAudioFile::m_strComment));
  }
  if (!Options().ReadId3v2()) return 1;
  // The ID3v2 tag's texts win field by field, as every other reader takes them: the ID3v1 tag
  // holds at most 30 bytes of a code page, often what a tagger cut from the ID3v2 text.
  CId3v2Texts texts;
  if (ReadId3v2Texts(source, Options().Id3v1Codec(), texts)) {
    if (!texts.strTitle.empty()) place.Set(m_strTitle, texts.strTitle);
    if (!texts.strArtist.empty()) place.Set(m_strArtist, texts.strArtist, like(&CAudioFile::m_strArtist));
    if (!texts.strAlbum.empty()) place.Set(m_strAlbum, texts.strAlbum, like(&CAudioFile::m_strAlbum));
    if (!texts.strDate.empty()) place.Set(m_strDate, texts.strDate, like(&CAudioFile::m_strDate));
    if (!texts.strComment.empty()) place.Set(m_strComment, texts.strComment, like(&CAudioFile::m_strComment));
    if (texts.nTrack != 0) SetTrack(texts.nTrack);
    if (texts.nGenre != kNoGenre) {
      m_nGenre = texts.nGenre;
      m_strGenre = std::string_view();
    } else if (!texts.strGenre.empty()) {
      // A name outside the table is the record's genre text; the index says "none".
      m_nGenre = kNoGenre;
      place.Set(m_strGenre, texts.strGenre, like(&CAudioFile::m_strGenre));
    }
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
  return WriteTagReporting(values).Ok() ? 1 : 0;
}

CTagWriteResult CMp3File::WriteTagReporting(const CTagValues& values) {
  if (!IsOnDisk()) {
    CTagWriteResult result;
    result.eError = TagWriteError::Unopenable;
    result.nErrno = ENOENT;
    return result;
  }
  CTagWriteResult result = WriteMp3Tags(GetFilePath(), values, TagFields(), Options());
  if (result.Ok()) {
    // The record shows what a new read of the file gives: the ID3v2 texts whole where they are
    // written, the ID3v1 ones as cut and re-encoded where they alone are.
    CMp3File fresh(Options());
    if (fresh.Load(m_strLocation, m_strFileName, "") == 1) TakeTagsOf(fresh);
  }
  return result;
}

CId3v1Fields CMp3File::TagFields() const {
  return CId3v1Fields{m_strTitle, m_strArtist, m_strAlbum, m_strDate, m_strComment, m_nGenre, Track()};
}

void CMp3File::TakeTagsOf(const CMp3File& fresh) {
  m_strTitle = fresh.m_strTitle;
  m_strArtist = fresh.m_strArtist;
  m_strAlbum = fresh.m_strAlbum;
  m_strDate = fresh.m_strDate;
  m_strComment = fresh.m_strComment;
  m_nGenre = fresh.m_nGenre;
  m_strGenre = fresh.m_strGenre;
  // A tag that grew makes the file larger, and so its size and the time reckoned from it.
  m_nSize = fresh.m_nSize;
  m_nTime = fresh.m_nTime;
  m_nReserved = WithReadingRules(WithTrack(m_nReserved, fresh.Track()), Options().ReadingRules());
}

std::string CMp3File::GetExtension() const {
  return ".mp3";
}

std::string CMp3File::GetGenreName() const {
  if (!m_strGenre.empty()) return m_strGenre;
  if (m_nGenre >= kNoGenre) return Options().Strings().Get(kStringUndefined);
  return std::string(GenreName(m_nGenre));
}

void CMp3File::SetGenre(std::uint8_t index, const std::string&) {
  m_nGenre = index;
  m_strGenre = std::string_view();
}

std::uint8_t CMp3File::GetGenreIndex() const {
  return m_nGenre;
}

std::unique_ptr<CAudioFile> CMp3File::Clone() const {
  auto clone = std::make_unique<CMp3File>(Options());
  clone->Copy(*this);
  // The genre text is the genre of a record whose name the table lacks: the clone shows it too.
  clone->m_strGenre = m_strGenre;
  return clone;
}
