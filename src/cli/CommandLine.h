#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Exit statuses of melodrome-cli.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the work was tried and failed (wholly or in part)
inline constexpr int kExitUsage = 2;    // the command line itself is wrong

// One option a command accepts: "--name" alone (a flag) or "--name VALUE" / "--name=VALUE".
struct CCliOption {
  std::string_view m_strName;  // without the leading "--"
  bool m_bTakesValue = false;
  std::string_view m_strValueName;  // for the help text: "FILE", "N", ...
  std::string_view m_strHelp;
};

// The description of one command: its operands and options, for the parser and for --help.
struct CCliCommand {
  std::string_view m_strName;
  std::string_view m_strOperands;  // "ADDRESS", "FILE..."
  std::size_t m_nMinOperands = 0;
  std::size_t m_nMaxOperands = 0;  // 0: no upper bound
  std::string_view m_strSummary;
  std::vector<CCliOption> m_options;
};

// The options every command accepts.
const std::vector<CCliOption>& CommonOptions();

// The parsed command line of one run.
struct CCommandLine {
  const CCliCommand* m_pCommand = nullptr;  // null with m_bHelp: the general help
  std::vector<std::string> m_operands;
  std::map<std::string, std::string, std::less<>> m_values;  // options with a value, by name
  std::vector<std::string> m_flags;                          // flags given, by name
  bool m_bHelp = false;
  bool m_bVersion = false;

  bool HasFlag(std::string_view name) const;
  const std::string* Value(std::string_view name) const;
};

// Parses `args` (argv without the program name) against `commands`. The first word that is not
// an option names the command; common options may stand before or after it; "--" ends the
// options. An option given twice, an unknown option, a missing value or a wrong number of operands
// is a usage error: false with `error` set. "--help" (or "-h") anywhere asks for help and skips
// the operand count check.
bool ParseCommandLine(std::span<const std::string> args, const std::vector<CCliCommand>& commands,
                      CCommandLine& result, std::string& error);

// The --help text of `command`, or the general help listing every command when it is null.
std::string HelpText(const CCliCommand* command, const std::vector<CCliCommand>& commands);
