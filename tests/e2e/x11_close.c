/* Asks a top-level window to close the way a window manager's close button
 * does: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW. The tests
 * run on a bare X server, where no window manager would send it.
 *
 * Usage: x11_close WINDOW-ID   (decimal or 0x hexadecimal, as xdotool prints)
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>

static int TakesDeleteWindow(Display *display, Window window, Atom deleteWindow)
{
    Atom *protocols = NULL;
    int count = 0;
    int found = 0;
    if (XGetWMProtocols(display, window, &protocols, &count)) {
        for (int i = 0; i < count; ++i)
            found |= protocols[i] == deleteWindow;
        XFree(protocols);
    }
    return found;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 2;
    }
    char *end = NULL;
    const Window window = strtoul(argv[1], &end, 0);
    if (*end != '\0' || window == 0) {
        fprintf(stderr, "x11_close: \"%s\" is not a window id\n", argv[1]);
        return 2;
    }

    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "x11_close: cannot open display \"%s\"\n", XDisplayName(NULL));
        return 1;
    }
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // A window manager sends the message only to windows that ask for it.
    if (!TakesDeleteWindow(display, window, deleteWindow)) {
        fprintf(stderr, "x11_close: window 0x%lx does not take WM_DELETE_WINDOW\n", window);
        XCloseDisplay(display);
        return 1;
    }

    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)deleteWindow;
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    if (!sent) {
        fprintf(stderr, "x11_close: the message to window 0x%lx was not sent\n", window);
        return 1;
    }
    return 0;
}
