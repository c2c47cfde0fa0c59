// The browser's front end: one session of the show in a page. The page (web/page/demo.js)
// calls the exports below; the machine runs inside demo_run, pausing at its waits through
// PagePacer (Asyncify unwinds and rewinds the stack there) and ending through PageProgramExit.
//
//     demo_boot(realTimeFromSeconds, stopAtFrame, renderLeadMs, withPlayer)  // 0, or the error
//     demo_run()                                  // the program; returns (or ends) with its code
//     demo_key(scanCode, ascii)                   // while paused: a key into the BIOS buffer
//     demo_parse_start(length)                    // #t= (in demo_text_buffer) by --start's rule
//     demo_state_byte(index)                      // the player's state bytes (the scene marks)
//     demo_picture() / demo_picture_width() ...   // the newest frame, as the page draws it
//
// The show's folder is /show in the page's in-memory files: the pictures, music.mod, music.cue.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "demovt/ResidentPlayer.h"
#include "host/core/FrameColours.h"
#include "host/core/FrontEnd.h"
#include "host/core/Options.h"
#include "host/core/PictureFit.h"
#include "host/core/Session.h"
#include "host/core/SharpScaler.h"
#include "machine/Keyboard.h"
#include "machine/Machine.h"
#include "machine/ShowInputs.h"
#include "machine/StereoFrame.h"
#include "machine/VgaCard.h"
#include "show/MainBlock.h"
#include "web/PageImports.h"
#include "web/PagePacer.h"
#include "web/TextScreen.h"

#define DEMO_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

constexpr const char* ShowFolder = "/show";

// Sound rendered ahead of the start (the session hands over only what is heard from it on), kept
// until real time begins and the page's clock can place it.
struct PendingSound {
    ClockTime heardAt;
    std::vector<StereoFrame> frames;
};

// The page as a front end of the session: frames to the page, the machine held to the page's
// clock (PagePacer), the sound to the worklet.
class PageFrontEnd : public FrontEnd {
public:
    void Attach(Machine&, ResidentPlayer*) override {}
    void Present(const DisplayFrame& frame) override;
    void PaceTo(ClockTime now) override {
        PostBatchIfDue();
        pacer.WaitUntil(now);
    }
    // Before the start the pacer does not wait either: it lets the page draw its progress line.
    void CatchingUp(ClockTime, ClockTime) override { pacer.CatchUp(); }
    // The test mode is silent.
    bool TakesSound() const override { return pacer.RealTimeFrom() != INT64_MAX; }
    void Sound(std::span<const StereoFrame> samples, ClockTime heardAt) override;

    void PostPendingSound();
    void PostBatch();

    PagePacer pacer;
    const DisplayFrame* newest = nullptr;  // the card's own, which stays until the next frame
    std::set<uint64_t> captures;           // test mode: frames the page reads back as they come

private:
    // In real time the ticks go to the worklet a few at a time (each message wakes the page and
    // the audio thread): when the batch holds this much, or its first sample is heard soon.
    static constexpr double BatchMs = 40;
    static constexpr double BatchDueWithinMs = 30;
    void PostSound(ClockTime heardAt, const std::vector<StereoFrame>& frames);
    void PostBatchIfDue();

    std::deque<PendingSound> pending_;
    PendingSound batch_;
};

struct PageSession {
    std::unique_ptr<Session> session;
    PageFrontEnd frontEnd;
    TextScreen text;
    std::vector<uint8_t> picture = std::vector<uint8_t>(TextScreen::Width * TextScreen::Height * 4);
    DisplayFrame lastShown;  // what demo_picture last made, to tell whether a new frame changed
    bool shownAny = false;
    bool textChanged = true;
    bool textWritten = false;
    bool programEnded = false;
    int pictureWidth = 0, pictureHeight = 0;
    // The picture at its size on the page, as the window makes it (host/core/PictureFit.h).
    ScalingPlan plan;
    SharpScaler scaler;
    std::vector<uint32_t> screen;
    std::vector<RowBand> bands;

    Machine& machine() { return session->machine(); }
};

PageSession* session = nullptr;

void PageFrontEnd::Present(const DisplayFrame& frame) {
    newest = &frame;
    PageFrameTaken(double(frame.number), captures.count(frame.number) != 0);
}

void PageFrontEnd::PostSound(ClockTime heardAt, const std::vector<StereoFrame>& frames) {
    static_assert(sizeof(StereoFrame) == 4);
    PageAudio(reinterpret_cast<const int16_t*>(frames.data()), frames.size(), pacer.DueMs(heardAt));
}

// Each tick's samples (from the start on), as they are rendered at their heard time less the
// render lead.
void PageFrontEnd::Sound(std::span<const StereoFrame> samples, ClockTime heardAt) {
    if (pacer.InRealTime()) {
        // A tick that does not follow on the batch (within the worklet's own 2 ms) starts its own.
        const ClockTime batchEnd = batch_.heardAt + ClockTime(batch_.frames.size()) * ClockUnitsPerSample;
        if (!batch_.frames.empty() && std::llabs(heardAt - batchEnd) > FromSeconds(0.002)) PostBatch();
        if (batch_.frames.empty()) batch_.heardAt = heardAt;
        batch_.frames.insert(batch_.frames.end(), samples.begin(), samples.end());
        PostBatchIfDue();
        return;
    }
    pending_.push_back({heardAt, std::vector<StereoFrame>(samples.begin(), samples.end())});
}

