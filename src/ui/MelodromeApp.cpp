#include "ui/MelodromeApp.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <iostream>
#include <string_view>
#include <utility>

#include "audio/AudioOptions.h"
#include "catalogue/MelodromeDoc.h"
#include "platform/Memory.h"
#include "platform/Paths.h"
#include "rename_export/RenameFormat.h"
#include "ui/FrameDocument.h"
#include "ui/PluginModule.h"
#include "ui/ResourcePictures.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/SplashWindow.h"

CStartupOptions ParseStartupArguments(const QStringList& arguments) {
  CStartupOptions options;
  bool haveAddress = false;
  for (const QString& argument : arguments) {
    if (argument.compare(QLatin1String("--minimized"), Qt::CaseInsensitive) == 0) {
      options.m_bMinimized = true;
      continue;
    }
    if (argument.size() > 1 &&
        (argument.front() == QLatin1Char('/') || argument.front() == QLatin1Char('-'))) {
      const QString flag = argument.mid(1);
      if (flag.compare(QLatin1String("Embedding"), Qt::CaseInsensitive) == 0 ||
          flag.compare(QLatin1String("Automation"), Qt::CaseInsensitive) == 0) {
        options.m_bSplash = false;
        continue;
      }
      if (argument.front() == QLatin1Char('-')) continue;
    }
    if (!haveAddress && !argument.isEmpty()) {
      // File names are bytes here: hand the argument on as the system gave it.
      options.m_strAddress = QFile::encodeName(argument).toStdString();
      haveAddress = true;
    }
  }
  return options;
}

std::optional<std::string> InformationRequested(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--version") return std::string("melodrome " MELODROME_VERSION "\n");
    if (argument == "--help" || argument == "-h") {
      return std::string(
          "Usage: melodrome [OPTION]... [ADDRESS]\n"
          "Browse the MP3 files and playlists of ADDRESS: a folder, a mounted drive, or \"*\" for\n"
          "the favourite addresses. Without ADDRESS, the address opened last.\n"
          "\n"
          "  --minimized               start hidden in the notification area\n"
          "  -Embedding, -Automation   start without the splash window\n"
          "  --help                    show this help and exit\n"
          "  --version                 show the program version and exit\n"
          "\n"
          "Settings: $XDG_CONFIG_HOME/melodrome/melodrome.ini, or the file named by MELODROME_INI.\n"
          "The interface is French when LC_ALL, LC_MESSAGES or LANG (the first one set) starts\n"
          "with \"fr\", English otherwise. See also melodrome-cli --help.\n");
    }
  }
  return std::nullopt;
}

namespace {

QMessageBox::Icon BoxIcon(IReporter::Icon icon) {
  switch (icon) {
    case IReporter::Icon::Information:
      return QMessageBox::Information;
    case IReporter::Icon::Warning:
      return QMessageBox::Warning;
    case IReporter::Icon::Error:
      return QMessageBox::Critical;
    case IReporter::Icon::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::Information;
}

// What the records read from the settings follows them when the options change, so that the
// search that may come next reads files by the new rules.
class CAudioOptionsFollower final : public IDocumentObserver {
public:
  CAudioOptionsFollower(CAudioOptions& options, const CAppSettings& settings)
      : m_options(options), m_settings(settings) {}
  void OnDocumentUpdate(DocumentHint hint) override {
    if (hint != DocumentHint::HINT_SETTINGS_CHANGED) return;
    m_options.SetDefaultVbrBitrate(m_settings.DefaultVbrBitrate);
    m_options.SetReadId3v2(m_settings.ReadID3v2);
    m_options.SetWriteId3v2(m_settings.WriteID3v2);
  }

private:
  CAudioOptions& m_options;
  const CAppSettings& m_settings;
};

}  // namespace

QWidget* CMessageBoxReporter::Owner() const {
  // While the main window is hidden (the compact browser shows instead), the box belongs to the
  // window the user works in.
  QWidget* main = *m_parent;
  if (main != nullptr && main->isVisible()) return main;
  QWidget* active = QApplication::activeWindow();
  return active != nullptr ? active : main;
}

void CMessageBoxReporter::ShowMessage(const std::string& text, Icon icon) {
  QMessageBox box(BoxIcon(icon), QString::fromStdString(m_strings.Get(57344)), QString::fromStdString(text),
                  QMessageBox::Ok, Owner());
  box.exec();
}

bool CMessageBoxReporter::AskYesNo(const std::string& text) {
  return Ask(text, false);
}

bool CMessageBoxReporter::AskYesNoDefaultNo(const std::string& text) {
  return Ask(text, true);
}

bool CMessageBoxReporter::Ask(const std::string& text, bool defaultNo) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(m_strings.Get(57344)),
                  QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No, Owner());
  box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

