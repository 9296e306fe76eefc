# What a window manager does to minimise a window, for a private X server that has none: it unmaps
# the window and marks it iconic (WM_STATE), which Qt reads as minimised.
# Usage: xwindow.py minimise WINDOW   (the decimal id `xdotool search` prints; DISPLAY names the server)
import ctypes
import sys

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


def minimise(window):
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    wm_state = x11.XInternAtom(display, b"WM_STATE", 0)
    x11.XUnmapWindow(display, window)
    state = (ctypes.c_long * 2)(3, 0)  # IconicState, no icon window
    x11.XChangeProperty(display, window, wm_state, wm_state, 32, 0, state, 2)
    x11.XFlush(display)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    if sys.argv[1:2] != ["minimise"] or len(sys.argv) != 3:
        sys.exit("usage: xwindow.py minimise WINDOW")
    minimise(int(sys.argv[2]))
