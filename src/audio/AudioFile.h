#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/AudioOptions.h"
#include "audio/RecordText.h"

class CTagValues;
class CRecordBlocks;

// The field ids that name a record's values in the lists, the sort, the export variables and the
// rename formats. Stored in settings and export definitions: the numbers never change.
enum class FieldId : int {
  FileName = 1,
  Artist = 2,
  Title = 3,
  Location = 4,
  Size = 5,
  Album = 6,
  Genre = 7,
  Date = 8,
  Comment = 9,
  Time = 10,
  Bitrate = 11,
  Frequency = 12,
  Mode = 13,
  Layer = 14,
  Track = 15,
};
inline constexpr int kFirstFieldId = 1;
inline constexpr int kLastFieldId = 15;
// The fields of the first versions: the built-in export line holds these fourteen, in this order,
// so that whatever reads it keeps finding the values it found.
inline constexpr int kLastClassicFieldId = 14;

// The export variable of field `id` ("@FILENAME" for 1, ... "@LAYER" for 14, "@TRACK" for 15);
// empty outside 1..15.
std::string_view FieldExportVariable(int id);

// String numbers the records use.
inline constexpr int kStringUndefined = 111;     // "<Undefined>"
inline constexpr int kStringSizeFormat = 131;    // "%5.1f MB"
inline constexpr int kStringNonAvailable = 181;  // "Non available"

// Record kind codes (m_nType), also the type codes of the catalogue cache.
inline constexpr std::int32_t kAudioTypeBase = 0;
inline constexpr std::int32_t kAudioTypeMp3 = 1;
inline constexpr std::int32_t kAudioTypeWma = 2;

// The record of one audio file: name and folder, tag values, stream values and size, each as a
// value and as the text the lists, the tree, the export and the rename formats show.
//
// A record is owned by exactly one owning list (CAudioFileList: the catalogue's records, or the
// entries of one playlist); everything else holds plain pointers. Texts are UTF-8, except the file
// name and folder, which are the file system's bytes.
//
// The base class is used as such only for plain copies (CopyOf); CMp3File and CWmaFile are the
// kinds read from disk.
// Its many public members are the design's: the record's fields, public data every part reads,
// and its operations.
class CAudioFile {
public:
  // `options` must outlive the record.
  explicit CAudioFile(const CAudioOptions& options);
  // A record whose texts are all set by its maker straight away (one read from a cache): they
  // start empty, the string table not asked for "<Undefined>".
  struct CTextsUnset {};
  CAudioFile(const CAudioOptions& options, CTextsUnset) : m_pOptions(&options) {}
  virtual ~CAudioFile() = default;
  CAudioFile(const CAudioFile&) = delete;
  CAudioFile& operator=(const CAudioFile&) = delete;

  // A record takes a heap block of its own (new), or a place in a block of many made together
  // (new (blocks), CRecordBlocks); deleted either way, by whoever owns it, and on any thread.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, CRecordBlocks& blocks);
  static void operator delete(void* record, std::size_t size) noexcept;
  static void operator delete(void* record, CRecordBlocks& blocks) noexcept;

  // A new base record holding the common values of `other` (Copy); whatever kind `other` is,
  // the copy behaves as a base record (m_nType 0).
  static std::unique_ptr<CAudioFile> CopyOf(const CAudioFile& other);

  // ---- Operations by kind (the base behaviour is given; CMp3File and CWmaFile override).

  // Reads the file `fileName` in `folder`; `fallbackFolder` is kept in m_strAltLocation when the
  // file cannot be opened. Base: does nothing, returns 1.
  virtual int Load(const std::string& folder, const std::string& fileName, const std::string& fallbackFolder);
  // Writes the tag. Base: does nothing, returns 1.
  virtual int WriteTag(const CTagValues& values);
  // ".mp3", ".wma"; base: empty.
  virtual std::string GetExtension() const;
  // The genre as shown. Base: empty.
  virtual std::string GetGenreName() const;
  // Sets the genre (MPEG records take the index, Windows Media records the text). Base: nothing.
  virtual void SetGenre(std::uint8_t index, const std::string& name);
  // The genre's index in the genre table (148 for none). Base: 0.
  virtual std::uint8_t GetGenreIndex() const;
  // A new record of the same kind holding the common values (Copy). Base: null.
  virtual std::unique_ptr<CAudioFile> Clone() const;

  // ---- Common operations.

  // The text of field `id` (FieldId); "Not assigned" for any id outside 1..15. The track shows
  // in two digits at least ("07"), and as the empty text when there is none.
  std::string GetFieldText(int id) const;
  std::string GetFieldText(FieldId id) const { return GetFieldText(static_cast<int>(id)); }

  // The list panes' sort comparison: -1, 0 or 1. |signedFieldId| names the field, a negative id
  // reverses the order. Size (5) sorts larger first for a positive id; time (10), bit rate (11)
  // and track (15) compare their numbers; every other field compares its text byte by byte. An
  // id of 0 or beyond 15 compares equal.
  static int CompareByField(const CAudioFile& first, const CAudioFile& second, int signedFieldId);
  // Whether CompareByField compares numbers for the field `signedFieldId` names (size, time, bit
  // rate, track) rather than its text.
  static bool ComparesNumbers(int signedFieldId);

  // `size` (kB) as shown, with string 131 of `strings` applied to size x 0.001: 3512 gives
  // "  3.5 MB".
  static std::string FormatSize(int size, const CStringTable& strings);
  // "m:ss", or "h:mm:ss" from one hour on: 65 gives "1:05", 3725 gives "1:02:05".
  static std::string FormatTime(int seconds);

