/*
 * Maps genre numbers to names and back through one constant table, where an entry's position is
 * its number. Number to name is a bounds-checked lookup; name to number is a linear scan from the
 * front. The two scans answer a name they don't find differently: the exact one gives 0, the one
 * that ignores case gives 148. Returned names view string literals, so they stay valid for the
 * whole run.
 */
#include "audio/GenreTable.h"

#include <algorithm>

// Inserting or moving an entry renumbers those after it. One entry too many fails to compile, but
// one too few leaves an empty view at the end without an error.
const std::array<std::string_view, kGenreCount> kGenreNames = {
    // The ID3v1 list, in its order and spelling ("Psychadelic" included).
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40",
    "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave",
    "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
    "Rock & Roll", "Hard Rock",
    // 80..147: the common extension of the list, spelt as the files written with it have it.
    "Folk", "Folk/Rock", "National Folk", "Swing", "Fast-Fusion", "Bebob", "Latin", "Revival", "Celtic",
    "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock",
    "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera",
    "Chamber Music", "Sonata", "Symphony", "BootyBass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club",
    "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock",
    "Drum Solo", "A Cappella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore",
    "Terror", "Indie", "Britpop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Chorus", "Christian Rock", "Merengue", "Salsa", "Thrash Metal",
    "Anime", "Jpop", "Synthpop",
    // 148: no genre.
    ""};

std::string_view GenreName(int index) {
  if (index < 0 || index >= kNoGenre) return {};
  return kGenreNames[static_cast<std::size_t>(index)];
}

std::uint8_t GenreIndexFromName(std::string_view name) {
  for (std::size_t i = 0; i < kGenreNames.size(); ++i)
    if (kGenreNames[i] == name) return static_cast<std::uint8_t>(i);
  // A miss looks the same as a hit on "Blues": "rock" gives 0 here, but 17 in the function below.
  return 0;
}

std::uint8_t GenreIndexFromNameAnyCase(std::string_view name) {
  if (name.empty()) return kNoGenre;
  // Folds A to Z only, whatever the locale; other bytes must match as they are.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::uint8_t folded = kNoGenre;
  for (std::size_t i = 0; i < kNoGenre; ++i) {
    const std::string_view entry = kGenreNames[i];
    if (entry == name) return static_cast<std::uint8_t>(i);
    // Only remembered, not returned, so that a later entry in the exact spelling still wins. The
    // sizes must agree first, since std::equal reads as many characters of `name` as `entry` has.
    if (folded == kNoGenre && entry.size() == name.size() &&
        std::equal(entry.begin(), entry.end(), name.begin(),
                   [&](char a, char b) { return lower(a) == lower(b); }))
      folded = static_cast<std::uint8_t>(i);
  }
  return folded;
}
