#pragma once

#include <string>
#include <string_view>
#include <vector>

// `path` made absolute against the working folder and tidied without touching the disk: empty and
// "." parts dropped, ".." taking away the part before it (never above "/"), no trailing "/".
// Symbolic links are not resolved, so the result names the file the way a search that went
// through the same folders names it.
std::string AbsolutePath(std::string_view path);

// The folder part of an absolute path ("/" for a file in the root) and its last part.
void SplitPath(const std::string& path, std::string& folder, std::string& name);

// `folder` and every folder above it, nearest first, "/" last.
std::vector<std::string> FolderAndParents(const std::string& folder);

// The extension of `name` after its last ".", upper-cased (ASCII); empty when it has none.
std::string UpperExtension(std::string_view name);
