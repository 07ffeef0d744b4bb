#!/usr/bin/python3
"""Remakes src/platform/Utf8FoldTable.h, the data behind Utf8FoldForSearch.

The fold of a character is its Unicode case folding (the full one: "ß" and "ẞ" give "ss", the
ligature "ﬁ" gives "fi", the final sigma "ς" gives "σ"), then the canonical decomposition of that
without its non-spacing marks (general category Mn): "É" gives "e", "ᾼ" gives "αι". On top of
that, the Latin ligatures that Unicode counts as letters of their own, "œ", "æ" and "ĳ" (and
their capitals and accented forms), give "oe", "ae" and "ij", the way people type them on
keyboards without a key for them.

Two tables from the Unicode character database that Python carries:
- the ranges of the non-spacing marks, which fold to nothing;
- every other character whose fold is not the character itself, with its fold (one to three
  characters).
Hangul syllables are left out: their decomposition into letters is done by Unicode's rule, in
Utf8Case.cpp, rather than by eleven thousand rows.

tests/platform/fold_reference.py checks the table, through the C++ code, against the same rules
computed on their own from Python's unicodedata.

Run from anywhere: tools/make-fold-table.py (it needs only python3).
"""

import os
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "src", "platform", "Utf8FoldTable.h")

# What the ligatures of the rule above give, once case-folded and without their marks.
LIGATURES = {"\u0153": "oe", "\u00E6": "ae", "\u0133": "ij"}

HANGUL_FIRST, HANGUL_LAST = 0xAC00, 0xD7A3
MAX_PARTS = 3


def table_rows(entries, per_line):
    """The entries of a table, `per_line` to a line, indented as the header's tables are."""
    return ["  " + " ".join(entries[i:i + per_line]) for i in range(0, len(entries), per_line)]


def is_mark(ch):
    return unicodedata.category(ch) == "Mn"


def fold(ch):
    decomposed = unicodedata.normalize("NFD", ch.casefold())
    return "".join(LIGATURES.get(c, c) for c in decomposed if not is_mark(c))


def mark_ranges():
    ranges = []
    for cp in range(0x110000):
        ch = chr(cp)
        if not is_mark(ch) or fold(ch) != "":
            continue
        if ranges and ranges[-1][1] == cp - 1:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp])
    return ranges


def folds():
    table = []
    for cp in range(0x80, 0x110000):
        if HANGUL_FIRST <= cp <= HANGUL_LAST:
            continue
        ch = chr(cp)
        folded = fold(ch)
        if folded == ch or (folded == "" and is_mark(ch)):
            continue
        if folded == "" or len(folded) > MAX_PARTS:
            raise SystemExit("U+%04X folds to %d characters" % (cp, len(folded)))
        if any(fold(c) != c for c in folded):
            raise SystemExit("U+%04X folds to characters that fold again" % cp)
        parts = [ord(c) for c in folded] + [0] * (MAX_PARTS - len(folded))
        table.append([cp] + parts)
    return table


def main():
    marks = mark_ranges()
    entries = folds()
    lines = [
        "#pragma once",
        "",
        "// Made by tools/make-fold-table.py from the Unicode character database "
        + unicodedata.unidata_version
        + "; do not edit.",
        "",
        "#include <array>",
        "#include <string_view>",
        "",
        "namespace fold_table {",
        "",
        'inline constexpr std::string_view kUnicodeVersion = "%s";' % unicodedata.unidata_version,
        "",
        "// Non-spacing marks, which fold to nothing.",
        "struct CMarkRange {",
        "  char32_t first;",
        "  char32_t last;",
        "};",
        "",
        "// A character and its fold, up to three characters (0: none), each of which is its own fold.",
        "struct CFold {",
        "  char32_t character;",
        "  char32_t parts[%d];" % MAX_PARTS,
        "};",
        "",
        "// clang-format off",
        "inline constexpr std::array<CMarkRange, %d> kMarks{{" % len(marks),
    ]
    lines += table_rows(["{0x%X, 0x%X}," % (first, last) for first, last in marks], 6)
    lines.append("}};")
    lines.append("")
    lines.append("inline constexpr std::array<CFold, %d> kFolds{{" % len(entries))
    lines += table_rows(["{0x%X, {0x%X, 0x%X, 0x%X}}," % tuple(entry) for entry in entries], 4)
    lines.append("}};")
    lines.append("// clang-format on")
    lines.append("")
    lines.append("}  // namespace fold_table")
    with open(OUT, "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
