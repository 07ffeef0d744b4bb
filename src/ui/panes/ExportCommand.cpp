/*
 * Runs one export from path to message: the path comes from the save dialog or the settings,
 * ExportRecords writes the file, and the reporter shows the outcome. Cancelling the dialog returns
 * before anything is written or reported.
 */
#include "ui/panes/ExportCommand.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <string>

#include "rename_export/Export.h"
#include "rename_export/ExportPath.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"
#include "settings/Settings.h"
#include "ui/FileFilters.h"

bool RunExportCommand(QWidget* parent, const std::vector<CAudioFile*>& records,
                      const CExportSettings& settings, const CStringTable& strings, IReporter& reporter) {
  if (records.empty()) return false;
  std::string path;
  if (settings.ChooseFile) {
    const QStringList filters = QtFileFilters(strings.Get(kStringExportFilters));
    QFileDialog dialog(parent, QString(), QDir::currentPath());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    // Counts from 1: the first filter gives 1, and a name not found in the list gives 0, since
    // indexOf then returns -1.
    const int filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    path = ExportOutputPath(QFile::encodeName(dialog.selectedFiles().front()).toStdString(), filterIndex);
  } else {
    path = settings.Filename;
  }
  const std::vector<const CAudioFile*> list(records.begin(), records.end());
  // Cleared so that an error left by some earlier call is not shown as the reason for this
  // failure.
  errno = 0;
  if (!ExportRecords(path, list, settings)) {
    const std::string reason = errno != 0 ? std::strerror(errno) : std::string();
    std::string text = strings.Get(kStringExportFailed);
    // A plug-in made before this text existed has none.
    if (text.empty()) text = "The information could not be exported:\n%1";
    // With both parts known the text reads like "out.txt: Permission denied"; an empty path or
    // reason drops out together with the colon.
    reporter.ShowMessage(ReplaceArg1(text, path.empty()     ? reason
                                           : reason.empty() ? path
                                                            : path + ": " + reason),
                         IReporter::Icon::Warning);
    return false;
  }
  reporter.ShowMessage(strings.Get(kStringExportDone), IReporter::Icon::Information);
  return true;
}
