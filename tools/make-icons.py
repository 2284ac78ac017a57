#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws every icon of the program from its one design, data/icons/tessarin.svg.

- data/icons/tessarin-N.png for each size of the hicolor theme, rendered by rsvg-convert;
- app/mainicon.xpm, the window icon: the 32 px rendering reduced to 16 colours (one of them
  transparent), the design's own colours kept exactly and the rest chosen to fit the picture's
  anti-aliased edges best.

`make-icons.py` rewrites those files; `make-icons.py --check` draws them into a scratch folder
and fails unless the committed ones are what the design gives. Needs librsvg2-bin.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DESIGN = os.path.join(ROOT, "data", "icons", "tessarin.svg")
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
WINDOW_ICON_SIZE = 32
WINDOW_ICON_COLOURS = 16  # transparency included
XPM_SYMBOLS = ".#abcdefghijklmnopqrstuvwxyz"


def png_path(folder, size):
    return os.path.join(folder, "data", "icons", f"tessarin-{size}.png")


def xpm_path(folder):
    return os.path.join(folder, "app", "mainicon.xpm")


def render(size, out):
    subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", out, DESIGN], check=True)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_rgba(path):
    """The pixels of an 8-bit RGBA PNG without interlacing (what rsvg-convert writes)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos : pos + 8])
        body = data[pos + 8 : pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour_type, _, _, interlace = header
    if (depth, colour_type, interlace) != (8, 6, 0):
        raise ValueError(f"{path}: not an 8-bit RGBA PNG without interlacing")
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up, up_left = prev[i], (prev[i - 4] if i >= 4 else 0)
            predictor = (0, left, up, (left + up) // 2, paeth(left, up, up_left))[kind]
            line[i] = (line[i] + predictor) & 0xFF
        rows.append([tuple(line[x * 4 : x * 4 + 4]) for x in range(width)])
        prev = line
    return rows


def distance(a, b):
    # Weighted RGB distance: the eye tells greens apart best and blues least.
    return 2 * (a[0] - b[0]) ** 2 + 4 * (a[1] - b[1]) ** 2 + 3 * (a[2] - b[2]) ** 2


def nearest(palette, colour):
    return min(range(len(palette)), key=lambda i: distance(palette[i], colour))


def reduce_colours(pixels, fixed, count):
    """A palette of `count` colours: the fixed ones, then the others placed by k-means."""
    palette = list(fixed)
    while len(palette) < count:  # start from the colours worst served so far
        far = max(pixels, key=lambda p: (min(distance(p, c) for c in palette), p))
        if min(distance(far, c) for c in palette) == 0:
            break
        palette.append(far)
    for _ in range(20):
        groups = [[] for _ in palette]
        for p in pixels:
            groups[nearest(palette, p)].append(p)
        moved = list(palette)
        for i in range(len(fixed), len(palette)):
            if groups[i]:
                moved[i] = tuple(round(sum(p[k] for p in groups[i]) / len(groups[i])) for k in range(3))
        if moved == palette:
            break
        palette = moved
    return palette


def window_icon(png):
    rows = read_rgba(png)
    design = sorted({tuple(int(h[i : i + 2], 16) for i in (0, 2, 4)) for h in re.findall(r"#([0-9A-Fa-f]{6})\b", open(DESIGN).read())})
    opaque = [p[:3] for row in rows for p in row if p[3] >= 128]
    palette = reduce_colours(opaque, design, WINDOW_ICON_COLOURS - 1)
    index = [[nearest(palette, p[:3]) if p[3] >= 128 else None for p in row] for row in rows]
    used = sorted({i for row in index for i in row if i is not None})
    symbol = {i: XPM_SYMBOLS[n + 1] for n, i in enumerate(used)}
    lines = ["/* XPM */", "/* SPDX-License-Identifier: GPL-3.0-or-later */"]
    lines.append("/* Drawn by tools/make-icons.py from data/icons/tessarin.svg. */")
    lines.append("static const char* const kMainIcon[] = {")
    lines.append(f'"{len(rows[0])} {len(rows)} {len(used) + 1} 1",')
    lines.append(f'"{XPM_SYMBOLS[0]} c None",')
    lines += ['"%s c #%02X%02X%02X",' % ((symbol[i],) + palette[i]) for i in used]
    body = ['"' + "".join(XPM_SYMBOLS[0] if i is None else symbol[i] for i in row) + '"' for row in index]
    return "\n".join(lines + [",\n".join(body), "};", ""])


def draw(folder):
    os.makedirs(os.path.join(folder, "data", "icons"), exist_ok=True)
    os.makedirs(os.path.join(folder, "app"), exist_ok=True)
    for size in SIZES:
        render(size, png_path(folder, size))
    with open(xpm_path(folder), "w") as f:
        f.write(window_icon(png_path(folder, WINDOW_ICON_SIZE)))


# librsvg releases round anti-aliased edges differently by a level or three (2.54 in Debian 12,
# 2.60 in Debian 13); a picture drawn from another design differs by far more.
RENDERING_TOLERANCE = 4


def same_picture(a, b):
    return len(a) == len(b) and all(
        len(row_a) == len(row_b)
        and all(abs(x - y) <= RENDERING_TOLERANCE for p, q in zip(row_a, row_b) for x, y in zip(p, q))
        for row_a, row_b in zip(a, b)
    )


def check():
    with tempfile.TemporaryDirectory() as scratch:
        draw(scratch)
        stale = [png_path(ROOT, s) for s in SIZES if not same_picture(read_rgba(png_path(scratch, s)), read_rgba(png_path(ROOT, s)))]
        if open(xpm_path(scratch)).read() != open(xpm_path(ROOT)).read():
            stale.append(xpm_path(ROOT))
    for path in stale:
        print(f"{os.path.relpath(path, ROOT)} is not what tools/make-icons.py draws from the design")
    return 1 if stale else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--check"]:
        sys.exit(check())
    draw(ROOT)
