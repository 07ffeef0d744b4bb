#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

// Why an embedded file was not installed.
enum class UnpackFailure : int {
  None = 0,
  Missing = 1,      // the setup program does not carry it
  Damaged = 2,      // not an SZDD file, or it expands to another length than its header says
  CannotWrite = 3,  // the folder or the file cannot be written
  NotReplaced = 4,  // the old file stayed in the way and the user gave up on it
};

// Answers the question of a target that cannot be replaced (its full path): true to try again.
using ReplaceQuestion = std::function<bool(const std::string& target)>;

// Installs one embedded SZDD file as `folder` + "/" + `name` (a name may hold a sub-folder, made
// when missing). The bytes go unchanged to `folder` + "/dummy.tmp", which libmspack's SZDD expander
// reads; the expansion goes to a new file beside the target, checked against the length of the
// header, and then replaces the target in one rename, so an old file stays whole until a good new
// one is there. While that rename fails, `ask` says whether to try again. dummy.tmp is removed in
// every case. `packed` null: the file is missing. `executable`: mode 0755 instead of 0644 (both
// less the umask).
UnpackFailure UnpackFile(const std::span<const std::uint8_t>* packed, const std::string& folder,
                         const std::string& name, bool executable, const ReplaceQuestion& ask);
