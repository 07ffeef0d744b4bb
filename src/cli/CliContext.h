#pragma once

#include <cstdio>
#include <string>

#include "audio/AudioOptions.h"
#include "cli/CommandLine.h"
#include "platform/Profile.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

// Messages of the core (the cache version warning, the records' open errors) on standard error,
// one line each, prefixed by the program's name. Questions are answered No: a terminal run has
// no one to confirm a destructive step.
class CStderrReporter final : public IReporter {
public:
  void ShowMessage(const std::string& text, Icon icon) override;
  bool AskYesNo(const std::string& text) override;
};

// Writes "melodrome-cli: TEXT" and a line feed on standard error.
void PrintError(const std::string& text);

// What every command works with: the settings file read once (into the application's setting
// members, as the desktop program reads them at start-up), the string table of the user's
// language, the reporter and the record options built from the settings. Nothing here writes the
// settings file: a terminal run leaves the desktop program's settings (its start-up address
// "FilePath" included) as they are.
class CCliContext {
public:
  // Reads the settings file named by --settings, else the usual one (SettingsFilePath).
  explicit CCliContext(const CCommandLine& commandLine);
  CCliContext(const CCliContext&) = delete;
  CCliContext& operator=(const CCliContext&) = delete;

  const CCommandLine& CommandLine() const { return *m_pCommandLine; }
  const std::string& SettingsPath() const { return m_strSettingsPath; }
  // False when the settings file exists but could not be read (its values are then defaults).
  bool SettingsReadable() const { return m_bSettingsReadable; }
  const CProfile& Settings() const { return m_store.Profile(); }
  const ISettingsStore& Store() const { return m_store; }
  CAppSettings& AppSettings() { return m_appSettings; }
  const CStringTable& Strings() const { return m_strings; }
  IReporter& Reporter() { return m_reporter; }
  const CAudioOptions& AudioOptions() const { return m_audioOptions; }
  // Whether caches may be written (no --no-cache-write).
  bool CacheWrites() const { return !m_pCommandLine->HasFlag("no-cache-write"); }

private:
  const CCommandLine* m_pCommandLine;
  std::string m_strSettingsPath;
  bool m_bSettingsReadable = true;
  CIniSettingsStore m_store;
  CStringTable m_strings;
  CAppSettings m_appSettings;
  CStderrReporter m_reporter;
  CAudioOptions m_audioOptions;
};

// The commands; each returns an exit status.
int RunScan(CCliContext& context);
int RunTree(CCliContext& context);
int RunExport(CCliContext& context);
int RunFind(CCliContext& context);
int RunTag(CCliContext& context);
int RunRename(CCliContext& context);
int RunPlaylist(CCliContext& context);

// Prints a usage error for the current command with the pointer to its --help; returns kExitUsage.
int UsageError(const CCliContext& context, const std::string& text);
