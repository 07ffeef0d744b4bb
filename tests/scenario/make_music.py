#!/usr/bin/env python3
"""Writes a small folder of tagged MP3 files (one MPEG frame and an ID3v1 tag each) for the
scenarios: make_music.py FOLDER. With --library, a folder as a person's music looks: artists'
folders with their albums, tracks of their real lengths (the files are sparse, so they take next
to no room on disk) and two playlists: make_music.py --library FOLDER."""
import os
import sys

TRACKS = [
    ("01.mp3", "Clair de lune", "Debussy", "Suite bergamasque", 32),
    ("02.mp3", "Passepied", "Debussy", "Suite bergamasque", 32),
    ("03.mp3", "Gymnopedie 1", "Satie", "Gymnopedies", 32),
    ("04.mp3", "So What", "Miles Davis", "Kind of Blue", 8),
    ("05.mp3", "Blue in Green", "Miles Davis", "Kind of Blue", 8),
    ("06.mp3", "Around the World", "Daft Punk", "Homework", 52),
    ("07.mp3", "La vie en rose", "\u00c9dith Piaf", "La vie en rose", 12),
]


# Artist, album, year, genre number, then each track's title and length in seconds.
JAZZ, CLASSICAL, ELECTRONIC, SOUL, CHANSON = 8, 32, 52, 42, 102
LIBRARY = [
    ("Miles Davis", "Kind of Blue", "1959", JAZZ,
     [("So What", 562), ("Freddie Freeloader", 586), ("Blue in Green", 337), ("All Blues", 693),
      ("Flamenco Sketches", 566)]),
    ("Nina Simone", "I Put a Spell on You", "1965", SOUL,
     [("I Put a Spell on You", 156), ("Feeling Good", 173), ("Ne me quitte pas", 216)]),
    ("Claude Debussy", "Suite bergamasque", "1905", CLASSICAL,
     [("Prélude", 258), ("Menuet", 289), ("Clair de lune", 302), ("Passepied", 228)]),
    ("Erik Satie", "Gymnopédies", "1888", CLASSICAL,
     [("Gymnopédie No. 1", 185), ("Gymnopédie No. 2", 161), ("Gymnopédie No. 3", 133)]),
    ("Daft Punk", "Homework", "1997", ELECTRONIC,
     [("Revolution 909", 326), ("Da Funk", 328), ("Around the World", 429)]),
    ("\u00c9dith Piaf", "Ses plus grands succès", "1960", CHANSON,
     [("La vie en rose", 186), ("Non, je ne regrette rien", 141), ("Padam, padam", 189)]),
    ("Django Reinhardt", "Djangology", "1949", JAZZ,
     [("Minor Swing", 195), ("Nuages", 200), ("Belleville", 168)]),
]
PLAYLISTS = {
    "Evening.m3u": [("Nina Simone", 1), ("Miles Davis", 2), ("Claude Debussy", 2), ("Erik Satie", 0),
                    ("Django Reinhardt", 1)],
    "Sunday morning.m3u": [("Erik Satie", 0), ("Claude Debussy", 0), ("Miles Davis", 0)],
}
BYTES_PER_SECOND = 16000  # 128 kbit/s


def field(text, size):
    data = text.encode("cp1252")[:size]
    return data + b"\0" * (size - len(data))


def mp3(title, artist, album, genre, year="2001"):
    # One MPEG-1 Layer III frame, 128 kbit/s, 44.1 kHz, stereo: 417 bytes.
    frame = b"\xff\xfb\x90\x00" + b"\0" * 413
    tag = b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + field("", 30)
    return frame + tag + bytes([genre])


def main_for(folder):
    os.makedirs(folder, exist_ok=True)
    for name, title, artist, album, genre in TRACKS:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(mp3(title, artist, album, genre))


def library_for(folder):
    """The --library folder: ARTIST/ALBUM/NN - TITLE.mp3 and the playlists at the top."""
    paths = {}
    for artist, album, year, genre, tracks in LIBRARY:
        where = os.path.join(folder, artist, album)
        os.makedirs(where, exist_ok=True)
        for number, (title, seconds) in enumerate(tracks, 1):
            name = "%02d - %s.mp3" % (number, title)
            data = mp3(title, artist, album, genre, year)
            with open(os.path.join(where, name), "wb") as out:
                # The frame, a hole as long as the music, the tag: the length the program estimates.
                out.write(data[:417])
                out.seek(seconds * BYTES_PER_SECOND - 128)
                out.write(data[417:])
            paths.setdefault(artist, []).append(os.path.join(artist, album, name))
    for playlist, entries in PLAYLISTS.items():
        with open(os.path.join(folder, playlist), "w", encoding="utf-8") as out:
            out.write("".join(paths[artist][index] + "\n" for artist, index in entries))


if __name__ == "__main__":
    if sys.argv[1:2] == ["--library"]:
        library_for(sys.argv[2])
    else:
        main_for(sys.argv[1])
