#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "rename_export/RenameFiles.h"
#include "rename_export/RenameFormat.h"

class CAudioFile;
class CProfile;
class CStringTable;
class IReporter;
class IResourceModule;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTreeWidget;
class QVBoxLayout;

inline constexpr int kRenameDialog = 180;
inline constexpr int kStringNoRenameFormat = 158;  // "No predefined format found. ..."
inline constexpr int kStringFilesRenamed = 220;    // "%1 file(s) renamed"
inline constexpr int kStringFilesKeptNames = 221;  // "%1 of %2 not renamed"
// The preview of a rename of several files.
inline constexpr int kStringOldName = 270;            // "Old name"
inline constexpr int kStringNewName = 271;            // "New name"
inline constexpr int kStringNameUnchanged = 272;      // "unchanged"
inline constexpr int kStringNameExists = 273;         // "a file of this name exists: it keeps its name"
inline constexpr int kStringNameSameAsEarlier = 274;  // "same new name as %1: it keeps its name"
inline constexpr int kStringNameInvalid = 275;        // "no file can bear this name: it keeps its name"
inline constexpr int kStringRenameCount = 276;        // "%1 of %2 files will be renamed"

// Control numbers of dialog 180.
enum : int {
  IDC_RENAME_FREE = 1060,
  IDC_RENAME_FORMAT = 1061,
  IDC_RENAME_NAME = 1062,
  IDC_RENAME_LIST = 1063,
};

// CRenameDialog: a free name for one file, or one of the predefined formats for any number. The
// formats are read from the settings each time the dialog opens; the dialog writes no setting.
class CRenameDialog : public QDialog {
public:
  // `settings` holds the formats ("FormatCount", "Format%d"); `defaultPosition` is the default
  // format's position ("DefaultFormat" as the program holds it). Both are read when it opens.
  CRenameDialog(const CStringTable& dialogTexts, const CStringTable& strings, IReporter& reporter,
                const CProfile& settings, int defaultPosition, QWidget* parent = nullptr);

  // The record whose name the formats' preview shows (the first selected file; not owned).
  void SetPreviewRecord(const CAudioFile* record) { m_pPreview = record; }
  // The files to rename, in order (not owned). With more than one, the dialog lists each file's
  // old and new name under the chosen format, marking those that would keep their names (a file
  // of the new name exists, an earlier one takes it, no file can bear it) and those already so
  // named, with how many will be renamed.
  void SetRecords(std::vector<CAudioFile*> records) { m_records = std::move(records); }
  // Exactly one file is renamed.
  void SetSingle(bool single) { m_bSingle = single; }
  // The name the box starts with (a file name: the bytes the file system gave).
  void SetNewName(std::string name) { m_strNewName = std::move(name); }

  // Loads the formats and chooses the mode; without formats for several files, shows message
  // 158 and returns Rejected at once. In the free-name mode the box has the focus with its text
  // selected, so typing replaces the name and Enter confirms.
  int exec() override;
  void accept() override;

  // After OK: whether a format was chosen, that format, and the text of the box.
  bool FormatChosen() const { return m_bFormatChosen; }
  const CRenameFormat& ChosenFormat() const { return m_chosen; }
  const std::string& NewName() const { return m_strNewName; }
  // 0 free name, 1 predefined format.
  int Mode() const { return m_nMode; }

  QRadioButton* FreeNameButton() const { return m_pFree; }
  QRadioButton* FormatButton() const { return m_pFormat; }
  QComboBox* FormatList() const { return m_pList; }
  QLineEdit* NameEdit() const { return m_pName; }
  // The preview of several files (null for one): a row a file, the old name, the new one and a
  // note; and the count under it.
  QTreeWidget* PreviewTable() const { return m_pTable; }
  QLabel* PreviewCount() const { return m_pCount; }

private:
  // False when the dialog is to close as cancelled (message 158 shown).
  bool Open();
  void SetFreeNameMode();
  void SetFormatMode();
  // The preview record's name under the selected format into the box, then the format mode.
  void ShowFormatName();
  const CRenameFormat* SelectedFormat() const;
  // The preview table of several files, under the name box; filled for the selected format (the
  // new names empty without one).
  void AddPreviewTable();
  void ShowPreview();

  const CStringTable& m_strings;
  IReporter& m_reporter;
  const CProfile& m_settings;
  int m_nDefaultPosition;
  const CAudioFile* m_pPreview = nullptr;
  std::vector<CAudioFile*> m_records;
  bool m_bSingle = false;
  std::string m_strNewName;
  QString m_shownName;  // the box's first text, which stands for m_strNewName unchanged
  bool m_bFormatChosen = false;
  int m_nMode = 0;
  CRenameFormat m_chosen;
  CRenameFormatList m_formats;  // the entries' formats, owned by the dialog

  QRadioButton* m_pFree;
  QRadioButton* m_pFormat;
  QComboBox* m_pList;
  QLineEdit* m_pName;
  QVBoxLayout* m_pLayout = nullptr;
  QTreeWidget* m_pTable = nullptr;
  QLabel* m_pCount = nullptr;
};

// The Rename command on `records` (the selection in display order): the dialog opened on the
// first of them; on OK the renames, in that order (a chosen format for every record, else the
// typed name for the first). nullopt when cancelled. The caller refreshes its list and caches.
std::optional<CRenameReport> RunRenameCommand(QWidget* parent, const std::vector<CAudioFile*>& records,
                                              const CProfile& settings, int defaultPosition,
                                              const CStringTable& strings, IReporter& reporter,
                                              const IResourceModule* resources);

// The status text after a rename: how many of the files tried kept their names (string 221), or
// how many were renamed (220) when none did.
std::string RenameStatusText(const CRenameReport& report, const CStringTable& strings);
