#pragma once

#include <cstdint>
#include <span>

#include "audio/AudioFile.h"
#include "audio/Id3v1Tag.h"
#include "audio/TagWrite.h"

class CFileSource;
class IByteSource;
struct CFileInfo;

// The record of an MPEG audio file (".mp3"): its ID3v1 and ID3v2 tags (each field from the ID3v2
// tag where it gives one, when the options say so) and its first MPEG frame. A genre name of the
// ID3v2 tag outside the genre table is the record's genre text (m_strGenre), its index 148.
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
  // Writes the file's tags (WriteMp3Tags: the ID3v1 tag, and the ID3v2 tag where the options say
  // so; empty texts and the genre 148 keep what the file holds, the record's values for a file
  // without ID3v1 tag). Returns 1 and updates the record to what a new read of the file gives, or
  // 0 with the record and the file unchanged.
  int WriteTag(const CTagValues& values) override;
  // WriteTag, telling why a write failed.
  CTagWriteResult WriteTagReporting(const CTagValues& values);
  // The record's tag values, as a write takes them for a file without ID3v1 tag.
  CId3v1Fields TagFields() const;
  // Takes the tag values (the track too), the genre text, the size and the time of `fresh`, a record of the
  // same file loaded after its tags were written; the record then states the rules it is read under.
  void TakeTagsOf(const CMp3File& fresh);
  std::string GetExtension() const override;
  // The genre text when the record has one (an ID3v2 genre outside the table), else
  // "<Undefined>" for genre 148 and above, else the genre table's name.
  std::string GetGenreName() const override;
  void SetGenre(std::uint8_t index, const std::string& name) override;
  std::uint8_t GetGenreIndex() const override;
  std::unique_ptr<CAudioFile> Clone() const override;

  // Reads the tags and the size of the file named by the record. Returns 0 when the file cannot
  // be opened ("Non available" state) or is shorter than 128 bytes (record unchanged). The ID3v1
  // tag's fields come first; then each text the file's ID3v2 tag gives, not empty (when the
  // options read it), replaces the record's; the others keep their values.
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
