#pragma once

#include <string>
#include <string_view>
#include <vector>

// The folder part of an absolute path ("/" for a file in the root) and its last part.
void SplitPath(const std::string& path, std::string& folder, std::string& name);

// `folder` and every folder above it, nearest first, "/" last.
std::vector<std::string> FolderAndParents(const std::string& folder);

// The extension of `name` after its last ".", upper-cased (ASCII); empty when it has none.
std::string UpperExtension(std::string_view name);

// Why `path` could not be opened as a regular file, `error` being the errno of the failed open:
// "not a regular file" for a FIFO, a device or a socket (which the opens refuse), else the
// system's text for `error`.
std::string OpenFailureReason(const std::string& path, int error);
