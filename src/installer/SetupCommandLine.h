#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "installer/Installation.h"

// melodrome-setup [--folder DIR] [--no-shortcuts] [--yes] [--help]
struct CSetupArguments {
  bool m_bHelp = false;
  bool m_bUnattended = false;  // --yes: no dialog
  bool m_bShortcuts = true;
  bool m_bFolderGiven = false;
  std::string m_strFolder;  // as typed
  std::string m_strError;   // a usage error's message, ready to print
};

// `arguments` without the program's name. "--folder DIR" and "--folder=DIR" both work.
CSetupArguments ParseSetupArguments(const std::vector<std::string>& arguments, const CStringTable& strings);

// The installation without the dialog: every outcome is a line on `log`, and a file that cannot
// be replaced is given up (there is nobody to ask). 0 when every file was installed, else 1.
int RunUnattended(const CInstallOptions& options, const IPayloadSource& payloads, const CSetupPlaces& places,
                  const CStringTable& strings, std::ostream& log);
