#pragma once

#include <string_view>

// The data files of resources/ that the core needs without Qt, compiled into the program.
// `path` is relative to resources/, for example "strings/1033.txt". Empty when absent.
std::string_view EmbeddedResource(std::string_view path);
bool HasEmbeddedResource(std::string_view path);
