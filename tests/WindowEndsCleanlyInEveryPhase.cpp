// The program in its window, ended from outside in every phase of a run: while the set-up is
// still reading the first picture, while a picture is held, inside a palette fade and inside
// the final fade to black of the shutdown. Each phase meets each ending a person has: the
// window closed (0), Ctrl+C at the terminal (130) and SIGTERM (143). Every time the process is
// gone within two seconds with that exit code (a SIGTERM that lands on the thread running the
// show included), leaves no process and no file behind, and leaves its terminal as it found
// it, with nothing written on it but the line end after a ^C.
//
// The phases are reached for real and known to be reached: the show runs on a folder built
// here, on its test pictures (each one colour) with a module and cue sheet made for the phase,
// in a window on a virtual X display that the test reads as a person would look at it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/core/FrameColours.h"
#include "host/core/PictureFit.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ModuleBuilder.h"
#include "tests/support/ScreenLog.h"
#include "tests/support/VirtualDisplay.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int WindowWidth = 320;  // small: the test reads the whole window some fifty times a second
constexpr int WindowHeight = 240;
constexpr auto EndWithin = 2s;

enum class Phase { SetUp, PictureHold, Fade, Shutdown };
enum class Ending { WindowClose, CtrlC, Terminate, TerminateMachineThread };

struct EndingCase {
    Ending ending;
    const char* name;
    int exitCode;
    const char* terminalShows;  // the tty's own echo of ^C, then the program's line end
};
const EndingCase Endings[] = {
    {Ending::WindowClose, "window closed", 0, ""},
    {Ending::CtrlC, "Ctrl+C", 130, "^C\r\n"},
    {Ending::Terminate, "SIGTERM", 143, ""},
    // The kernel hands a process's signal to any thread that takes it: here, the one that runs
    // the show (in the set-up, the one waiting in the read).
    {Ending::TerminateMachineThread, "SIGTERM on the machine's thread", 143, ""},
};

// --- The show folder ---

// Speed 3 at 125 BPM: a row lasts 60 ms, an order 3.84 s; 32 orders, so that no run reaches
// the module's end and hears its first cues again.
constexpr int Orders = 32;

std::vector<uint8_t> TestModule() {
    ModuleBuilder module;
    module.SetOrders(std::vector<int>(Orders, 0));
    module.Speed(0, 0, 3);
    for (int row = 0; row < 64; row += 8) module.Note(0, row, 0, ModuleBuilder::PeriodC2, 1);
    return module.Build();
}

// Cue entries for every row of every order: `entries(order, row)` gives the lines of one row.
std::string CueSheet(const std::function<std::vector<std::string>(int order, int row)>& entries) {
    std::ostringstream sheet;
    for (int order = 0; order < Orders; ++order)
        for (int row = 0; row < 64; ++row)
            for (const std::string& entry : entries(order, row)) sheet << order << ' ' << row << ' ' << entry << '\n';
    return sheet.str();
}

// State byte 1 stays at 1: the wait for it and the pulses pass at once, and the first picture
// of the slideshow (which waits for the byte to rise by two) is held for ever.
std::string PictureHeldForEver() {
    return CueSheet([](int order, int row) {
        std::vector<std::string> lines{"set 1 1"};
        if (order == 0 && row == 0) lines.push_back("set 2 2");
        return lines;
    });
}

