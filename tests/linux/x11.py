"""The few X11 requests the tests make as a user's desktop would: closing a window the way a
window manager does for its close button (WM_DELETE_WINDOW), through Xlib."""
import ctypes

_xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XInternAtom.restype = ctypes.c_ulong
_xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_xlib.XFlush.argtypes = [ctypes.c_void_p]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

_CLIENT_MESSAGE = 33

# Xlib's own error handler ends the process; this one records the error code (at byte 32 of
# the XErrorEvent) for the caller.
_errors = []
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
    lambda display, event: _errors.append(ctypes.cast(event, ctypes.POINTER(ctypes.c_ubyte * 40))[0][32]) or 0)
_xlib.XSetErrorHandler.argtypes = [ctypes.c_void_p]
_xlib.XSetErrorHandler(ctypes.cast(_ERROR_HANDLER, ctypes.c_void_p))


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("message", _ClientMessage), ("pad", ctypes.c_long * 24)]


def display_answers(display):
    """Whether an X server answers on `display` (":N")."""
    connection = _xlib.XOpenDisplay(display.encode())
    if connection:
        _xlib.XCloseDisplay(connection)
    return bool(connection)


def close_window(display, window):
    """Asks `window` on `display` (":N") to close, as the close button of a window manager does."""
    connection = _xlib.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError(f"cannot open display {display}")
    try:
        event = _Event()
        event.message.type = _CLIENT_MESSAGE
        event.message.window = window
        event.message.message_type = _xlib.XInternAtom(connection, b"WM_PROTOCOLS", False)
        event.message.format = 32
        event.message.data[0] = _xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", False)
        _errors.clear()
        _xlib.XSendEvent(connection, window, False, 0, ctypes.byref(event))
        _xlib.XSync(connection, False)
        if _errors:
            raise RuntimeError(f"cannot ask window {window:#x} to close: X error {_errors[0]}")
    finally:
        _xlib.XCloseDisplay(connection)


_xlib.XDefaultRootWindow.restype = ctypes.c_ulong
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
_xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_xlib.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xlib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
_xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

_REVERT_TO_PARENT = 2


class OtherWindow:
    """Another application's window, to take the keyboard focus away from Mirvane's."""

    def __init__(self, display):
        self.display = display

    def __enter__(self):
        self.connection = _xlib.XOpenDisplay(self.display.encode())
        root = _xlib.XDefaultRootWindow(self.connection)
        self.window = _xlib.XCreateSimpleWindow(self.connection, root, 0, 0, 200, 100, 0, 0, 0xffffff)
        _xlib.XMapWindow(self.connection, self.window)
        _xlib.XSync(self.connection, False)
        return self

    def focus(self):
        _xlib.XSetInputFocus(self.connection, self.window, _REVERT_TO_PARENT, 0)
        _xlib.XSync(self.connection, False)

    def __exit__(self, *exception):
        _xlib.XCloseDisplay(self.connection)


class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_xlib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                             ctypes.POINTER(ctypes.c_uint)]
_xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_WindowAttributes)]
_xlib.XFree.argtypes = [ctypes.c_void_p]
_IS_VIEWABLE = 2


def viewable_windows(display):
    """The top-level windows on screen on `display` (":N"): application windows, and the menus
    and popovers that toolkits map on their own."""
    connection = _xlib.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError(f"cannot open display {display}")
    try:
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        _xlib.XQueryTree(connection, _xlib.XDefaultRootWindow(connection), ctypes.byref(root), ctypes.byref(parent),
                         ctypes.byref(children), ctypes.byref(count))
        windows = [children[index] for index in range(count.value)]
        if children:
            _xlib.XFree(children)
        viewable = []
        for window in windows:
            attributes = _WindowAttributes()
            if _xlib.XGetWindowAttributes(connection, window, ctypes.byref(attributes)) and \
                    attributes.map_state == _IS_VIEWABLE:
                viewable.append(window)
        return viewable
    finally:
        _xlib.XCloseDisplay(connection)
