#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Generate the compiled-in glyph tables src/runtime/font_8x8.cpp and src/runtime/font_8x16.cpp.

The glyphs come from the VGA8 and VGA16 console fonts of Debian's console-setup-linux package
(/usr/share/consolefonts), which Debian distributes as public domain. For every byte of code
page 865 the script takes the Unicode code point the byte is displayed as (the IBM PC graphic
symbols for the control bytes) and looks it up in the fontsets of FONTSETS, in order:

  1. the first font that has a glyph of its own for the code point;
  2. otherwise the first font that maps the code point at all (possibly to a stand-in glyph).

A few glyphs are drawn here instead (HAND_DRAWN): the ones no font has and the ones whose
font bitmaps are wrong. The script fails if a byte ends up without a glyph.

Usage: python3 tools/make_font_tables.py [--fontdir DIR] [--outdir DIR] [--show BYTES]

  --show 41,91,9B   print the chosen glyphs of those bytes (hex) as ASCII art instead.

Only the Python standard library is used, and the output depends only on the font files.
"""

import argparse
import gzip
import os
import struct
import sys

FONTDIR = "/usr/share/consolefonts"

# Searched in this order; only the VGA8 / VGA16 members of each fontset are read.
FONTSETS = ["Uni2", "Lat15", "Uni1", "FullGreek", "FullCyrSlav"]

# The IBM PC shows graphic symbols for the control bytes 0x00-0x1F.
CONTROL_SYMBOLS = [
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
]  # fmt: skip
HOUSE = 0x2302  # byte 0x7F

# Further code points to try; the fonts name the pointer triangles by these.
ALIASES = {0x25BA: (0x25B6,), 0x25C4: (0x25C0,)}

# Blank by definition: NUL, space and the no-break space (0xFF).
BLANK = {0x0000, 0x0020, 0x00A0}

# Glyphs drawn by hand, per cell height: a line of byte values, then one line per pixel row.
#
# 8x8: no VGA8 font has 0x9E, 0xA9, 0xEC, 0xEF and 0xF0. In all of them the bitmaps for most
# of the Greek letters 0xE0-0xEE are other characters' glyphs (their "π" is a ≡, their "Σ" a
# ╙), so those are drawn after the 8x16 designs. The box-drawing glyphs that mix single and
# double lines use one-pixel strokes there that do not join the two-pixel single lines; they
# are redrawn on the grid of the other box glyphs: single lines in columns 3-4 / row 4,
# double lines in columns 2-3 and 5-6 / rows 2 and 4.
HAND_DRAWN = {
    8: """
9E        A9        E0        E2        E3        E4        E5        E7
######..  ........  ........  #######.  ........  #######.  ........  ........
.##..##.  ........  ........  .##..##.  ........  ##...##.  ........  ........
.#####..  ........  .###.##.  .##.....  #######.  .##.....  .######.  .######.
.##..#..  #######.  ##..##..  .##.....  .##.##..  ..##....  ##..##..  ...##...
.##.####  ##......  ##..##..  .##.....  .##.##..  .##.....  ##..##..  ...##...
.##..##.  ##......  ##..##..  .##.....  .##.##..  ##...##.  ##..##..  ...##...
####..##  ........  .###.##.  ####....  .##.##..  #######.  .####...  ....###.
........  ........  ........  ........  ........  ........  ........  ........

E8        E9        EA        EB        EC        ED        EE        EF
..####..  .#####..  .#####..  ..####..  ........  ........  ........  ........
...##...  ##...##.  ##...##.  .##.....  ........  ........  ........  .#####..
.######.  ##...##.  ##...##.  ..##....  .###.##.  .##.##..  .#####..  ##...##.
##.##.##  #######.  ##...##.  .#####..  ##.##.##  ##.#.##.  ##......  ##...##.
.######.  ##...##.  .##.##..  ##...##.  ##.##.##  ##.#.##.  #####...  ##...##.
...##...  ##...##.  .##.##..  ##...##.  .##.###.  ##.#.##.  ##......  ##...##.
..####..  .#####..  ###.###.  .#####..  ........  .#####..  .#####..  ##...##.
........  ........  ........  ........  ........  ...#....  ........  ........

