/*
 * Turns the argument words into a CCommandLine and builds the help texts, both from the same
 * command descriptions. Parsing takes two passes: the first sorts the words into command, operands
 * and options, and the second checks the set-aside options against the command that is known by
 * then. The operand count is checked last, and not at all when help or the version was asked for.
 * The result points into the caller's command list, which must therefore outlive it.
 */
#include "cli/CommandLine.h"

#include <algorithm>

const std::vector<CCliOption>& CommonOptions() {
  // Static because FindOption hands out pointers into this vector; a list built per call would
  // leave them dangling.
  static const std::vector<CCliOption> options = {
      {"settings", true, "FILE", "settings file to use instead of the usual melodrome.ini"},
      {"no-cache-write", false, "", "write no catalogue cache file"},
      {"help", false, "", "show this help and exit"},
  };
  return options;
}

bool CCommandLine::HasFlag(std::string_view name) const {
  return std::find(m_flags.begin(), m_flags.end(), name) != m_flags.end();
}

// Null means the option was not given, while "--to=" yields a pointer to an empty string. The
// pointer leads into m_values, so it lasts only as long as that entry.
const std::string* CCommandLine::Value(std::string_view name) const {
  const auto it = m_values.find(name);
  return it == m_values.end() ? nullptr : &it->second;
}

namespace {

const CCliOption* FindOption(const std::vector<CCliOption>& options, std::string_view name) {
  for (const CCliOption& option : options)
    if (option.m_strName == name) return &option;
  return nullptr;
}

// Common options are looked up first, so a command option of the same name would be hidden by
// them. With a null command only the common ones are found.
const CCliOption* FindOption(const CCliCommand* command, std::string_view name) {
  if (const CCliOption* option = FindOption(CommonOptions(), name)) return option;
  return command ? FindOption(command->m_options, name) : nullptr;
}

}  // namespace

bool ParseCommandLine(std::span<const std::string> args, const std::vector<CCliCommand>& commands,
                      CCommandLine& result, std::string& error) {
  // Starting afresh keeps a reused result from carrying over old words. After a failure the result
  // stays partly filled, and main reads m_pCommand from it for its hint.
  result = CCommandLine{};
  bool optionsEnded = false;
  std::string unknownCommand;
  // Options before the command are checked once the command is known, since a command's own
  // option may stand there too.
  struct Pending {
    std::string name;
    std::optional<std::string> inlineValue;
    std::size_t index;
  };
  std::vector<Pending> options;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only the first "--" is dropped; from then on words count as plain ones, so "tag -- -x.mp3"
    // has the operand "-x.mp3".
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && (arg == "-h" || arg == "-?")) {
      result.m_bHelp = true;
      continue;
    }
    if (!optionsEnded && arg.size() > 2 && arg.starts_with("--")) {
      // The first "=" splits name from value: in "--to=a=b" it is at 4, so the name is the 2
      // characters "to" and the value is "a=b".
      const std::size_t equals = arg.find('=');
      Pending pending{arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2),
                      std::nullopt, i};
      if (equals != std::string::npos) pending.inlineValue = arg.substr(equals + 1);
      // Not an entry of CommonOptions, so it must be caught here. "--version=x" falls through and
      // ends as an unknown option.
      if (pending.name == "version" && !pending.inlineValue) {
        result.m_bVersion = true;
        continue;
      }
      // A value-taking option swallows the next word now, whatever it looks like, so that
      // "--to --odd-name" names a file "--odd-name".
      const CCliOption* known = FindOption(result.m_pCommand, pending.name);
      // In "--format 2 rename a.mp3" this finds that the option takes a value, so "2" is not
      // mistaken for the command. The first command with the option decides, so commands sharing
      // an option name must agree on whether it takes a value.
      if (!known && !result.m_pCommand) {
        // Not yet known which command: look for the option in every command.
        for (const CCliCommand& command : commands)
          if ((known = FindOption(command.m_options, pending.name)) != nullptr) break;
      }
      // As the last word the option stays without a value, which the second pass reports.
      if (known && known->m_bTakesValue && !pending.inlineValue && i + 1 < args.size()) {
        pending.inlineValue = args[++i];
      }
      options.push_back(std::move(pending));
      continue;
    }
    // A lone "-" is one character long and passes as an ordinary word.
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      error = "unknown option '" + arg + "'";
      return false;
    }
    // Only one plain word is tried as the command; if it matches none, later words become
    // operands. "help" does not use up that place, so "help tag" gives the help of "tag", while in
    // "tag help" it is an operand.
    if (!result.m_pCommand && unknownCommand.empty()) {
      if (arg == "help") {
        result.m_bHelp = true;
        continue;
      }
      for (const CCliCommand& command : commands)
        if (command.m_strName == arg) result.m_pCommand = &command;
      if (!result.m_pCommand) unknownCommand = arg;
      continue;
    }
    result.m_operands.push_back(arg);
  }

  // Reported before the options are checked, since without a command its own options would be
  // called unknown instead.
  if (!unknownCommand.empty()) {
    error = "unknown command '" + unknownCommand + "'";
    return false;
  }
  for (Pending& pending : options) {
    if (pending.name == "help") {
      result.m_bHelp = true;
      continue;
    }
    const CCliOption* option = FindOption(result.m_pCommand, pending.name);
    if (!option) {
      error = "unknown option '--" + pending.name + "'";
      return false;
    }
    const std::string name(option->m_strName);
    if (option->m_bTakesValue) {
      if (!pending.inlineValue) {
        error = "option '--" + name + "' needs a value";
        return false;
      }
      if (result.m_values.count(name)) {
        error = "option '--" + name + "' given twice";
        return false;
      }
      result.m_values.emplace(name, std::move(*pending.inlineValue));
    } else {
      if (pending.inlineValue) {
        error = "option '--" + name + "' takes no value";
        return false;
      }
      if (result.HasFlag(name)) {
        error = "option '--" + name + "' given twice";
        return false;
      }
      result.m_flags.push_back(name);
    }
  }
  // Must come before the command check, so that "--help" alone succeeds with a null command.
  // Callers have to test both flags before using m_pCommand.
  if (result.m_bHelp || result.m_bVersion) return true;
  if (!result.m_pCommand) {
    error = "no command given";
    return false;
  }
  const CCliCommand& command = *result.m_pCommand;
  if (result.m_operands.size() < command.m_nMinOperands) {
    error = "missing " + std::string(command.m_strOperands);
    return false;
  }
  // The index of the first surplus operand equals the maximum: with a maximum of 1, operands "a"
  // and "b" report "b".
  if (command.m_nMaxOperands && result.m_operands.size() > command.m_nMaxOperands) {
    error = "too many operands: '" + result.m_operands[command.m_nMaxOperands] + "'";
    return false;
  }
  return true;
}

