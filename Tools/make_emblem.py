#!/usr/bin/env python3
"""Writes the splash screen's emblem, Game/Assets/Textures/SplashEmblem.png: a 32x32 RGBA picture
of three kelp fronds rising in a teal disc with a gold rim, transparent outside the disc.
Run from the source folder: python3 Tools/make_emblem.py"""
import math
import struct
import sys
import zlib

SIZE = 32
GOLD = (232, 178, 36, 255)
TEAL = (12, 58, 78, 255)
KELP = (46, 196, 92, 255)
CLEAR = (0, 0, 0, 0)


def pixel(x, y):
    cx = cy = (SIZE - 1) / 2.0
    r = math.hypot(x - cx, y - cy)
    if r > 15.5:
        return CLEAR
    if r > 12.5:
        return GOLD
    # Rows top-down: the fronds grow from the bottom of the disc and sway with height.
    height = (SIZE - 1 - y) / (SIZE - 1)
    for base in (10.0, 15.5, 21.0):
        centre = base + 2.2 * math.sin(height * 7.0 + base)
        if abs(x - centre) <= 1.6 and y >= 6:
            return KELP
    return TEAL


def png(width, height, rows):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "Game/Assets/Textures/SplashEmblem.png"
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(out, "wb") as f:
        f.write(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main()
