#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The ID3v1 genre table: 0..79 the genres of the ID3v1 list, 80..147 its common extension,
// 148 the empty text (no genre). Names compare byte by byte, case-sensitively.
inline constexpr int kGenreCount = 149;
inline constexpr std::uint8_t kNoGenre = 148;

extern const std::array<std::string_view, kGenreCount> kGenreNames;

// The table's name of `index`; the empty text for 148 and above.
std::string_view GenreName(int index);

// The first index whose name equals `name` exactly; 0 ("Blues") when none does. The empty text
// therefore gives 148.
std::uint8_t GenreIndexFromName(std::string_view name);
// The index of `name` in the table 0..147, the table's spelling first, else in any ASCII letter
// case ("rock" is 17, as taggers that write names in their own case mean); 148 for the empty
// text and for a name the table does not hold.
std::uint8_t GenreIndexFromNameAnyCase(std::string_view name);
