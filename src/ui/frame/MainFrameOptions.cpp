// The options command: the sheet filled from the settings members, and on OK its values applied
// in order, the panes told, the address searched again when the kinds of files read changed.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "catalogue/Columns.h"
#include "platform/Utf8Case.h"
#include "rename_export/RenameFormat.h"
#include "resources/PluginInfo.h"
#include "settings/Reporter.h"
#include "ui/MelodromeApp.h"
#include "ui/dialogs/OptionSheet.h"
#include "ui/frame/MainFrame.h"

namespace {
constexpr int kStringRestart = 190;  // "You have to restart [ melodrome ] ... \nRestart Now ?"
}

IReporter& CMainFrame::Reporter() {
  if (m_context.m_pReporter != nullptr) return *m_context.m_pReporter;
  if (!m_pOwnReporter) m_pOwnReporter = std::make_unique<CMessageBoxReporter>(m_strings, &m_pSelf);
  return *m_pOwnReporter;
}

bool CMainFrame::StartAgain() const {
  const QString folder = m_settings.InstallPath.empty()
                             ? QCoreApplication::applicationDirPath()
                             : QFile::decodeName(QByteArray::fromStdString(m_settings.InstallPath));
  return QProcess::startDetached(QCoreApplication::applicationFilePath(), {},
                                 QDir(folder).exists() ? folder : QCoreApplication::applicationDirPath());
}

void CMainFrame::RunOptions() {
  const CStringTable& strings = m_strings;
  const std::string noPlugin = strings.Get(kStringNoPlugin);
  COptionValues values;
  values.settings = m_settings;
  CMainFileListPane* list = MainFileList();
  values.columns = list != nullptr ? list->ColumnDescriptors()
                                   : LoadColumns(m_context.m_pStore != nullptr ? m_context.m_pStore->Profile()
                                                                               : CProfile(),
                                                 m_settings.ColumnsSettings, strings);
  if (m_context.m_pStore != nullptr) {
    values.formats = LoadRenameFormats(*m_context.m_pStore, m_strings);
    // Read again: only the sheet changes it, but another program may have.
    values.defaultFormat = ReadDefaultFormatPosition(*m_context.m_pStore);
  }
  values.settings.Plugin = Utf8ToUpper(m_settings.Plugin.empty() ? noPlugin : m_settings.Plugin);

  COptionSheetContext context;
  context.resources = m_context.m_pResources;
  context.strings = &strings;
  context.reporter = &Reporter();
  context.highlight =
      QColor(m_settings.HighlightColor.red, m_settings.HighlightColor.green, m_settings.HighlightColor.blue);
  context.pluginFolder = m_settings.PluginFolder;
  context.language = LanguageFromEnvironment();
  COptionSheet sheet(context, this);
  sheet.SetValues(std::move(values));
  if (sheet.exec() != QDialog::Accepted) return;

  COptionValues& chosen = sheet.Values();
  chosen.settings.DefaultFormat = chosen.defaultFormat;
  COptionsHooks hooks;
  hooks.saveColumnSettings = [&chosen](CProfile& profile) { SaveColumnSettings(chosen.columns, profile); };
  hooks.saveRenameFormats = [&chosen](CProfile& profile) { SaveRenameFormats(profile, chosen.formats); };
  COptionsResult result;
  if (m_context.m_pStore != nullptr)
    result = SaveConfirmedOptions(*m_context.m_pStore, m_settings, chosen.settings, hooks, noPlugin);
  if (list != nullptr) list->SetColumnLayout(chosen.columns);
  UpdateTrayIcon();
  const bool restart = result.bPluginChanged && Reporter().AskYesNo(strings.Get(kStringRestart));
  SendHint(DocumentHint::HINT_SETTINGS_CHANGED);
  if (result.bSearchAgain) RunRebuild();
  if (!restart) return;
  m_bRestartAtExit = true;
  // The exit command, as from the menu, once this command has returned; after the search just
  // started, if any, so that the new program finds the caches it wrote.
  if (m_pDocument && m_pDocument->IsSearching()) {
    m_bCloseAfterCatalogue = true;
    return;
  }
  QMetaObject::invokeMethod(
      this, [this] { close(); }, Qt::QueuedConnection);
}
