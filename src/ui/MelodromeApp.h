#pragma once

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "catalogue/DocumentObserver.h"
#include "resources/ResourceModule.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "ui/SearchThread.h"

class CAudioOptions;
class CFrameDocument;
class CMainFrame;
class CMelodromeDoc;
class QTranslator;
class QWidget;

// What the command line asks of the start-up.
struct CStartupOptions {
  bool m_bSplash = true;      // off with "Embedding" or "Automation" after "/" or "-"
  bool m_bMinimized = false;  // "--minimized": start hidden in the notification area
  std::string m_strAddress;   // an address to open instead of "FilePath"; empty for none
};

// Reads the arguments after the program's name. A switch is "/" or "-" followed by "Embedding"
// or "Automation" (any case), or "--minimized"; other arguments starting with "-" are left to Qt
// and ignored; the first other argument is the address (so "/home/me/Music" is an address, not
// a switch).
CStartupOptions ParseStartupArguments(const QStringList& arguments);

// "--help" and "--version" anywhere among the arguments after the program's name: the text to
// print (the usage, or the name and version), or nullopt when neither is asked. Read before any
// window exists, so that both work without a display.
std::optional<std::string> InformationRequested(int argc, const char* const* argv);

// Message boxes with the program title as caption: a question icon and Yes/No for questions.
class CMessageBoxReporter final : public IReporter {
public:
  CMessageBoxReporter(const CStringTable& strings, QWidget* const* parent)
      : m_strings(strings), m_parent(parent) {}
  void ShowMessage(const std::string& text, Icon icon) override;
  bool AskYesNo(const std::string& text) override;
  bool AskYesNoDefaultNo(const std::string& text) override;

private:
  bool Ask(const std::string& text, bool defaultNo);
  // The main window, or the active window while the main window is hidden.
  QWidget* Owner() const;

  const CStringTable& m_strings;
  QWidget* const* m_parent;  // the main window once it exists
};

// The application object: created first, it runs the start-up sequence, holds the settings
// members, the texts and the resource module for every other part, and lives until the end.
class CMelodromeApp {
public:
  // `settingsPath` is the settings file (the XDG rule gives it; tests pass their own).
  explicit CMelodromeApp(std::string settingsPath);
  ~CMelodromeApp();
  CMelodromeApp(const CMelodromeApp&) = delete;
  CMelodromeApp& operator=(const CMelodromeApp&) = delete;

  // The start-up sequence; false ends the program at once. It ends with the first search, once
  // the event loop runs (IsStarted, WhenStarted).
  bool InitInstance(const QStringList& arguments);
  // Whether the start-up is over: the first search done and the show rule applied.
  bool IsStarted() const { return m_bStarted; }
  // Runs `then` once the start-up is over (at once when it is).
  void WhenStarted(std::function<void()> then);
  // The end: releases what InitInstance made, the resource module last.
  void ExitInstance();

  CAppSettings& Settings() { return m_settings; }
  ISettingsStore& Store() { return *m_pStore; }
  const CStringTable& Strings() const { return m_strings; }
  const IResourceModule& Resources() const { return *m_pResources; }
  IReporter& Reporter() { return *m_pReporter; }
  CMainFrame* Frame() const { return m_pFrame.get(); }
  CMelodromeDoc* Document() const { return m_pDocument.get(); }
  const CStartupOptions& Options() const { return m_options; }

private:
  // Opens the first address under the splash (the long step of the start-up).
  void OpenFirstAddress();
  // The end of the start-up: the splash let go, the show rule.
  void FinishStartup();

  std::string m_strSettingsPath;
  CStartupOptions m_options;
  std::unique_ptr<CIniSettingsStore> m_pStore;
  CAppSettings m_settings;
  std::unique_ptr<IResourceModule> m_pResources;
  CStringTable m_strings;
  std::unique_ptr<QTranslator> m_pQtTexts;  // Qt's own texts in French; none in English
  QWidget* m_pMainWindow = nullptr;
  std::unique_ptr<CMessageBoxReporter> m_pBoxes;
  std::unique_ptr<CUiThreadReporter> m_pReporter;  // m_pBoxes, from any thread
  std::unique_ptr<CAudioOptions> m_pAudioOptions;
  std::unique_ptr<CSearchThread> m_pSearchThread;  // outlives the document, which uses it
  std::unique_ptr<CSearchThread> m_pCheckThread;   // the same for its checks of the disk
  std::unique_ptr<CMelodromeDoc> m_pDocument;
  // Brings the records' reading options up to date when the settings change (hint 6).
  std::unique_ptr<IDocumentObserver> m_pOptionsFollower;
  std::unique_ptr<CFrameDocument> m_pFrameDocument;  // the frame's way to the document
  std::unique_ptr<CMainFrame> m_pFrame;
  std::unique_ptr<CSearchProgressRelay> m_pProgressRelay;
  bool m_bStarted = false;
  std::function<void()> m_whenStarted;
};

// Puts the program's panes into the frame's splitter (src/ui/PaneSetup.cpp); the frame keeps its
// empty panes where none is made yet.
void CreatePanes(CMelodromeApp& app, CMainFrame& frame);