namespace {

// Help texts start at column 26. "  --by artist|genre|album" is 25 characters and gets one space;
// a left part of 26 or more gets two spaces instead of being cut.
void AppendOptions(std::string& text, const std::vector<CCliOption>& options) {
  for (const CCliOption& option : options) {
    std::string left = "  --" + std::string(option.m_strName);
    if (option.m_bTakesValue) left += " " + std::string(option.m_strValueName);
    if (left.size() < 26)
      left.resize(26, ' ');
    else
      left += "  ";
    text += left + std::string(option.m_strHelp) + "\n";
  }
}

}  // namespace

std::string HelpText(const CCliCommand* command, const std::vector<CCliCommand>& commands) {
  std::string text;
  if (!command) {
    text += "Usage: melodrome-cli COMMAND [OPTION]... OPERAND...\n";
    text += "The Melodrome catalogue, export, tags and renaming from a terminal.\n\nCommands:\n";
    for (const CCliCommand& each : commands) {
      std::string left = "  " + std::string(each.m_strName);
      // resize also shortens, so a command name may have at most 10 characters; "  playlist"
      // already fills 10 of the 12.
      left.resize(12, ' ');
      std::string summary(each.m_strSummary);
      // Indents the summary's further lines to the same column. The search goes on after the
      // newline just handled, so each one is indented once.
      for (std::size_t at = summary.find('\n'); at != std::string::npos; at = summary.find('\n', at + 1))
        summary.insert(at + 1, 12, ' ');
      text += left + summary + "\n";
    }
    text += "\nCommon options:\n";
    AppendOptions(text, CommonOptions());
    text += "  --version               show the program version and exit\n";
    text +=
        "\nRun 'melodrome-cli COMMAND --help' for the options of one command.\n"
        "Exit status: 0 success, 1 the work failed, 2 a usage error.\n";
    return text;
  }
  text += "Usage: melodrome-cli " + std::string(command->m_strName);
  if (!command->m_options.empty()) text += " [OPTION]...";
  text += " " + std::string(command->m_strOperands) + "\n";
  text += std::string(command->m_strSummary) + "\n";
  if (!command->m_options.empty()) {
    text += "\nOptions:\n";
    AppendOptions(text, command->m_options);
  }
  text += "\nCommon options:\n";
  AppendOptions(text, CommonOptions());
  text += "\nExit status: 0 success, 1 the work failed, 2 a usage error.\n";
  return text;
}
