#include "cli/CliContext.h"

int RunScan(CCliContext&) {
  PrintError("scan: not available yet");
  return kExitFailure;
}
int RunTree(CCliContext&) {
  PrintError("tree: not available yet");
  return kExitFailure;
}
int RunExport(CCliContext&) {
  PrintError("export: not available yet");
  return kExitFailure;
}
