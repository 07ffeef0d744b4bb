#include "ui/FileFilters.h"

#include <sys/stat.h>

#include <QFileDialog>
#include <QFileInfo>

#include "rename_export/ExportPath.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"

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

bool MayWriteFile(const std::string& path, const CStringTable& strings, IReporter& reporter) {
  struct stat st {};
  // A dangling symbolic link is there too: the save would replace it.
  if (::lstat(path.c_str(), &st) != 0) return true;
  std::string question = strings.Get(kStringReplaceFile);
  // A plug-in made before this text existed has none.
  if (question.empty()) question = "'%1' already exists.\nDo you want to replace it?";
  return reporter.AskYesNoDefaultNo(ReplaceArg1(question, path));
}

std::optional<CSaveDialogAnswer> RunSaveFileDialog(QWidget* parent, const QString& initial,
                                                   const QStringList& filters, int filter) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(QString());
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // The filter first: choosing one rewrites the extension of a name already typed in.
  if (filter >= 1 && filter <= filters.size()) dialog.selectNameFilter(filters.at(filter - 1));
  const QFileInfo place(initial);
  if (initial.isEmpty() || place.isDir()) {
    if (!initial.isEmpty()) dialog.setDirectory(initial);
  } else {
    dialog.setDirectory(place.absolutePath());
    dialog.selectFile(place.fileName());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  CSaveDialogAnswer answer;
  answer.m_strPath = dialog.selectedFiles().front();
  answer.m_nFilter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  if (answer.m_nFilter < 1) answer.m_nFilter = 1;
  return answer;
}
