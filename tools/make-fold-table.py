#!/usr/bin/python3
"""Remakes src/platform/Utf8FoldTable.h, the data behind Utf8FoldForSearch.

Two tables from the Unicode character database that Python carries:
- the ranges of the non-spacing combining marks (general category Mn), which a search ignores;
- every character whose canonical decomposition, once its non-spacing marks are dropped, is not
  the character itself ("é" is "e", "Å" is "A"), with the one to three characters left.
Hangul syllables are left out: their decomposition into letters is done by a rule, not a table,
and they carry no accents. Letter case is not handled here: the platform's case helpers do it.

Run from anywhere: tools/make-fold-table.py (it needs only python3).
"""

import os
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "src", "platform", "Utf8FoldTable.h")


def table_rows(entries, per_line):
    """The entries of a table, `per_line` to a line, indented as the header's tables are."""
    return ["  " + " ".join(entries[i:i + per_line]) for i in range(0, len(entries), per_line)]


def is_mark(ch):
    return unicodedata.category(ch) == "Mn"


def mark_ranges():
    ranges = []
    for cp in range(0x110000):
        if not is_mark(chr(cp)):
            continue
        if ranges and ranges[-1][1] == cp - 1:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp])
    return ranges


def decompositions():
    table = []
    for cp in range(0x80, 0x110000):
        if 0xAC00 <= cp <= 0xD7A3:
            continue
        ch = chr(cp)
        if is_mark(ch):
            continue
        base = "".join(c for c in unicodedata.normalize("NFD", ch) if not is_mark(c))
        if base == ch:
            continue
        if len(base) > 3:
            raise SystemExit("U+%04X leaves %d characters" % (cp, len(base)))
        table.append((cp,) + tuple(ord(base[i]) if i < len(base) else 0 for i in range(3)))
    return table


def main():
    marks = mark_ranges()
    bases = decompositions()
    lines = [
        "#pragma once",
        "",
        "// Made by tools/make-fold-table.py from the Unicode character database "
        + unicodedata.unidata_version
        + "; do not edit.",
        "",
        "#include <array>",
        "",
        "namespace fold_table {",
        "",
        "struct CMarkRange {",
        "  char32_t first;",
        "  char32_t last;",
        "};",
        "",
        "// A character and what is left of its canonical decomposition without its marks, up to three",
        "// characters (0: none).",
        "struct CBase {",
        "  char32_t character;",
        "  char32_t parts[3];",
        "};",
        "",
        "// clang-format off",
        "inline constexpr std::array<CMarkRange, %d> kMarks{{" % len(marks),
    ]
    lines += table_rows(["{0x%X, 0x%X}," % (first, last) for first, last in marks], 6)
    lines.append("}};")
    lines.append("")
    lines.append("inline constexpr std::array<CBase, %d> kBases{{" % len(bases))
    lines += table_rows(["{0x%X, {0x%X, 0x%X, 0x%X}}," % base for base in bases], 4)
    lines.append("}};")
    lines.append("// clang-format on")
    lines.append("")
    lines.append("}  // namespace fold_table")
    with open(OUT, "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
