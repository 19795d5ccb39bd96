"""Takes the CLIPBOARD selection and never answers for it, as a program that hangs would.

Prints "owner" once the X server names its window as the owner, then one line "request TARGET"
for each SelectionRequest it is sent and leaves unanswered, until it is killed. Needs only the
X library (through ctypes), so that it runs wherever the desktop tools do.
"""

import sys

import xlib


def main():
    x11 = xlib.load()
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    xlib.own_clipboard(x11, display)
    print("owner", flush=True)

    for _ in xlib.selection_requests(x11, display):
        pass  # left unanswered


if __name__ == "__main__":
    main()
