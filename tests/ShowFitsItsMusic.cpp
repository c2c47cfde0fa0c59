// The show on its own pictures and music: one run without a key on the bundled data folder, with
// the resident player, and every scene that waits for a marker set beside the moment its cue is
// heard. The table goes to stdout for a person to read; its frame numbers are those of
// `demo --headless --frames DIR`.
//
// When a scene begins, seen from outside the show:
// - after a frame loop that waits for a marker: at the copy of the frame that saw the marker (the
//   test follows each copy at once; the scene's own first frame reaches the screen one retrace on);
// - a picture after a held picture: when its file is opened;
// - the return to the boxes (an unpaced fade to white after picture 12): by the first frame the
//   display takes in colours other than the picture's;
// - the fade to black (one step on each retrace): by the retrace before the first darker frame.
// The show is ready for a cue once the frames it counts before the wait, or the picture it holds,
// are on the screen. A cue before that is lost (a pulse clears byte 1 after its swollen frames) or
// ends the wait on its first frame, late.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "demovt/CueSheet.h"
#include "demovt/ModuleRenderer.h"
#include "demovt/ResidentPlayer.h"
#include "machine/Machine.h"
#include "machine/StereoFrame.h"
#include "machine/VgaCard.h"
#include "show/MainBlock.h"
#include "show/ShowData.h"
#include "show/TimelineCounts.h"
#include "tests/MusicAssetsCueSheet.h"
#include "tests/support/PictureFile.h"
#include "tests/support/ScreenLog.h"

namespace {

using namespace TimelineCounts;
// The marker test runs a few operations after the copy before it; a cue heard meanwhile counts.
constexpr ClockTime TestAfterCopy = Microseconds(2);
constexpr ClockTime RetraceToDisplay = (LinesPerFrame - RetraceFirstLine) * LineDuration;
// A marker that never comes holds the show for ever: the run is cut here and fails.
constexpr ClockTime RunAtMost = 600 * ClockUnitsPerSecond;
constexpr int CutExitCode = 99;

using Palette = std::array<uint8_t, 768>;

struct PictureFile {
    std::vector<uint8_t> pixels;  // 64000, top row first
    Palette dac{};                // as the loader gives it to the DAC
};

PictureFile ReadPicture(int k) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.bmp", k);
    const std::vector<uint8_t> file = ReadMusicAsset(name);
    PictureFile picture;
    if (file.size() != PictureFileBytes) return picture;
    const LoadedPicture loaded = LoadedPicture::From(std::string(file.begin(), file.end()));
    std::copy(loaded.dac.begin(), loaded.dac.end(), picture.dac.begin());
    picture.pixels = loaded.pixels;
    return picture;
}

struct Shown {
    uint64_t number;
    ClockTime time;
    VideoMode mode;
    int picture;  // k when the pixels are those of k.bmp, else 0
    Palette dac;
};

struct FileOpen {
    std::string name;
    ClockTime time;
};

struct RowHeard {
    int order, row;
    ClockTime time;
};

// A scene that begins on a marker, as the run showed it.
struct MarkerScene {
    std::string name;
    int markerByte;
    ClockTime ready;
    ClockTime began;
    const Shown* firstShown;  // the first displayed frame that shows the scene
};

// Everything one run of the show left behind.
struct ShowRun {
    int exitCode = -1;
    std::string console;
    std::string error;
    std::vector<ScreenCopy> copies;
    std::vector<Shown> shown;
    std::vector<FileOpen> opens;
    std::vector<RowHeard> cueRows;
    ClockTime musicStart = -1;
    uint64_t samples = 0;  // stereo frames of sound the player made
    int peak = 0;
    std::vector<PictureFile> pictures;  // [1..12]
    std::vector<MusicCue> cues;         // music.cue in file order
};

