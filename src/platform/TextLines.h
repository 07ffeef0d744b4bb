#pragma once

#include <string_view>
#include <type_traits>

// Calls `f(line)` for every line of `text`, without its line end: LF, or CR LF as Windows tools
// write. When `f` returns a bool, false stops the walk.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if constexpr (std::is_same_v<std::invoke_result_t<F&, std::string_view>, bool>) {
      if (!f(line)) return;
    } else {
      f(line);
    }
  }
}
