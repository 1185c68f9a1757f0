#!/usr/bin/env python3
"""Names every colour, type size, corner radius and tint written as a literal outside the theme.

The palette lives in src/core/theme: the light and the dark theme each carry every colour the
shell and the control kit draw with, so a screen that re-types a hex value (and picks its own light
or dark variant) drifts from the theme the first time a tone changes. This check finds such
colours in the sources:

  - QColor built from numbers, a global colour or a name (QColor(0x1A, 0x16, 0x13),
    QColor(Qt::white), QColor("#fff"), const QColor kInk(0x1A, 0x16, 0x13)), and QColor::fromRgb / fromRgba / fromRgbF / fromString
    given numbers or text;
  - the global colours Qt::white, Qt::black, Qt::red and the like (Qt::transparent is the absence
    of a colour and is left alone);
  - the kit's rgb(0xRRGGBB) helper given a number;
  - "#RRGGBB", "#AARRGGBB", "#RGB" and rgb(...) / rgba(...) inside string literals (style sheets);
  - QRgb values written as hex numbers, and any number of six hex digits (0xRRGGBB) or of eight
    with an opaque alpha (0xFFRRGGBB), whatever helper it is handed to.

The type sizes, corner radii and tints have the same home, and the check names them too:

  - a font size typed as a number: setPointSize / setPixelSize (and the F forms) given a number,
    "font-size: 12px" inside a string;
  - a corner radius typed as a number: "border-radius: 12px" (and the single corners) inside a
    string, drawRoundedRect / addRoundedRect whose two radii are numbers (a radius of 0 is no
    corner and is left alone);
  - a tint derived in place with lighter() or darker().

Comments are ignored. A few files draw with colours that are data rather than theme (the colour a
saved preset stores, the black ink of a printed page); ALLOWED names them with the reason.

Usage: check_colour_literals.py ROOT   (ROOT is the source tree; ROOT/src is searched)
Exit status 1 when something is found; each finding is printed as file:line: message.
Standard library only.
"""

import os
import re
import sys

THEME_DIR = "src/core/theme/"

# Files whose colours are not the theme's, with the reason.
ALLOWED = {
    "src/shared/filters/saved_filter.cpp": "the eight colour choices a preset stores as ARGB values",
    "src/features/pos/data/a4_printer_service.cpp": "a printed page is black ink on white paper in every theme",
}

GLOBAL_COLOURS = ("white", "black", "red", "darkRed", "green", "darkGreen", "blue", "darkBlue", "cyan",
                  "darkCyan", "magenta", "darkMagenta", "yellow", "darkYellow", "gray", "darkGray",
                  "lightGray", "color0", "color1")

CODE_PATTERNS = [
    (re.compile(r"\bQColor\s*[({]\s*(?:0[xX][0-9A-Fa-f]|\d|Qt::(?!transparent\b)|\"|u\"|QStringLiteral|QLatin1String)"),
     "QColor built from a literal"),
    (re.compile(r"\bQColor\s+\w+\s*[({]\s*(?:0[xX][0-9A-Fa-f]|\d|Qt::(?!transparent\b)|\"|u\"|QStringLiteral|QLatin1String)"),
     "QColor built from a literal"),
    (re.compile(r"\bQColor::from(?:Rgb|Rgba|RgbF|Rgba64|Hsv|HsvF|Hsl|HslF|Cmyk|CmykF)\s*\(\s*(?:0[xX]|\d|\.\d)"),
     "QColor made from literal numbers"),
    (re.compile(r"\bQColor::fromString\s*\(\s*(?:\"|u\"|QStringLiteral|QLatin1String)"),
     "QColor made from a colour name"),
    (re.compile(r"\bQt::(?:%s)\b" % "|".join(GLOBAL_COLOURS)), "global colour"),
    (re.compile(r"(?<![\w.])(?:kit::)?rgba?\s*\(\s*0[xX][0-9A-Fa-f]"), "rgb() of a literal"),
    (re.compile(r"\bQRgb\b.*\b0[xX][0-9A-Fa-f]{6,8}\b"), "QRgb literal"),
    # Six hex digits, or eight with an opaque alpha first: a colour whatever helper it goes to.
    (re.compile(r"\b0[xX](?:[0-9A-Fa-f]{6}|[fF]{2}[0-9A-Fa-f]{6})\b"), "hex colour"),
    (re.compile(r"\bset(?:Point|Pixel)Size(?:F)?\s*\(\s*\.?\d"), "font size typed as a number"),
    # The two radii are the last arguments; numbers earlier in the call (a rectangle) are not.
    (re.compile(r"\b(?:draw|add)RoundedRect\s*\(.*,\s*(?!0\b)\d+(?:\.\d+)?\s*,\s*\d+(?:\.\d+)?\s*"
                r"(?:,\s*Qt::\w+\s*)?\)\s*;"),
     "corner radius typed as a number"),
    (re.compile(r"\.(?:lighter|darker)\s*\("), "tint derived in place"),
]

STRING_COLOUR = re.compile(r"#(?:[0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{3})(?![0-9A-Za-z_])|\brgba?\(\s*\d")

STRING_PATTERNS = [
    (STRING_COLOUR, "colour in a string"),
    (re.compile(r"\bfont-size\s*:\s*\.?\d"), "font size in a string"),
    (re.compile(r"\bborder(?:-(?:top|bottom)-(?:left|right))?-radius\s*:\s*(?!0(?![.\d]))\.?\d"),
     "corner radius in a string"),
]

TOKEN_RE = re.compile(r"""
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<rawstr>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\((?:.|\n)*?\)(?P=delim)")
  | (?P<str>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<chr>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+')
  | (?P<other>[^/"'uULR]+|.)
""", re.VERBOSE | re.DOTALL)


def split(text):
    """The code with comments blanked and strings kept as quotes only, and the string literals
    with the line each starts on."""
    code = []
    strings = []
    line = 1
    for m in TOKEN_RE.finditer(text):
        kind = m.lastgroup
        piece = m.group(0)
        if kind == "comment":
            code.append("".join("\n" if c == "\n" else " " for c in piece))
        elif kind in ("str", "rawstr"):
            strings.append((line, piece))
            code.append('""' + "\n" * piece.count("\n"))
        else:
            code.append(piece)
        line += piece.count("\n")
    return "".join(code), strings


def check_text(text):
    """(line, message) for every colour, size, radius or tint literal in a C++ source text."""
    code, strings = split(text)
    found = []
    for number, content in enumerate(code.split("\n"), start=1):
        for pattern, message in CODE_PATTERNS:
            for m in pattern.finditer(content):
                found.append((number, "%s: %s" % (message, m.group(0).strip())))
    for line, literal in strings:
        for pattern, message in STRING_PATTERNS:
            for m in pattern.finditer(literal):
                found.append((line + literal[:m.start()].count("\n"), "%s: %s" % (message, m.group(0))))
    # One finding per line is enough to point at it.
    first = {}
    for line, message in found:
        first.setdefault(line, message)
    return sorted(first.items())


def check_tree(root):
    findings = []
    src = os.path.join(root, "src")
    for folder, _dirs, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            if rel.startswith(THEME_DIR) or rel in ALLOWED:
                continue
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for line, message in check_text(text):
                findings.append("%s:%d: %s outside %s" % (rel, line, message, THEME_DIR.rstrip("/")))
    return findings


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 2
    findings = check_tree(argv[1])
    for f in findings:
        print(f)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
