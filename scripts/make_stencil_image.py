#!/usr/bin/env python3
"""Writes scenes/images/stencil.png: a black five-pointed star on white, the
image stencil of scenes/gradients.scene. Standard library only."""
import math
import struct
import sys
import zlib

SIZE = 128
SUPERSAMPLE = 4


def inside_star(x, y):
    """Whether (x, y), in -1..1 with y up, lies in the star."""
    r = math.hypot(x, y)
    if r > 0.9:
        return False
    angle = math.atan2(y, x) - math.pi / 2
    sector = 2 * math.pi / 5
    a = (angle % sector) - sector / 2
    # Outer radius 0.9 at the points, inner 0.38 between them.
    outer, inner = 0.9, 0.38
    half = sector / 2
    # The edge from a point to the notch beside it.
    p = (outer, 0.0)
    q = (inner * math.cos(half), inner * math.sin(half))
    ex, ey = q[0] - p[0], q[1] - p[1]
    dx, dy = math.cos(abs(a)), math.sin(abs(a))
    # Ray from the centre along (dx, dy) meets the edge at distance s.
    det = dx * (-ey) - dy * (-ex)
    if det == 0:
        return False
    s = (p[0] * (-ey) - p[1] * (-ex)) / det
    return r <= s


def pixel(px, py):
    covered = 0
    for sy in range(SUPERSAMPLE):
        for sx in range(SUPERSAMPLE):
            x = (px + (sx + 0.5) / SUPERSAMPLE) / SIZE * 2 - 1
            y = 1 - (py + (sy + 0.5) / SUPERSAMPLE) / SIZE * 2
            covered += inside_star(x, y)
    return round(255 * (1 - covered / SUPERSAMPLE ** 2))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def main(path):
    rows = b"".join(b"\0" + bytes(pixel(x, y) for x in range(SIZE)) for y in range(SIZE))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 0, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "scenes/images/stencil.png")
