#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

// Why an embedded file was not installed.
enum class UnpackFailure : int {
  None = 0,
  Missing = 1,       // the setup program does not carry it
  Damaged = 2,       // not an SZDD file, or it expands to another length than its header says
  CannotWrite = 3,   // the folder or the file cannot be written
  NotReplaced = 4,   // the old file stayed in the way and the user gave up on it
  LinkedFolder = 5,  // a symbolic link stands where a folder of the name goes
};

struct CUnpackResult {
  UnpackFailure m_failure = UnpackFailure::None;
  int m_nError = 0;       // errno, for CannotWrite and NotReplaced
  std::string m_strLink;  // LinkedFolder: the path of the link
};

// Answers the question of a target that cannot be replaced (its full path): true to try again.
using ReplaceQuestion = std::function<bool(const std::string& target)>;

// Installs one embedded SZDD file as `folder` + "/" + `name` (a name may hold sub-folders, made
// when missing). libmspack's SZDD expander reads `packed` where it lies in memory and writes a new
// file beside the target, which is checked against the length of the header and then replaces
// the target in one rename, so an old file stays whole until a good new one is there; while that
// rename fails, `ask` says whether to try again. Nothing is written through a symbolic link: a
// link in place of a sub-folder of `name` is refused (LinkedFolder), and one in place of the
// target is replaced by the file (InstallFiles.h). `packed` null: the file is missing.
// `executable`: mode 0755 instead of 0644 (both less the umask).
CUnpackResult UnpackFile(const std::span<const std::uint8_t>* packed, const std::string& folder,
                         const std::string& name, bool executable, const ReplaceQuestion& ask);
