"""Presses key combinations through the XTest extension, one per line read ("ctrl+shift+space"),
and prints, for each, the wall-clock time in milliseconds at which the X server had the press.
Started once, so that a benchmark times the key press itself and not a tool's start."""

import ctypes
import ctypes.util
import sys
import time

import xlib

# Names that are not the key's own keysym name: modifiers, and the characters typed without Shift.
KEY_NAMES = {
    "ctrl": "Control_L",
    "shift": "Shift_L",
    "alt": "Alt_L",
    "super": "Super_L",
    "/": "slash",
    ".": "period",
    "-": "minus",
    " ": "space",
}


def main():
    x11 = xlib.load()
    xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = x11.XOpenDisplay(None)
    if not display:
        raise SystemExit("cannot open the display")

    def keycode(name):
        code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(KEY_NAMES.get(name, name).encode()))
        if code == 0:
            raise SystemExit(f"no key for {name!r}")
        return code

    print("ready", flush=True)
    for line in sys.stdin:
        keys = line.rstrip("\n")
        codes = [keycode(name) for name in (keys.split("+") if len(keys) > 1 else [keys])]
        for code in codes:
            xtst.XTestFakeKeyEvent(display, code, 1, 0)
        # The round trip returns once the server has handled the presses.
        x11.XSync(display, 0)
        pressed = time.time() * 1000
        for code in reversed(codes):
            xtst.XTestFakeKeyEvent(display, code, 0, 0)
        x11.XSync(display, 0)
        print(f"pressed {pressed:.3f}", flush=True)


main()
