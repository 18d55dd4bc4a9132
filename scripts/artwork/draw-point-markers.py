#!/usr/bin/env python3
"""Draws the two point-marker images of the point-correspondence views:
19 x 19 RGBA, transparent except a centred hollow 7 x 7 square made of a
black outer ring and an inner ring (white: default, red: pressed) around a
transparent 3 x 3 centre.

Usage: draw-point-markers.py OUTPUT_FOLDER
"""
import struct
import sys
import zlib
from pathlib import Path

SIZE = 19
CENTRE = SIZE // 2


def marker(inner):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])  # PNG filter: none
        for x in range(SIZE):
            ring = max(abs(x - CENTRE), abs(y - CENTRE))
            if ring == 3:
                row += bytes((0, 0, 0, 255))
            elif ring == 2:
                row += bytes(inner + (255,))
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9))
            + chunk(b"IEND", b""))


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    (out / "PointDefault.png").write_bytes(png(marker((255, 255, 255))))
    (out / "PointPressed.png").write_bytes(png(marker((255, 0, 0))))


if __name__ == "__main__":
    main()
