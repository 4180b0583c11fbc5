#!/usr/bin/env python3
"""Writes the named character reference table of the HTML decoder, and its test cases.

The names are the 252 entities of HTML 4.01 (its three entity sets: Latin-1, symbols, special)
plus "apos", written out below with their HTML 4.01 code points. Two of them, "lang" and "rang",
are shown by today's browsers as U+27E8 and U+27E9 (the HTML Living Standard's table); the decoder
follows the browsers.

Run from the repository folder after changing the list:

    python3 scripts/generate_html_entities.py

It checks the list against Python's html.entities tables, then writes
src/base/html_entity_table.inc and tests/panels/data/character_references.jsonl (input and
expected output of the cases where the decoder and Python's html.unescape agree).
"""

import html
import html.entities
import json
import pathlib
import sys

# HTML 4.01, HTMLlat1: U+00A0 to U+00FF in order.
LATIN1 = """
nbsp iexcl cent pound curren yen brvbar sect uml copy ordf laquo not shy reg macr
deg plusmn sup2 sup3 acute micro para middot cedil sup1 ordm raquo frac14 frac12 frac34 iquest
Agrave Aacute Acirc Atilde Auml Aring AElig Ccedil Egrave Eacute Ecirc Euml Igrave Iacute Icirc Iuml
ETH Ntilde Ograve Oacute Ocirc Otilde Ouml times Oslash Ugrave Uacute Ucirc Uuml Yacute THORN szlig
agrave aacute acirc atilde auml aring aelig ccedil egrave eacute ecirc euml igrave iacute icirc iuml
eth ntilde ograve oacute ocirc otilde ouml divide oslash ugrave uacute ucirc uuml yacute thorn yuml
""".split()

# HTML 4.01, HTMLsymbol and HTMLspecial.
OTHERS = {
    # Latin Extended-B, Greek
    "fnof": 402,
    "Alpha": 913, "Beta": 914, "Gamma": 915, "Delta": 916, "Epsilon": 917, "Zeta": 918,
    "Eta": 919, "Theta": 920, "Iota": 921, "Kappa": 922, "Lambda": 923, "Mu": 924, "Nu": 925,
    "Xi": 926, "Omicron": 927, "Pi": 928, "Rho": 929, "Sigma": 931, "Tau": 932, "Upsilon": 933,
    "Phi": 934, "Chi": 935, "Psi": 936, "Omega": 937,
    "alpha": 945, "beta": 946, "gamma": 947, "delta": 948, "epsilon": 949, "zeta": 950,
    "eta": 951, "theta": 952, "iota": 953, "kappa": 954, "lambda": 955, "mu": 956, "nu": 957,
    "xi": 958, "omicron": 959, "pi": 960, "rho": 961, "sigmaf": 962, "sigma": 963, "tau": 964,
    "upsilon": 965, "phi": 966, "chi": 967, "psi": 968, "omega": 969,
    "thetasym": 977, "upsih": 978, "piv": 982,
    # General punctuation, letter-like symbols
    "bull": 8226, "hellip": 8230, "prime": 8242, "Prime": 8243, "oline": 8254, "frasl": 8260,
    "weierp": 8472, "image": 8465, "real": 8476, "trade": 8482, "alefsym": 8501,
    # Arrows
    "larr": 8592, "uarr": 8593, "rarr": 8594, "darr": 8595, "harr": 8596, "crarr": 8629,
    "lArr": 8656, "uArr": 8657, "rArr": 8658, "dArr": 8659, "hArr": 8660,
    # Mathematical operators
    "forall": 8704, "part": 8706, "exist": 8707, "empty": 8709, "nabla": 8711, "isin": 8712,
    "notin": 8713, "ni": 8715, "prod": 8719, "sum": 8721, "minus": 8722, "lowast": 8727,
    "radic": 8730, "prop": 8733, "infin": 8734, "ang": 8736, "and": 8743, "or": 8744,
    "cap": 8745, "cup": 8746, "int": 8747, "there4": 8756, "sim": 8764, "cong": 8773,
    "asymp": 8776, "ne": 8800, "equiv": 8801, "le": 8804, "ge": 8805, "sub": 8834, "sup": 8835,
    "nsub": 8836, "sube": 8838, "supe": 8839, "oplus": 8853, "otimes": 8855, "perp": 8869,
    "sdot": 8901,
    # Miscellaneous technical, geometric shapes, miscellaneous symbols
    "lceil": 8968, "rceil": 8969, "lfloor": 8970, "rfloor": 8971, "lang": 9001, "rang": 9002,
    "loz": 9674, "spades": 9824, "clubs": 9827, "hearts": 9829, "diams": 9830,
    # HTMLspecial: markup-significant, Latin Extended-A, spacing modifiers, punctuation
    "quot": 34, "amp": 38, "lt": 60, "gt": 62,
    "OElig": 338, "oelig": 339, "Scaron": 352, "scaron": 353, "Yuml": 376,
    "circ": 710, "tilde": 732,
    "ensp": 8194, "emsp": 8195, "thinsp": 8201, "zwnj": 8204, "zwj": 8205, "lrm": 8206,
    "rlm": 8207, "ndash": 8211, "mdash": 8212, "lsquo": 8216, "rsquo": 8217, "sbquo": 8218,
    "ldquo": 8220, "rdquo": 8221, "bdquo": 8222, "dagger": 8224, "Dagger": 8225,
    "permil": 8240, "lsaquo": 8249, "rsaquo": 8250, "euro": 8364,
}