ShowRun RunShow() {
    ShowRun run;
    run.pictures.resize(Pictures + 1);
    for (int k = 1; k <= Pictures; ++k) run.pictures[k] = ReadPicture(k);
    const std::vector<uint8_t> module = ReadMusicAsset("music.mod");
    const std::vector<uint8_t> cueBytes = ReadMusicAsset("music.cue");
    const std::string cueText(cueBytes.begin(), cueBytes.end());
    const ParsedCueSheet sheet = ParseMusicCueSheet(cueText);
    run.cues = sheet.Cues;
    CueSheetParse parsed = ParseCueSheet(cueText, "music.cue");
    if (!parsed.error.empty() || !sheet.Error.empty()) {
        run.error = "cue sheet: " + parsed.error + sheet.Error;
        return run;
    }
    const CueSheet cueSheet = parsed.sheet;

    MachineConfig config;
    config.currentDirectory = DEMO_DATA_DIR;
    config.consoleOutput = [&run](const std::string& text) { run.console += text; };
    Machine machine(config);
    ScreenLog screen(machine);
    auto music = ModuleRenderer::Load(module, run.error);
    if (!music) return run;
    ResidentPlayer player(machine, std::move(music), std::move(parsed.sheet));
    if (!player.Install(run.error)) return run;

    // The opens of DOS, in front of its own handler.
    const FarPointer dos = machine.GetVector(0x21);
    const FarPointer watch = machine.AllocateRoutineAddress();
    // By value: the player, made before `dos`, still calls DOS through this routine when it
    // unloads on its way out, after `dos` has gone.
    machine.PlaceInterruptRoutine(watch, [&run, &machine, dos](Registers& regs) {
        if (regs.ah() == 0x3D) {
            const char* name = reinterpret_cast<const char*>(machine.memory().Linear(regs.ds * 16u + regs.dx));
            run.opens.push_back({std::string(name, strnlen(name, 128)), machine.Now()});
        }
        machine.CallInterruptHandler(dos, regs);
    });
    machine.SetVector(0x21, watch);

    player.SetTickListener([&](const HeardTick& tick) {
        if (run.musicStart < 0) run.musicStart = tick.heardAt;
        if (tick.tickInRow == 0 && !cueSheet.EntriesAt(tick.order, tick.row).empty())
            run.cueRows.push_back({tick.order, tick.row, tick.heardAt});
    });
    player.SetSoundSink([&run](std::span<const StereoFrame> samples, ClockTime) {
        run.samples += samples.size();
        for (const StereoFrame& frame : samples)
            run.peak = std::max({run.peak, std::abs(int(frame.left)), std::abs(int(frame.right))});
    });
    machine.vga().AddDisplayObserver([&run, &machine](const DisplayFrame& frame) {
        if (frame.time > RunAtMost) machine.RequestStop(CutExitCode);
        int picture = 0;
        for (int k = 1; k <= Pictures && frame.mode == VideoMode::Graphics13h; ++k)
            if (run.pictures[k].pixels.size() == 64000 &&
                std::memcmp(frame.pixels.data(), run.pictures[k].pixels.data(), 64000) == 0)
                picture = k;
        run.shown.push_back({frame.number, frame.time, frame.mode, picture, frame.dac});
    });

    run.exitCode = machine.RunProgram(ShowProgram);
    run.copies = screen.Copies();
    return run;
}

const ShowRun& TheRun() {
    static const ShowRun run = RunShow();
    return run;
}

double Seconds(ClockTime t) { return ToSeconds(t - TheRun().musicStart); }

// The first frame the display took after `time`, or null.
const Shown* ShownAfter(ClockTime time) {
    for (const Shown& frame : TheRun().shown)
        if (frame.time > time) return &frame;
    return nullptr;
}

// The first frame taken after `time` whose colours are (`same`) or are not the palette given.
const Shown* ShownInColours(ClockTime time, const Palette& dac, bool same) {
    for (const Shown& frame : TheRun().shown)
        if (frame.time > time && frame.mode == VideoMode::Graphics13h && (frame.dac == dac) == same) return &frame;
    return nullptr;
}