CMelodromeApp::CMelodromeApp(std::string settingsPath) : m_strSettingsPath(std::move(settingsPath)) {}

CMelodromeApp::~CMelodromeApp() {
  ExitInstance();
}

bool CMelodromeApp::InitInstance(const QStringList& arguments) {
  // 1. The command line: the splash switches, our address and --minimized.
  m_options = ParseStartupArguments(arguments);
  CSplashWindow::EnableSplash(m_options.m_bSplash);

  // 2. "Setup": the plug-in and the plug-in folder.
  m_pStore = std::make_unique<CIniSettingsStore>(m_strSettingsPath);
  const std::string programFolder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
  ReadSetupSettings(*m_pStore, programFolder, m_settings);

  // 3. The resource module, before any text is used: an accepted plug-in's, with no fallback,
  // else the program's own, whose menus and dialogs speak the language of its string tables.
  const Language language = LanguageFromEnvironment();
  m_pResources = LoadResourcePlugin(m_settings.PluginFolder, m_settings.Plugin, language);
  if (!m_pResources) m_pResources = std::make_unique<CBuiltInResourceModule>(language);
  m_strings = LoadStringTable(*m_pResources, language);
  // Qt's own texts (the Yes and No of the questions, the file dialogs) in the language of ours,
  // which a plug-in's tables decide, where the system has Qt's translations.
  if (StringTableLanguage(*m_pResources, language) == Language::French) {
    auto qtTexts = std::make_unique<QTranslator>();
    if (qtTexts->load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(qtTexts.get())) {
      m_pQtTexts = std::move(qtTexts);
    }
  }
  // Icon 128 for the main window and every dialog.
  QApplication::setWindowIcon(LoadIcon(*m_pResources, 128));
  // 4-5. Drag and drop and the controls' look need no set-up with Qt.

  // 6. Every setting into the members.
  LoadSettings(*m_pStore, m_strings, DefaultMusicFolder(), m_settings);
  m_settings.MinimizeToSystray = true;
  // A first start: the settings file is given the built-in rename formats, where the user finds
  // them (and melodrome-cli's --format numbers them) to edit.
  if (!HoldsRenameFormats(m_pStore->Profile())) SaveRenameFormats(*m_pStore, BuiltInRenameFormats(m_strings));

  // 7-8. The document, the frame and its panes; the first search runs under the splash, on a
  // thread of its own, so that the splash and then the window go on answering.
  m_pBoxes = std::make_unique<CMessageBoxReporter>(m_strings, &m_pMainWindow);
  m_pReporter = std::make_unique<CUiThreadReporter>(*m_pBoxes);
  m_pAudioOptions =
      std::make_unique<CAudioOptions>(m_strings, m_pReporter.get(), m_settings.DefaultVbrBitrate,
                                      m_settings.ID3v1Encoding, m_settings.ReadID3v2);
  m_pAudioOptions->SetWriteId3v2(m_settings.WriteID3v2);
  m_pAudioOptions->SetId3v2Version(m_settings.ID3v2Version);
  CDocumentServices services;
  services.m_pAudioOptions = m_pAudioOptions.get();
  services.m_pStrings = &m_strings;
  services.m_pReporter = m_pReporter.get();
  services.m_pSettingsStore = m_pStore.get();
  services.m_strCacheFallbackFolder = CacheFolder();
  services.m_strCacheLockFolder = DefaultPrivateFolder();
  m_pDocument = std::make_unique<CMelodromeDoc>(services, m_settings);
  m_pSearchThread = std::make_unique<CSearchThread>();
  m_pDocument->SetSearchRunner(m_pSearchThread.get());
  // What other programs change is taken in: the catalogue read from the caches is checked
  // against the disk on a thread of its own, then followed while open.
  m_pCheckThread = std::make_unique<CSearchThread>();
  m_pDocument->SetCheckRunner(m_pCheckThread.get());
  m_pDocument->SetFollowChanges(true);
  m_pOptionsFollower = std::make_unique<CAudioOptionsFollower>(*m_pAudioOptions, m_settings);
  m_pDocument->AddObserver(m_pOptionsFollower.get());

  CFrameContext context;
  context.m_pResources = m_pResources.get();
  context.m_pStrings = &m_strings;
  context.m_pSettings = &m_settings;
  context.m_pStore = m_pStore.get();
  context.m_pReporter = m_pReporter.get();
  m_pFrame = std::make_unique<CMainFrame>(context);
  m_pMainWindow = m_pFrame.get();
  CMelodromeDoc* doc = m_pDocument.get();
  CMainFrame* frame = m_pFrame.get();
  m_pFrameDocument = std::make_unique<CFrameDocument>(*doc, [this, frame](const COpenResult& opened) {
    frame->SetDocumentTitle(QString::fromStdString(opened.m_strTitle));
    if (!m_bStarted) FinishStartup();
    // Once the window has shown the catalogue, what its reading left free goes back.
    QTimer::singleShot(0, [] { ReturnFreedMemory(); });
  });
  frame->SetDocument(m_pFrameDocument.get());
  doc->SetCheckObserver([this, frame](const CDiskCheckSummary& found) {
    frame->ShowDiskNotice(QString::fromStdString(CheckFoundText(found, m_strings)));
  });
  doc->SetWatchLimitObserver(
      [this, frame] { frame->ShowDiskNotice(QString::fromStdString(m_strings.Get(kStringWatchLimit))); });
  m_pProgressRelay = std::make_unique<CSearchProgressRelay>(*doc, *frame);
  doc->Search().SetObserver(m_pProgressRelay.get());
  CreatePanes(*this, *frame);
  OpenFirstAddress();
  return true;
}

