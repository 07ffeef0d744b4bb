#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "audio/Id3v1Tag.h"
#include "catalogue/FileChange.h"
#include "rename_export/NamePattern.h"

class CAudioFile;
class CStringTable;
class IReporter;
class IResourceModule;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
enum class Organisation : int;

inline constexpr int kTagsFromNameDialog = 191;
enum : int {
  IDC_FROMNAME_PATTERN = 1070,
};

// Strings of the dialog and of the patterns it refuses.
inline constexpr int kStringNameNoMatch = 277;         // "does not match the pattern"
inline constexpr int kStringMatchCount = 278;          // "%1 of %2 files match the pattern"
inline constexpr int kStringPatternEmptyPart = 330;    // "A folder part of the pattern is empty."
inline constexpr int kStringPatternLonePercent = 331;  // "The pattern holds a %1 that names no field..."
inline constexpr int kStringPatternUnknown = 332;      // "%1 is no field; the fields are %2"
inline constexpr int kStringPatternTwice = 333;        // "%1 is named twice."
inline constexpr int kStringPatternTouch = 334;        // "%1: two fields need text between them."
inline constexpr int kStringPatternNoField = 335;      // "The pattern names no field."

// The reason `error` gives, from `strings`.
std::string NamePatternMessage(const CNamePatternError& error, const CStringTable& strings);

// CTagsFromNameDialog: the pattern over the names (an editable list: the last one used, then
// common ones) and a table of every file with the values the pattern reads out of its name,
// shown again at each change of the pattern; the files it does not match are marked, and a count
// says how many it does. OK is offered while the pattern reads at least one file.
class CTagsFromNameDialog : public QDialog {
public:
  // `records` in the order of the list (not owned); `pattern` the one the box starts with.
  CTagsFromNameDialog(const CStringTable& dialogTexts, const CStringTable& strings,
                      std::vector<CAudioFile*> records, const std::string& pattern,
                      QWidget* parent = nullptr);

  // After OK: the pattern, and the tag values of each file it matched (the others are left out).
  std::string PatternText() const;
  struct CWrite {
    CAudioFile* pRecord = nullptr;
    CTagValues values;
  };
  std::vector<CWrite> Writes() const;

  QComboBox* PatternBox() const { return m_pPattern; }
  QTreeWidget* Table() const { return m_pTable; }
  QLabel* Count() const { return m_pCount; }
  QPushButton* OkButton() const { return m_pOk; }

private:
  // The table and the count for the pattern typed.
  void ShowValues();

  const CStringTable& m_strings;
  std::vector<CAudioFile*> m_records;
  std::optional<CNamePattern> m_pattern;
  QComboBox* m_pPattern;
  QTreeWidget* m_pTable;
  QLabel* m_pCount;
  QPushButton* m_pOk;
};

// The command on `records` (the selection, top to bottom): the dialog opened with the pattern
// `pattern` (which takes the one confirmed); on OK the files it matched are written through the
// tag writes of the properties sheet (WriteRecordTags: several behind a progress dialog, the
// failures told in one message). Nothing when cancelled; else the changes of the files written
// (one step to undo, for the change path), and whether the tags changed move files between the
// categories of `organisation`.
struct CTagsFromNameOutcome {
  std::vector<CFileChange> changes;
  bool bRebuildIndex = false;
};
std::optional<CTagsFromNameOutcome> RunTagsFromNameCommand(QWidget* parent,
                                                           const std::vector<CAudioFile*>& records,
                                                           std::string& pattern, Organisation organisation,
                                                           const CStringTable& strings, IReporter& reporter,
                                                           const IResourceModule* resources);
