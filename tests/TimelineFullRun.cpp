// The whole show, headless, on the resident player with a module and cue sheet built here: what
// reaches the screen, frame by frame, in a run without a key and in a run with a key waiting
// from the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "demovt/CueSheet.h"
#include "demovt/ModuleRenderer.h"
#include "demovt/ResidentPlayer.h"
#include "machine/Dos.h"
#include "machine/Keyboard.h"
#include "machine/Machine.h"
#include "machine/VgaCard.h"
#include "show/MainBlock.h"
#include "show/ShowData.h"
#include "tests/support/ModuleBuilder.h"
#include "tests/support/ScreenLog.h"

namespace {

// Speed 3 at 125 BPM: a row lasts 60 ms, a pattern 3.84 s. Each marker comes on a row a little
// after the show is ready for it (the counted frames before it are done).
const char* const TestCues = R"(# order row operation byte value
0 40 set 2 2      # opening done
2 48 set 1 1      # titles done: the first pulse
3 0 set 1 1       # pulses two to four, and the wait after the fourth
3 16 set 1 1
3 32 set 1 1
3 48 set 1 1
4 0 add 1 2       # pictures 1 to 11
4 16 add 1 2
4 32 add 1 2
4 48 add 1 2
5 0 add 1 2
5 16 add 1 2
5 32 add 1 2
5 48 add 1 2
6 0 add 1 2
6 16 add 1 2
6 32 add 1 2
7 0 set 5 1       # picture 12
8 0 add 5 1       # boxes back
9 56 set 6 1      # credits done
12 24 set 9 1     # greeting waves done
13 0 add 9 1      # final picture
)";

ModuleBuilder TestModule() {
    ModuleBuilder module;
    module.SetOrders(std::vector<int>(16, 0));
    module.Speed(0, 0, 3);
    for (int row = 0; row < 64; row += 8) module.Note(0, row, 0, ModuleBuilder::PeriodC2, 1);
    return module;
}

struct CueHeard {
    int order, row;
    ClockTime at;
};

class ShowOnResidentPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto music = ModuleRenderer::Load(TestModule().Build(), error);
        ASSERT_TRUE(music) << error;
        CueSheetParse cues = ParseCueSheet(TestCues, "test.cue");
        ASSERT_EQ(cues.error, "");
        cueSheet_ = cues.sheet;
        player_ = std::make_unique<ResidentPlayer>(*show_.machine, std::move(music), std::move(cues.sheet));
        ASSERT_TRUE(player_->Install(error)) << error;
        player_->SetTickListener([this](const HeardTick& tick) {
            if (tick.tickInRow == 0 && !cueSheet_.EntriesAt(tick.order, tick.row).empty())
                cuesHeard_.push_back({tick.order, tick.row, tick.heardAt});
        });
        show_.machine->vga().AddDisplayObserver([this](const DisplayFrame& frame) {
            if (frame.mode == VideoMode::Graphics13h) lastGraphicsFrame_ = frame;
        });
    }
    void TearDown() override { player_.reset(); }

    int Run() { return show_.machine->RunProgram(ShowProgram); }
    const std::vector<ScreenCopy>& Copies() const { return show_.screen->Copies(); }
    ClockTime CueTime(int order, int row) const {
        for (const CueHeard& cue : cuesHeard_)
            if (cue.order == order && cue.row == row) return cue.at;
        ADD_FAILURE() << "cue " << order << " " << row << " never heard";
        return 0;
    }
    // Copies [from, to) that are box frames: after a retrace wait, from WorkPage, no picture.
    void ExpectBoxFrames(size_t from, size_t to, const char* scene) const {
        for (size_t i = from; i < to; ++i) {
            const ScreenCopy& copy = Copies()[i];
            EXPECT_EQ(copy.picture, 0) << scene << ", copy " << i;
            EXPECT_EQ(copy.source, WorkPage) << scene << ", copy " << i;
            EXPECT_TRUE(copy.afterRetraceStart) << scene << ", copy " << i;
        }
    }
    // The 158 frames of a title fade from `first`: colours 49, 49, 48, 48, ..., 10, then 10, 10,
    // 11, ..., 49.
    void ExpectTitleFade(size_t first, const char* title) const {
        ASSERT_LE(first + 158, Copies().size()) << title;
        for (int i = 0; i < 158; ++i) {
            const int step = i < 79 ? 99 - i : 20 + (i - 79);
            EXPECT_EQ(Copies()[first + i].titleColour, step / 2) << title << ", frame " << i;
        }
    }
    size_t NextTitle(size_t from) const {
        for (size_t i = from; i < Copies().size(); ++i)
            if (Copies()[i].titleColour >= 10) return i;
        return Copies().size();
    }
    // Frames of a wait that ends on a marker heard at `cue`: every frame copied before the cue,
    // then the one after it whose test saw the marker.
    size_t WaitFramesUntil(size_t from, ClockTime cue) const {
        size_t i = from;
        while (i < Copies().size() && Copies()[i].time < cue) ++i;
        return i + 1 - from;
    }

    ShowMachine show_;
    CueSheet cueSheet_;
    std::unique_ptr<ResidentPlayer> player_;
    std::vector<CueHeard> cuesHeard_;
    DisplayFrame lastGraphicsFrame_;
};

