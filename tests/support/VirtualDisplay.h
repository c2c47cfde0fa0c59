#pragma once
// A virtual X display for tests of the window, and a small X client that looks at it as a
// person would: it finds the program's window, reads what the window shows and closes it the
// way a window manager does (WM_DELETE_WINDOW).
//
//     VirtualDisplay display;
//     if (!display.Start(*FindProgram("Xvfb"), "xvfb.log")) ...;
//     Child demo = Child::Start({DEMO_BINARY}, {"DISPLAY=" + display.name()}, "demo.log");
//     XWindowClient x;
//     x.Connect(display.name());
//     unsigned long window = x.FindWindow("demo");   // 0 until it is there
//     RgbImage shown;
//     x.Capture(window, shown);                       // false once the window has gone
//     x.PressKey(window, "Pause");
//     x.AskToClose(window);
#include <string>

#include "host/files/PngWriter.h"
#include "tests/support/ChildProcess.h"

// Xvfb on a display number it chooses itself (-displayfd), so parallel runs never collide.
class VirtualDisplay {
public:
    bool Start(const std::string& xvfb, const std::string& logFile);
    ~VirtualDisplay();
    const std::string& name() const { return display_; }

private:
    Child server_;
    std::string display_;
};

// Available when the tests were built with Xlib; otherwise Connect always fails.
class XWindowClient {
public:
    static bool Available();
    XWindowClient() = default;
    ~XWindowClient();
    XWindowClient(const XWindowClient&) = delete;
    XWindowClient& operator=(const XWindowClient&) = delete;

    bool Connect(const std::string& displayName);
    // A top-level window with this title, 0 when there is none.
    unsigned long FindWindow(const std::string& title);
    // What the window shows now, in its own size; false when it is gone or not mapped.
    bool Capture(unsigned long window, RgbImage& image);
    // The window manager's request to close: WM_DELETE_WINDOW through WM_PROTOCOLS.
    bool AskToClose(unsigned long window);
    // A key pressed and let go in the window, by its X key name ("Pause", "a").
    bool PressKey(unsigned long window, const std::string& keyName);

private:
    void* display_ = nullptr;  // Display*
};
