#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws a tmux pane, as `tmux capture-pane -e -p` gives it, into a PNG: each cell 8x16
pixels, the block, quadrant, box-drawing and braille symbols that the terminal host uses drawn
as their shapes, text in the demo's own 8x16 font (read from src/runtime/font_8x16.cpp), in the
cells' colours. Usage: pane_picture.py CAPTURE COLUMNS ROWS OUT.png"""
import os
import re
import struct
import sys
import unicodedata
import zlib

W, H = 8, 16
DEFAULT_FG, DEFAULT_BG = (170, 170, 170), (0, 0, 0)
# The quadrants U+2596 to U+259F as (upper left, upper right, lower left, lower right).
QUADRANTS = ["0010", "0001", "1000", "1011", "1001", "1110", "1101", "0100", "0110", "0111"]


def parse(capture, columns, rows):
    cells = [[(" ", DEFAULT_FG, DEFAULT_BG)] * columns for _ in range(rows)]
    fg, bg = DEFAULT_FG, DEFAULT_BG
    for y, line in enumerate(capture.split("\n")[:rows]):
        x = 0
        for part in re.split(r"(\x1b\[[0-9;]*m)", line):
            if part.startswith("\x1b["):
                codes = [int(c) if c else 0 for c in part[2:-1].split(";")]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0:
                        fg, bg = DEFAULT_FG, DEFAULT_BG
                    elif c in (38, 48) and i + 4 < len(codes) + 0 and codes[i + 1] == 2:
                        rgb = tuple(codes[i + 2:i + 5])
                        fg, bg = (rgb, bg) if c == 38 else (fg, rgb)
                        i += 4
                    elif c == 39:
                        fg = DEFAULT_FG
                    elif c == 49:
                        bg = DEFAULT_BG
                    i += 1
                continue
            for ch in part:
                if x < columns:
                    cells[y][x] = (ch, fg, bg)
                x += 1
    return cells


def read_font():
    """The demo's 8x16 glyphs by Unicode character, through code page 865."""
    source = os.path.join(os.path.dirname(__file__), "..", "src", "runtime", "font_8x16.cpp")
    glyphs = {}
    rows = re.findall(r"\{((?:0x[0-9A-F]{2}, ){15}0x[0-9A-F]{2})\},  // 0x([0-9A-F]{2})", open(source).read())
    for bits, byte in rows:
        code = int(byte, 16)
        if 0x20 <= code < 0x7F or code >= 0x80:
            glyphs.setdefault(bytes([code]).decode("cp865"), [int(b, 16) for b in bits.split(", ")])
    return glyphs


FONT = read_font()


def box_line(name, px, py):
    """Whether pixel (px, py) lies on the lines of a box-drawing character named `name`."""
    width = 1 if "HEAVY" in name else 0
    if "DIAGONAL" in name:
        fx, fy = (px + 0.5) / W, (py + 0.5) / H
        rising = abs(fx - (1 - fy)) < 0.12
        falling = abs(fx - fy) < 0.12
        return (("UPPER RIGHT TO LOWER LEFT" in name or "CROSS" in name) and rising) or (
            ("UPPER LEFT TO LOWER RIGHT" in name or "CROSS" in name) and falling)
    words = name.replace("BOX DRAWINGS ", "").split()
    ways = set(w for w in words if w in ("UP", "DOWN", "LEFT", "RIGHT"))
    if "HORIZONTAL" in words:
        ways |= {"LEFT", "RIGHT"}
    if "VERTICAL" in words:
        ways |= {"UP", "DOWN"}
    on_row = abs(py - H // 2) <= width
    on_column = abs(px - W // 2) <= width
    return (("LEFT" in ways and on_row and px <= W // 2) or ("RIGHT" in ways and on_row and px >= W // 2)
            or ("UP" in ways and on_column and py <= H // 2) or ("DOWN" in ways and on_column and py >= H // 2))


def covered(ch, px, py):
    """Whether pixel (px, py) of a cell shows the symbol's foreground."""
    c = ord(ch)
    if ch in FONT:
        return FONT[ch][py] >> (7 - px) & 1 == 1
    if 0x2500 <= c <= 0x257F:
        return box_line(unicodedata.name(ch), px, py)
    if c == 0x2580:
        return py < H // 2
    if 0x2581 <= c <= 0x2588:
        return py >= H - (c - 0x2580) * H // 8
    if 0x2589 <= c <= 0x258F:
        return px < (0x2590 - c) * W // 8
    if c == 0x2590:
        return px >= W // 2
    if c == 0x2594:
        return py < H // 8
    if c == 0x2595:
        return px >= W - W // 8
    if 0x2596 <= c <= 0x259F:
        q = QUADRANTS[c - 0x2596]
        return q[(py >= H // 2) * 2 + (px >= W // 2)] == "1"
    if 0x2800 <= c <= 0x28FF:
        bits = c - 0x2800
        # Dots 1-3 and 7 down the left column, 4-6 and 8 down the right.
        order = [(0, 0), (0, 1), (0, 2), (1, 0), (1, 1), (1, 2), (0, 3), (1, 3)]
        for bit, (dx, dy) in enumerate(order):
            if bits >> bit & 1 and abs(px - (2 + dx * 3.5)) < 1.5 and abs(py - (2 + dy * 4)) < 1.5:
                return True
        return False
    return c > 0x20 and 2 <= px < W - 2 and 4 <= py < H - 2  # any other character: a box


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    capture = open(sys.argv[1], encoding="utf-8").read()
    columns, rows = int(sys.argv[2]), int(sys.argv[3])
    cells = parse(capture, columns, rows)
    lines = []
    for y in range(rows * H):
        row = bytearray()
        for x in range(columns * W):
            ch, fg, bg = cells[y // H][x // W]
            row += bytes(fg if covered(ch, x % W, y % H) else bg)
        lines.append(row)
    open(sys.argv[4], "wb").write(png(columns * W, rows * H, lines))


main()
