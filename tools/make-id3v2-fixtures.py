#!/usr/bin/python3
"""Remakes the ID3v2 fixtures of tests/audio/fixtures/id3v2/ and their expected texts.

Each fixture is a fraction of a second of audio tagged the way one of today's encoders or taggers
tags it (lame, eyeD3, ffmpeg, mutagen), or with an ID3v1 tag only, or with no tag. expected.tsv
holds what mutagen reads in each, field by field, as the program's record takes it: title,
artist, album, year, comment and genre, one file a line, separated by tabs. Each field comes from
the ID3v2 tag where it gives one, not empty, else from the ID3v1 tag.

Needs the Debian packages lame, eyed3, ffmpeg and python3-mutagen; the tests themselves only read
the files made here. Run from anywhere: tools/make-id3v2-fixtures.py
"""

import os
import re
import struct
import zlib
import shutil
import subprocess
import sys
import tempfile

import mutagen.id3 as id3
from mutagen.id3 import ParseID3v1

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "audio", "fixtures", "id3v2")


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def encode(wav, path, *lame_args):
    run("lame", "--quiet", "-b", "32", *lame_args, wav, path)


def bare(wav, path):
    """An untagged MPEG stream, for the taggers to tag."""
    encode(wav, path, "--id3v2-only")
    id3.delete(path, delete_v1=True, delete_v2=True)


def eyed3(path, *args):
    run("eyeD3", "--quiet", "--no-color", *args, path)


