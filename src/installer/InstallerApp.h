#pragma once

// The setup program: the help, the unattended installation, or dialog 102 run once.
class CInstallerApp {
public:
  // The exit status: 0 after the dialog or a complete installation, 1 when a file was not installed
  // without the dialog, 2 for a usage error.
  static int Run(int argc, char* argv[]);
};
