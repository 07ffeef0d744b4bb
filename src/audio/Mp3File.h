#pragma once

#include <cstdint>
#include <span>

#include "audio/AudioFile.h"

class CFileSource;
class IByteSource;
struct CFileInfo;

// The record of an MPEG audio file (".mp3"): its ID3v1 tag (or, without one, the texts of its
// ID3v2 tag when the options say so) and its first MPEG frame.
class CMp3File : public CAudioFile {
public:
  explicit CMp3File(const CAudioOptions& options);
  CMp3File(const CAudioOptions& options, CTextsUnset unset) : CAudioFile(options, unset) {
    m_nType = kAudioTypeMp3;
  }

  // Sets the name and folder, reads the tag (ReadTag) and analyses the stream (Analyse), opening
  // the file once. Returns 0 when the file cannot be opened (the record is then in the "Non
  // available" state with `fallbackFolder` as m_strAltLocation) or is shorter than 128 bytes;
  // a file without any MPEG frame still loads (empty technical texts).
  int Load(const std::string& folder, const std::string& fileName,
           const std::string& fallbackFolder) override;
  // Load, with the file looked up in the folder open on `folderFd` (OpenFolderHandle or
  // CFolderCursor of `folder`), so that a search does not walk the folder's path again for each
  // of its files. With a negative `folderFd`, exactly Load. The texts go into `pool` when given
  // (the search's), sharing the bytes of `neighbour`, a record of the same folder and pool read
  // just before, where its texts are the same.
  int LoadInFolder(int folderFd, const std::string& folder, const std::string& fileName,
                   const std::string& fallbackFolder, CTextPool* pool = nullptr,
                   const CAudioFile* neighbour = nullptr);
  // Load in two steps, for a caller that opens and reads many files together (CMp3BatchLoader).
  // BeginLoad sets the name and folder; false when the record names no file on disk (Load would
  // give 0). FinishLoad does the rest for the file open on `fd`, a regular file of `info`:
  // `tail` holds its last 128 bytes, or is empty to have them read here; `head` holds the file's
  // first bytes as far as they were read (kMpegFirstRead, or fewer); `more`, when given, the
  // file's bytes at `moreOffset` (those after a leading ID3v2 tag). Returns what Load returns.
  // `pool` and `neighbour` as for LoadInFolder, the same for both steps.
  bool BeginLoad(const std::string& folder, const std::string& fileName, CTextPool* pool = nullptr,
                 const CAudioFile* neighbour = nullptr);
  int FinishLoad(int fd, const CFileInfo& info, std::span<const std::uint8_t> head,
                 std::span<const std::uint8_t> tail, std::uint64_t moreOffset = 0,
                 std::span<const std::uint8_t> more = {}, CTextPool* pool = nullptr,
                 const CAudioFile* neighbour = nullptr);
  // Creates or replaces the ID3v1 tag: only the last 128 bytes are written (or appended), the
  // modification time is kept, a read-only file is made writable first. Empty texts and the
  // genre 148 keep the values the file's tag holds (the record's, for a file without a tag), read
  // under the file's advisory lock so that two writers never undo each other's fields; longer
  // texts are cut at a character boundary. Returns 1 and updates the record to the tag written,
  // or 0 with the record unchanged.
  int WriteTag(const CTagValues& values) override;
  std::string GetExtension() const override;
  // "<Undefined>" for genre 148 and above, else the genre table's name.
  std::string GetGenreName() const override;
  void SetGenre(std::uint8_t index, const std::string& name) override;
  std::uint8_t GetGenreIndex() const override;
  std::unique_ptr<CAudioFile> Clone() const override;

  // Reads the ID3v1 tag and the size of the file named by the record. Returns 0 when the file
  // cannot be opened ("Non available" state) or is shorter than 128 bytes (record unchanged).
  // Without an ID3v1 tag, the texts the file's ID3v2 tag gives (when the options read it) replace
  // the record's; the others keep their values.
  int ReadTag(const std::string& fallbackFolder);
  // Fills the technical fields from the first MPEG frame; a file without a usable frame keeps
  // them as they are (empty, 0) and still gives 1. Returns 0 when a read fails, and when the file
  // cannot be opened: the reporter is then told "Error opening file: " and the path.
  int Analyse();

private:
  // The tags of the file `source` reads, a regular file of `info`; `tail` holds its last 128
  // bytes, or is empty to have them read.
  int ReadTagFrom(CFileSource& source, const CFileInfo& info, std::span<const std::uint8_t> tail = {},
                  CTextPool* pool = nullptr, const CAudioFile* neighbour = nullptr);
  int AnalyseFrom(IByteSource& source, const CFileInfo& info);
};
