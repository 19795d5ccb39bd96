"""Takes the CLIPBOARD selection and never answers for it, as a program that hangs would.

Prints "owner" once the X server names its window as the owner, then one line "request TARGET"
for each SelectionRequest it is sent and leaves unanswered, until it is killed. Needs only the
X library (through ctypes), so that it runs wherever the desktop tools do.
"""

import ctypes
import sys

import xlib

SELECTION_REQUEST = 30


class XSelectionRequestEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("owner", ctypes.c_ulong),
        ("requestor", ctypes.c_ulong),
        ("selection", ctypes.c_ulong),
        ("target", ctypes.c_ulong),
        ("property", ctypes.c_ulong),
        ("time", ctypes.c_ulong),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xselectionrequest", XSelectionRequestEvent), ("pad", ctypes.c_long * 24)]


def main():
    x11 = xlib.load()
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x11.XGetAtomName.restype = ctypes.c_void_p
    x11.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFree.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    clipboard = x11.XInternAtom(display, b"CLIPBOARD", 0)
    x11.XSetSelectionOwner(display, clipboard, window, 0)  # CurrentTime
    if x11.XGetSelectionOwner(display, clipboard) != window:
        sys.exit("the X server did not make this window the owner")
    print("owner", flush=True)

    event = XEvent()
    while True:
        x11.XNextEvent(display, ctypes.byref(event))
        if event.type != SELECTION_REQUEST:
            continue
        name = x11.XGetAtomName(display, event.xselectionrequest.target)
        print("request", ctypes.string_at(name).decode(), flush=True)
        x11.XFree(name)


if __name__ == "__main__":
    main()
