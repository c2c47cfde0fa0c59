// The browser's front end: one session of the show in a page. The page (web/page/demo.js)
// calls the exports below; the machine runs inside demo_run, pausing at its waits through
// PagePacer (Asyncify unwinds and rewinds the stack there) and ending through PageProgramExit.
//
//     demo_boot(realTimeFromSeconds, stopAtFrame, renderLeadMs, withPlayer)  // 0, or the error
//     demo_run()                                  // the program; returns (or ends) with its code
//     demo_key(scanCode, ascii)                   // while paused: a key into the BIOS buffer
//     demo_picture() / demo_picture_width() ...   // the newest frame, as the page draws it
//
// The show's folder is /show in the page's in-memory files: the pictures, music.mod, music.cue.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "demovt/CueSheet.h"
#include "demovt/ModuleRenderer.h"
#include "demovt/ResidentPlayer.h"
#include "host/core/FrameColours.h"
#include "host/core/PictureFit.h"
#include "host/window/SharpScaler.h"
#include "machine/AudioRing.h"
#include "machine/Keyboard.h"
#include "machine/Machine.h"
#include "machine/VgaCard.h"
#include "show/MainBlock.h"
#include "web/PageImports.h"
#include "web/PagePacer.h"
#include "web/TextScreen.h"

#define DEMO_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

constexpr const char* ShowFolder = "/show";

bool ReadPageFile(const std::string& path, const char* what, std::string& contents, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": cannot read the " + what + ": " + std::strerror(errno);
        return false;
    }
    char buffer[65536];
    while (size_t count = std::fread(buffer, 1, sizeof buffer, file)) contents.append(buffer, count);
    std::fclose(file);
    return true;
}

// Sound rendered while the machine catches up, kept until its heard time has passed, so that
// the sound of the moment real time begins is heard from its first sample.
struct PendingSound {
    ClockTime heardAt;
    std::vector<StereoFrame> frames;
};

struct PageSession {
    std::unique_ptr<Machine> machine;
    AudioRing ring;
    std::unique_ptr<ResidentPlayer> player;
    PagePacer pacer;
    TextScreen text;
    const DisplayFrame* newest = nullptr;  // the card's own, which stays until the next frame
    std::set<uint64_t> captures;  // test mode: frames the page reads back as they come
    uint64_t stopAtFrame = UINT64_MAX;
    std::deque<PendingSound> pending;
    std::vector<uint8_t> picture = std::vector<uint8_t>(TextScreen::Width * TextScreen::Height * 4);
    DisplayFrame lastShown;  // what demo_picture last made, to tell whether a new frame changed
    bool shownAny = false;
    bool textChanged = true;
    bool textWritten = false;
    // The picture at its size on the page, as the window makes it (host/core/PictureFit.h).
    ScalingPlan plan;
    SharpScaler scaler;
    std::vector<uint32_t> screen;
    std::vector<RowBand> bands;
    bool programEnded = false;
    int pictureWidth = 0, pictureHeight = 0;

    bool LoadPlayer(std::string& error);
    void TakeSound(AudioRing& rendered);
    void PostSound(ClockTime heardAt, const std::vector<StereoFrame>& frames);
};

PageSession* session = nullptr;

bool PageSession::LoadPlayer(std::string& error) {
    const std::string modulePath = std::string(ShowFolder) + "/music.mod";
    const std::string cuePath = std::string(ShowFolder) + "/music.cue";
    std::string moduleBytes, cueText, why;
    if (!ReadPageFile(modulePath, "module", moduleBytes, error)) return false;
    auto music = ModuleRenderer::Load(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(moduleBytes.data()), moduleBytes.size()), why);
    if (!music) {
        error = modulePath + ": " + why;
        return false;
    }
    if (!ReadPageFile(cuePath, "cue sheet", cueText, error)) return false;
    std::vector<CueOrder> orders;
    for (const ModuleRenderer::OrderPosition& position : music->OrderList()) orders.push_back({position.pattern, position.rows});
    CueSheetParse cues = ParseCueSheet(cueText, cuePath, orders);
    if (!cues.error.empty()) {
        error = cues.error;
        return false;
    }
    player = std::make_unique<ResidentPlayer>(*machine, ring, std::move(music), std::move(cues.sheet));
    if (!player->Install(why)) {
        error = "the resident player: " + why;
        return false;
    }
    player->SetAudioSink([this](AudioRing& rendered) { TakeSound(rendered); });
    return true;
}

void PageSession::PostSound(ClockTime heardAt, const std::vector<StereoFrame>& frames) {
    static_assert(sizeof(StereoFrame) == 4);
    PageAudio(reinterpret_cast<const int16_t*>(frames.data()), frames.size(), pacer.DueMs(heardAt));
}

// Each tick's samples, as they are rendered at their heard time less the render lead.
void PageSession::TakeSound(AudioRing& rendered) {
    PendingSound sound{machine->Now() + player->RenderLead(), {}};
    StereoFrame frames[1024];
    while (size_t count = rendered.Read(frames, std::size(frames))) sound.frames.insert(sound.frames.end(), frames, frames + count);
    if (pacer.InRealTime()) {
        PostSound(sound.heardAt, sound.frames);
        return;
    }
    if (pacer.RealTimeFrom() == INT64_MAX) return;  // the test mode is silent
    const ClockTime now = machine->Now();
    while (!pending.empty() &&
           pending.front().heardAt + ClockTime(pending.front().frames.size()) * ClockUnitsPerSample <= now) {
        pending.pop_front();
    }
    pending.push_back(std::move(sound));
}

}  // namespace

