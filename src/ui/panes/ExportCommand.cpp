#include "ui/panes/ExportCommand.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "rename_export/Export.h"
#include "rename_export/ExportPath.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"
#include "settings/Settings.h"
#include "ui/FileFilters.h"

namespace {

// The output file chosen in the save-file dialog, with the chosen filter's extension; nullopt when
// the dialog was cancelled. The dialog's own question would concern the name typed, before the
// extension is added; the file really written is asked about instead, and No brings the dialog
// back as the user left it.
std::optional<std::string> ChooseOutputPath(QWidget* parent, const CStringTable& strings,
                                            IReporter& reporter) {
  const QStringList filters = QtFileFilters(strings.Get(kStringExportFilters));
  QString initial = QDir::currentPath();
  int filter = 1;
  for (;;) {
    const std::optional<CSaveDialogAnswer> answer = RunSaveFileDialog(parent, initial, filters, filter);
    if (!answer) return std::nullopt;
    std::string path =
        ExportOutputPath(QFile::encodeName(answer->m_strPath).toStdString(), answer->m_nFilter);
    if (MayWriteFile(path, strings, reporter)) return path;
    initial = answer->m_strPath;
    filter = answer->m_nFilter;
  }
}

}  // namespace

bool RunExportCommand(QWidget* parent, const std::vector<CAudioFile*>& records,
                      const CExportSettings& settings, const CStringTable& strings, IReporter& reporter) {
  if (records.empty()) return false;
  std::string path;
  if (settings.ChooseFile) {
    std::optional<std::string> chosen = ChooseOutputPath(parent, strings, reporter);
    if (!chosen) return false;
    path = std::move(*chosen);
  } else {
    path = settings.Filename;
  }
  const std::vector<const CAudioFile*> list(records.begin(), records.end());
  errno = 0;
  if (!ExportRecords(path, list, settings)) {
    const std::string reason = errno != 0 ? std::strerror(errno) : std::string();
    std::string text = strings.Get(kStringExportFailed);
    // A plug-in made before this text existed has none.
    if (text.empty()) text = "The information could not be exported:\n%1";
    reporter.ShowMessage(ReplaceArg1(text, path.empty()     ? reason
                                           : reason.empty() ? path
                                                            : path + ": " + reason),
                         IReporter::Icon::Warning);
    return false;
  }
  reporter.ShowMessage(strings.Get(kStringExportDone), IReporter::Icon::Information);
  return true;
}
