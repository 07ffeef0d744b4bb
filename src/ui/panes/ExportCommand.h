#pragma once

#include <vector>

class CAudioFile;
class CStringTable;
class IReporter;
class QWidget;
struct CExportSettings;

// String numbers of the Export command.
inline constexpr int kStringExportDone = 164;     // "Information has been successfully exported ! "
inline constexpr int kStringExportFilters = 165;  // "Text file (*.txt)|*.txt|HTML file (*.htm)|*.htm|..."
inline constexpr int kStringExportFailed = 211;   // "The information could not be exported:\n%1"

// The Export command on `records` (a pane's selection in display order): with "ChooseFile" the
// save dialog (filters of string 165, the current folder) gives the path and the chosen filter
// its extension (none added to a name that has it), and a file already at that path is written
// only after string 199 is answered Yes; otherwise "Filename" is the path. The built-in template
// or, with "DefaultFormat" 0, the definition file; "ReinitFile" empties the file first. String 164
// on success; string 211 with the path and the reason when the file could not be written (it is
// then as it was); nothing on cancel or without records. Returns whether it was written.
bool RunExportCommand(QWidget* parent, const std::vector<CAudioFile*>& records,
                      const CExportSettings& settings, const CStringTable& strings, IReporter& reporter);