// Frames into a greeting at which its first lit pixel enters the screen: the text starts at
// column 320 and moves two columns a frame; character i stands 8i columns right of the scroll
// position, and the last column of the screen is never drawn.
size_t FramesBeforeTextShows(const char* text) {
    for (size_t frame = 0;; ++frame) {
        const int scroll = 320 - 2 * int(frame);
        for (int i = 1; text[i - 1] != 0; ++i) {
            const int glyph = int(uint8_t(text[i - 1])) + 1;
            for (int row = 1; row <= 8; ++row)
                for (int column = 0; column < 8; ++column)
                    if (GlyphBits[glyph][row][column] && scroll + 8 * i + column < 319) return frame;
        }
    }
}

class ShowFitsItsMusic : public ::testing::Test {
protected:
    static std::vector<MarkerScene> scenes_;
    static std::string walkError_;

    static void SetUpTestSuite() {
        const ShowRun& run = TheRun();
        if (run.exitCode != 0) return;
        walkError_ = WalkScenes(scenes_);
    }

    // Follows the timeline through the copies, the opens and the displayed frames. Returns what
    // did not look as the show should, or "".
    static std::string WalkScenes(std::vector<MarkerScene>& scenes) {
        const ShowRun& run = TheRun();
        const std::vector<ScreenCopy>& copies = run.copies;
        auto nextTitle = [&](size_t from) {
            while (from < copies.size() && copies[from].titleColour < 10) ++from;
            return from;
        };
        auto add = [&](const std::string& name, int byte, ClockTime ready, ClockTime began, const Shown* shown) {
            scenes.push_back({name, byte, ready, began, shown});
        };
        auto afterFrame = [&](const std::string& name, int byte, ClockTime ready, size_t first) {
            add(name, byte, ready, copies[first - 1].time, ShownAfter(copies[first].time));
        };
        if (copies.size() < size_t(OpeningFrames)) return "fewer copies than the opening's frames";

        // Opening, wait for byte 2, first title, boxes alone, second title.
        size_t at = nextTitle(OpeningFrames);
        if (at >= copies.size()) return "no first title";
        afterFrame("first title", 2, copies[OpeningFrames - 1].time, at);
        at = nextTitle(at + TitleFrames) + TitleFrames;
        if (at >= copies.size()) return "no second title";

        // Wait for byte 1, four pulses of 15 swollen frames, each with a wait after it.
        const int16_t width = copies[at - 1].box1Width;
        ClockTime ready = copies[at - 1].time;
        for (int pulse = 1; pulse <= Pulses; ++pulse) {
            while (at < copies.size() && copies[at].box1Width == width) ++at;
            if (at + PulseFrames >= copies.size()) return "pulse " + std::to_string(pulse) + " missing";
            afterFrame("pulse " + std::to_string(pulse), 1, ready, at);
            ready = copies[at + PulseFrames - 1].time;
            at += PulseFrames;
        }

        // The opens: 001.bmp for the set-up, the twelve of the slideshow, 011.bmp for the finale.
        if (run.opens.size() != Pictures + 2) return "opened " + std::to_string(run.opens.size()) + " files";
        std::vector<size_t> pictureCopy(Pictures + 1);
        for (int k = 1; k <= Pictures + 1; ++k) {
            char name[16];
            std::snprintf(name, sizeof name, "%03d.bmp", k <= Pictures ? k : 11);
            if (run.opens[k].name != name) return "open " + std::to_string(k) + " is " + run.opens[k].name;
            if (k > Pictures) break;
            size_t copy = at;
            while (copy < copies.size() && copies[copy].time < run.opens[k].time) ++copy;
            if (copy >= copies.size()) return std::string("no copy after opening ") + name;
            pictureCopy[k] = copy;
            const Shown* shown = ShownAfter(copies[copy].time);
            if (!shown || shown->picture != k || shown->dac != run.pictures[k].dac)
                return std::string(name) + " is not what the display shows after its copy";
        }
        // After pulse 4 a wait, then one frame more (byte 1 is still 1), then picture 1.
        if (pictureCopy[1] < at + 2) return "picture 1 came before the wait after pulse 4 ended";
        afterFrame("one more frame, then picture 1", 1, ready, pictureCopy[1] - 1);
        add("picture 1", -1, 0, run.opens[1].time, ShownAfter(copies[pictureCopy[1]].time));
        for (int k = 2; k <= Pictures; ++k)
            add("picture " + std::to_string(k), 1, copies[pictureCopy[k - 1]].time, run.opens[k].time,
                ShownAfter(copies[pictureCopy[k]].time));

        // Back to the boxes: white, the backdrop straight to the screen, frames until byte 5 rises.
        const size_t backdrop = pictureCopy[Pictures] + 1;
        if (backdrop + 1 >= copies.size() || copies[backdrop].source != BackdropPage) return "no backdrop copy";
        const ClockTime picture12 = copies[pictureCopy[Pictures]].time;
        const Shown* whiter = ShownInColours(picture12, run.pictures[Pictures].dac, false);
        if (!whiter) return "picture 12 never gives way";
        add("back to the boxes", 5, picture12, whiter->time, whiter);

        // Three credits, the wait for byte 6, the greetings.
        at = nextTitle(backdrop + 1);
        if (at + Credits * TitleFrames >= copies.size()) return "no credits";
        afterFrame("credits", 5, copies[backdrop + 1].time, at);
        at += Credits * TitleFrames;
        size_t text = at;
        while (text < copies.size() && !copies[text].waveText) ++text;
        const size_t waves = text - FramesBeforeTextShows(Greetings[0]);
        const size_t second = waves + GreetingFrames(Greetings[0]) + FramesBeforeTextShows(Greetings[1]);
        if (waves <= at || second >= copies.size() || !copies[second].waveText || copies[second - 1].waveText)
            return "the greetings do not stand where their text shows";
        afterFrame("greeting waves", 6, copies[at - 1].time, waves);
        at = waves + GreetingFrames(Greetings[0]) + GreetingFrames(Greetings[1]);

        // The wait for byte 9, the final picture out of white, held until byte 9 rises.
        size_t finale = at;
        while (finale < copies.size() && copies[finale].time < run.opens[Pictures + 1].time) ++finale;
        if (finale <= at || finale + 1 != copies.size()) return "the final picture is not the last copy after a wait";
        afterFrame("final picture", 9, copies[at - 1].time, finale);
        const Palette& finalColours = run.pictures[11].dac;
        const Shown* inColour = ShownInColours(copies[finale].time, finalColours, true);
        if (!inColour || inColour->picture != 11) return "the final picture never shows in its own colours";
        const Shown* darker = ShownInColours(inColour->time, finalColours, false);
        if (!darker) return "the final picture never fades";
        add("fade to black", 9, inColour->time, darker->time - RetraceToDisplay, darker);
        return "";
    }