// The whole show in about forty seconds. The counted scenes take 8.6 s to the pulses; byte 1 is
// held at 1 until 11.5 s, then rises a step a row, so the pictures follow each other two or
// three rows apart; byte 5 is 1 from there until 19.2 s (picture 12 comes near 13.5 s) and then
// rises a step a row (the boxes come back). Bytes 6 and 9 are already where the waits after the
// credits and the waves want them, and byte 9 then climbs 1, 2, 3 through every order, so the
// final picture's hold always ends within an order.
std::string WholeShow() {
    return CueSheet([](int order, int row) {
        std::vector<std::string> lines;
        if (order == 0 && row == 0) lines = {"set 2 2", "set 6 1"};
        lines.push_back(order <= 2 ? "set 1 1" : "add 1 1");
        if (order >= 3) lines.push_back(order <= 4 ? "set 5 1" : "add 5 1");
        lines.push_back(row < 22 ? "set 9 1" : row < 43 ? "set 9 2" : "set 9 3");
        return lines;
    });
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The show's folder for one run: the test pictures, the module and the phase's cue sheet; in
// the set-up's, 001.bmp is a FIFO. Each run has its own, so that the FIFO has one reader.
bool BuildShow(Phase phase, const fs::path& show) {
    fs::create_directories(show);
    WriteTestPictures(show);
    WriteBytes(show / "music.mod", TestModule());
    std::ofstream(show / "music.cue") << (phase == Phase::PictureHold ? PictureHeldForEver() : WholeShow());
    if (phase != Phase::SetUp) return true;
    fs::remove(show / "001.bmp");
    return ::mkfifo((show / "001.bmp").c_str(), 0644) == 0;
}

// --- What the window shows ---

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Test picture k as the screen shows it: its colour index is red 63 and green and blue of the
// grey ramp.
Rgb PictureOnScreen(int k) {
    const uint8_t grey = DacComponentTo8Bits(uint8_t(PictureColour(k) >> 2));
    return {DacComponentTo8Bits(63), grey, grey};
}
const Rgb White{255, 255, 255};

struct ScreenState {
    bool uniform = false;  // the whole picture one colour ...
    Rgb colour;            // ... this one (or the centre's)
    bool anyBlack = false;
    // Each row's colour while every row is one colour (a fade scans out in bands of rows, each in
    // a step of its own), else empty.
    std::vector<Rgb> rowColours;
};

ScreenState Look(const RgbImage& image) {
    ScreenState state;
    const ScreenRect picture = FitFourByThree(image.width, image.height);
    auto at = [&](int x, int y) {
        const uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    };
    state.colour = at(picture.x + picture.width / 2, picture.y + picture.height / 2);
    state.uniform = true;
    bool rowsUniform = true;
    for (int y = picture.y + 2; y < picture.y + picture.height - 2; ++y) {
        const Rgb rowColour = at(picture.x + 2, y);
        for (int x = picture.x + 2; x < picture.x + picture.width - 2; ++x) {
            const Rgb c = at(x, y);
            state.uniform = state.uniform && c == state.colour;
            rowsUniform = rowsUniform && c == rowColour;
            state.anyBlack = state.anyBlack || c == Rgb{};
        }
        state.rowColours.push_back(rowColour);
    }
    if (!rowsUniform) state.rowColours.clear();
    return state;
}

std::string Describe(const Rgb& c) {
    return " (" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

bool Shows(const ScreenState& state, const Rgb& colour) { return state.uniform && state.colour == colour; }
// Strictly between two colours, component by component: part of the way through a fade.
bool StrictlyBetween(const Rgb& c, const Rgb& from, const Rgb& to) {
    auto within = [](int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); };
    return within(c.r, from.r, to.r) && within(c.g, from.g, to.g) && within(c.b, from.b, to.b) && c != from && c != to;
}
// A fade part of the way from one uniform picture to a colour: every row strictly between.
bool Fading(const ScreenState& state, const Rgb& from, const Rgb& to) {
    if (state.rowColours.empty()) return false;
    for (const Rgb& c : state.rowColours)
        if (!StrictlyBetween(c, from, to)) return false;
    return true;
}

// --- One run ---

struct Outcome {
    std::string trouble;   // what kept the run from its phase; empty when it got there
    std::string evidence;  // how the phase was known, and what the window showed last
    bool stillInPhase = false;
    std::optional<int> status;
    Clock::duration toEnd{};
    std::string terminal;
    bool terminalKept = false;
    std::vector<pid_t> leftBehind;
    bool foldersKept = false;
};

class PhaseRun {
public:
    PhaseRun(Phase phase, const fs::path& scratch, const EndingCase& ending)
        : phase_(phase), show_(scratch / "show"), scratch_(scratch), ending_(ending) {}

    Outcome Run(const std::string& xvfb) {
        fs::create_directories(scratch_ / "cwd");
        if (!BuildShow(phase_, show_)) return Trouble("no show folder");
        if (!display_.Start(xvfb, (scratch_ / "xvfb.log").string())) return Trouble("Xvfb did not start");
        if (!x_.Connect(display_.name())) return Trouble("no X connection to " + display_.name());
        if (!terminal_.IsOpen()) return Trouble("no pseudo-terminal");
        const termios settingsBefore = terminal_.Settings();
        const auto showBefore = FolderListing(show_), cwdBefore = FolderListing(scratch_ / "cwd");

        ChildSetup setup;
        setup.environment = {"DISPLAY=" + display_.name(), "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER",
                             "WAYLAND_DISPLAY", "SDL_RENDER_DRIVER"};
        setup.terminal = &terminal_;
        setup.directory = scratch_ / "cwd";
        demo_ = Child::Start({DEMO_BINARY, "--window", std::to_string(WindowWidth) + "x" + std::to_string(WindowHeight),
                              "--dir", show_.string()},
                             setup);
        struct KillOnExit {
            Child& child;
            int& fifo;
            ~KillOnExit() {
                child.Kill();
                if (fifo >= 0) ::close(fifo);
            }
        } killOnExit{demo_, fifoWriter_};

        const auto windowDeadline = Clock::now() + 30s;
        while (!(window_ = x_.FindWindow("demo")) && demo_.Running() && Clock::now() < windowDeadline)
            std::this_thread::sleep_for(10ms);
        if (!window_) return Trouble("no window");
        if (!ReachPhase()) return outcome_;
        const pid_t machineThread = ThreadNamed(demo_.pid, "demo machine");
        if (ending_.ending == Ending::TerminateMachineThread && machineThread == 0) return Trouble("no machine thread");

        const auto sent = Clock::now();
        switch (ending_.ending) {
        case Ending::WindowClose: x_.AskToClose(window_); break;
        case Ending::CtrlC: terminal_.Type('\x03'); break;
        case Ending::Terminate: ::kill(demo_.pid, SIGTERM); break;
        case Ending::TerminateMachineThread: ::syscall(SYS_tgkill, demo_.pid, machineThread, SIGTERM); break;
        }
        // Until it is gone, the window keeps showing the last frame the machine made.
        RgbImage last;
        int capturesAfter = 0;
        while (demo_.Running() && Clock::now() - sent < 5s) {
            RgbImage now;
            if (x_.Capture(window_, now)) last = std::move(now), ++capturesAfter;
            std::this_thread::sleep_for(2ms);
        }
        outcome_.evidence += "; " + std::to_string(capturesAfter) + " looks after the ending";
        outcome_.status = demo_.WaitFor(0ms);
        outcome_.toEnd = Clock::now() - sent;
        outcome_.stillInPhase = StillInPhase(last);

        outcome_.leftBehind = ProcessesInSession(demo_.pid);
        std::this_thread::sleep_for(50ms);  // the terminal's last output, if any is still on its way
        outcome_.terminal = terminal_.Output();
        outcome_.terminalKept = SameTerminalSettings(settingsBefore, terminal_.Settings());
        outcome_.foldersKept = FolderListing(show_) == showBefore && FolderListing(scratch_ / "cwd") == cwdBefore;
        return outcome_;
    }

private:
    Outcome Trouble(const std::string& what) {
        outcome_.trouble = what + "; the terminal showed:\n" + terminal_.Output();
        return outcome_;
    }

    // Reads the window until it shows `wanted`; false (with the trouble noted) at the deadline
    // or when the program ends by itself.
    bool WatchFor(const char* what, Clock::duration limit, const std::function<bool(const ScreenState&)>& wanted) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline && demo_.Running()) {
            RgbImage image;
            if (x_.Capture(window_, image)) {
                const ScreenState state = Look(image);
                if (wanted(state)) {
                    seen_ = state.colour;
                    return true;
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        Trouble(std::string("the window never showed ") + what);
        return false;
    }

    bool ReachPhase() {
        const Rgb first = PictureOnScreen(1), eleventh = PictureOnScreen(11), twelfth = PictureOnScreen(12);
        switch (phase_) {
        case Phase::SetUp: {
            // 001.bmp is a FIFO: opening its writing end succeeds only once the program holds the
            // reading end, and from then on its read waits for bytes that never come.
            const fs::path fifo = show_ / "001.bmp";
            const auto deadline = Clock::now() + 30s;
            while ((fifoWriter_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && demo_.Running() &&
                   Clock::now() < deadline)
                std::this_thread::sleep_for(2ms);
            if (fifoWriter_ < 0) {
                Trouble("the set-up never opened 001.bmp");
                return false;
            }
            outcome_.evidence = "the set-up holds 001.bmp open and waits for its bytes";
            return true;
        }
        case Phase::PictureHold:
            if (!WatchFor("picture 1", 60s, [&](const ScreenState& s) { return Shows(s, first); })) return false;
            // Held, not passing: a second later it is still there.
            std::this_thread::sleep_for(1s);
            if (!WatchFor("picture 1 a second later", 100ms, [&](const ScreenState& s) { return Shows(s, first); }))
                return false;
            outcome_.evidence = "picture 1 on screen and still there a second later";
            return true;
        // Picture 12 may be on screen for a single frame (its marker is there before it): the
        // fade that follows it is what is looked for, and no other white-ish screen comes before.
        case Phase::Fade:
            if (!WatchFor("picture 12 fading to white", 90s, [&](const ScreenState& s) {
                    return Fading(s, twelfth, White);
                }))
                return false;
            outcome_.evidence = "picture 12 part of the way to white" + Describe(seen_);
            return true;
        case Phase::Shutdown:
            if (!WatchFor("picture 12 fading to white", 90s, [&](const ScreenState& s) {
                    return Fading(s, twelfth, White);
                }))
                return false;
            if (!WatchFor("the final picture fading to black", 90s, [&](const ScreenState& s) {
                    return Fading(s, eleventh, Rgb{});
                }))
                return false;
            outcome_.evidence = "the final picture part of the way to black" + Describe(seen_);
            return true;
        }
        return false;
    }

    // What the window showed last says where the machine stopped.
    bool StillInPhase(const RgbImage& last) {
        if (last.width == 0) return false;
        const ScreenState state = Look(last);
        char said[96];
        std::snprintf(said, sizeof said, "; shown last: %s (%d, %d, %d)%s", state.uniform ? "all" : "centre",
                      state.colour.r, state.colour.g, state.colour.b, state.anyBlack ? ", some black" : "");
        outcome_.evidence += said;
        switch (phase_) {
        // The read never returned: nothing has reached the screen.
        case Phase::SetUp: return Shows(state, Rgb{});
        case Phase::PictureHold: return Shows(state, PictureOnScreen(1));
        // Through the fade to white, the white, and the fade back to the boxes, nothing is black
        // until the palette is whole again (the bands and the shadows are colour 9, black).
        case Phase::Fade: return !Shows(state, PictureOnScreen(12)) && !state.anyBlack;
        case Phase::Shutdown: return Fading(state, PictureOnScreen(11), Rgb{});
        default: return false;
        }
    }

    Phase phase_;
    fs::path show_, scratch_;
    EndingCase ending_;
    VirtualDisplay display_;
    XWindowClient x_;
    PseudoTerminal terminal_;
    Child demo_;
    unsigned long window_ = 0;
    int fifoWriter_ = -1;
    Rgb seen_;  // what the window showed when the phase was found
    Outcome outcome_;
};

struct PhaseCase {
    Phase phase;
    const char* name;
    friend void PrintTo(const PhaseCase& c, std::ostream* out) { *out << c.name; }
};

class WindowEndsCleanlyInEveryPhase : public testing::TestWithParam<PhaseCase> {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("window-ends-" + std::string(GetParam().name) + "-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_P(WindowEndsCleanlyInEveryPhase, EachEndingLeavesAtOnceWithItsCodeAndNothingBehind) {
    const std::optional<std::string> xvfb = FindProgram("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (Debian: xvfb)";
    ASSERT_TRUE(XWindowClient::Available()) << "the tests were built without Xlib (Debian: libx11-dev)";

    // The endings run side by side, each with a display, a terminal, a show folder and a
    // working folder of its own.
    std::vector<Outcome> outcomes(std::size(Endings));
    std::vector<std::thread> runs;
    for (size_t i = 0; i < std::size(Endings); ++i) {
        runs.emplace_back([&, i] {
            PhaseRun run(GetParam().phase, folder_ / ("run" + std::to_string(i)), Endings[i]);
            outcomes[i] = run.Run(*xvfb);
        });
    }
    for (std::thread& run : runs) run.join();

    for (size_t i = 0; i < std::size(Endings); ++i) {
        const EndingCase& ending = Endings[i];
        const Outcome& outcome = outcomes[i];
        SCOPED_TRACE(std::string(GetParam().name) + ", " + ending.name);
        std::printf("%-12s %-32s exit %3d after %4lld ms; %s\n", GetParam().name, ending.name,
                    outcome.status && WIFEXITED(*outcome.status) ? WEXITSTATUS(*outcome.status) : -1,
                    (long long)std::chrono::duration_cast<std::chrono::milliseconds>(outcome.toEnd).count(),
                    outcome.trouble.empty() ? outcome.evidence.c_str() : outcome.trouble.c_str());
        ASSERT_EQ(outcome.trouble, "");
        EXPECT_TRUE(outcome.stillInPhase) << outcome.evidence;
        ASSERT_TRUE(outcome.status) << "still running 5 s after the ending";
        ASSERT_TRUE(WIFEXITED(*outcome.status)) << "ended by signal " << WTERMSIG(*outcome.status)
                                                << "; the terminal showed:\n" << outcome.terminal;
        EXPECT_EQ(WEXITSTATUS(*outcome.status), ending.exitCode) << outcome.terminal;
        EXPECT_LT(outcome.toEnd, EndWithin)
            << std::chrono::duration_cast<std::chrono::milliseconds>(outcome.toEnd).count() << " ms";
        EXPECT_EQ(outcome.terminal, ending.terminalShows);
        EXPECT_TRUE(outcome.terminalKept) << "the terminal's settings changed";
        EXPECT_TRUE(outcome.leftBehind.empty()) << outcome.leftBehind.size() << " processes left in its session";
        EXPECT_TRUE(outcome.foldersKept) << "files changed in the show's folder or the working folder";
    }
}

const PhaseCase Phases[] = {
    {Phase::SetUp, "SetUp"},
    {Phase::PictureHold, "PictureHold"},
    {Phase::Fade, "Fade"},
    {Phase::Shutdown, "Shutdown"},
};
INSTANTIATE_TEST_SUITE_P(Phases, WindowEndsCleanlyInEveryPhase, testing::ValuesIn(Phases),
                         [](const testing::TestParamInfo<PhaseCase>& param) { return std::string(param.param.name); });

}  // namespace
