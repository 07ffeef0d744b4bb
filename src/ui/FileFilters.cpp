#include "ui/FileFilters.h"

#include "rename_export/ExportPath.h"

QStringList QtFileFilters(std::string_view filterText) {
  QStringList filters;
  for (const CFileFilter& filter : ParseFilterText(filterText)) {
    const QString description = QString::fromStdString(filter.Description).trimmed();
    const QString pattern = QString::fromStdString(filter.Pattern);
    // Qt reads a filter's patterns from the parentheses at its end; not every description
    // carries them.
    filters << (description.endsWith(QLatin1Char('(') + pattern + QLatin1Char(')'))
                    ? description
                    : description + QStringLiteral(" (") + pattern + QLatin1Char(')'));
  }
  return filters;
}
