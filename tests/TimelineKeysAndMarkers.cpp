// How a waiting key and the player's markers end the scenes of the show: a key during the
// opening or a pulse, a marker already at its value, markers that can never be reached, and a
// picture that cannot be read in the middle of the slideshow.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "machine/Keyboard.h"
#include "machine/Machine.h"
#include "machine/VgaCard.h"
#include "show/MainBlock.h"
#include "show/ShowData.h"
#include "tests/support/ScreenLog.h"
#include "tests/support/TestPlayer.h"

namespace {

// A player that moves the show on as soon as it can: the markers it waits for are set at the
// first song tick, or as soon as the screen shows that the show waits for them.
class PromptPlayer {
public:
    PromptPlayer(TestPlayer& player, ScreenLog& screen) : player_(player) {
        player_.AtSongTick(1, 2, 2);
        player_.AtSongTick(1, 1, 1);
        player_.AtSongTick(1, 6, 1);
        player_.AtSongTick(1, 9, 1);
        screen.OnCopy([this](const ScreenCopy& copy) { React(copy); });
    }
    // Instead of the usual step, what to do on the copy of picture k (0 for the return to the
    // boxes, which reads byte 5 after it).
    std::function<bool(int picture)> instead;

private:
    void React(const ScreenCopy& copy) {
        const bool enlarged = copy.box1Width == 75;
        // A pulse is over and the show waits for byte 1 again.
        if (wasEnlarged_ && !enlarged) player_.SetStateByte(1, 1);
        wasEnlarged_ = enlarged;
        if (copy.picture != 0) {
            ++pictures_;
            if (instead && instead(copy.picture)) return;
            if (pictures_ == 13) {
                player_.SetStateByte(9, 2);  // the final picture
            } else if (copy.picture == 12) {
                player_.SetStateByte(5, 1);
            } else {
                player_.SetStateByte(1, uint8_t(player_.StateByte(1) + 2));
            }
        } else if (copy.source == BackdropPage) {
            returned_ = true;
            if (instead && instead(0)) returned_ = false;
        } else if (returned_) {
            player_.SetStateByte(5, uint8_t(player_.StateByte(5) + 1));
            returned_ = false;
        }
    }

    TestPlayer& player_;
    bool wasEnlarged_ = false;
    bool returned_ = false;
    int pictures_ = 0;
};

class Timeline : public ::testing::Test {
protected:
    void SetUp() override {
        player_ = std::make_unique<TestPlayer>(*show_.machine);
    }
    void TearDown() override {
        prompt_.reset();
        player_.reset();
    }
    void UsePromptPlayer() { prompt_ = std::make_unique<PromptPlayer>(*player_, *show_.screen); }
    int Run() { return show_.machine->RunProgram(ShowProgram); }
    const std::vector<ScreenCopy>& Copies() const { return show_.screen->Copies(); }
    void PressKey() { show_.machine->keyboard().Store(0x39, ' '); }
    size_t FirstCopy(const std::function<bool(const ScreenCopy&)>& test, size_t from = 0) const {
        for (size_t i = from; i < Copies().size(); ++i)
            if (test(Copies()[i])) return i;
        return Copies().size();
    }