def png(path, size):
    """A small opaque PNG picture, `size` pixels square, for the covers."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes((x * 7 + y * 3) & 0xFF for x in range(size * 3)) for y in range(size))
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def tag_with_mutagen(path, version, frames):
    tags = id3.ID3()
    for frame in frames:
        tags.add(frame)
    tags.save(path, v2_version=version, v1=0)


def make(wav, work):
    """Writes every fixture into `work`; returns their names in order."""
    made = []

    def out(name):
        made.append(name)
        return os.path.join(work, name)

    # lame: ISO-8859-1 texts; UTF-16 ones; and both tags, the ID3v1 one cut to its fields.
    encode(wav, out("lame-id3v2-only.mp3"), "--id3v2-only", "--tt", "Café del Mar", "--ta", "Ärtist",
           "--tl", "Première", "--ty", "2001", "--tc", "Lame comment", "--tg", "Rock")
    encode(wav, out("lame-id3v2-utf16.mp3"), "--id3v2-only", "--id3v2-utf16", "--tt", "東京の夜",
           "--ta", "Жанна", "--tl", "Ελληνικά", "--ty", "1999", "--tg", "Synthpop")
    encode(wav, out("lame-add-id3v2.mp3"), "--add-id3v2", "--tt",
           "A title much longer than thirty characters", "--ta", "Both Tags", "--tl", "Album",
           "--ty", "1987", "--tc", "Short", "--tg", "Pop")

    # eyeD3: 2.3 in UTF-16 with a described comment before the plain one; 2.4 in UTF-8 with a
    # numeric genre and a full recording date; 2.3 with a parenthesised number.
    path = out("eyed3-v23-utf16.mp3")
    bare(wav, path)
    eyed3(path, "--to-v2.3", "--encoding", "utf16", "-t", "Tïtle ☃", "-a", "Ärtist", "-A", "Älbum",
          "--recording-date", "1999-05-03", "--add-comment", "described:mydesc:eng", "-c", "plain",
          "-G", "Jazz+Funk")
    path = out("eyed3-v24-utf8.mp3")
    bare(wav, path)
    eyed3(path, "--to-v2.4", "--encoding", "utf8", "-t", "Ünicode 🎵", "-a", "Björk", "-A", "Homogenic",
          "--recording-date", "1997-09-22T10:00", "--non-std-genres", "-G", "13", "-c", "UTF-8 comment")
    path = out("eyed3-v23-numeric-genre.mp3")
    bare(wav, path)
    eyed3(path, "--to-v2.3", "--encoding", "latin1", "-t", "Numbered", "-a", "Metalhead",
          "--non-std-genres", "-G", "(9)")

    # eyeD3 with covers: 2.3 and 2.4 in UTF-16, texts of three scripts.
    cover = os.path.join(work, "cover.png")
    png(cover, 48)
    path = out("eyed3-v23-utf16-cover.mp3")
    bare(wav, path)
    eyed3(path, "--to-v2.3", "--encoding", "utf16", "-t", "Ωμέγα", "-a", "Θεοδωράκης", "-A", "Ζορμπάς",
          "--recording-date", "1964", "-c", "Σχόλιο", "-G", "Soundtrack", "--add-image", cover + ":FRONT_COVER")
    path = out("eyed3-v24-utf16-cover.mp3")
    bare(wav, path)
    eyed3(path, "--to-v2.4", "--encoding", "utf16", "-t", "夜に駆ける", "-a", "Кино", "-A", "Группа крови",
          "--recording-date", "1988", "-G", "Rock", "--add-image", cover + ":FRONT_COVER:Front")

    # ffmpeg: 2.4 in UTF-8 (its comment goes to a TXXX frame, which no record field takes); 2.3
    # with UTF-16 where Latin-1 does not hold the text.
    run("ffmpeg", "-y", "-i", wav, "-b:a", "32k", "-metadata", "title=Grüße", "-metadata", "artist=Ffm",
        "-metadata", "album=Live", "-metadata", "date=2003-07-01", "-metadata", "genre=Jazz+Funk",
        "-metadata", "comment=ff comment", out("ffmpeg-v24.mp3"))
    run("ffmpeg", "-y", "-i", wav, "-b:a", "32k", "-id3v2_version", "3", "-metadata", "title=Grüße",
        "-metadata", "artist=Фёдор", "-metadata", "date=2003", "-metadata", "genre=Post-Rock",
        out("ffmpeg-v23.mp3"))

    # mutagen: several values, remix references, comments with descriptions, a picture.
    path = out("mutagen-v24-values.mp3")
    bare(wav, path)
    tag_with_mutagen(path, 4, [
        id3.TIT2(encoding=3, text=["First title", "Second title"]),
        id3.TPE1(encoding=3, text=["Singer", "Band"]),
        id3.TALB(encoding=1, text=["Album in UTF-16"]),
        id3.TDRC(encoding=3, text=["2001-05-03"]),
        id3.TCON(encoding=3, text=["RX", "17"]),
        id3.COMM(encoding=0, lang="eng", desc="iTunNORM", text=[" 0000044E 00000000"]),
        id3.COMM(encoding=3, lang="eng", desc="", text=["The comment"]),
        id3.APIC(encoding=0, mime="image/png", type=3, desc="", data=b"\x89PNG" + bytes(2000)),
    ])
    path = out("mutagen-v23-utf16.mp3")
    bare(wav, path)
    tag_with_mutagen(path, 3, [
        id3.TIT2(encoding=1, text=["Ütf-16 title"]),
        id3.TPE1(encoding=1, text=["AC/DC"]),
        id3.TALB(encoding=1, text=["Höhe"]),
        id3.TYER(encoding=0, text=["1987"]),
        id3.TCON(encoding=0, text=["(4)Eurodisco"]),
        id3.COMM(encoding=1, lang="deu", desc="Beschreibung", text=["Only a described comment"]),
    ])
    path = out("mutagen-v24-unknown-genre.mp3")
    bare(wav, path)
    tag_with_mutagen(path, 4, [
        id3.TIT2(encoding=3, text=["Unknown genre"]),
        id3.TCON(encoding=3, text=["Post-Rock"]),
    ])
    path = out("mutagen-v23-cover.mp3")
    bare(wav, path)
    tag_with_mutagen(path, 3, [
        id3.TIT2(encoding=0, text=["Covered"]),
        id3.TCON(encoding=0, text=["(CR)(80)"]),
        id3.TYER(encoding=0, text=["2010"]),
    ])
    # The ID3v2.4 tag a shop writes: Greek texts, a genre outside the ID3v1 list, a cover.
    path = out("mutagen-v24-greek-cover.mp3")
    bare(wav, path)
    with open(cover, "rb") as f:
        picture = f.read()
    tag_with_mutagen(path, 4, [
        id3.TIT2(encoding=3, text=["Ωμέγα"]),
        id3.TPE1(encoding=3, text=["Θεοδωράκης"]),
        id3.TALB(encoding=3, text=["Άξιον Εστί"]),
        id3.TDRC(encoding=3, text=["1964"]),
        id3.TCON(encoding=3, text=["Éntekhno"]),
        id3.TRCK(encoding=3, text=["3/12"]),
        id3.APIC(encoding=3, mime="image/png", type=3, desc="", data=picture),
    ])

    # An ID3v1 tag alone (1.1, with a track number), and no tag at all.
    encode(wav, out("lame-id3v1-only.mp3"), "--id3v1-only", "--tt", "Only version one", "--ta", "Old Tagger",
           "--tl", "Nineties", "--ty", "1995", "--tc", "v1 comment", "--tn", "7", "--tg", "Grunge")
    bare(wav, out("none.mp3"))
    return made


def first(tags, frame_id):
    frames = tags.getall(frame_id)
    return str(frames[0].text[0]) if frames and frames[0].text else ""


def expected(path):
    """The record's texts as mutagen reads the file: title, artist, album, year, comment, genre.

    Each field comes from the ID3v2 tag where it gives one, not empty, else from the ID3v1 tag.
    The genre is the first one mutagen names, remix and cover left out, as a name; the tests take
    it as the program's genre table names it, or as the record's genre text for a name the table
    lacks; an ID3v1 genre byte of 148 or more is none."""
    with open(path, "rb") as f:
        data = f.read()
    v1 = id3.ID3()
    if len(data) >= 128 and data[-128:-125] == b"TAG":
        for frame in ParseID3v1(data[-128:]).values():
            v1.add(frame)
        if data[-1] >= 148:
            v1.delall("TCON")
    try:
        v2 = id3.ID3(path, load_v1=False)
    except id3.ID3NoHeaderError:
        v2 = id3.ID3()
    return [a or b for a, b in zip(texts(v2), texts(v1))]


def texts(tags):
    year = ""
    for frame_id in ("TDRC", "TDRL"):
        stamps = tags.getall(frame_id)
        if stamps and stamps[0].text:
            year = str(stamps[0].text[0])[:4]
            break
    comments = tags.getall("COMM")
    plain = [c for c in comments if c.desc == ""]
    chosen = plain[0] if plain else comments[0] if comments else None
    comment = str(chosen.text[0]) if chosen and chosen.text else ""
    genre = ""
    if tags.getall("TCON"):
        names = [g for g in tags.getall("TCON")[0].genres if g not in ("Remix", "Cover")]
        genre = names[0] if names else ""
    return [first(tags, "TIT2"), first(tags, "TPE1"), first(tags, "TALB"), year, comment, genre]


def main():
    for tool in ("lame", "eyeD3", "ffmpeg"):
        if not shutil.which(tool):
            sys.exit("needs %s (Debian packages lame, eyed3, ffmpeg, python3-mutagen)" % tool)
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        wav = os.path.join(work, "tone.wav")
        run("ffmpeg", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.15", "-ac", "1", "-ar",
            "22050", wav)
        names = make(wav, work)
        lines = ["# file\ttitle\tartist\talbum\tyear\tcomment\tgenre (as mutagen reads them)"]
        for name in names:
            texts = expected(os.path.join(work, name))
            if any(re.search(r"[\t\n]", t) for t in texts):
                sys.exit("%s: a text holds a tab or a line break" % name)
            lines.append("\t".join([name] + texts))
            shutil.copy(os.path.join(work, name), os.path.join(OUT, name))
    with open(os.path.join(OUT, "expected.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
