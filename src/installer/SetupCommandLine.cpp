/*
 * Turns the setup options into a CSetupArguments and runs the installation with a text stream in
 * place of a window. Parsing only fills the struct and stops at the first error; the caller prints
 * and acts on it. RunUnattended hands RunInstallation a CLogHost, which writes its messages to the
 * stream, and makes an exit status of the result.
 */
#include "installer/SetupCommandLine.h"

#include <ostream>

#include "installer/SetupStrings.h"

namespace {

class CLogHost final : public ISetupHost {
public:
  explicit CLogHost(std::ostream& log) : m_log(log) {}
  void Advance(int) override {}
  bool AskRetry(const std::string& question) override {
    m_log << question << "\n";
    // With nobody to clear the cause, answering true could bring the same question back without
    // end.
    return false;
  }
  void ShowProblem(const std::string& text) override { m_log << text << "\n"; }
  void Log(SetupOutcome, const std::string& line) override { m_log << line << "\n"; }

private:
  std::ostream& m_log;
};

}  // namespace

CSetupArguments ParseSetupArguments(const std::vector<std::string>& arguments, const CStringTable& strings) {
  CSetupArguments parsed;
  for (std::size_t i = 0; i < arguments.size() && parsed.m_strError.empty(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      parsed.m_bHelp = true;
    } else if (argument == "--yes") {
      parsed.m_bUnattended = true;
    } else if (argument == "--no-shortcuts") {
      parsed.m_bShortcuts = false;
    } else if (argument == "--folder" || argument.starts_with("--folder=")) {
      const bool joined = argument != "--folder";
      if (!joined && i + 1 == arguments.size()) {
        parsed.m_strError = strings.Get(setup_string::kFolderNeeded);
        break;
      }
      // "--folder=" is 9 characters, so "--folder=/opt/x" leaves "/opt/x". The separate form takes
      // the next argument whatever it looks like, and ++i keeps the loop from reading it as an
      // option.
      parsed.m_strFolder = joined ? argument.substr(9) : arguments[++i];
      parsed.m_bFolderGiven = true;
      // An empty folder would put the files in the current one.
      if (parsed.m_strFolder.empty()) parsed.m_strError = strings.Get(setup_string::kFolderNeeded);
    } else {
      parsed.m_strError = ReplaceArg1(strings.Get(setup_string::kNotAnOption), argument);
    }
  }
  return parsed;
}

int RunUnattended(const CInstallOptions& options, const IPayloadSource& payloads, const CSetupPlaces& places,
                  const CStringTable& strings, std::ostream& log) {
  CLogHost host(log);
  const bool success = RunInstallation(options, payloads, places, strings, host);
  log << (success ? ReplaceArg1(strings.Get(setup_string::kInstalledIn), options.m_strFolder)
                  : strings.Get(setup_string::kFailure))
      << "\n";
  log.flush();
  return success ? 0 : 1;
}
