#!/usr/bin/env python3
"""Writes the bidding wizard's page icons (our own plain drawings) into the given folder.

   make_wizard_icons.py <folder>

Each icon is 96 x 96: a rounded tile in the page's colour with a white sign on it."""
import math
import os
import struct
import sys
import zlib

SIZE = 96


def png(path, pixels):
    rows = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path + ".part", "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    os.replace(path + ".part", path)


def near_segment(x, y, a, b, width):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / float(dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= width


SIGNS = {
    "check": lambda x, y: near_segment(x, y, (26, 50), (42, 66), 6) or near_segment(x, y, (42, 66), (72, 32), 6),
    "cross": lambda x, y: near_segment(x, y, (30, 30), (66, 66), 6) or near_segment(x, y, (66, 30), (30, 66), 6),
    "lens": lambda x, y: abs(math.hypot(x - 42, y - 42) - 16) <= 5 or near_segment(x, y, (54, 54), (72, 72), 6),
    "bang": lambda x, y: near_segment(x, y, (48, 22), (48, 56), 6) or math.hypot(x - 48, y - 72) <= 6,
    "lines": lambda x, y: any(near_segment(x, y, (26, r), (70, r), 3) for r in (30, 44, 58, 72)),
    "pen": lambda x, y: near_segment(x, y, (28, 70), (68, 30), 6) or near_segment(x, y, (22, 76), (40, 76), 3),
    "open": lambda x, y: (28 <= x <= 68 and 48 <= y <= 76) or abs(math.hypot(x - 62, y - 40) - 14) <= 4 and y <= 44,
    "shut": lambda x, y: (28 <= x <= 68 and 48 <= y <= 76) or abs(math.hypot(x - 48, y - 40) - 14) <= 4 and y <= 48,
    "arrow": lambda x, y: near_segment(x, y, (48, 74), (48, 28), 6) or near_segment(x, y, (48, 24), (30, 42), 6)
    or near_segment(x, y, (48, 24), (66, 42), 6),
    "flag": lambda x, y: near_segment(x, y, (32, 20), (32, 78), 4) or (34 <= x <= 70 and 22 <= y <= 48),
}

ICONS = {
    "wiz_integrity.png": ((60, 110, 170), "lens"),
    "wiz_integrity_ok.png": ((40, 140, 60), "check"),
    "wiz_integrity_fail.png": ((190, 40, 40), "cross"),
    "wiz_notice.png": ((210, 140, 20), "bang"),
    "wiz_summary.png": ((90, 90, 120), "lines"),
    "wiz_sign.png": ((30, 90, 160), "pen"),
    "wiz_encrypt_open.png": ((120, 120, 120), "open"),
    "wiz_encrypt_close.png": ((40, 140, 60), "shut"),
    "wiz_upload.png": ((30, 120, 190), "arrow"),
    "wiz_finish.png": ((40, 140, 60), "flag"),
}


def tile(x, y):
    corner = 14
    cx = min(max(x, corner), SIZE - 1 - corner)
    cy = min(max(y, corner), SIZE - 1 - corner)
    return math.hypot(x - cx, y - cy) <= corner


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, (colour, sign) in ICONS.items():
        drawn = SIGNS[sign]
        pixels = [[(255, 255, 255, 255) if tile(x, y) and drawn(x, y) else
                   colour + (255,) if tile(x, y) else (0, 0, 0, 0) for x in range(SIZE)] for y in range(SIZE)]
        png(os.path.join(folder, name), pixels)


if __name__ == "__main__":
    main()