void CMelodromeApp::FinishStartup() {
  m_bStarted = true;
  CSplashWindow::HoldSplash(false);
  // 9-10. Started minimized: only the notification icon; otherwise the show rule.
  CMainFrame* frame = m_pFrame.get();
  if (m_options.m_bMinimized) frame->SetHiddenInTray(frame->HasTrayIcon());
  frame->ApplyShowRule();
  if (m_options.m_bMinimized && !frame->HasTrayIcon()) frame->ShowMinimizedWindow();
  if (m_whenStarted) std::exchange(m_whenStarted, nullptr)();
}

void CMelodromeApp::WhenStarted(std::function<void()> then) {
  if (m_bStarted) {
    then();
    return;
  }
  m_whenStarted = std::move(then);
}

void CMelodromeApp::OpenFirstAddress() {
  // An address on the command line that cannot be opened gives way to the stored one, so the
  // window never starts empty for a typing mistake; the splash announces what is searched, and
  // the history keeps only what opened. The start-up ends with the first search
  // (FinishStartup), or at once when no address opens.
  const auto open = [this](const std::string& address) {
    m_pFrame->ShowSplash(address);
    CSplashWindow::HoldSplash(true);
    return m_pFrame->GoToAddress(address);
  };
  const std::string& given = m_options.m_strAddress;
  const std::string& stored = m_settings.FilePath;
  if (!given.empty()) {
    if (open(given)) {
      m_pFrame->AddToAddressBox(given);
      return;
    }
    std::cerr << "melodrome: cannot open " << given << ": "
              << AddressErrorText(m_pFrameDocument->LastOpenError()) << "; opening " << stored
              << " instead\n";
    // Refused at once, before any search: the splash of the given address was never seen.
    CSplashWindow::HideSplash();
  }
  if (!open(stored)) FinishStartup();
}

void CMelodromeApp::ExitInstance() {
  // A search still running stops first: its thread may be waiting for an answer on this one.
  if (m_pReporter) m_pReporter->Abandon();
  if (m_pDocument) {
    m_pDocument->StopSearch();
    m_pDocument->StopCheck();
    m_pDocument->SetFollowChanges(false);
    m_pDocument->SetCheckObserver({});
    m_pDocument->SetWatchLimitObserver({});
    m_pDocument->Search().SetObserver(nullptr);
  }
  m_pProgressRelay.reset();
  m_pFrame.reset();
  m_pFrameDocument.reset();
  m_pMainWindow = nullptr;
  if (m_pDocument && m_pOptionsFollower) m_pDocument->RemoveObserver(m_pOptionsFollower.get());
  m_pOptionsFollower.reset();
  // The window and its settings are gone with the frame; the program ends without freeing the
  // catalogue.
  if (m_pDocument) m_pDocument->KeepCatalogueUntilExit();
  m_pDocument.reset();
  m_pCheckThread.reset();
  m_pSearchThread.reset();
  m_pAudioOptions.reset();
  m_pReporter.reset();
  m_pBoxes.reset();
  m_pQtTexts.reset();
  m_pResources.reset();
}
