"""Prints how many colours the picture of a shown window holds, as the X server has it (one pixel
in four of each row and column): 1 for a window that shows a plain background, many once a page
has drawn its text. Needs only the X library (through ctypes). Argument: the window id.
"""

import ctypes
import sys

import xlib

Z_PIXMAP = 2
STEP = 4


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, enough to read a ZPixmap.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
    ]


def main():
    window = int(sys.argv[1], 0)
    x11 = xlib.load()
    uint = ctypes.c_uint
    x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + [
        ctypes.POINTER(ctypes.c_int)
    ] * 2 + [ctypes.POINTER(uint)] * 4
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, uint, uint, ctypes.c_ulong,
                              ctypes.c_int]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    root = ctypes.c_ulong()
    x, y = ctypes.c_int(), ctypes.c_int()
    width, height, border, depth = uint(), uint(), uint(), uint()
    if not x11.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y), ctypes.byref(width),
                            ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth)):
        sys.exit("no such window")
    # An unmapped window has no picture: the X error ends this script with a message.
    image = x11.XGetImage(display, window, 0, 0, width.value, height.value, ctypes.c_ulong(-1).value, Z_PIXMAP)
    if not image:
        sys.exit("no picture of the window")
    img = image.contents
    if img.bits_per_pixel != 32:
        sys.exit(f"{img.bits_per_pixel} bits per pixel, 32 expected")
    data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
    colours = set()
    for row in range(0, img.height, STEP):
        line = data[row * img.bytes_per_line:(row + 1) * img.bytes_per_line]
        for col in range(0, img.width, STEP):
            colours.add(line[col * 4:col * 4 + 3])
    print(len(colours))


if __name__ == "__main__":
    main()
