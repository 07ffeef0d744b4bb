/*
 * Sets up what a command runs with and gives its messages one way out to standard error. The
 * constructor chooses the settings path, loads the settings through the store, then copies the ID3
 * and bitrate values into the audio options. Messages from the core reach PrintError through the
 * reporter, and UsageError adds a pointer to the help of the command.
 */
#include "cli/CliContext.h"

#include <cstdio>

#include "platform/Paths.h"

namespace {

std::string ChooseSettingsPath(const CCommandLine& commandLine) {
  if (const std::string* path = commandLine.Value("settings")) return *path;
  return SettingsFilePath();
}

}  // namespace

void PrintError(const std::string& text) {
  std::fflush(stdout);  // keep the order of both streams on a shared terminal
  std::fprintf(stderr, "melodrome-cli: %s\n", text.c_str());
}

void CStderrReporter::ShowMessage(const std::string& text, Icon) {
  // The string tables break long messages with "\n"; one line reads better in a terminal.
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      // A run of breaks and the spaces after it become one space: "a\r\n  b" gives "a b", since
      // the "\n" finds the space that "\r" left. Breaks at the start add nothing.
      if (!line.empty() && line.back() != ' ') line += ' ';
      while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
    } else {
      line += text[i];
    }
  }
  PrintError(line);
}

bool CStderrReporter::AskYesNo(const std::string& text) {
  ShowMessage(text + " (answered No)", Icon::Question);
  return false;
}

// Members are built in the order the class declares them: the path before the store that takes it,
// the strings and the reporter before the audio options.
CCliContext::CCliContext(const CCommandLine& commandLine)
    : m_pCommandLine(&commandLine),
      m_strSettingsPath(ChooseSettingsPath(commandLine)),
      m_store(m_strSettingsPath),
      m_strings(BuiltInStringTable(LanguageFromEnvironment())),
      m_audioOptions(m_strings, &m_reporter) {
  // The probe's content is dropped; only the result of TryLoad is kept, and a failure is reported
  // without ending the run.
  CProfile probe;
  m_bSettingsReadable = CProfile::TryLoad(m_strSettingsPath, probe);
  if (!m_bSettingsReadable)
    PrintError("cannot read the settings file " + m_strSettingsPath + "; using the default settings");
  LoadSettings(m_store, m_strings, DefaultMusicFolder(), m_appSettings);
  m_audioOptions.SetDefaultVbrBitrate(m_appSettings.DefaultVbrBitrate);
  m_audioOptions.SetReadId3v2(m_appSettings.ReadID3v2);
  m_audioOptions.SetWriteId3v2(m_appSettings.WriteID3v2);
  m_audioOptions.SetId3v2Version(m_appSettings.ID3v2Version);
  // A refused name costs a message only; the command goes on.
  if (!m_audioOptions.SetId3v1Encoding(m_appSettings.ID3v1Encoding))
    PrintError("unknown ID3v1 encoding \"" + m_appSettings.ID3v1Encoding + "\"; using windows-1252");
}

int UsageError(const CCliContext& context, const std::string& text) {
  PrintError(text);
  std::fprintf(stderr, "Try 'melodrome-cli %s --help'.\n",
               std::string(context.CommandLine().m_pCommand->m_strName).c_str());
  return kExitUsage;
}