  // The record's identity when playlists are matched against the catalogue: its folder and name
  // joined by "/", compared case-sensitively, as the file systems here are (the path itself). It
  // follows the folder and name, so it is made when asked for rather than kept in each record.
  std::string PathKey() const;
  // Whether the record's folder lies in or below `base`, an address ending with "/" (one without
  // it is taken as if it had it).
  bool IsUnder(std::string_view base) const;

  // The path written into a playlist and handed to the player: folder and name joined by "/";
  // without a folder, the fallback folder and name; without either, the name alone.
  std::string GetEntryPath() const;
  // With `relative` set, the entry path relative to `playlistFolder` when the entry lies below
  // it (the full entry path otherwise); without it, the full entry path.
  std::string GetEntryPath(std::string_view playlistFolder, bool relative) const;

  // "title (artist)", for the compact browser.
  std::string GetDisplayName() const;

  // Renames the file within its folder to RemoveInvalidChars(newName); never replaces an
  // existing file. False (record unchanged, no message) when that fails, when the name is empty,
  // "." or "..", or when the record is not on disk.
  bool Rename(const std::string& newName);
  // Removes the file from disk for good; the record is not touched. False, without message,
  // when the file system refuses or the record is not on disk.
  bool Delete();

  // Writes the tag with the given artist, album and genre name (title, date and comment kept;
  // empty values keep the current ones). The result of WriteTag is not reported.
  void SetArtistAlbumGenre(const std::string& artist, const std::string& album, const std::string& genreName);

  // Copies the common values of `other`: bit rate, genre index, size, time, album, artist, bit-rate
  // text, comment, frequency, layer, folder, mode, file name, title, date (and so the path key)
  // and track number. Not the fallback folder, the genre text, the kind or the reading rules.
  void Copy(const CAudioFile& other);

  // `name` without the characters \ / * ? " < > | (the colon stays): "AC/DC: Back?" gives
  // "ACDC: Back".
  static std::string RemoveInvalidChars(std::string_view name);

  // The full path of the file on disk (folder and name joined by "/").
  std::string GetFilePath() const;
  // Whether the record names a file on disk: it has a folder, and that is not a URL.
  bool IsOnDisk() const;

  const CAudioOptions& Options() const { return *m_pOptions; }

  // The track number (bits 0-15 of m_nReserved), 0 for none.
  int Track() const { return TrackOf(m_nReserved); }
  void SetTrack(int track) { m_nReserved = WithTrack(m_nReserved, track); }
  // `track` as the lists, the rename formats and the export show it: "07", "12", "123"; empty for 0.
  static std::string FormatTrack(int track);

  // ---- Fields, in declaration order of the record. The texts read like constant strings and
  // take any text; a record read from a cache or found by a search points at the bytes of a pool
  // its owner keeps (CTextPool), shared with the records around it.
  CRecordText m_strFileName;  // name with extension, without folder
  CRecordText m_strLocation;  // folder without trailing "/"; for a stream entry, the URL up to its last "/"
  CRecordText m_strTitle;
  CRecordText m_strArtist;  // "<Undefined>" (string 111) for a new record
  CRecordText m_strAlbum;   // "<Undefined>" (string 111) for a new record
  CRecordText m_strDate;    // year, up to 4 characters from an ID3v1 tag
  CRecordText m_strComment;
  CRecordText m_strLayer;        // "MPEG-1 Layer III", "Windows Media", ...
  CRecordText m_strBitrate;      // "128 kbit/s", "VBR", "forbidden"
  CRecordText m_strFrequency;    // "44.1 kHz"
  CRecordText m_strMode;         // "Stereo", "Joint stereo", "Dual channel", "Single channel"
  std::int32_t m_nBitrate = 0;   // bit/s; 0 when there is none; -1 when the file failed to open
  std::int32_t m_nTime = 0;      // seconds
  std::uint8_t m_nGenre = 148;   // ID3v1 genre index; 148 and above: no genre
  std::int32_t m_nSize = 0;      // (file length - 128) / 1000
  CRecordText m_strAltLocation;  // fallback folder, set only when the file failed to open
  CRecordText m_strGenre;        // free-text genre (Windows Media records)
  std::int32_t m_nType = 0;      // 0 base, 1 CMp3File, 2 CWmaFile; the cache's type code
  std::int32_t m_nReserved = 0;  // kept through the cache: the track and the reading rules (ReadingRules.h)

protected:
  // The "Non available" state of a record whose file could not be opened.
  void SetNotAvailable(const std::string& fallbackFolder);

private:
  const CAudioOptions* m_pOptions;
};

// An owning list of records, in order.
using CAudioFileList = std::vector<std::unique_ptr<CAudioFile>>;

// Places for many records made one after the other on one thread (those of a large cache), in
// blocks of some hundred records each: a record made there costs no heap block of its own (a
// cache of 100,000 records is read in 8.9 ms rather than 10.2, and its records take 15 bytes
// less each, bench_catalogue_index). A block is freed once every record made in it is deleted,
// and no longer filled, whatever the order and the threads; the records outlive their maker. Not
// for two threads at once. It takes a cache line of its own, as a text pool does, for the makers
// of threads side by side.
class alignas(64) CRecordBlocks {
public:
  CRecordBlocks() = default;
  ~CRecordBlocks();
  CRecordBlocks(const CRecordBlocks&) = delete;
  CRecordBlocks& operator=(const CRecordBlocks&) = delete;
  CRecordBlocks(CRecordBlocks&& other) noexcept;
  CRecordBlocks& operator=(CRecordBlocks&&) = delete;

  // Room for a record of `size` bytes, after the word that names its block.
  void* Allocate(std::size_t size);

private:
  friend class CAudioFile;
  struct CBlock;
  CBlock* m_pBlock = nullptr;  // the block being filled, held until it is left
  char* m_pNext = nullptr;
  std::size_t m_nLeft = 0;
};
