#!/usr/bin/env python3
"""Writes a small folder of tagged MP3 files (one MPEG frame and an ID3v1 tag each) for the
scenarios: make_music.py FOLDER."""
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


def field(text, size):
    data = text.encode("cp1252")[:size]
    return data + b"\0" * (size - len(data))


def mp3(title, artist, album, genre):
    # One MPEG-1 Layer III frame, 128 kbit/s, 44.1 kHz, stereo: 417 bytes.
    frame = b"\xff\xfb\x90\x00" + b"\0" * 413
    tag = b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + b"2001" + field("", 30)
    return frame + tag + bytes([genre])


def main_for(folder):
    os.makedirs(folder, exist_ok=True)
    for name, title, artist, album, genre in TRACKS:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(mp3(title, artist, album, genre))


if __name__ == "__main__":
    main_for(sys.argv[1])
