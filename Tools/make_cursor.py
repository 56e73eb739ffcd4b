#!/usr/bin/env python3
"""Writes the game's mouse cursor as a Windows .cur file: one 32x32 image, 32-bit BGRA with an
AND mask, hot spot at the arrow's tip.

Usage: Tools/make_cursor.py [output]   (default Game/Assets/Textures/UI_Cursor.cur)
"""
import os
import struct
import sys

SIZE = 32
HOTSPOT = (1, 1)
# The arrow's outline, tip first, in pixel centres.
ARROW = [(1, 1), (1, 23), (6, 18), (10, 27), (14, 25), (10, 17), (17, 17)]
OUTLINE = (18, 34, 40)       # deep sea blue
FILL_TOP = (120, 214, 170)   # kelp green, lighter at the tip
FILL_BOTTOM = (38, 140, 112)


def inside(x, y, polygon):
    """Even-odd rule for the pixel centre (x + 0.5, y + 0.5)."""
    px, py = x + 0.5, y + 0.5
    result = False
    n = len(polygon)
    for i in range(n):
        x1, y1 = polygon[i]
        x2, y2 = polygon[(i + 1) % n]
        if (y1 > py) != (y2 > py):
            cross = x1 + (py - y1) * (x2 - x1) / (y2 - y1)
            if px < cross:
                result = not result
    return result


def picture():
    """Rows top-down of (r, g, b, a)."""
    shape = [[inside(x, y, ARROW) for x in range(SIZE)] for y in range(SIZE)]
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            near = any(
                0 <= x + dx < SIZE and 0 <= y + dy < SIZE and shape[y + dy][x + dx]
                for dx in (-1, 0, 1) for dy in (-1, 0, 1))
            if shape[y][x]:
                edge = any(
                    not (0 <= x + dx < SIZE and 0 <= y + dy < SIZE and shape[y + dy][x + dx])
                    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                if edge:
                    row.append(OUTLINE + (255,))
                else:
                    t = min(1.0, (x + y) / 30.0)
                    colour = tuple(round(a + (b - a) * t) for a, b in zip(FILL_TOP, FILL_BOTTOM))
                    row.append(colour + (255,))
            elif near:
                row.append(OUTLINE + (255,))   # a one-pixel border around the shape
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def cursor_file(rows):
    width, height = SIZE, SIZE
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((width + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    image = header + colour + bytes(mask)
    directory = struct.pack('<HHH', 0, 2, 1)
    entry = struct.pack('<BBBBHHII', width, height, 0, 0, HOTSPOT[0], HOTSPOT[1], len(image), 6 + 16)
    return directory + entry + image


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'Game', 'Assets', 'Textures', 'UI_Cursor.cur')
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, 'wb') as f:
        f.write(cursor_file(picture()))
    print('wrote', os.path.normpath(out))


if __name__ == '__main__':
    main()
