#!/usr/bin/env python3
"""Draws the window's artwork: three seismogram traces (Z, N, E), each quiet at first and then
shaken by an arrival, as a 256-colour bitmap for the picture at the window's top left and a
16-colour icon of 32 x 32 and 16 x 16 pixels. Writes ui/res/seismogram.bmp and ui/res/sismova.ico;
the output is committed, so the build needs no Python.

    python3 scripts/make-artwork.py
"""
import math
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui", "res")

# The 16 colours of the standard Windows palette, as (red, green, blue).
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
       (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
WHITE, SILVER, GREY, BLACK = 15, 7, 8, 0
TRACE_COLOURS = [4, 2, 1]  # navy, green, maroon: Z, N, E


def trace(width, seed, onset, amplitude):
    """Samples of one trace, one per pixel column: noise, then an arrival that decays."""
    values = []
    state = seed
    for x in range(width):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        noise = ((state >> 8) % 1000) / 1000.0 - 0.5
        value = 0.18 * noise
        if x >= onset:
            t = x - onset
            value += amplitude * math.exp(-t / (width / 5.0)) * math.sin(t * 1.7 + seed)
        values.append(value)
    return values


def draw(width, height, background, frame, rows):
    """A picture of `width` x `height` colour indices: a frame (unless None) and three traces
    centred on the pixel rows in `rows`."""
    image = [[background] * width for _ in range(height)]
    if frame is not None:
        for x in range(width):
            image[0][x] = image[height - 1][x] = frame
        for y in range(height):
            image[y][0] = image[y][width - 1] = frame
    half = (rows[1] - rows[0]) / 2.0 - 0.5
    for index, centre in enumerate(rows):
        values = trace(width - 4, 17 + index * 29, (width - 4) // 3 + index * 2, 1.3 - 0.25 * index)
        previous = None
        for i, value in enumerate(values):
            x = i + 2
            y = int(round(centre - max(-1.0, min(1.0, value)) * half))
            y = max(1, min(height - 2, y))
            # Join to the previous column so that steep parts stay one line.
            low, high = (y, y) if previous is None else (min(y, previous), max(y, previous))
            for yy in range(low, high + 1):
                image[yy][x] = TRACE_COLOURS[index]
            previous = y
    return image


def write_bitmap(path, image):
    """A 256-colour BMP: the 16 standard colours, then black."""
    height, width = len(image), len(image[0])
    stride = (width + 3) & ~3
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in VGA)
    palette += b"\0\0\0\0" * (256 - len(VGA))
    rows = b"".join(bytes(row) + b"\0" * (stride - width) for row in reversed(image))
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    with open(path, "wb") as out:
        out.write(header + info + palette + rows)


def icon_image(image):
    """One 16-colour image of an icon file: header, palette, colours, and an all-opaque mask."""
    size = len(image)
    colour_rows = b""
    mask_rows = b""
    mask_stride = ((size + 31) // 32) * 4
    for row in reversed(image):
        colour_rows += bytes((row[x] << 4) | row[x + 1] for x in range(0, size, 2))
        mask_rows += b"\0" * mask_stride
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in VGA)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                       len(colour_rows) + len(mask_rows), 0, 0, 16, 0)
    return info + palette + colour_rows + mask_rows


def write_icon(path, images):
    blobs = [icon_image(image) for image in images]
    offset = 6 + 16 * len(blobs)
    directory = struct.pack("<HHH", 0, 1, len(blobs))
    for image, blob in zip(images, blobs):
        size = len(image)
        directory += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
    with open(path, "wb") as out:
        out.write(directory + b"".join(blobs))


def main():
    os.makedirs(ROOT, exist_ok=True)
    write_bitmap(os.path.join(ROOT, "seismogram.bmp"),
                 draw(60, 61, WHITE, GREY, [13, 30, 47]))
    write_icon(os.path.join(ROOT, "sismova.ico"),
               [draw(32, 32, WHITE, BLACK, [7, 16, 25]), draw(16, 16, WHITE, BLACK, [4, 8, 12])])


if __name__ == "__main__":
    main()
