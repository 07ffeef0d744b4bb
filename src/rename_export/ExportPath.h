#pragma once

#include <string>
#include <string_view>
#include <vector>

// The save-file filters of the Export command (string 165), by their 1-based position in the
// filter text, as the dialog reports the chosen one.
enum class ExportFileFilter : int { Text = 1, Html = 2, Other = 3 };

// The output path of the Export command for the path entered in the save-file dialog: with the
// text filter the entered path followed by ".txt", with the HTML filter followed by ".htm", unless
// it already ends with that extension in any case ("list.txt" and "LIST.TXT" stay as typed,
// "list.htm" gives "list.htm.txt"); with any other filter unchanged.
std::string ExportOutputPath(std::string_view enteredPath, int filterIndex);
std::string ExportOutputPath(std::string_view enteredPath, ExportFileFilter filter);

// One filter of a filter text such as string 165.
struct CFileFilter {
  std::string Description;  // "Text file (*.txt)"
  std::string Pattern;      // "*.txt"; several patterns are separated by ";"
};

// Splits a filter text of the form "description|pattern|description|pattern|...|" into its
// filters, in order. A trailing description without a pattern is dropped; empty pieces stay as
// they are ("Other extension " keeps its trailing space).
std::vector<CFileFilter> ParseFilterText(std::string_view filterText);
