#!/usr/bin/env python3
"""Small looks at the X server for the window tests, through libX11 (standard library only).

  x11-probe.py screenshot FILE.png [X Y WIDTH HEIGHT]   the screen, or a part of it, as a PNG
  x11-probe.py tray                                     exits 0 when a notification area runs
"""
import ctypes
import ctypes.util
import struct
import sys
import zlib

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
x11.XRootWindow.restype = ctypes.c_ulong
x11.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetSelectionOwner.restype = ctypes.c_ulong
x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2


class XImage(ctypes.Structure):
    # The leading fields of XImage, as Xlib.h lays them out.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def png(width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    display = x11.XOpenDisplay(None)
    if not display:
        raise SystemExit("x11-probe: cannot open the display")
    screen = x11.XDefaultScreen(display)
    if sys.argv[1:2] == ["tray"]:
        atom = x11.XInternAtom(display, b"_NET_SYSTEM_TRAY_S%d" % screen, 0)
        sys.exit(0 if x11.XGetSelectionOwner(display, atom) else 1)
    if sys.argv[1:2] == ["screenshot"] and len(sys.argv) in (3, 7):
        if len(sys.argv) == 7:
            x, y, width, height = map(int, sys.argv[3:7])
        else:
            x, y = 0, 0
            width, height = x11.XDisplayWidth(display, screen), x11.XDisplayHeight(display, screen)
        pointer = x11.XGetImage(display, x11.XRootWindow(display, screen), x, y, width, height, ALL_PLANES, Z_PIXMAP)
        if not pointer:
            raise SystemExit("x11-probe: cannot read the screen")
        image = XImage.from_address(pointer)
        if image.bits_per_pixel != 32:
            raise SystemExit("x11-probe: only 32-bit screens")
        data = ctypes.string_at(image.data, image.bytes_per_line * height)
        rows = []
        for row in range(height):
            line = data[row * image.bytes_per_line:row * image.bytes_per_line + width * 4]
            rgb = bytearray(width * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
            rows.append(bytes(rgb))
        with open(sys.argv[2], "wb") as out:
            out.write(png(width, height, rows))
        return
    raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
