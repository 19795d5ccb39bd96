"""Takes the CLIPBOARD selection and offers the targets it is given, with TARGETS listing them;
any other target is refused.

Arguments: pairs TARGET DATA, each DATA offered as a property of type UTF8_STRING. Prints "owner"
once the X server names its window as the owner, then one line "request TARGET" for each
SelectionRequest it answers, until it is killed. Needs only the X library (through ctypes), so that
it runs wherever the desktop tools do.
"""

import ctypes
import sys

import xlib

PROP_MODE_REPLACE = 0
XA_ATOM = 4


def main():
    pairs = sys.argv[1:]
    if len(pairs) % 2:
        sys.exit("arguments: TARGET DATA pairs")
    x11 = xlib.load()
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(xlib.XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    atom = lambda name: x11.XInternAtom(display, name.encode(), 0)
    utf8 = atom("UTF8_STRING")
    # What each target answers: (the property's type, its format, its data).
    offered = {atom(target): (utf8, 8, data.encode()) for target, data in zip(pairs[::2], pairs[1::2])}
    targets = [atom("TARGETS"), *offered]
    offered[atom("TARGETS")] = (XA_ATOM, 32, (ctypes.c_long * len(targets))(*targets))
    xlib.own_clipboard(x11, display)
    print("owner", flush=True)

    for request in xlib.selection_requests(x11, display):
        # A requestor that names no property is an old one: the target is the property then.
        prop = request.property or request.target
        answer = offered.get(request.target)
        if answer:
            kind, bits, data = answer
            count = len(data) if bits == 8 else len(targets)
            x11.XChangeProperty(display, request.requestor, prop, kind, bits, PROP_MODE_REPLACE, data, count)
        notify = xlib.XEvent()
        notify.xselection.type = xlib.SELECTION_NOTIFY
        notify.xselection.requestor = request.requestor
        notify.xselection.selection = request.selection
        notify.xselection.target = request.target
        notify.xselection.property = prop if answer else 0
        notify.xselection.time = request.time
        x11.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(notify))
        x11.XFlush(display)


if __name__ == "__main__":
    main()
