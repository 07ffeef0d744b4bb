#include "installer/InstallerApp.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QTranslator>

#include <clocale>
#include <iostream>

#include "installer/InstallDialog.h"
#include "installer/ResourcePayloads.h"
#include "installer/SetupCommandLine.h"
#include "installer/SetupStrings.h"

int CInstallerApp::Run(int argc, char* argv[]) {
  const Language language = LanguageFromEnvironment();
  const CStringTable strings = SetupStringTable(language);
  const CSetupArguments arguments =
      ParseSetupArguments(std::vector<std::string>(argv + 1, argv + argc), strings);
  if (!arguments.m_strError.empty()) {
    std::cerr << arguments.m_strError << "\n";
    return 2;
  }
  if (arguments.m_bHelp) {
    std::cout << strings.Get(setup_string::kHelp) << "\n";
    return 0;
  }
  const CResourcePayloads payloads;
  const std::string folder = arguments.m_bFolderGiven ? arguments.m_strFolder : DefaultInstallFolder();
  // Without the dialog no display is needed, so scripts and tests run anywhere.
  if (arguments.m_bUnattended) {
    // The system's reasons (errno texts) in the user's language, as the dialog has them.
    std::setlocale(LC_MESSAGES, "");
    CInstallOptions options{InstallFolderFromText(folder), arguments.m_bShortcuts, language};
    return RunUnattended(options, payloads, SetupPlacesFromEnvironment(), strings, std::cerr);
  }

  QApplication application(argc, argv);
  // Qt's own texts (the Yes and No of the questions, the folder browser) in the same language,
  // where the system has Qt's translations.
  QTranslator qtTexts;
  if (language == Language::French &&
      qtTexts.load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qtTexts);
  }
  CInstallDialog dialog(payloads, SetupPlacesFromEnvironment(), strings, language);
  dialog.SetFolder(QFile::decodeName(QByteArray::fromStdString(folder)));
  dialog.SetAddShortcuts(arguments.m_bShortcuts);
  QObject::connect(
      &dialog, &CInstallDialog::StartRequested,
      [](const QString& program, const QString& where) { QProcess::startDetached(program, {}, where); });
  // As the unattended mode: 1 for an installation that did not do everything (a cancelled
  // dialog installed nothing and failed at nothing).
  return dialog.exec() == QDialog::Accepted && !dialog.Succeeded() ? 1 : 0;
}