    ShowMachine show_;
    std::unique_ptr<TestPlayer> player_;
    std::unique_ptr<PromptPlayer> prompt_;
};

class KeyDuringTheOpening : public Timeline, public ::testing::WithParamInterface<int> {};

TEST_P(KeyDuringTheOpening, LeavesBandsOneRowLowerInTheBackdrop) {
    const int h = GetParam();
    show_.screen->OnCopy([&](const ScreenCopy& copy) {
        if (copy.bandsOverBoxes && copy.bandHeight == h) PressKey();
    });
    ASSERT_EQ(Run(), 0) << show_.console;
    ASSERT_GT(Copies().size(), size_t(101 - h));
    for (int i = 0; i <= 100 - h; ++i) EXPECT_EQ(Copies()[i].bandHeight, 100 - i) << "opening frame " << i;
    const ScreenCopy& after = Copies()[101 - h];
    EXPECT_EQ(after.bandHeight, h - 1) << "the first frame after the opening";
    if (h - 1 >= 28) {
        EXPECT_FALSE(after.bandsOverBoxes) << "the boxes lie over the backdrop's bands";
    }
}

INSTANTIATE_TEST_SUITE_P(BandHeights, KeyDuringTheOpening, ::testing::Values(100, 57, 16),
                         [](const auto& test) { return "Height" + std::to_string(test.param); });

TEST_F(Timeline, KeyDuringAPulseLetsItsFifteenFramesFinishAndRestoresTheSizes) {
    UsePromptPlayer();
    // In place of the prompt player's reaction: byte 1 comes back after the first pulse, and a
    // key arrives in frame 5 of the second.
    int enlargedSeen = 0;
    bool wasEnlarged = false;
    int byteOneInTheWaitAfterTheKey = -1;
    show_.screen->OnCopy([&](const ScreenCopy& copy) {
        const bool enlarged = copy.box1Width == 75;
        if (wasEnlarged && !enlarged) {
            if (enlargedSeen == 15) player_->SetStateByte(1, 1);
            else byteOneInTheWaitAfterTheKey = player_->StateByte(1);
        }
        wasEnlarged = enlarged;
        if (enlarged && ++enlargedSeen == 15 + 5) PressKey();
    });
    ASSERT_EQ(Run(), 0) << show_.console;

    const size_t firstPulse = FirstCopy([](const ScreenCopy& c) { return c.box1Width == 75; });
    ASSERT_LT(firstPulse + 33, Copies().size());
    for (size_t i = firstPulse; i < firstPulse + 15; ++i) EXPECT_EQ(Copies()[i].box1Width, 75);
    EXPECT_EQ(Copies()[firstPulse + 15].box1Width, 45) << "one frame waiting for byte 1";
    const size_t secondPulse = firstPulse + 16;
    for (size_t i = secondPulse; i < secondPulse + 15; ++i) EXPECT_EQ(Copies()[i].box1Width, 75) << "copy " << i;
    // One frame waiting after the pulse, one for the second wait for marker 1, then the pictures.
    EXPECT_EQ(Copies()[secondPulse + 15].box1Width, 45);
    EXPECT_EQ(Copies()[secondPulse + 16].picture, 0);
    EXPECT_EQ(Copies()[secondPulse + 17].picture, 1);
    EXPECT_EQ(enlargedSeen, 30);
    EXPECT_EQ(byteOneInTheWaitAfterTheKey, 0) << "the pulse cleared byte 1 before its wait";
    const int16_t widths[15] = {0, 45, 65, 60, 45, 65, 50, 55, 45, 65, 60, 45, 65, 50, 55};
    const int16_t heights[15] = {0, 55, 65, 50, 45, 45, 55, 55, 55, 65, 50, 45, 45, 55, 55};
    for (int i = 1; i <= BoxCount; ++i) {
        EXPECT_EQ(Boxes[i].Width, widths[i]) << "box " << i;
        EXPECT_EQ(Boxes[i].Height, heights[i]) << "box " << i;
    }
}

TEST_F(Timeline, AMarkerAlreadyAtItsValueRunsExactlyOneFrame) {
    player_->AtSongTick(1, 2, 2);
    show_.screen->OnCopy([&](const ScreenCopy& copy) {
        if (copy.titleColour == 49) PressKey();  // the rest of the show may pass quickly
    });
    ASSERT_EQ(Run(), 0) << show_.console;
    ASSERT_GT(Copies().size(), 87u);
    EXPECT_EQ(Copies()[84].bandHeight, 16);
    EXPECT_EQ(Copies()[85].titleColour, -1) << "the one frame of the wait for marker 2";
    EXPECT_EQ(Copies()[86].titleColour, 49) << "the first title begins";
}

TEST_F(Timeline, RunsToTheEndWhenEveryMarkerComesAsSoonAsItIsAwaited) {
    UsePromptPlayer();
    ASSERT_EQ(Run(), 0) << show_.console;
    EXPECT_EQ(Copies().back().picture, 11);
    EXPECT_EQ(show_.machine->keyboard().WaitingKeys(), 0);
    EXPECT_EQ(player_->CommandCodes().back(), 1);
}

TEST_F(Timeline, ByteOneAt254BeforeAPictureHoldsItUntilAKey) {
    UsePromptPlayer();
    ClockTime keyAt = 0;
    prompt_->instead = [&](int picture) {
        if (picture == 2) {
            player_->SetStateByte(1, 254);  // ends picture 2's hold; picture 3 starts from 254
            return true;
        }
        if (picture == 3) {
            keyAt = show_.machine->Now() + FromSeconds(3);
            show_.machine->keyboard().PressAt(keyAt, 0x39, ' ');
            return true;
        }
        return false;
    };
    ASSERT_EQ(Run(), 0) << show_.console;
    const int third = show_.screen->FindPicture(3);
    const int fourth = show_.screen->FindPicture(4);
    ASSERT_GE(third, 0);
    ASSERT_EQ(fourth, third + 1);
    EXPECT_GT(Copies()[size_t(fourth)].time, keyAt) << "picture 3 gave way before the key";
    EXPECT_LT(Copies()[size_t(fourth)].time - keyAt, FromSeconds(0.1));
}

TEST_F(Timeline, ByteFiveAt255AtTheReturnRunsFramesUntilAKey) {
    UsePromptPlayer();
    ClockTime keyAt = 0;
    prompt_->instead = [&](int picture) {
        if (picture != 0) return false;
        player_->SetStateByte(5, 255);  // read after the fade out of the white
        keyAt = show_.machine->Now() + FromSeconds(2);
        show_.machine->keyboard().PressAt(keyAt, 0x39, ' ');
        return true;
    };
    ASSERT_EQ(Run(), 0) << show_.console;
    const size_t back = FirstCopy([&](const ScreenCopy& c) { return c.source == BackdropPage; });
    const size_t credit = FirstCopy([](const ScreenCopy& c) { return c.titleColour == 49; }, back);
    ASSERT_LT(credit, Copies().size());
    EXPECT_GT(Copies()[credit].time, keyAt);
    // Every refresh from the end of the fade to the key showed a box frame.
    EXPECT_GE(credit - back - 1, size_t((keyAt - Copies()[back].time - FromSeconds(0.3)) / FrameDuration));
}

TEST_F(Timeline, AMissingPictureInTheSlideshowEndsTheProgramWithTheReport) {
    std::filesystem::remove(show_.folder / "005.bmp");
    PressKey();
    const int exitCode = Run();
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(show_.console.rfind("Runtime error 002 at ", 0), 0u) << show_.console;
    EXPECT_EQ(show_.console.back(), '\n');
    EXPECT_EQ(std::count(show_.console.begin(), show_.console.end(), '\n'), 1);
    // Nothing of the shutdown: still mode 13h with picture 4 on the screen in its colours, and
    // the music was never told to stop.
    EXPECT_EQ(show_.machine->vga().mode(), VideoMode::Graphics13h);
    EXPECT_EQ(Copies().back().picture, 4);
    EXPECT_EQ(show_.machine->vga().DacComponent(PictureColour(4), 0), 0xFC >> 2);
    for (uint16_t code : player_->CommandCodes()) EXPECT_NE(code, 1);
    EXPECT_TRUE(player_->Playing());
}

}  // namespace
