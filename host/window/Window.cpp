#include "host/window/Window.h"

#include <SDL.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "demovt/ResidentPlayer.h"
#include "host/core/Session.h"
#include "host/window/QuietStandardError.h"
#include "host/window/AudioOutput.h"
#include "host/window/AudioRing.h"
#include "host/window/Screenshot.h"
#include "host/window/WallClockPacer.h"
#include "host/window/WindowFrameMailbox.h"
#include "host/window/WindowKeys.h"
#include "host/window/WindowPresenter.h"
#include "machine/Keyboard.h"
#include "machine/Machine.h"
#include "machine/VgaCard.h"

namespace {

constexpr int DefaultWidth = 960;  // 3 x 320 at 4:3
constexpr int DefaultHeight = 720;
constexpr int NoDisplayExitCode = 2;
constexpr int InterruptExitCode = 130;  // 128 + SIGINT, as a shell reports it
constexpr int TerminateExitCode = 143;  // 128 + SIGTERM
// How long a stopped machine may take to reach its next operation before we leave without it.
// It answers within a sleep slice of the pacer; only a host call that waits on the outside
// world (DOS reading a FIFO that nobody writes) keeps it longer, and then nothing is lost by
// leaving: the window's run writes no file.
constexpr auto StopGrace = std::chrono::seconds(1);

// The handler may run on the machine thread while the window loop reads the flag on its own: a
// lock-free atomic is safe both in a signal handler and across threads (a volatile is not).
std::atomic<int> receivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
void OnSignal(int signal) { receivedSignal.store(signal, std::memory_order_relaxed); }

int ExitCodeFor(int signal) { return signal == SIGTERM ? TerminateExitCode : InterruptExitCode; }

void CatchTerminalSignals() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    // The kernel hands the signal to any of our threads. The call it lands in goes on (a DOS read
    // on the machine thread, cut short, would reach the show as a failed read and end it with a
    // runtime error on the terminal); the window loop sees the flag.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Keys travel from the window to the machine thread, which presses them on the PC's keyboard.
class KeyQueue {
public:
    void Push(uint8_t scanCode, uint8_t ascii) {
        std::lock_guard lock(mutex_);
        keys_.push_back({scanCode, ascii});
        waiting_ = true;
    }
    void DeliverTo(Machine& machine) {
        if (!waiting_.load(std::memory_order_acquire)) return;
        std::lock_guard lock(mutex_);
        for (auto [scanCode, ascii] : keys_) machine.keyboard().PressAt(machine.Now(), scanCode, ascii);
        keys_.clear();
        waiting_ = false;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<uint8_t, uint8_t>> keys_;
    std::atomic<bool> waiting_{false};
};

// Everything the two threads share, and the machine side of it: the window as the session's
// front end, on the machine thread.
struct WindowRun : FrontEnd {
    SteadyWallClock clock;
    WallClockPacer pacer{clock};
    WindowFrameMailbox mailbox;
    AudioRing ring;  // declared before the device, so that it is closed first
    AudioOutput audio;
    KeyQueue keys;
    // The machine thread wakes the window itself, not through the X server (an event pushed to
    // SDL travels there and back): a new frame in the mailbox, or its own end.
    std::mutex wakeMutex;
    std::condition_variable wake;
    std::atomic<bool> framePosted{false};
    std::exception_ptr failure;  // what the machine thread threw, for the main thread to rethrow
    bool machineFinished = false;  // under wakeMutex
    std::atomic<int> stopCode{-1};  // set by the window: end the run with this code
    // The Pause key: the machine thread holds in HostWork, the sound device stopped, until the
    // window takes the next key (which goes no further) or a stop.
    std::atomic<bool> paused{false};
    std::mutex pauseMutex;
    std::condition_variable pauseEnded;

    // Audio plan, fixed before the machine starts.
    int64_t bufferedTargetFrames = 0;
    ClockTime renderLead = 0;

    // Machine thread only.
    Machine* machine = nullptr;
    ResidentPlayer* player = nullptr;
    int64_t nextProgressLine = 0;  // wall time, while catching up
    bool saidProgress = false;

