#pragma once

// How the tree organises the catalogue (its top and second levels); the numbers are those
// "ViewType" stores.
enum class Organisation : int { ArtistAlbum = 0, GenreArtist = 1, AlbumArtist = 2 };