    // When each cue was heard: the cues in file order, each the first hearing of its row after
    // the cue before it (-1 when the row never played).
    struct Heard {
        const MusicCue* cue;
        ClockTime time;
    };
    static std::vector<Heard> CuesInOrder() {
        std::vector<Heard> heard;
        size_t next = 0;
        for (const MusicCue& cue : TheRun().cues) {
            while (next < TheRun().cueRows.size() &&
                   (TheRun().cueRows[next].order != cue.Order || TheRun().cueRows[next].row != cue.Row))
                ++next;
            heard.push_back({&cue, next < TheRun().cueRows.size() ? TheRun().cueRows[next].time : -1});
            if (next < TheRun().cueRows.size()) ++next;
        }
        return heard;
    }
};

std::vector<MarkerScene> ShowFitsItsMusic::scenes_;
std::string ShowFitsItsMusic::walkError_;

TEST_F(ShowFitsItsMusic, EverySceneBeginsWithinAFrameOfItsCueAndNoCueComesEarly) {
    const ShowRun& run = TheRun();
    ASSERT_EQ(run.error, "");
    ASSERT_NE(run.exitCode, CutExitCode) << "the show was still running after " << ToSeconds(RunAtMost) << " s";
    ASSERT_EQ(run.exitCode, 0) << run.console;
    ASSERT_EQ(walkError_, "");
    const std::vector<Heard> heard = CuesInOrder();

    std::printf("\nScenes that begin on a marker, seconds from the module's first row (frames of 1/%.3f s);\n"
                "'frame' is the first displayed frame of the scene, as numbered by --frames.\n",
                double(ClockUnitsPerSecond) / double(FrameDuration));
    std::printf("%-31s %6s %8s %8s %8s %6s %8s %7s\n", "scene", "frame", "shown", "ready", "began", "cue",
                "heard", "frames");
    size_t cue = 0;
    for (const MarkerScene& scene : scenes_) {
        const double shownAt = scene.firstShown ? Seconds(scene.firstShown->time) : -1.0;
        const long frame = scene.firstShown ? long(scene.firstShown->number) : -1;
        if (scene.markerByte < 0) {
            std::printf("%-31s %6ld %8.3f %8s %8.3f\n", scene.name.c_str(), frame, shownAt, "", Seconds(scene.began));
            continue;
        }
        ASSERT_LT(cue, heard.size()) << "no cue left for " << scene.name;
        const Heard& h = heard[cue++];
        ASSERT_GE(h.time, 0) << "cue " << h.cue->Order << " " << h.cue->Row << " never heard";
        EXPECT_EQ(h.cue->Byte, scene.markerByte) << scene.name << " waits on another byte than its cue sets";
        const double late = double(scene.began - h.time) / double(FrameDuration);
        char where[16];
        std::snprintf(where, sizeof where, "%d %d", h.cue->Order, h.cue->Row);
        std::printf("%-31s %6ld %8.3f %8.3f %8.3f %6s %8.3f %7.2f\n", scene.name.c_str(), frame, shownAt,
                    Seconds(scene.ready), Seconds(scene.began), where, Seconds(h.time), late);
        EXPECT_GT(h.time, scene.ready) << scene.name << ": its cue came before the show was ready for it";
        EXPECT_GE(scene.began + TestAfterCopy, h.time) << scene.name << " began before its cue";
        EXPECT_LE(scene.began - h.time, FrameDuration) << scene.name << " began more than a frame after its cue";
    }
    EXPECT_EQ(cue, heard.size()) << "cues that no scene waits for";
    std::fflush(stdout);
}