F0
........
#######.
........
#######.
........
#######.
........
........

B5        B6        B7        B8        BD        BE        C6        C7
...##...  ..##.##.  ........  ........  ..##.##.  ...##...  ...##...  ..##.##.
...##...  ..##.##.  ........  ........  ..##.##.  ...##...  ...##...  ..##.##.
#####...  ..##.##.  ........  #####...  ..##.##.  #####...  ...#####  ..##.##.
...##...  ..##.##.  ........  ...##...  ..##.##.  ...##...  ...##...  ..##.##.
#####...  ####.##.  #######.  #####...  #######.  #####...  ...#####  ..##.###
...##...  ..##.##.  ..##.##.  ...##...  ........  ........  ...##...  ..##.##.
...##...  ..##.##.  ..##.##.  ...##...  ........  ........  ...##...  ..##.##.
...##...  ..##.##.  ..##.##.  ...##...  ........  ........  ...##...  ..##.##.

CF        D0        D1        D2        D3        D4        D5        D6
...##...  ..##.##.  ........  ........  ..##.##.  ...##...  ........  ........
...##...  ..##.##.  ........  ........  ..##.##.  ...##...  ........  ........
########  ..##.##.  ########  ........  ..##.##.  ...#####  ...#####  ........
........  ..##.##.  ........  ........  ..##.##.  ...##...  ...##...  ........
########  ########  ########  ########  ..######  ...#####  ...#####  ..######
........  ........  ...##...  ..##.##.  ........  ........  ...##...  ..##.##.
........  ........  ...##...  ..##.##.  ........  ........  ...##...  ..##.##.
........  ........  ...##...  ..##.##.  ........  ........  ...##...  ..##.##.

