#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

class CStringTable;
class IReporter;
class QWidget;

// The filters of a file dialog from a filter text of the string table ("Text file (*.txt)|*.txt|
// ..."), in order, each in the form Qt reads: its description with the patterns in parentheses
// at its end (added when the description does not already end with them).
QStringList QtFileFilters(std::string_view filterText);

// String 199, "'%1' already exists.\nDo you want to replace it?".
inline constexpr int kStringReplaceFile = 199;

// Whether a save may write the file at `path`: nothing is there, or the user answers Yes to
// string 199 about it, No being the answer of a stray Enter. A save dialog asks about the name
// typed, before the type's extension is added; this asks about the file really written.
bool MayWriteFile(const std::string& path, const CStringTable& strings, IReporter& reporter);

// What a save-file dialog answered: the path as typed or picked, and the filter chosen (1 first).
struct CSaveDialogAnswer {
  QString m_strPath;
  int m_nFilter = 1;
};

// The platform's save-file dialog with `filters` (Qt form), the filter `filter` (1 first) chosen,
// opening in `initial`: a folder, or a file whose folder it opens with its name typed in (empty:
// the working folder, no name). No default extension, and no question of its own about replacing
// a file: the caller adds the filter's extension and asks about that file (MayWriteFile).
// nullopt when cancelled.
std::optional<CSaveDialogAnswer> RunSaveFileDialog(QWidget* parent, const QString& initial,
                                                   const QStringList& filters, int filter);