TEST_F(ShowFitsItsMusic, LastsTwoToThreeMinutesWithTheMusicPlayingOnAndBelowFullScale) {
    const ShowRun& run = TheRun();
    ASSERT_EQ(run.exitCode, 0) << run.console;
    ASSERT_GE(run.musicStart, 0);
    const Shown* lastPicture = nullptr;
    for (const Shown& frame : run.shown)
        if (frame.mode == VideoMode::Graphics13h) lastPicture = &frame;
    ASSERT_NE(lastPicture, nullptr);
    const double length = Seconds(lastPicture->time);
    const ClockTime soundEnd = run.musicStart + ClockTime(run.samples) * ClockUnitsPerSample;
    const double peakDbfs = 20.0 * std::log10(run.peak / 32768.0);
    std::printf("\nShow: %.3f s from the module's first row to the last graphics frame; sound until %.3f s;"
                " peak %d (%.2f dBFS)\n", length, Seconds(soundEnd), run.peak, peakDbfs);
    EXPECT_GE(length, 120.0);
    EXPECT_LE(length, 180.0);
    EXPECT_GT(soundEnd, lastPicture->time) << "the music stopped before the fade to black had ended";
    EXPECT_LT(run.peak, 32767) << "the show's sound reaches full scale";
    EXPECT_GT(peakDbfs, -12.0) << "the show's sound is far quieter than it needs to be";
}

}  // namespace
