"""Puts an icon of its own in the system tray, as another program does, and keeps it there until it
is killed: a plain 32x32 window asking the tray's owner to embed it (XEmbed). Prints "docked" once
the tray has taken the window in. Needs only the X library (through ctypes).
"""

import ctypes
import sys

import xlib

CLIENT_MESSAGE = 33
REPARENT_NOTIFY = 21
STRUCTURE_NOTIFY_MASK = 1 << 17
PROP_MODE_REPLACE = 0
SYSTEM_TRAY_REQUEST_DOCK = 0
XEMBED_MAPPED = 1
P_MIN_SIZE = 1 << 4
P_BASE_SIZE = 1 << 8
SIZE = 32


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class XSizeHints(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_long)] + [(name, ctypes.c_int) for name in (
        "x", "y", "width", "height", "min_width", "min_height", "max_width", "max_height", "width_inc", "height_inc",
        "min_aspect_x", "min_aspect_y", "max_aspect_x", "max_aspect_y", "base_width", "base_height", "win_gravity")]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def main():
    x11 = xlib.load()
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XSetWMNormalHints.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XSizeHints)]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    atom = lambda name: x11.XInternAtom(display, name, 0)
    tray = x11.XGetSelectionOwner(display, atom(b"_NET_SYSTEM_TRAY_S%d" % x11.XDefaultScreen(display)))
    if not tray:
        sys.exit("no system tray on this display")

    window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, SIZE, SIZE, 0, 0, 0xE07000)
    # The tray gives an icon the size its hints ask for.
    hints = XSizeHints(flags=P_MIN_SIZE | P_BASE_SIZE, min_width=SIZE, min_height=SIZE, base_width=SIZE, base_height=SIZE)
    x11.XSetWMNormalHints(display, window, ctypes.byref(hints))
    x11.XSelectInput(display, window, STRUCTURE_NOTIFY_MASK)
    info = (ctypes.c_long * 2)(0, XEMBED_MAPPED)  # XEmbed version 0, shown
    embed_info = atom(b"_XEMBED_INFO")
    x11.XChangeProperty(display, window, embed_info, embed_info, 32, PROP_MODE_REPLACE, info, 2)

    request = XEvent()
    request.xclient.type = CLIENT_MESSAGE
    request.xclient.window = tray
    request.xclient.message_type = atom(b"_NET_SYSTEM_TRAY_OPCODE")
    request.xclient.format = 32
    request.xclient.data[:] = [0, SYSTEM_TRAY_REQUEST_DOCK, window, 0, 0]
    x11.XSendEvent(display, tray, 0, 0, ctypes.byref(request))
    x11.XFlush(display)

    event = XEvent()
    while True:
        x11.XNextEvent(display, ctypes.byref(event))
        if event.type == REPARENT_NOTIFY:
            print("docked", flush=True)


if __name__ == "__main__":
    main()