D7        D8
..##.##.  ...##...
..##.##.  ...##...
..##.##.  ########
..##.##.  ...##...
########  ########
..##.##.  ...##...
..##.##.  ...##...
..##.##.  ...##...
""",
    16: "",
}


def parse_hand_drawn(height, text):
    """{byte: glyph rows} from a HAND_DRAWN block."""
    glyphs = {}
    lines = [line.split() for line in text.splitlines() if line.strip()]
    if len(lines) % (height + 1):
        raise ValueError(f"8x{height} hand-drawn block: ragged")
    for start in range(0, len(lines), height + 1):
        header, rows = lines[start], lines[start + 1 : start + 1 + height]
        for column, token in enumerate(header):
            pixels = [row[column] for row in rows]
            if any(len(p) != 8 or set(p) - set(".#") for p in pixels):
                raise ValueError(f"8x{height} hand-drawn glyph {token}: bad row")
            byte = int(token, 16)
            if byte in glyphs:
                raise ValueError(f"8x{height} hand-drawn glyph {token}: drawn twice")
            glyphs[byte] = bytes(int(p.replace("#", "1").replace(".", "0"), 2) for p in pixels)
    return glyphs


def code_point(byte):
    """The Unicode code point that a code page 865 byte is displayed as."""
    if byte < 0x20:
        return CONTROL_SYMBOLS[byte]
    if byte == 0x7F:
        return HOUSE
    return ord(bytes([byte]).decode("cp865"))


class PsfFont:
    """A PSF1 or PSF2 console font with its Unicode table."""

    def __init__(self, path):
        with gzip.open(path, "rb") if path.endswith(".gz") else open(path, "rb") as f:
            data = f.read()
        self.path = path
        self.glyph_of = {}  # code point -> glyph index (single code points, not sequences)
        self.own = set()  # code points listed first for their glyph, i.e. not as a stand-in
        self._listed = set()
        if data[:2] == b"\x36\x04":
            self._parse_psf1(data)
        elif data[:4] == b"\x72\xb5\x4a\x86":
            self._parse_psf2(data)
        else:
            raise ValueError(f"{path}: not a PSF font")

    def _parse_psf1(self, data):
        mode, charsize = data[2], data[3]
        count = 512 if mode & 0x01 else 256
        self.width, self.height, self.row_bytes = 8, charsize, 1
        self.glyphs = [data[4 + i * charsize : 4 + (i + 1) * charsize] for i in range(count)]
        if not mode & 0x06:
            raise ValueError(f"{self.path}: no Unicode table")
        pos = 4 + count * charsize
        for index in range(count):
            in_sequence = False
            while True:
                (value,) = struct.unpack_from("<H", data, pos)
                pos += 2
                if value == 0xFFFF:
                    break
                if value == 0xFFFE:
                    in_sequence = True
                elif not in_sequence:
                    self._map(value, index)

    def _parse_psf2(self, data):
        (_, _, headersize, flags, count, charsize, height, width) = struct.unpack_from(
            "<4sIIIIIII", data, 0
        )
        self.width, self.height = width, height
        self.row_bytes = (width + 7) // 8
        self.glyphs = [
            data[headersize + i * charsize : headersize + (i + 1) * charsize] for i in range(count)
        ]
        if not flags & 0x01:
            raise ValueError(f"{self.path}: no Unicode table")
        pos = headersize + count * charsize
        for index in range(count):
            end = data.index(b"\xff", pos)
            singles = data[pos:end].split(b"\xfe")[0]  # code points before any sequence
            pos = end + 1
            for ch in singles.decode("utf-8"):
                self._map(ord(ch), index)

    def _map(self, cp, index):
        if cp in self.glyph_of:
            return
        self.glyph_of[cp] = index
        if index not in self._listed:
            self._listed.add(index)
            self.own.add(cp)

    def glyph(self, cp):
        """The pixel rows (leftmost 8 columns) of the glyph for a code point, or None."""
        index = self.glyph_of.get(cp)
        if index is None:
            return None
        raw = self.glyphs[index]
        return bytes(raw[r * self.row_bytes] for r in range(self.height))


def build_table(fontdir, height):
    """(glyphs, source of each glyph, fontsets read) for one cell height."""
    fonts = []
    for fontset in FONTSETS:
        path = os.path.join(fontdir, f"{fontset}-VGA{height}.psf.gz")
        if not os.path.exists(path):
            continue
        font = PsfFont(path)
        if font.width != 8 or font.height != height:
            raise ValueError(f"{path}: {font.width}x{font.height}, want 8x{height}")
        fonts.append((fontset, font))
    if not fonts:
        raise SystemExit(f"no VGA{height} fonts in {fontdir}")
    hand = parse_hand_drawn(height, HAND_DRAWN[height])
    table, sources, missing = [], [], []
    for byte in range(256):
        cp = code_point(byte)
        if byte in hand:
            table.append(hand[byte])
            sources.append("hand-drawn")
            continue
        if cp in BLANK:
            table.append(bytes(height))
            sources.append("blank")
            continue
        cps = (cp,) + ALIASES.get(cp, ())
        found = [(fs, f, c) for c in cps for fs, f in fonts if c in f.own]
        found += [(fs, f, c) for c in cps for fs, f in fonts if c in f.glyph_of]
        if not found:
            missing.append(byte)
            continue
        fontset, font, c = found[0]
        table.append(font.glyph(c))
        sources.append(fontset)
    if missing:
        listing = ", ".join(f"0x{b:02X} (U+{code_point(b):04X})" for b in missing)
        raise SystemExit(f"VGA{height}: no glyph for {listing}; draw them in HAND_DRAWN")
    return table, sources, [fs for fs, _ in fonts]


def char_label(byte):
    cp = code_point(byte)
    # A backslash would end the line comment in a line splice.
    names = {0x00: "blank", 0x20: "space", 0x5C: "backslash", 0xA0: "no-break space"}
    return names.get(cp, chr(cp))


# Debian ships its console fonts as public domain; the BDF font the VGA16 glyphs were made
# from carries this notice, which travels with them.
VGA16_NOTICE = """The VGA16 glyphs derive from u_vga16.bdf:
Copyright (c) 2000, 2001 by Dmitry Bolkhovityanov. All Rights Reserved.

