#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Joins animated GIFs of the same size and global palette into one, end to end.

Usage: tools/join_gifs.py OUT.gif IN.gif...

Kelmori writes each GIF with one global palette, the same for every recording, and a first
frame that covers the whole picture, so the frames of several recordings follow each other
unchanged: the first file's header, palette and loop block, then every file's frames. Only
the container's blocks are copied; no picture is decoded or encoded again.
"""
import struct
import sys


def blocks(data, name):
    """The header (signature, screen, global palette) and the blocks after it, as
    (kind, bytes) pairs: 'loop' for application extensions, 'frame' for the rest."""
    if data[:6] not in (b"GIF87a", b"GIF89a"):
        sys.exit(f"join_gifs: {name} is not a GIF")
    flags = data[10]
    position = 13 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
    header = data[:position]
    parts = []
    while position < len(data):
        start = position
        kind = data[position]
        if kind == 0x3B:  # the trailer
            return header, parts
        if kind == 0x21:  # an extension: its label, then sub-blocks
            label = data[position + 1]
            position += 2
        elif kind == 0x2C:  # an image: its descriptor, local palette, code size, sub-blocks
            image_flags = data[position + 9]
            position += 10 + (3 << ((image_flags & 7) + 1) if image_flags & 0x80 else 0) + 1
            label = None
        else:
            sys.exit(f"join_gifs: {name} has an unknown block at byte {position}")
        while data[position] != 0:
            position += data[position] + 1
        position += 1
        parts.append(("loop" if label == 0xFF else "frame", data[start:position]))
    sys.exit(f"join_gifs: {name} has no end")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__.strip().splitlines()[2])
    out, names = sys.argv[1], sys.argv[2:]
    first_header = None
    joined = bytearray()
    for number, name in enumerate(names):
        with open(name, "rb") as file:
            header, parts = blocks(file.read(), name)
        if first_header is None:
            first_header = header
            joined += header
            joined += b"".join(part for kind, part in parts if kind == "loop")
        elif header[6:] != first_header[6:]:
            sys.exit(f"join_gifs: {name} differs from {names[0]} in size or palette")
        joined += b"".join(part for kind, part in parts if kind == "frame")
    joined += b"\x3B"
    with open(out, "wb") as file:
        file.write(joined)


if __name__ == "__main__":
    main()
