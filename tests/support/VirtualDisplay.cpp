/*
 * Starts an X server as a child process and talks to it as an ordinary X client. The display
 * number travels back through a pipe, and reading it also makes the caller wait until the server
 * is ready. The client side keeps one connection, opened by Connect; window ids come from
 * FindWindow and are then handed to the capture, close and key calls, which return false without a
 * connection or for window 0. When Xlib is not built in, stubs with the same signatures report
 * failure.
 */
#include "tests/support/VirtualDisplay.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

#ifdef DEMO_TESTS_HAVE_XLIB
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

using namespace std::chrono_literals;

bool VirtualDisplay::Start(const std::string& xvfb, const std::string& logFile) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    // The child gets the pipe's write end by number, so that descriptor has to stay open in it.
    // Our own copy is closed straight afterwards: otherwise the read below would never see end of
    // file if the server died before writing.
    server_ = Child::Start({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten",
                            "tcp", "-noreset"},
                           {}, logFile, fds[1]);
    ::close(fds[1]);
    std::string number;
    char c;
    // The server writes its number once it accepts connections.
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    // End of file without a digit means the server ended early. Otherwise "7" and a newline give
    // the display name ":7".
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
}

VirtualDisplay::~VirtualDisplay() {
    // The pid is -1 until a server has been started, and kill with -1 would signal every process
    // the user may signal.
    if (server_.pid > 0 && server_.Running()) {
        ::kill(server_.pid, SIGTERM);
        if (!server_.WaitFor(5s)) server_.Kill();
    }
}

#ifdef DEMO_TESTS_HAVE_XLIB

namespace {
// A window that goes away between finding and reading it is no reason to end the test.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

Display* AsDisplay(void* display) { return static_cast<Display*>(display); }
}  // namespace

bool XWindowClient::Available() { return true; }

XWindowClient::~XWindowClient() {
    if (display_) XCloseDisplay(AsDisplay(display_));
}

bool XWindowClient::Connect(const std::string& displayName) {
    static std::once_flag once;
    // XInitThreads has to come before other Xlib calls, and the error handler is shared by the
    // whole process, so both are set once. Xlib's default handler would exit the test program on
    // an error.
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(IgnoreXErrors);
    });
    display_ = XOpenDisplay(displayName.c_str());
    return display_ != nullptr;
}

unsigned long XWindowClient::FindWindow(const std::string& title) {
    Display* display = AsDisplay(display_);
    if (!display) return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root are searched, bottom of the stack first, so the lowest one
    // wins when titles repeat.
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (title == name) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

bool XWindowClient::Capture(unsigned long window, RgbImage& image) {
    Display* display = AsDisplay(display_);
    if (!display || !window) return false;
    XWindowAttributes attributes{};
    // XGetImage fails on a window that is not viewable, so the map state is checked first.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
    XImage* shot = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                             ZPixmap);
    if (!shot) return false;
    image.width = shot->width;
    image.height = shot->height;
    image.rgb.resize(size_t(image.width) * image.height * 3);
    // Position of a mask's lowest set bit: 0xFF0000 gives 16, so pixel 0x112233 yields red 0x11. A
    // zero mask gives 0 instead of looping forever.
    auto shiftOf = [](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++shift;
        return shift;
    };
    const int red = shiftOf(shot->red_mask), green = shiftOf(shot->green_mask), blue = shiftOf(shot->blue_mask);
    uint8_t* out = image.rgb.data();
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            *out++ = uint8_t(pixel >> red);
            *out++ = uint8_t(pixel >> green);
            *out++ = uint8_t(pixel >> blue);
        }
    }
    XDestroyImage(shot);
    return true;
}

bool XWindowClient::AskToClose(unsigned long window) {
    Display* display = AsDisplay(display_);
    if (!display || !window) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. Success means
    // it was sent, not that the window closed.
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XFlush(display);
    return sent;
}

bool XWindowClient::PressKey(unsigned long window, const std::string& keyName) {
    Display* display = AsDisplay(display_);
    const KeySym symbol = XStringToKeysym(keyName.c_str());
    if (!display || !window || symbol == NoSymbol) return false;
    XEvent event{};
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.subwindow = 0;
    event.xkey.time = CurrentTime;
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode(display, symbol);
    bool sent = true;
    for (int type : {KeyPress, KeyRelease}) {
        event.xkey.type = type;
        // The send comes before "&& sent", so the release goes out even when the press failed.
        sent = XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event) != 0 && sent;
    }
    XFlush(display);
    return sent;
}

#else

bool XWindowClient::Available() { return false; }
XWindowClient::~XWindowClient() = default;
bool XWindowClient::Connect(const std::string&) { return false; }
unsigned long XWindowClient::FindWindow(const std::string&) { return 0; }
bool XWindowClient::Capture(unsigned long, RgbImage&) { return false; }
bool XWindowClient::AskToClose(unsigned long) { return false; }
bool XWindowClient::PressKey(unsigned long, const std::string&) { return false; }

#endif