TEST_F(ShowOnResidentPlayer, RunsEverySceneInFullWithoutAKey) {
    ASSERT_EQ(Run(), 0) << show_.console;
    EXPECT_EQ(show_.console, "");
    const std::vector<ScreenCopy>& copies = Copies();
    size_t at = 0;

    // Opening: 85 frames with bands of 100 down to 16 rows, then the backdrop keeps 15.
    ASSERT_GT(copies.size(), 85u);
    for (int i = 0; i < 85; ++i) {
        EXPECT_EQ(copies[i].bandHeight, 100 - i) << "opening frame " << i;
        EXPECT_TRUE(copies[i].bandsOverBoxes) << "opening frame " << i;
    }
    ExpectBoxFrames(0, 85, "opening");
    at = 85;
    EXPECT_EQ(copies[at].bandHeight, 15);
    EXPECT_EQ(copies.back().picture, 11);
    for (size_t i = at; i + 1 < copies.size(); ++i) {
        if (copies[i].picture == 0 && copies[i].source == WorkPage) {
            ASSERT_EQ(copies[i].bandHeight, 15) << "copy " << i;
        }
    }

    // Wait for marker 2, the first title, 199 frames of boxes alone, the second title.
    const size_t title1 = NextTitle(at);
    EXPECT_EQ(title1 - at, WaitFramesUntil(at, CueTime(0, 40)));
    ExpectTitleFade(title1, "first title");
    const size_t title2 = NextTitle(title1 + 158);
    EXPECT_EQ(title2 - (title1 + 158), 199u) << "frames of boxes alone";
    ExpectTitleFade(title2, "second title");
    at = title2 + 158;

    // Wait for marker 1, then four pulses of 15 enlarged frames, each followed by a wait for
    // the next marker 1, then one more frame.
    at += WaitFramesUntil(at, CueTime(2, 48));
    const int pulseCues[4] = {0, 16, 32, 48};
    for (int pulse = 0; pulse < 4; ++pulse) {
        for (int i = 0; i < 15; ++i) EXPECT_EQ(copies[at + i].box1Width, 45 + 30) << "pulse " << pulse << " frame " << i;
        at += 15;
        const size_t waited = WaitFramesUntil(at, CueTime(3, pulseCues[pulse]));
        for (size_t i = 0; i < waited; ++i) EXPECT_EQ(copies[at + i].box1Width, 45);
        at += waited;
    }
    ExpectBoxFrames(title2 + 158, at + 1, "pulses");
    EXPECT_EQ(copies[at].picture, 0);
    at += 1;  // the second wait for marker 1 finds it at once

    // Twelve pictures, one copy each; pictures 1 to 11 give way once byte 1 has risen by 2,
    // picture 12 once byte 5 is 1.
    const ClockTime pictureEnds[12] = {CueTime(4, 0),  CueTime(4, 16), CueTime(4, 32), CueTime(4, 48),
                                       CueTime(5, 0),  CueTime(5, 16), CueTime(5, 32), CueTime(5, 48),
                                       CueTime(6, 0),  CueTime(6, 16), CueTime(6, 32), CueTime(7, 0)};
    for (int k = 1; k <= 12; ++k) {
        ASSERT_LT(at, copies.size());
        EXPECT_EQ(copies[at].picture, k) << "copy " << at;
        EXPECT_TRUE(copies[at].afterRetraceStart);
        if (k > 1) {
            EXPECT_GT(copies[at].time, pictureEnds[k - 2]) << "picture " << k << " came before its marker";
        }
        ++at;
    }

    // Back to the boxes: the backdrop straight onto the screen (no retrace wait), then frames
    // until byte 5 has risen by one.
    EXPECT_EQ(copies[at].source, BackdropPage);
    EXPECT_GT(copies[at].time, pictureEnds[11]);
    ++at;
    at += WaitFramesUntil(at, CueTime(8, 0));

    // Three credits back to back.
    ExpectTitleFade(at, "first credit");
    ExpectTitleFade(at + 158, "second credit");
    ExpectTitleFade(at + 316, "third credit");
    at += 3 * 158;

    // Wait for marker 6, the two greeting waves in full, wait for marker 9.
    at += WaitFramesUntil(at, CueTime(9, 56));
    const size_t waves = at;
    for (size_t i = waves; i < waves + 316 + 308; ++i) EXPECT_EQ(copies[i].titleColour, -1) << "copy " << i;
    EXPECT_TRUE(copies[waves + 158].waveText);        // mid-scroll of the first text
    EXPECT_TRUE(copies[waves + 316 + 154].waveText);  // and of the second
    EXPECT_FALSE(copies[waves].waveText);             // each enters beyond the right edge
    EXPECT_FALSE(copies[waves + 316].waveText);
    at += 316 + 308;
    at += WaitFramesUntil(at, CueTime(12, 24));
    ExpectBoxFrames(waves, at, "waves");

    // The final picture, the last copy of the show, held until byte 9 rises.
    ASSERT_EQ(copies.size(), at + 1);
    EXPECT_EQ(copies[at].picture, 11);
    EXPECT_LT(copies[at].time, CueTime(13, 0));

    // Shutdown: the fade to black after the marker (the display's last graphics frame shows the
    // step before the last, since text mode comes before the next display start), text mode,
    // music stopped.
    EXPECT_EQ(show_.machine->vga().mode(), VideoMode::Text);
    EXPECT_FALSE(player_->Playing());
    for (int i = 0; i < 768; ++i) ASSERT_LE(lastGraphicsFrame_.dac[i], 1) << "DAC byte " << i;
    EXPECT_GE(lastGraphicsFrame_.time - CueTime(13, 0), 63 * FrameDuration);
}

