/*
 * Entry point of the command-line program: it parses the arguments against a table of commands,
 * answers --help and --version itself and passes the rest to the function of the named command.
 * The table from Commands serves the parser as well as the help text, while the chain of names in
 * main picks the function to run, so the two must agree. The chosen command reads its operands and
 * options through the context and returns the exit status. That status is turned into a failure if
 * the output cannot be written out at the end.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliContext.h"
#include "cli/CommandLine.h"

namespace {

// Built at the first call and kept until the program ends. Each call returns the same list, so
// pointers to its entries, as m_pCommand is used below, stay valid after parsing.
const std::vector<CCliCommand>& Commands() {
  // An entry holds the name, the operands as help shows them, the least and greatest number of
  // operands (0 as the greatest: no limit), the description and the options. An option has a name,
  // whether it takes a value, the placeholder for that value and its help line. Commands look
  // options up by these names, with Value for those that take a value and HasFlag for the others,
  // so a renamed option must be changed there too. A new command also needs a branch in main.
  static const std::vector<CCliCommand> commands = {
      {"scan",
       "ADDRESS",
       1,
       1,
       "Open an address (a folder, a mount point or \"*\" for the favourite addresses) as the desktop\n"
       "program does, check its caches against the disk, write them and print a summary, with what\n"
       "the check found.",
       {{"rebuild", false, "", "search the disk afresh instead of reading the cache"},
        {"trust-cache", false, "", "take the cache as it is, without checking it against the disk"}}},
      {"tree",
       "ADDRESS",
       1,
       1,
       "Print the category tree of an address, siblings in alphabetical order, each node with its\n"
       "number of files.",
       {{"by", true, "artist|genre|album",
         "organisation: artist/album (default), genre/artist, album/artist"},
        {"rebuild", false, "", "search the disk afresh instead of reading the cache"},
        {"trust-cache", false, "", "take the cache as it is, without checking it against the disk"}}},
      {"export",
       "ADDRESS",
       1,
       1,
       "Export every record of an address, in search order, through the export engine.",
       {{"definition", true, "FILE", "export definition file (.edf); the built-in template without it"},
        {"output", true, "FILE", "write to FILE instead of standard output"},
        {"replace", false, "", "replace the --output file if it exists (else an existing file is refused)"},
        {"append", false, "", "add to the end of the --output file"},
        {"rebuild", false, "", "search the disk afresh instead of reading the cache"},
        {"trust-cache", false, "", "take the cache as it is, without checking it against the disk"}}},
      {"find",
       "ADDRESS WORDS...",
       2,
       0,
       "Print the records of an address that hold every word, without regard to case or accents, in\n"
       "one of their file name, title, artist, album, genre, date or comment, as the desktop\n"
       "program's filter box finds them, in the file list's columns and sort order. Exit status 1\n"
       "when none does.",
       {{"rebuild", false, "", "search the disk afresh instead of reading the cache"},
        {"trust-cache", false, "", "take the cache as it is, without checking it against the disk"}}},
      {"tag",
       "FILE...",
       1,
       0,
       "Write the ID3v1 and ID3v2 tags of MP3 files; an option left out keeps each file's value.\n"
       "--from-name reads values out of each file's name, its extension left out, by a pattern\n"
       "of the fields %artist, %title, %album, %genre, %date, %track (digits) and %comment, %*\n"
       "for text that fills no field and %% for a \"%\"; each \"/\" reaches one folder up\n"
       "(\"%album/%track %title\"). Where the text between two fields also stands in a value, the\n"
       "earlier field ends at its first occurrence: \"AC - DC - Live\" by \"%artist - %title\"\n"
       "gives the artist \"AC\". A file whose name does not match is left as it is (exit status 1).",
       {{"title", true, "T", "title"},
        {"artist", true, "A", "artist"},
        {"album", true, "B", "album"},
        {"year", true, "Y", "year"},
        {"comment", true, "C", "comment"},
        {"genre", true, "NAME-OR-NUMBER", "genre name (of the genre table or another), or a number 0 to 147"},
        {"track", true, "N", "track number, 1 to 65535 (0 or nothing clears it)"},
        {"from-name", true, "PATTERN",
         "the values read out of each file's name, as \"%artist - %title\" or \"%album/%track %title\""},
        {"dry-run", false, "", "with --from-name: print what each file would get, writing nothing"},
        {"show", false, "", "print every field of each file instead of writing"}}},
      {"rename",
       "FILE...",
       1,
       0,
       "Rename files by a rename format or to one name, never replacing an existing file.\n"
       "The formats are those of the settings file ($XDG_CONFIG_HOME/melodrome/melodrome.ini,\n"
       "$MELODROME_INI or --settings FILE), which the desktop program edits in Organize >\n"
       "Options, page Renaming: sections [Format1], [Format2] and on, as many as FormatCount in\n"
       "[User settings] says, each with the keys Name, Field1 to Field3 (2 artist, 3 title,\n"
       "6 album, 7 genre, 8 date, 15 track in two digits; 0 none), Separator1 and Separator2\n"
       "(between double quotes), Underscores (1: spaces become _) and ConvertCase (1 lower case,\n"
       "2 upper case, 3 initial capitals, 4 unchanged). A settings file with no format at all, as\n"
       "before the desktop program's first start, gives 1 \"Artist - Title\", 2 \"Artist - Album -\n"
       "Title\" and 3 \"Album - Title\".",
       {{"format", true, "N", "the N-th rename format (from 1)"},
        {"to", true, "NAME", "the new name of a single file (no extension is added)"},
        {"dry-run", false, "", "print the new names without renaming"}}},
      {"playlist",
       "FILE",
       1,
       1,
       "List the entries of an M3U or PLS playlist in the file list's columns.",
       {{"shuffle", false, "", "shuffle the entries"},
        {"save-as", true, "FILE", "save the list as M3U or PLS, by FILE's extension"},
        {"replace", false, "",
         "replace the --save-as file if it exists (else an existing file is refused)"}}},
  };
  return commands;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Leaves out the program name: with an argc of 3, two arguments remain. An argc of 0 gives an
  // empty list instead of a range that starts past its end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  CCommandLine commandLine;
  std::string error;
  if (!ParseCommandLine(args, Commands(), commandLine, error)) {
    PrintError(error);
    // Parsing can fail after the command was recognised; the hint then names that command's own
    // help. The copy into a std::string gives %s the closing null it needs.
    if (commandLine.m_pCommand)
      std::fprintf(stderr, "Try 'melodrome-cli %s --help'.\n",
                   std::string(commandLine.m_pCommand->m_strName).c_str());
    else
      std::fputs("Try 'melodrome-cli --help'.\n", stderr);
    return kExitUsage;
  }
  // Help comes before version, so --help wins when both are set. Both are answered before a
  // context is built, and m_pCommand may be null here: that asks for the help of the whole
  // program.
  if (commandLine.m_bHelp) {
    std::fputs(HelpText(commandLine.m_pCommand, Commands()).c_str(), stdout);
    // Standard output is buffered, so a write error may show up only when the buffer is flushed;
    // the exit status therefore depends on the flush.
    return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
  }
  if (commandLine.m_bVersion) {
    // MELODROME_VERSION must be a string literal, as the compiler joins it to the texts on either
    // side.
    std::fputs("melodrome-cli " MELODROME_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
  }

  // Declared after `commandLine` and so destroyed before it, which keeps the command line alive
  // for as long as the context can be asked for it.
  CCliContext context(commandLine);
  // From here on m_pCommand must be set: a command line without a command has to end in one of the
  // returns above.
  const std::string_view name = commandLine.m_pCommand->m_strName;
  // The status that remains if no name below matches, so a command listed in the table but missing
  // from the chain ends as a failure instead of a silent success.
  int status = kExitFailure;
  if (name == "scan")
    status = RunScan(context);
  else if (name == "tree")
    status = RunTree(context);
  else if (name == "export")
    status = RunExport(context);
  else if (name == "find")
    status = RunFind(context);
  else if (name == "tag")
    status = RunTag(context);
  else if (name == "rename")
    status = RunRename(context);
  else if (name == "playlist")
    status = RunPlaylist(context);
  // Output lost on a full disk or a closed pipe is a failure, not a silent success.
  if (std::fflush(stdout) != 0 && status == kExitSuccess) {
    // Reached only if the command itself succeeded; otherwise its own status stands and no second
    // message is printed. The flush runs in both cases, being the left side of the condition.
    PrintError("error writing to standard output");
    status = kExitFailure;
  }
  return status;
}
