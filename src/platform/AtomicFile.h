#pragma once

#include <string>
#include <string_view>

// Replaces the file at `path` with `bytes` so that a crash or a full disk never leaves a damaged
// file: a temporary file in the same folder is written and synced, then renamed over the old one.
// A symbolic link is followed (its target is replaced, the link stays); an existing file keeps its
// permission bits, a new one gets 0666 less the umask. A folder, device or FIFO under the name is
// never replaced. Returns false, leaving the old file as it was, when any step fails.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);