void PageFrontEnd::PostBatch() {
    if (batch_.frames.empty()) return;
    PostSound(batch_.heardAt, batch_.frames);
    batch_.frames.clear();
}

void PageFrontEnd::PostBatchIfDue() {
    if (batch_.frames.empty()) return;
    const double lengthMs = double(batch_.frames.size()) * 1000.0 / AudioSampleRate;
    if (lengthMs >= BatchMs || pacer.DueMs(batch_.heardAt) - PageClockMs() < BatchDueWithinMs) PostBatch();
}

void PageFrontEnd::PostPendingSound() {
    for (const PendingSound& sound : pending_) PostSound(sound.heardAt, sound.frames);
    pending_.clear();
}

}  // namespace

// Boots the machine and loads the player. Errors go to the console as the window prints them;
// the return is non-zero then and the show is not run. A test mode run stops after the frame
// `stopAtFrame` (the session's --max-frames).
DEMO_EXPORT(demo_boot) int DemoBoot(double realTimeFromSeconds, double stopAtFrame, double renderLeadMs, int withPlayer) {
    session = new PageSession;
    Options options;
    options.dataDir = ShowFolder;
    options.noPlayer = !withPlayer;
    if (stopAtFrame >= 0) options.maxFrames = uint64_t(stopAtFrame) + 1;
    // #t=SECONDS: the session's --start, caught up to as the window and the headless runner do.
    if (realTimeFromSeconds > 0) options.startSeconds = realTimeFromSeconds;
    MachineConfig config = SessionConfig(options);
    config.pacedOnlyWhenIdle = true;  // the page's one pause point (web/CMakeLists.txt)
    // The page's folder is in memory already, fetched once: keeping what was read would only copy
    // it, and the time line's survey sees each picture's load as the show's open of its file.
    config.inputs = std::make_shared<ShowInputs>(false);
    config.consoleOutput = [](const std::string& text) {
        session->text.Write(text);
        session->textChanged = true;
        session->textWritten = true;
        PageConsole(text.data(), text.size());
    };
    session->session = std::make_unique<Session>(options, config);
    PagePacer& pacer = session->frontEnd.pacer;
    pacer.SetRealTimeFrom(realTimeFromSeconds < 0 ? INT64_MAX : StartTime(options));
    pacer.SetStartLeadMs(renderLeadMs);
    pacer.OnRealTime([] {
        session->frontEnd.PostPendingSound();
        PageRealTime(ToSeconds(session->machine().Now()));
    });
    std::string error;
    if (!session->session->Boot(error)) {
        config.consoleOutput("demo: " + error + "\r\n");
        return 1;
    }
    if (ResidentPlayer* player = session->session->player()) player->SetRenderLead(FromSeconds(renderLeadMs / 1000.0));
    return 0;
}

DEMO_EXPORT(demo_capture) void DemoCapture(double frame) { session->frontEnd.captures.insert(uint64_t(frame)); }

// The session's run with the page as its front end; the pacer, the one pause point, is there
// for the run only, so nothing pauses while booting.
DEMO_EXPORT(demo_run) int DemoRun() { return session->session->Run(session->frontEnd, ShowProgram); }

// After the program's end, however it ended (a program_exit skips what follows RunProgram).
DEMO_EXPORT(demo_finish) void DemoFinish() {
    session->machine().SetPacer(nullptr);
    session->frontEnd.PostBatch();  // the show's last sound
    // Back at the prompt, what the program said stays on the screen, in text mode.
    session->programEnded = true;
    session->session->Finish();
}

DEMO_EXPORT(demo_key) void DemoKey(int scanCode, int ascii) {
    Machine& machine = session->machine();
    machine.keyboard().PressAt(machine.Now(), uint8_t(scanCode), uint8_t(ascii));
}

// Text from the page (the #t= of its address), at most 255 bytes.
DEMO_EXPORT(demo_text_buffer) char* DemoTextBuffer() {
    static char text[256];
    return text;
}

// The seconds of #t=TEXT by the rule of --start (the same numbers taken, the same refused), or
// -1 when it is refused.
DEMO_EXPORT(demo_parse_start) double DemoParseStart(int length) {
    Options options;
    std::string error;
    const std::string text(DemoTextBuffer(), size_t(std::clamp(length, 0, 255)));
    return ParseOptions({"--start", text}, options, error) ? options.startSeconds : -1;
}

// State byte `index` of the player's block (the markers the cue sheet sets as the music plays),
// read as the machine holds it, at no cost to the program; -1 without the player.
DEMO_EXPORT(demo_state_byte) int DemoStateByte(int index) {
    const ResidentPlayer* player = session->session->player();
    if (!player || index < 0 || index >= PlayerBlock::StateByteCount) return -1;
    const FarPointer block = player->StateBlock();
    return session->machine().memory().Read8(block.segment, uint16_t(block.offset + index));
}

