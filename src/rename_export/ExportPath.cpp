/*
 * Settles the output path of an export from the chosen filter number, and cuts a dialog's filter
 * text at its bars into description and pattern pairs.
 */
#include "rename_export/ExportPath.h"

#include "platform/Paths.h"

std::string ExportOutputPath(std::string_view enteredPath, int filterIndex) {
  switch (filterIndex) {
    case static_cast<int>(ExportFileFilter::Text):
      return WithExtension(enteredPath, ".txt");
    case static_cast<int>(ExportFileFilter::Html):
      return WithExtension(enteredPath, ".htm");
    default:
      return std::string(enteredPath);
  }
}

std::string ExportOutputPath(std::string_view enteredPath, ExportFileFilter filter) {
  return ExportOutputPath(enteredPath, static_cast<int>(filter));
}

std::vector<CFileFilter> ParseFilterText(std::string_view filterText) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  // A bar at the very end starts no further piece, while two bars in a row give an empty one:
  // "a|b||" is cut into "a", "b" and "", which makes one filter.
  while (from < filterText.size()) {
    const std::size_t bar = filterText.find('|', from);
    if (bar == std::string_view::npos) {
      pieces.emplace_back(filterText.substr(from));
      break;
    }
    pieces.emplace_back(filterText.substr(from, bar - from));
    from = bar + 1;
  }
  std::vector<CFileFilter> filters;
  for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) filters.push_back({pieces[i], pieces[i + 1]});
  return filters;
}
