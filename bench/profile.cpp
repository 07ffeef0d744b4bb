// Reading and writing a PLS-sized profile: 100,000 entries (three keys each) in one section.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/Profile.h"

namespace {

// Takes a steady_clock start point, so an adjustment of the system's wall clock during a run
// cannot distort the result.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
  constexpr int kEntries = 100000;
  auto start = std::chrono::steady_clock::now();
  CProfile written;
  written.SetString("playlist", "NumberOfEntries", std::to_string(kEntries));
  for (int i = 1; i <= kEntries; ++i) {
    std::string n = std::to_string(i);
    written.SetString("playlist", "File" + n, "/music/Artist " + n + "/Album/Track " + n + ".mp3");
    written.SetString("playlist", "Title" + n, "Artist " + n + " - Track " + n);
    // Lengths cycle through 180 to 299: entry 119 gets 299, entry 120 gets 180 again.
    written.SetInt("playlist", "Length" + n, 180 + i % 120);
  }
  written.SetInt("playlist", "Version", 2);
  std::printf("write %d entries: %.3f s, %zu bytes\n", kEntries, Seconds(start), written.Text().size());

  start = std::chrono::steady_clock::now();
  // The timed span covers this Text() call as well as the construction from its result.
  CProfile read(written.Text());
  std::printf("index: %.3f s\n", Seconds(start));

  start = std::chrono::steady_clock::now();
  // Sums the text sizes and the length values; printing the sum keeps the reads' results in use.
  std::size_t total = 0;
  // The count comes from the profile itself, so a missing key gives 0 and the loop reads nothing.
  int count = read.GetInt("playlist", "NumberOfEntries", 0);
  for (int i = 1; i <= count; ++i) {
    std::string n = std::to_string(i);
    total += read.GetString("playlist", "File" + n, "").size();
    total += read.GetString("playlist", "Title" + n, "").size();
    total += static_cast<std::size_t>(read.GetInt("playlist", "Length" + n, 0));
  }
  std::printf("read %d entries: %.3f s (checksum %zu)\n", count, Seconds(start), total);

  start = std::chrono::steady_clock::now();
  // Keys run from Title97 to Title97000, all written above; kEntries below 97000 would make some
  // of them new keys instead of rewrites.
  for (int i = 1; i <= 1000; ++i) read.SetString("playlist", "Title" + std::to_string(i * 97), "renamed");
  std::printf("1000 in-place rewrites: %.3f s\n", Seconds(start));
  return 0;
}