// Boots the machine and loads the player. Errors go to the console as the window prints them;
// the return is non-zero then and the show is not run.
DEMO_EXPORT(demo_boot) int DemoBoot(double realTimeFromSeconds, double stopAtFrame, double renderLeadMs, int withPlayer) {
    session = new PageSession;
    MachineConfig config;
    config.currentDirectory = ShowFolder;
    config.consoleOutput = [](const std::string& text) {
        session->text.Write(text);
        session->textChanged = true;
        session->textWritten = true;
        PageConsole(text.data(), text.size());
    };
    session->machine = std::make_unique<Machine>(config);
    Machine& machine = *session->machine;
    session->pacer.SetRealTimeFrom(realTimeFromSeconds < 0 ? INT64_MAX : FromSeconds(realTimeFromSeconds));
    if (stopAtFrame >= 0) session->stopAtFrame = uint64_t(stopAtFrame);
    session->pacer.OnRealTime([] {
        for (const PendingSound& sound : session->pending) session->PostSound(sound.heardAt, sound.frames);
        session->pending.clear();
        PageRealTime(ToSeconds(session->machine->Now()));
    });
    machine.vga().AddDisplayObserver([](const DisplayFrame& frame) {
        session->newest = &frame;
        const bool captured = session->captures.count(frame.number) != 0;
        PageFrameTaken(double(frame.number), captured);
        if (frame.number >= session->stopAtFrame) session->machine->RequestStop(0);
    });
    if (withPlayer) {
        std::string error;
        if (!session->LoadPlayer(error)) {
            const std::string line = "demo: " + error + "\r\n";
            config.consoleOutput(line);
            return 1;
        }
        session->player->SetRenderLead(FromSeconds(renderLeadMs / 1000.0));
    }
    return 0;
}

DEMO_EXPORT(demo_capture) void DemoCapture(double frame) { session->captures.insert(uint64_t(frame)); }

// The pacer (the pause point) is there for the run only: nothing pauses while booting.
DEMO_EXPORT(demo_run) int DemoRun() {
    session->machine->SetPacer(&session->pacer);
    return session->machine->RunProgram(ShowProgram);
}

// After the program's end, however it ended: what Machine::RunProgram and the session do then.
DEMO_EXPORT(demo_finish) void DemoFinish() {
    session->machine->SetPacer(nullptr);
    // Back at the prompt, what the program said stays on the screen, in text mode.
    session->programEnded = true;
    if (session->player && session->player->UnloadRequested()) session->player->Unload();
}

DEMO_EXPORT(demo_key) void DemoKey(int scanCode, int ascii) {
    session->machine->keyboard().Press(uint8_t(scanCode), uint8_t(ascii));
}

DEMO_EXPORT(demo_request_stop) void DemoRequestStop(int exitCode) { session->machine->RequestStop(exitCode); }

DEMO_EXPORT(demo_machine_seconds) double DemoMachineSeconds() { return ToSeconds(session->machine->Now()); }

DEMO_EXPORT(demo_resynchronisations) int DemoResynchronisations() { return session->pacer.Resynchronisations(); }

// The newest frame as the page shows it: mode 13h as 320 x 200 pixels, text mode (and before
// the first frame) as the 640 x 400 text screen. Four bytes a pixel.
DEMO_EXPORT(demo_picture) const uint8_t* DemoPicture() {
    uint8_t* out = session->picture.data();
    session->shownAny = true;
    if (session->newest) {
        session->lastShown.mode = session->newest->mode;
        session->lastShown.pixels = session->newest->pixels;
        session->lastShown.dac = session->newest->dac;
    }
    session->textChanged = false;
    const bool showText = session->programEnded && session->textWritten;
    if (!showText && session->newest && session->newest->mode == VideoMode::Graphics13h) {
        uint8_t colours[256][4];
        for (int i = 0; i < 256; ++i) {
            for (int c = 0; c < 3; ++c) colours[i][c] = DacComponentTo8Bits(session->newest->dac[i * 3 + c]);
            colours[i][3] = 255;
        }
        for (size_t i = 0; i < session->newest->pixels.size(); ++i) std::memcpy(out + i * 4, colours[session->newest->pixels[i]], 4);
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
    const DisplayFrame* frame = session->newest;
    if (!session->shownAny || !frame || frame->mode != session->lastShown.mode) return 1;
    if (frame->mode != VideoMode::Graphics13h) return session->textChanged;
    return frame->pixels != session->lastShown.pixels || frame->dac != session->lastShown.dac;
}

DEMO_EXPORT(demo_picture_width) int DemoPictureWidth() { return session->pictureWidth; }
DEMO_EXPORT(demo_picture_height) int DemoPictureHeight() { return session->pictureHeight; }
DEMO_EXPORT(demo_frame_number) double DemoFrameNumber() { return session->newest ? double(session->newest->number) : -1; }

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