    void Attach(Machine& attached, ResidentPlayer* resident) override;
    void Present(const DisplayFrame& frame) override;
    // Keys and a stop come in before the wait and whenever the window wakes the clock for them.
    void PaceTo(ClockTime now) override {
        while (HostWork() && !pacer.WaitUntil(now)) {}
    }
    bool TakesSound() const override { return audio.IsOpen(); }
    // Into the ring the device drains on its own thread.
    void Sound(std::span<const StereoFrame> samples, ClockTime) override { ring.Write(samples.data(), samples.size()); }
    void CatchingUp(ClockTime now, ClockTime start) override;
    bool HostWork();
    void HoldWhilePaused();
    void EndPause() {
        {
            std::lock_guard lock(pauseMutex);
            paused = false;
        }
        pauseEnded.notify_one();
    }
    void Notify() {
        { std::lock_guard lock(wakeMutex); }  // a window between its check and its sleep sees it
        wake.notify_one();
    }
};

void WindowRun::Attach(Machine& attached, ResidentPlayer* resident) {
    machine = &attached;
    player = resident;
    if (audio.IsOpen()) {
        if (player) player->SetRenderLead(renderLead);
        pacer.FollowAudio([this] { return ring.TotalWritten(); }, bufferedTargetFrames,
                          [this] { return audio.Position(); });
    }
}

void WindowRun::Present(const DisplayFrame& frame) {
    if (saidProgress) {
        saidProgress = false;
        std::fprintf(stderr, "%sdemo: from %.1f s\n", isatty(STDERR_FILENO) == 1 ? "\r\033[K" : "",
                     ToSeconds(frame.time));
    }
    if (!mailbox.Publish(frame)) return;
    if (framePosted.exchange(true)) return;  // the window has not taken the last one yet
    Notify();
}

// --start: no keys yet (they would change the run being caught up with), only a stop, and the
// progress line on stderr, rewritten on a terminal, a line a second in a log.
void WindowRun::CatchingUp(ClockTime now, ClockTime start) {
    const int code = stopCode.load(std::memory_order_acquire);
    if (code >= 0) machine->RequestStop(code);
    const int64_t wallNow = clock.NowNanoseconds();
    if (wallNow < nextProgressLine) return;
    const bool terminal = isatty(STDERR_FILENO) == 1;
    nextProgressLine = wallNow + (terminal ? 200'000'000 : 1'000'000'000);
    std::fprintf(stderr, terminal ? "\rdemo: %s" : "demo: %s\n", CatchUpLine(now, start).c_str());
    saidProgress = true;
}

// On the machine thread, as it is paced: keys in, sound device started and paused with the
// music, and the stop request passed on (false: stop).
bool WindowRun::HostWork() {
    if (paused.load(std::memory_order_acquire)) HoldWhilePaused();
    keys.DeliverTo(*machine);
    // Without a device the window takes no sound and none is mixed: the show runs silent.
    if (audio.IsOpen()) {
        const size_t buffered = ring.Available();
        if (!audio.Running() && buffered >= size_t(bufferedTargetFrames)) {
            audio.SetRunning(true);
        } else if (audio.Running() && buffered == 0 && !(player && player->Playing())) {
            audio.SetRunning(false);
        }
    }
    const int code = stopCode.load(std::memory_order_acquire);
    if (code < 0) return true;
    machine->RequestStop(code);
    return false;
}

// The whole machine stands still, as a PC did in its BIOS's pause loop: no event runs, and the
// device stops with what it holds. On the way out the pacer finds itself behind the wall clock
// and takes the time from here as the machine's, so the picture and the sound go on together.
void WindowRun::HoldWhilePaused() {
    const bool playing = audio.IsOpen() && audio.Running();
    if (playing) audio.SetRunning(false);
    const int64_t heldFrom = clock.NowNanoseconds();
    std::unique_lock lock(pauseMutex);
    pauseEnded.wait(lock, [this] { return !paused || stopCode.load(std::memory_order_acquire) >= 0; });
    lock.unlock();
    pacer.Held(clock.NowNanoseconds() - heldFrom);
    if (playing) audio.SetRunning(true);
}

// SDL's video with a display that shows something. False, with the line said, when there is none.
bool OpenDisplay() {
    CatchTerminalSignals();
    // Ctrl+C is ours to handle: SDL would turn it into a plain window close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const bool driverChosen = chosen != nullptr && *chosen != '\0';
    // With neither X nor Wayland about, only the console's own display remains; trying the others
    // would only print their complaints.
    if (!driverChosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "kmsdrm");
    bool initialised;
    {
        QuietStandardError quiet;
        initialised = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    }
    const std::string reason = initialised ? "" : SDL_GetError();
    const char* driver = initialised ? SDL_GetCurrentVideoDriver() : nullptr;
    // SDL falls back to drivers that show nothing; only someone asking for one gets it.
    const bool invisible = driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy");
    if (initialised && !(invisible && !driverChosen)) return true;
    if (initialised) SDL_Quit();
    std::fprintf(stderr, "demo: no display to open a window on%s; `demo --headless` runs the show without one\n",
                 reason.empty() ? "" : (" (" + reason + ")").c_str());
    return false;
}

// The device and the buffering the pacer aims for. Without a device the show runs silent.
void OpenAudio(WindowRun& shared, const WindowPresenter& presenter) {
    std::string error;
    if (!shared.audio.Open(error)) {
        std::fprintf(stderr, "demo: no audio device (%s): the show runs silent\n", error.c_str());
        return;
    }
    shared.audio.Connect(shared.ring);
    // The ring holds one device period plus a tick of the player and some slack for the
    // threads' wake-ups; sound leaves it, plays out of the device, and meets the picture,
    // which reaches the screen half a refresh after its time on average.
    const int64_t period = shared.audio.PeriodFrames();
    shared.bufferedTargetFrames = period + AudioSampleRate / 50;
    const ClockTime videoLatency = ClockUnitsPerSecond / (2 * presenter.RefreshRate());
    shared.renderLead = shared.bufferedTargetFrames * ClockUnitsPerSample + shared.audio.OutputLatency() - videoLatency;
}

// The session on a thread of its own: its exit code into `exitCode`, the window woken at its end.
std::thread StartMachine(WindowRun& shared, const Options& options, const std::function<void()>& program,
                         std::atomic<int>& exitCode) {
    return std::thread([&shared, &options, program, &exitCode] {
        pthread_setname_np(pthread_self(), "demo machine");  // as `top -H` and the tests see it
        try {
            Session session(options);
            std::string error;
            if (session.Boot(error)) {
                exitCode = session.Run(shared, program);
                ReportFileFailure(session.machine(), exitCode);
                if (session.EndedBeforeStart() && shared.saidProgress && isatty(STDERR_FILENO) == 1)
                    std::fputs("\r\033[K", stderr);  // the catching-up line goes first
                exitCode = session.ReportEndedBeforeStart(exitCode);
                session.Finish();
            } else {
                std::fprintf(stderr, "demo: %s\n", error.c_str());
                exitCode = 1;
            }
        } catch (...) {
            // Said by main, as for the headless run, once the window has closed.
            shared.failure = std::current_exception();
        }
        std::fflush(stdout);
        {
            std::lock_guard lock(shared.wakeMutex);
            shared.machineFinished = true;
        }
        shared.wake.notify_one();
    });
}

// The window's side, on SDL's main thread: the newest frame presented at the screen's refresh,
// events taken, keys and the stop passed to the machine.
class WindowLoop {
public:
    using Clock = std::chrono::steady_clock;
    WindowLoop(WindowRun& shared, WindowPresenter& presenter)
        : shared_(shared),
          presenter_(presenter),
          refreshPeriod_(std::chrono::nanoseconds(1'000'000'000 / presenter.RefreshRate())) {}

    // Until the machine has finished, or has not come back within StopGrace of a stop.
    void Run();
    bool MachineDone() const { return machineDone_; }
    void RequestStop(int code) {
        int expected = -1;
        if (shared_.stopCode.compare_exchange_strong(expected, code)) shared_.clock.Wake();
        { std::lock_guard lock(shared_.pauseMutex); }  // a pause between its check and its wait sees it
        shared_.pauseEnded.notify_one();
    }

private:
    void WaitForWork();
    void PresentNewest();
    void TakeEvents();
    void OnKey(const SDL_KeyboardEvent& event);
    void Screenshot();

    WindowRun& shared_;
    WindowPresenter& presenter_;
    // Without vsync nothing holds presentation to the screen's refresh: keep to it ourselves, as
    // a screen shows no more frames than that (70 frames a second meet 60 refreshes).
    const Clock::duration refreshPeriod_;
    Clock::time_point nextPresent_{};
    bool frameWaiting_ = false;
    bool machineDone_ = false;
};

void WindowLoop::Run() {
    Clock::time_point stopAsked{};
    while (!machineDone_) {
        WaitForWork();
        if (!frameWaiting_ && shared_.framePosted.load()) {
            if (presenter_.VsyncOn() || Clock::now() >= nextPresent_)
                PresentNewest();
            else
                frameWaiting_ = true;
        }
        if (frameWaiting_ && Clock::now() >= nextPresent_) PresentNewest();
        // X is asked for its events once a presented frame (or a time-out): a frame waiting for
        // the next refresh has us up again within one.
        if (!frameWaiting_) TakeEvents();
        if (receivedSignal != 0) RequestStop(ExitCodeFor(receivedSignal));
        if (shared_.stopCode >= 0) {
            if (stopAsked == Clock::time_point{}) stopAsked = Clock::now();
            if (Clock::now() - stopAsked > StopGrace) return;
        }
    }
}

// Frames wake us (a waiting one at the next refresh); without them a short time-out lets keys,
// the window closing and a Ctrl+C in the terminal be seen.
void WindowLoop::WaitForWork() {
    auto deadline = Clock::now() + std::chrono::milliseconds(30);
    if (frameWaiting_) deadline = std::min(deadline, nextPresent_);
    std::unique_lock lock(shared_.wakeMutex);
    shared_.wake.wait_until(lock, deadline,
                            [&] { return shared_.machineFinished || (!frameWaiting_ && shared_.framePosted.load()); });
    machineDone_ = shared_.machineFinished;
}

void WindowLoop::PresentNewest() {
    frameWaiting_ = false;
    shared_.framePosted = false;  // before taking, so that a frame published meanwhile wakes us
    if (const DisplayFrame* frame = shared_.mailbox.TakeNewest()) presenter_.Present(frame, true);
    const auto now = Clock::now();
    nextPresent_ = std::max(nextPresent_ + refreshPeriod_, now + refreshPeriod_ / 2);
}

void WindowLoop::TakeEvents() {
    SDL_PumpEvents();
    SDL_Event event;
    while (!frameWaiting_ && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (event.type == SDL_QUIT) {
            RequestStop(0);
        } else if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                                     event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            presenter_.Present(shared_.mailbox.Current(), false);
        } else if (event.type == SDL_KEYDOWN) {
            OnKey(event.key);
        }
    }
}

void WindowLoop::OnKey(const SDL_KeyboardEvent& event) {
    const WindowKey key = InterpretKey(event.keysym.scancode, event.keysym.mod);
    if (shared_.paused) {
        // Any key but Pause itself (and the lone modifiers) ends the pause, and is taken by it.
        if (key.action != WindowKeyAction::Pause && key.action != WindowKeyAction::None) shared_.EndPause();
        return;
    }
    if (key.action == WindowKeyAction::Pause && !event.repeat) {
        shared_.paused = true;
        shared_.clock.Wake();  // held at once, not when the machine's wait is over
    } else if (key.action == WindowKeyAction::PcKey) {
        shared_.keys.Push(key.scanCode, key.ascii);
        shared_.clock.Wake();  // taken in at once, not when the machine's wait is over
    } else if (key.action == WindowKeyAction::ToggleFullscreen && !event.repeat) {
        presenter_.ToggleFullscreen();
    } else if (key.action == WindowKeyAction::Screenshot && !event.repeat) {
        Screenshot();
    }
}

// F12: the frame on screen into the current folder.
void WindowLoop::Screenshot() {
    const DisplayFrame* frame = shared_.mailbox.Current();
    if (!frame) return;
    std::string error;
    std::vector<std::string> paths = WriteScreenshots(*frame, ".", &error);
    if (paths.empty())
        std::fprintf(stderr, "demo: no screenshot: %s\n", error.c_str());
    else
        std::fprintf(stderr, "demo: screenshot %s and %s\n", paths[0].c_str(), paths[1].c_str());
}

}  // namespace

int RunWindow(const Options& options, const std::function<void()>& program) {
    if (!OpenDisplay()) return NoDisplayExitCode;
    WindowRun shared;
    WindowPresenter presenter;
    std::string error;
    const int width = options.windowWidth > 0 ? options.windowWidth : DefaultWidth;
    const int height = options.windowHeight > 0 ? options.windowHeight : DefaultHeight;
    if (!presenter.Create(width, height, options.fullscreen, error)) {
        std::fprintf(stderr, "demo: cannot open a window (%s); `demo --headless` runs the show without one\n",
                     error.c_str());
        SDL_Quit();
        return NoDisplayExitCode;
    }
    presenter.Present(nullptr, true);
    OpenAudio(shared, presenter);

    std::atomic<int> showExitCode{0};
    std::thread machineThread = StartMachine(shared, options, program, showExitCode);
    WindowLoop loop(shared, presenter);
    loop.Run();

    // A signal that came as the show was ending by itself still ends the run as a signal does.
    if (receivedSignal != 0) loop.RequestStop(ExitCodeFor(receivedSignal));
    const int stopCode = shared.stopCode.load();
    // Ctrl+C leaves ^C on the terminal: the prompt goes on the next line. A SIGTERM from
    // elsewhere left nothing there, so nothing is written.
    if (receivedSignal == SIGINT && isatty(STDERR_FILENO)) std::fputc('\n', stderr);
    if (!loop.MachineDone()) {
        // The machine did not come back in time: leave without it, the device closed first.
        shared.audio.Close();
        std::fflush(stdout);
        std::_Exit(stopCode);
    }
    machineThread.join();
    shared.audio.Close();
    SDL_Quit();
    if (shared.failure) std::rethrow_exception(shared.failure);
    return stopCode >= 0 ? stopCode : showExitCode.load();
}
