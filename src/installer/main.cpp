/*
 * Passes the command line to CInstallerApp, whose result becomes the exit code.
 */
#include "installer/InstallerApp.h"

int main(int argc, char* argv[]) {
  return CInstallerApp::Run(argc, argv);
}
