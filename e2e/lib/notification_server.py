"""A desktop notification service on the session bus (org.freedesktop.Notifications) that shows
nothing and records what it is sent.

Prints "ready" once it owns the service's name, then one JSON line {"summary": ..., "body": ...}
for each Notify call, before it answers it, until it is killed. Needs only the D-Bus library
(through ctypes), so that it runs wherever the session bus does.
"""

import ctypes
import ctypes.util
import json
import sys

NAME = b"org.freedesktop.Notifications"
INTERFACE = "org.freedesktop.Notifications"
BUS_SESSION = 0
NAME_FLAG_DO_NOT_QUEUE = 4
PRIMARY_OWNER = 1
METHOD_CALL = 1
TYPE_STRING = ord("s")
TYPE_UINT32 = ord("u")
TYPE_ARRAY = ord("a")


class DBusError(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("message", ctypes.c_char_p), ("dummy", ctypes.c_uint),
                ("padding", ctypes.c_void_p)]


def iterator():
    # DBusMessageIter is 72 bytes on 64-bit systems; the buffer leaves room.
    return ctypes.create_string_buffer(128)


def load():
    dbus = ctypes.CDLL(ctypes.util.find_library("dbus-1") or "libdbus-1.so.3")
    p, s, i, u = ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_uint
    signatures = {
        "dbus_error_init": (None, [ctypes.POINTER(DBusError)]),
        "dbus_bus_get": (p, [i, ctypes.POINTER(DBusError)]),
        "dbus_bus_request_name": (i, [p, s, u, ctypes.POINTER(DBusError)]),
        "dbus_connection_read_write": (i, [p, i]),
        "dbus_connection_pop_message": (p, [p]),
        "dbus_connection_send": (i, [p, p, p]),
        "dbus_connection_flush": (None, [p]),
        "dbus_message_get_type": (i, [p]),
        "dbus_message_get_interface": (s, [p]),
        "dbus_message_get_member": (s, [p]),
        "dbus_message_new_method_return": (p, [p]),
        "dbus_message_new_error": (p, [p, s, s]),
        "dbus_message_unref": (None, [p]),
        "dbus_message_iter_init": (i, [p, p]),
        "dbus_message_iter_init_append": (None, [p, p]),
        "dbus_message_iter_get_arg_type": (i, [p]),
        "dbus_message_iter_get_basic": (None, [p, p]),
        "dbus_message_iter_next": (i, [p]),
        "dbus_message_iter_append_basic": (i, [p, i, p]),
        "dbus_message_iter_open_container": (i, [p, i, s, p]),
        "dbus_message_iter_close_container": (i, [p, p]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(dbus, name)
        function.restype = restype
        function.argtypes = argtypes
    return dbus


def append_strings(dbus, message, texts):
    it = iterator()
    dbus.dbus_message_iter_init_append(message, it)
    for text in texts:
        value = ctypes.c_char_p(text.encode())
        dbus.dbus_message_iter_append_basic(it, TYPE_STRING, ctypes.byref(value))


def read_strings(dbus, message):
    """The call's arguments in order: the text of each string argument, None for the others."""
    it = iterator()
    args = []
    if not dbus.dbus_message_iter_init(message, it):
        return args
    while True:
        if dbus.dbus_message_iter_get_arg_type(it) == TYPE_STRING:
            value = ctypes.c_char_p()
            dbus.dbus_message_iter_get_basic(it, ctypes.byref(value))
            args.append(value.value.decode())
        else:
            args.append(None)
        if not dbus.dbus_message_iter_next(it):
            return args


def answer(dbus, message, notices):
    interface = dbus.dbus_message_get_interface(message)
    member = dbus.dbus_message_get_member(message).decode() if interface == INTERFACE.encode() else ""
    reply = dbus.dbus_message_new_method_return(message)
    if member == "GetServerInformation":
        append_strings(dbus, reply, ["brimel-e2e", "brimel-e2e", "1", "1.2"])
    elif member == "GetCapabilities":
        it, strings = iterator(), iterator()
        dbus.dbus_message_iter_init_append(reply, it)
        dbus.dbus_message_iter_open_container(it, TYPE_ARRAY, b"s", strings)
        for capability in (b"body", b"body-markup"):
            value = ctypes.c_char_p(capability)
            dbus.dbus_message_iter_append_basic(strings, TYPE_STRING, ctypes.byref(value))
        dbus.dbus_message_iter_close_container(it, strings)
    elif member == "Notify":
        # app_name, replaces_id, app_icon, summary, body, then actions, hints and the time-out.
        args = read_strings(dbus, message)
        print(json.dumps({"summary": args[3], "body": args[4]}), flush=True)
        notices.append(args[3])
        it = iterator()
        dbus.dbus_message_iter_init_append(reply, it)
        dbus.dbus_message_iter_append_basic(it, TYPE_UINT32, ctypes.byref(ctypes.c_uint32(len(notices))))
    elif member != "CloseNotification":  # anything else, of any interface
        dbus.dbus_message_unref(reply)
        reply = dbus.dbus_message_new_error(message, b"org.freedesktop.DBus.Error.UnknownMethod",
                                            b"not offered by this service")
    return reply


def main():
    dbus = load()
    error = DBusError()
    dbus.dbus_error_init(ctypes.byref(error))
    connection = dbus.dbus_bus_get(BUS_SESSION, ctypes.byref(error))
    if not connection:
        sys.exit(f"cannot reach the session bus: {error.message}")
    if dbus.dbus_bus_request_name(connection, NAME, NAME_FLAG_DO_NOT_QUEUE, ctypes.byref(error)) != PRIMARY_OWNER:
        sys.exit(f"cannot own {NAME.decode()}: {error.message}")
    print("ready", flush=True)

    notices = []
    while dbus.dbus_connection_read_write(connection, -1):
        while True:
            message = dbus.dbus_connection_pop_message(connection)
            if not message:
                break
            if dbus.dbus_message_get_type(message) == METHOD_CALL:
                reply = answer(dbus, message, notices)
                dbus.dbus_connection_send(connection, reply, None)
                dbus.dbus_connection_flush(connection)
                dbus.dbus_message_unref(reply)
            dbus.dbus_message_unref(message)


if __name__ == "__main__":
    main()
