// Playlist texts: the entry lines of an M3U, the entries of a PLS, and the split of an entry into
// folder and name. Whatever the bytes, the paths an M3U is written with read back the same.

#include "FuzzSupport.h"
#include "platform/Profile.h"
#include "playlist/PlaylistFormat.h"

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = Bytes(data, size);
  const std::vector<std::string> lines = ParseM3uLines(text);
  for (const std::string& line : lines) {
    Require(line.find('\0') == std::string::npos, "an M3U entry holds no NUL");
    SplitEntryText(line);
  }
  // Entries that an M3U can hold (no line break) come back from the text written for them.
  std::vector<std::string> storable;
  for (const std::string& line : lines)
    if (line.find_first_of("\r\n") == std::string::npos && !line.empty()) storable.push_back(line);
  Require(ParseM3uLines(FormatM3u(storable)) == storable, "written M3U entries read back");

  const CProfile pls{std::string(text)};
  for (const std::string& value : ParsePlsValues(pls)) SplitEntryText(value);
  CProfile written;
  FormatPls(written, ParsePlsValues(pls));
  return 0;
}