Permission is hereby granted, free of charge, to any person obtaining a copy of this software
and associated documentation files (the "Software"), to deal in the Software without
restriction, including without limitation the rights to use, copy, modify, merge, publish,
distribute, sublicense, and/or sell copies of the Software, and to permit persons to whom the
Software is furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all copies or
substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING
BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND
NONINFRINGEMENT. IN NO EVENT SHALL THE XFREE86 PROJECT BE LIABLE FOR ANY CLAIM, DAMAGES OR
OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR
IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.

Except as contained in this notice, the name of Dmitry Bolkhovityanov shall not be used in
advertising or otherwise to promote the sale, use or other dealings in this Software without
prior written authorization from Dmitry Bolkhovityanov."""


def render_cpp(height, table, sources, fontsets):
    used = [fs for fs in fontsets if fs in sources]
    hand = [f"0x{b:02X}" for b in range(256) if sources[b] == "hand-drawn"]
    lines = [
        "// Generated by tools/make_font_tables.py; do not edit. To regenerate, install Debian's",
        "// console-setup-linux package and run: python3 tools/make_font_tables.py",
        "//",
        f"// 8x{height} glyphs for the 256 bytes of code page 865, taken from the public-domain",
        f"// VGA{height} console fonts of console-setup-linux ("
        + ", ".join(f"{fs}-VGA{height}" for fs in used)
        + ").",
    ]
    if height == 16:
        lines += ["//"] + ["// " + line if line else "//" for line in VGA16_NOTICE.splitlines()]
    if hand:
        lines.append("// Drawn in the generator instead: ")
        text = ""
        for i, item in enumerate(hand):
            piece = item + ("." if i == len(hand) - 1 else ", ")
            if len(lines[-1]) + len(text) + len(piece) > 100:
                lines[-1] += text.rstrip()
                lines.append("//   ")
                text = ""
            text += piece
        lines[-1] += text
    lines += [
        "",
        '#include "runtime/font.h"',
        "",
        "namespace kelmori {",
        "",
        "// clang-format off",
        f"const std::array<std::array<std::uint8_t, {height}>, 256> font_8x{height} = {{{{",
    ]
    for byte, glyph in enumerate(table):
        hexes = ", ".join(f"0x{b:02X}" for b in glyph)
        lines.append(f"    {{{hexes}}},  // 0x{byte:02X} {char_label(byte)}")
    lines += ["}};", "// clang-format on", "", "}  // namespace kelmori", ""]
    return "\n".join(lines)


def ascii_art(glyph):
    return [format(row, "08b").replace("0", ".").replace("1", "#") for row in glyph]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fontdir", default=FONTDIR)
    parser.add_argument("--outdir", default=os.path.join(here, "..", "src", "runtime"))
    parser.add_argument("--show", help="comma-separated hex bytes to print as ASCII art")
    args = parser.parse_args()

    tables = {h: build_table(args.fontdir, h) for h in (8, 16)}
    if args.show:
        for token in args.show.split(","):
            byte = int(token, 16)
            small, large = (ascii_art(tables[h][0][byte]) for h in (8, 16))
            print(f"0x{byte:02X} {char_label(byte)}  ({tables[8][1][byte]}, {tables[16][1][byte]})")
            for r in range(16):
                print(f"  {small[r] if r < 8 else '':8}   {large[r]}")
        return 0
    for height, (table, sources, fontsets) in tables.items():
        path = os.path.join(args.outdir, f"font_8x{height}.cpp")
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(render_cpp(height, table, sources, fontsets))
        counts = {s: sources.count(s) for s in dict.fromkeys(sources)}
        print(f"{os.path.normpath(path)}: " + ", ".join(f"{k} {v}" for k, v in counts.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
