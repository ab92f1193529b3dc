#!/usr/bin/env python3
"""Draws the support edition's icons (plain Python, no libraries):
icon.png / icon.ico / icon.icns (the application), lista.png (the 44 x 44
menu-bar template) and dochadzka.png (the attendance brand)."""
import math
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent


def png(w, h, px):
    raw = b"".join(b"\0" + bytes(c for p in px[y * w:(y + 1) * w] for c in p) for y in range(h))

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def cover(d):
    """Alpha of an edge at signed distance d (pixels), anti-aliased."""
    return max(0.0, min(1.0, 0.5 - d))


def draw(size, background, ring, dot, template=False):
    px = []
    s = size
    r_box = s * 0.22
    for y in range(s):
        for x in range(s):
            cx, cy = x + 0.5, y + 0.5
            # rounded square
            qx = max(abs(cx - s / 2) - (s / 2 - r_box), 0.0)
            qy = max(abs(cy - s / 2) - (s / 2 - r_box), 0.0)
            d_box = math.hypot(qx, qy) - r_box
            # ring and centre dot (a headset-like emblem)
            r = math.hypot(cx - s / 2, cy - s / 2)
            d_ring = abs(r - s * 0.27) - s * 0.06
            d_dot = r - s * 0.09
            a_box = cover(d_box) if not template else 0.0
            a_mark = max(cover(d_ring), cover(d_dot))
            if template:
                px.append((0, 0, 0, int(round(255 * a_mark))))
                continue
            col = [background[i] * (1 - a_mark) + (ring[i] if cover(d_ring) >= cover(d_dot) else dot[i]) * a_mark
                   for i in range(3)]
            px.append((int(col[0]), int(col[1]), int(col[2]), int(round(255 * a_box))))
    return png(s, s, px)


def ico(png_bytes, size):
    head = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png_bytes), 6 + 16)
    return head + entry + png_bytes


def icns(png_bytes):
    body = b"ic08" + struct.pack(">I", 8 + len(png_bytes)) + png_bytes
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


if __name__ == "__main__":
    icon = draw(256, (15, 23, 42), (224, 169, 79), (229, 231, 235))
    (HERE / "icon.png").write_bytes(icon)
    (HERE / "icon.ico").write_bytes(ico(icon, 256))
    (HERE / "icon.icns").write_bytes(icns(icon))
    (HERE / "lista.png").write_bytes(draw(44, (0, 0, 0), (0, 0, 0), (0, 0, 0), template=True))
    (HERE / "dochadzka.png").write_bytes(draw(256, (20, 83, 45), (134, 239, 172), (240, 253, 244)))