TEST_F(ShowOnResidentPlayer, WithAKeyWaitingFromTheStartEveryKeyTestEndsItsScene) {
    show_.machine->keyboard().Store(0x39, ' ');
    ASSERT_EQ(Run(), 0) << show_.console;
    const std::vector<ScreenCopy>& copies = Copies();
    size_t at = 0;
    // One opening frame; the backdrop gets bands of 99 rows.
    ASSERT_GT(copies.size(), 2u);
    EXPECT_EQ(copies[0].bandHeight, 100);
    EXPECT_EQ(copies[1].bandHeight, 99);
    EXPECT_FALSE(copies[1].bandsOverBoxes);
    at = 1;
    // One frame waiting for marker 2; one frame for each half of the first title.
    EXPECT_EQ(copies[at].titleColour, -1);
    ++at;
    EXPECT_EQ(copies[at].titleColour, 49);
    EXPECT_EQ(copies[at + 1].titleColour, 10);
    at += 2;
    // One frame of boxes alone; the second title; one frame waiting for marker 1.
    EXPECT_EQ(copies[at].titleColour, -1);
    EXPECT_EQ(copies[at + 1].titleColour, 49);
    EXPECT_EQ(copies[at + 2].titleColour, 10);
    EXPECT_EQ(copies[at + 3].titleColour, -1);
    at += 4;
    // One pulse: 15 enlarged frames, one waiting frame; then one frame for the second wait.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(copies[at + i].box1Width, 75) << "pulse frame " << i;
    at += 15;
    EXPECT_EQ(copies[at].box1Width, 45);
    EXPECT_EQ(copies[at + 1].box1Width, 45);
    EXPECT_EQ(copies[at + 1].picture, 0);
    at += 2;
    // Every picture is still loaded and shown, each right after the other.
    for (int k = 1; k <= 12; ++k, ++at) EXPECT_EQ(copies[at].picture, k) << "copy " << at;
    // Back to the boxes in full (straight to the screen), one frame waiting for byte 5.
    EXPECT_EQ(copies[at].source, BackdropPage);
    at += 2;
    // Three credits of two frames each, one frame waiting for marker 6.
    for (int credit = 0; credit < 3; ++credit, at += 2) {
        EXPECT_EQ(copies[at].titleColour, 49);
        EXPECT_EQ(copies[at + 1].titleColour, 10);
    }
    EXPECT_EQ(copies[at].titleColour, -1);
    ++at;
    // Both greeting waves in full, one frame waiting for marker 9, the final picture.
    ASSERT_EQ(copies.size(), at + 316 + 308 + 1 + 1);
    EXPECT_TRUE(copies[at + 158].waveText);
    EXPECT_TRUE(copies[at + 316 + 154].waveText);
    EXPECT_EQ(copies.back().picture, 11);
    // The sizes came back exactly, and the key is still waiting after the end.
    EXPECT_EQ(Boxes[1].Width, 45);
    EXPECT_EQ(Boxes[1].Height, 55);
    EXPECT_EQ(show_.machine->keyboard().WaitingKeys(), 1);
    EXPECT_EQ(show_.machine->vga().mode(), VideoMode::Text);
}

}  // namespace
