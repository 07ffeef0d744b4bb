#!/usr/bin/python3
"""The fold a search must give each character, worked out from Python's own Unicode database
rather than from the table the program carries: Unicode's full case folding (str.casefold), then
the canonical decomposition (NFD) of that with the non-spacing marks (category Mn) left out, and
then the Latin ligatures that Unicode counts as letters, spelled as their two letters.

Prints the database's version, then one line for every character that is assigned and is neither
a surrogate nor for private use: its code point, a colon, and the code points of its fold
(none when it folds to nothing), in hexadecimal, separated by spaces.
"""

import sys
import unicodedata

LIGATURES = {"œ": "oe", "æ": "ae", "ĳ": "ij"}


def reference_fold(ch):
    folded = unicodedata.normalize("NFD", ch.casefold())
    kept = "".join(c for c in folded if unicodedata.category(c) != "Mn")
    return "".join(LIGATURES.get(c, c) for c in kept)


def main():
    out = [unicodedata.unidata_version]
    for cp in range(0x110000):
        ch = chr(cp)
        if unicodedata.category(ch) in ("Cn", "Cs", "Co"):
            continue
        out.append("%X:%s" % (cp, " ".join("%X" % ord(c) for c in reference_fold(ch))))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
