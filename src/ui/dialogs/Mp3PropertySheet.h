#pragma once

#include <QDialog>
#include <QWidget>
#include <string>
#include <vector>

#include "ui/dialogs/TagWriteProgress.h"

class CAudioFile;
class CAudioOptions;
class CStringTable;
class CTagValues;
class IReporter;
class IResourceModule;
class QComboBox;
class QLabel;
class QLineEdit;
struct CCover;
class QTabWidget;
enum class Organisation : int;

// The values of the tag page, in the page's declaration order.
struct CMp3PropertyValues {
  std::string m_strGenre;  // text of the selected genre entry (a record's genre outside the table too)
  int m_nGenre = 148;      // genre number of the selected entry; 148 the empty entry
  std::string m_strAlbum;
  std::string m_strArtist;
  std::string m_strComment;
  std::string m_strTitle;
  std::string m_strDate;
  // The track box: -1 where it is not offered (several files: each has its own), 0 for none.
  int m_nTrack = -1;
  bool operator==(const CMp3PropertyValues&) const = default;
};

// Control numbers and limits of the page (dialog resource 103).
enum : int {
  IDC_PROP_TITLE = 1000,
  IDC_PROP_ARTIST = 1001,
  IDC_PROP_ALBUM = 1002,
  IDC_PROP_DATE = 1003,
  IDC_PROP_COMMENT = 1004,
  IDC_PROP_GENRE = 1009,
  IDC_PROP_TRACK = 1010,
};
inline constexpr int kPropertiesDialog = 103;
inline constexpr int kStringPropertiesCaption = 102;
inline constexpr int kPropTextLimit = 30;
inline constexpr int kPropDateLimit = 4;

// The page values of one file: its tag fields, the title from the file name less its last four
// characters when the record has none, its genre number and name (a genre text of its own with
// the number 148) and its track.
CMp3PropertyValues PropertyValuesFromRecord(const CAudioFile& record);

// The tag values to write from the page: empty texts, genre 148 and track -1 keep the file's
// values; track 0 clears it.
CTagValues TagValuesFromPage(const CMp3PropertyValues& values);
// The same for `record`, a value that the record already shows left out (kept), so that only
// what changes is written: an ID3v2 frame is replaced only for a field edited.
CTagValues TagValuesForRecord(const CMp3PropertyValues& values, const CAudioFile& record);

// Writes `values` to every record in order (RunTagWrites: several files behind a progress
// dialog with Cancel) and updates the records written. One warning tells the failures: string
// 126 and the reason for one file; string 258 and a line for each (the first ten) for several.
// Returns how many failed and the changes of the records written (a tag edit, to undo).
CRecordTagWrites WritePropertyTags(QWidget* parent, const std::vector<CAudioFile*>& records,
                                   const CMp3PropertyValues& values, const CStringTable& strings,
                                   IReporter& reporter);

// Whether a change from `before` to `after` can move files between categories of the tree
// organised by `organisation` (0 artist/album, 1 genre/artist, 2 album/artist): the artist
// changed; or the genre under genre/artist; or the album under the two others.
bool PropertiesNeedIndexRebuild(const CMp3PropertyValues& before, const CMp3PropertyValues& after,
                                Organisation organisation);
// The same test on what `records` hold before and after a write: a text cut to its ID3v1 field
// moves a file as an edit does. `before` holds PropertyValuesFromRecord of each record.
bool RecordsNeedIndexRebuild(const std::vector<CMp3PropertyValues>& before,
                             const std::vector<CAudioFile*>& records, Organisation organisation);

// CMp3PropertyPage1: the ID3 tag page.
class CMp3PropertyPage1 : public QWidget {
public:
  // `dialogTexts`: the texts of dialog 103 by control number (the caption under 0). `options`
  // (may be null: ID3v1 only) say whether edits reach ID3v2 tags: the boxes then take texts of
  // any length; else they keep the ID3v1 tag's limits and a text it cannot hold is refused.
  CMp3PropertyPage1(const CStringTable& dialogTexts, const CAudioOptions* options = nullptr,
                    QWidget* parent = nullptr);

  // Puts `values` into the controls; genre numbers of 149 and above leave the list unselected; a
  // track of -1 leaves its box empty and disabled.
  void SetValues(const CMp3PropertyValues& values);
  // The controls' values; an unselected genre list keeps the genre set by SetValues.
  CMp3PropertyValues Values() const;
  // False, with the standard message in `message`, when a box holds more than its limit and the
  // user changed it. A longer text that SetValues put there (an ID3v2 text, a long file name) is
  // accepted as it is: writing the tag cuts it to its field. Where only ID3v1 tags are written,
  // also false, with string 256 from `strings`, when a text the user changed cannot be held by
  // one (letters its code page lacks, too many bytes, a track above 255): nothing is written
  // then. A track above 65535 is refused with string 222.
  bool Validate(std::string& message, const CStringTable& strings) const;

  QLineEdit* Edit(int controlId) const;
  QComboBox* GenreList() const { return m_pGenre; }

private:
  QLineEdit* m_pTitle;
  QLineEdit* m_pArtist;
  QLineEdit* m_pAlbum;
  QLineEdit* m_pDate;
  QLineEdit* m_pComment;
  QLineEdit* m_pTrack;
  QComboBox* m_pGenre;
  const CAudioOptions* m_pOptions;
  int m_nGenreWithoutEntry = 148;
  CMp3PropertyValues m_set;  // what SetValues put into the boxes
};

// CMp3PropertySheet: the modal sheet (caption string 102) holding the page, OK and Cancel, no
// Apply button. OK is refused while the page does not validate.
class CMp3PropertySheet : public QDialog {
public:
  CMp3PropertySheet(const CStringTable& strings, const CStringTable& dialogTexts, IReporter& reporter,
                    QWidget* parent = nullptr, const CAudioOptions* options = nullptr);

  CMp3PropertyPage1& Page() const { return *m_pPage; }
  void accept() override;
  // Shows `cover` beside the page, with its size in pixels and bytes below it; a null cover
  // shows nothing (the sheet is as without covers).
  void ShowCover(const CCover& cover);
  QLabel* CoverLabel() const { return m_pCover; }
  QLabel* CoverSizeLabel() const { return m_pCoverSize; }
  // The box a cover is fitted to, in pixels of the screen (not device pixels).
  static constexpr int kCoverBox = 160;

private:
  const CStringTable& m_strings;
  IReporter& m_reporter;
  QTabWidget* m_pTabs;
  CMp3PropertyPage1* m_pPage;
  QWidget* m_pCoverColumn;
  QLabel* m_pCover;
  QLabel* m_pCoverSize;
};

enum class PropertiesOutcome { Cancelled, RefreshList, RebuildIndex };

// The properties command on `records` (the selection, top to bottom): the sheet pre-filled from
// the record when there is exactly one, with the file's cover read as it opens; on OK every
// record's tag is written (WritePropertyTags). The caller then hands `changes` (the records
// written, when given) to the change path, the index built again or the list refreshed as the
// outcome says.
PropertiesOutcome RunPropertiesSheet(QWidget* parent, const std::vector<CAudioFile*>& records,
                                     Organisation organisation, const CStringTable& strings,
                                     IReporter& reporter, const IResourceModule* resources,
                                     std::vector<CFileChange>* changes = nullptr);