BROWSER_VALUES = {"lang": 0x27E8, "rang": 0x27E9}
EXTRA = {"apos": 0x27}


def html4_table():
    table = {name: 0xA0 + i for i, name in enumerate(LATIN1)}
    table.update(OTHERS)
    return table


def check(html4):
    if len(LATIN1) != 96 or len(html4) != 252:
        sys.exit(f"expected 96 Latin-1 names and 252 in all, found {len(LATIN1)} and {len(html4)}")
    if html4 != html.entities.name2codepoint:
        wrong = sorted(set(html4.items()) ^ set(html.entities.name2codepoint.items()))
        sys.exit(f"the list differs from html.entities.name2codepoint: {wrong}")


def decoded_table(html4):
    table = dict(html4)
    table.update(BROWSER_VALUES)
    table.update(EXTRA)
    for name, value in table.items():
        if html.entities.html5[name + ";"] != chr(value):
            sys.exit(f"{name}: {value:#x} is not what html.entities.html5 gives")
    return table


def write_table(table, path):
    lines = [
        "// Generated by scripts/generate_html_entities.py: the HTML 4 named character references",
        "// and \"apos\", sorted by name (byte order) for binary search. Do not edit.",
        "",
    ]
    for name in sorted(table):
        lines.append(f'{{"{name}", 0x{table[name]:X}}},')
    path.write_text("\n".join(lines) + "\n")


def cases(table):
    """Inputs on which the decoder's rules and html.unescape agree."""
    texts = [f"&{name};" for name in sorted(table)]
    texts += [f"x&{name};y&{name};" for name in ("amp", "lt", "euro", "hearts", "lang")]
    # Numeric references everywhere except where the rules differ on purpose: Python drops
    # control characters and noncharacters and keeps C1 controls that windows-1252 leaves
    # undefined; the decoder gives U+FFFD for every control character but tab and line feed.
    def agrees(cp):
        if cp in (0x09, 0x0A) or cp == 0:
            return True
        if cp < 0x20 or cp == 0x7F or cp in (0x81, 0x8D, 0x8F, 0x90, 0x9D):
            return False
        if 0xFDD0 <= cp <= 0xFDEF or (cp & 0xFFFE) == 0xFFFE and cp <= 0x10FFFF:
            return False
        return True

    points = list(range(0, 0x100)) + list(range(0x100, 0x3000, 37))
    points += [0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0x10000, 0x1F600]
    points += [0x10FFFD, 0x110000, 0x7FFFFFFF, 0xFFFFFFFF, 10**20]
    for cp in points:
        if agrees(cp):
            texts += [f"&#{cp};", f"&#x{cp:x};" if cp % 2 else f"&#X{cp:X};"]
    texts += [
        "Tom &amp; Jerry",
        "&amp;lt; is not decoded twice",
        "&#0000000000000000000000000000065;",  # 32 characters after "&": decoded
        "&#x000000000000000000000000000041;",
        "no references & here; &&amp;; &;",
        "&#; &#x; &#xyz; &unknown;",
        "\u00e9&eacute;\U0001F600&#128512;",
    ]
    return [(text, html.unescape(text)) for text in texts]


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    html4 = html4_table()
    check(html4)
    table = decoded_table(html4)
    write_table(table, root / "src/base/html_entity_table.inc")
    data = root / "tests/panels/data"
    data.mkdir(parents=True, exist_ok=True)
    with open(data / "character_references.jsonl", "w", encoding="utf-8") as out:
        for text, expected in cases(table):
            out.write(json.dumps([text, expected]) + "\n")


if __name__ == "__main__":
    main()