DEMO_EXPORT(demo_machine_seconds) double DemoMachineSeconds() { return ToSeconds(session->machine().Now()); }

DEMO_EXPORT(demo_resynchronisations) int DemoResynchronisations() { return session->frontEnd.pacer.Resynchronisations(); }

// The newest frame as the page shows it: mode 13h as 320 x 200 pixels, text mode (and before
// the first frame) as the 640 x 400 text screen. Four bytes a pixel.
DEMO_EXPORT(demo_picture) const uint8_t* DemoPicture() {
    uint8_t* out = session->picture.data();
    session->shownAny = true;
    if (session->frontEnd.newest) {
        session->lastShown.mode = session->frontEnd.newest->mode;
        session->lastShown.pixels = session->frontEnd.newest->pixels;
        session->lastShown.dac = session->frontEnd.newest->dac;
        session->lastShown.laterDacs = session->frontEnd.newest->laterDacs;
        session->lastShown.rowDac = session->frontEnd.newest->rowDac;
    }
    session->textChanged = false;
    const bool showText = session->programEnded && session->textWritten;
    if (!showText && session->frontEnd.newest && session->frontEnd.newest->mode == VideoMode::Graphics13h) {
        FrameToRgba(*session->frontEnd.newest, out);
        session->pictureWidth = 320;
        session->pictureHeight = 200;
    } else {
        session->text.Render(out);
        session->pictureWidth = TextScreen::Width;
        session->pictureHeight = TextScreen::Height;
    }
    return out;
}

// Whether the picture would differ from the one demo_picture last made: most of a slide show's
// frames repeat the last, and the page need not draw them again.
DEMO_EXPORT(demo_picture_changed) int DemoPictureChanged() {
    const DisplayFrame* frame = session->frontEnd.newest;
    if (!session->shownAny || !frame || frame->mode != session->lastShown.mode) return 1;
    if (frame->mode != VideoMode::Graphics13h) return session->textChanged;
    return frame->pixels != session->lastShown.pixels || frame->dac != session->lastShown.dac ||
           frame->rowDac != session->lastShown.rowDac || frame->laterDacs != session->lastShown.laterDacs;
}

DEMO_EXPORT(demo_picture_width) int DemoPictureWidth() { return session->pictureWidth; }
DEMO_EXPORT(demo_picture_height) int DemoPictureHeight() { return session->pictureHeight; }
DEMO_EXPORT(demo_frame_number) double DemoFrameNumber() { return session->frontEnd.newest ? double(session->frontEnd.newest->number) : -1; }

// The canvas's size on the page, in device pixels: the picture goes into the largest 4:3
// rectangle of it, enlarged by whole numbers and then filtered to the exact size.
DEMO_EXPORT(demo_screen_size) void DemoScreenSize(int width, int height) {
    session->plan = PlanScaling(width, height);
    session->screen.assign(size_t(session->plan.picture.width) * size_t(session->plan.picture.height), 0);
    session->scaler.Prepare(session->plan);
}
DEMO_EXPORT(demo_screen_x) int DemoScreenX() { return session->plan.picture.x; }
DEMO_EXPORT(demo_screen_y) int DemoScreenY() { return session->plan.picture.y; }
DEMO_EXPORT(demo_screen_width) int DemoScreenWidth() { return session->plan.picture.width; }
DEMO_EXPORT(demo_screen_height) int DemoScreenHeight() { return session->plan.picture.height; }

// After demo_picture made a 320 x 200 picture: it scaled to the screen's size, only the rows
// whose pixels changed since the last call written again; demo_screen_bands then says which.
DEMO_EXPORT(demo_screen) const uint32_t* DemoScreen() {
    session->bands.clear();
    session->scaler.Scale(reinterpret_cast<const uint32_t*>(session->picture.data()), session->screen.data(),
                          size_t(session->plan.picture.width), &session->bands);
    return session->screen.data();
}
DEMO_EXPORT(demo_screen_band_count) int DemoScreenBandCount() { return int(session->bands.size()); }
// Four integers a band: first row, row count, first column, width.
DEMO_EXPORT(demo_screen_bands) const RowBand* DemoScreenBands() {
    static_assert(sizeof(RowBand) == 4 * sizeof(int));
    return session->bands.data();
}

// Asyncify's buffer: its own two pointers, then the saved stack.
DEMO_EXPORT(demo_asyncify_buffer) void* DemoAsyncifyBuffer() {
    static constexpr size_t Size = 256 * 1024;
    static uint32_t* buffer = [] {
        auto* words = static_cast<uint32_t*>(std::malloc(Size));
        words[0] = uint32_t(reinterpret_cast<uintptr_t>(words + 2));
        words[1] = uint32_t(reinterpret_cast<uintptr_t>(words) + Size);
        return words;
    }();
    return buffer;
}
