#!/usr/bin/env python3
"""Writes the Windows program icon (src/winui/ticketwatch.ico) from the PNG images that the Linux
build's render-icons tool draws, so both programs show the same picture.

Usage: render-icons DIR && scripts/make-windows-icon.py DIR src/winui/ticketwatch.ico

The icon holds six images: 16, 24 and 32 pixels square, each in 256 colours (a palette of the
picture's own colours, transparency by the mask) and in 32-bit colour with alpha.
Standard library only.
"""
import struct
import sys
import zlib

SIZES = (16, 24, 32)


def read_png(path):
    """The RGBA rows of an 8-bit RGBA or RGB PNG without interlacing."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG file")
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise SystemExit(f"{path}: only 8-bit RGB(A) PNG files without interlacing")
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(stride):
            a = row[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                row[x] = (row[x] + a) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + b) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        previous = row
        rows.append([tuple(row[i:i + channels]) + ((255,) if channels == 3 else ()) for i in range(0, stride, channels)])
    return rows


def mask_rows(rows):
    """The AND mask, bottom row first: 1 where the pixel is transparent; rows padded to 4 bytes."""
    size = len(rows)
    stride = ((size + 31) // 32) * 4
    out = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bytes(bits)
    return out


def header(size, bits, colours):
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, colours, 0)


def dib32(rows):
    size = len(rows)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    return header(size, 32, 0) + pixels + mask_rows(rows)


def dib8(rows):
    """256 colours: the opaque pixels' colours, reduced by dropping low bits until 256 remain."""
    size = len(rows)
    for drop in range(0, 8):
        def key(p):
            return tuple((v >> drop) << drop for v in p[:3])
        colours = sorted({key(p) for row in rows for p in row if p[3] >= 128})
        if len(colours) <= 255:
            break
    palette = [(0, 0, 0)] + colours  # index 0 under the mask
    index = {c: i for i, c in enumerate(palette)}
    palette += [(0, 0, 0)] * (256 - len(palette))
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    stride = (size + 3) // 4 * 4
    pixels = b""
    for row in reversed(rows):
        line = bytes(index[key(p)] if p[3] >= 128 else 0 for p in row)
        pixels += line + b"\0" * (stride - size)
    return header(size, 8, 256) + table + pixels + mask_rows(rows)


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: make-windows-icon.py PNG_FOLDER OUTPUT.ico")
    folder, output = sys.argv[1:]
    images = []
    for size in SIZES:
        rows = read_png(f"{folder}/ticketwatch-{size}.png")
        if len(rows) != size:
            raise SystemExit(f"ticketwatch-{size}.png is not {size} pixels square")
        images.append((size, 256, 8, dib8(rows)))
        images.append((size, 0, 32, dib32(rows)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, colours, bits, dib in images:
        out += struct.pack("<BBBBHHII", size, size, colours & 0xFF, 0, 1, bits, len(dib), offset)
        offset += len(dib)
    out += b"".join(dib for *_, dib in images)
    open(output, "wb").write(out)


if __name__ == "__main__":
    main()
