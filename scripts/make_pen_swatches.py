#!/usr/bin/env python3
"""Writes the recorder's twelve legend pictures (data/Rekvar/PenData/*.dat):
25 x 14 PNG swatches in the channels' trace colours, channel A to L."""
import os
import struct
import zlib

# File name and trace colour (red, green, blue) of each channel A..L. The
# last one is the usual desktop highlight colour.
SWATCHES = [
    ("green", (0x00, 0x80, 0x00)), ("red", (0xFF, 0x00, 0x00)), ("blue", (0x00, 0x00, 0xFF)),
    ("maroon", (0x80, 0x00, 0x00)), ("yellow", (0xFF, 0xFF, 0x00)), ("red2", (0xFF, 0x00, 0xFF)),
    ("olive", (0x80, 0x80, 0x00)), ("teal", (0x00, 0x80, 0x80)), ("purple", (0x80, 0x00, 0x80)),
    ("lime", (0x00, 0xFF, 0x00)), ("aqua", (0x00, 0xFF, 0xFF)), ("highlight", (0x00, 0x78, 0xD7)),
]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, rgb):
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "Rekvar", "PenData")
    os.makedirs(folder, exist_ok=True)
    for name, rgb in SWATCHES:
        with open(os.path.join(folder, name + ".dat"), "wb") as f:
            f.write(png(25, 14, rgb))


if __name__ == "__main__":
    main()
