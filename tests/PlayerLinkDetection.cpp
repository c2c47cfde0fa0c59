// DetectPlayer: only the exact answer counts as a player, the pointers come from the answer
// address and the state block; without a player every routine of the link is a silent no-op.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "player/PlayerLink.h"
#include "tests/support/TestPlayer.h"

namespace {

// Checks how the link decides whether a player is there, and what its routines do after either
// verdict. Tests choose the answer a simulated player gives, or install none, then call the link
// inside Run and compare its globals, results and the player's state block afterwards.
// InstallPlayer fills that block with recognisable values beforehand, so a stray read or write
// shows up as a difference.
class Detection : public ::testing::Test {
protected:
    void SetUp() override {
        MachineConfig config;
        config.consoleOutput = [](const std::string&) {};
        machine_ = std::make_unique<Machine>(config);
    }
    void TearDown() override {
        // Stays null in a test that installs no player; resetting it is then harmless.
        player_.reset();
        machine_.reset();
    }

    void InstallPlayer(PlayerAnswer answer) {
        TestPlayer::Options options;
        options.answer = answer;
        options.watchdog = FromSeconds(2);
        player_ = std::make_unique<TestPlayer>(*machine_, options);
        // Something in every byte the link could touch, to see that nothing reads or writes it.
        for (uint16_t offset = 0; offset < 0x208; ++offset) {
            // Values cycle through 40h to 46h, so none is zero and neighbours differ. Bytes 121h
            // to 128h are left out of the pattern; the counter gets its own nonzero value below.
            if (offset < 0x121 || offset >= 0x129) player_->SetStateByte(offset, uint8_t(0x40 + offset % 7));
        }
        player_->SetTicks(1000);
    }

    void Run(const std::function<void()>& program) {
        ASSERT_EQ(machine_->RunProgram([&] {
            ResetPlayerLinkGlobals();
            program();
        }), 0);
    }

    std::unique_ptr<Machine> machine_;
    std::unique_ptr<TestPlayer> player_;
};

TEST_F(Detection, TheRightAnswerFindsTheStateBlockAndTheEntry) {
    InstallPlayer(PlayerAnswer{});
    bool found = false;
    uint8_t byte9 = 0;
    Run([&] {
        found = DetectPlayer();
        byte9 = ReadPlayerByte(9);
    });
    EXPECT_TRUE(found);
    EXPECT_TRUE(PlayerPresent);
    EXPECT_EQ(PlayerState, player_->StateBlock());
    EXPECT_EQ(PlayerEntry, player_->Entry());
    // The pattern puts 40h + 9 % 7 = 42h here, so a match means the read went through the pointer
    // just found.
    EXPECT_EQ(byte9, player_->StateByte(9));
    // Reading a byte afterwards relies on the stored result and does not repeat the check.
    EXPECT_EQ(player_->InstallationChecks(), 1);
}

struct WrongAnswer {
    const char* what;
    PlayerAnswer answer;
};

class WrongAnswers : public Detection, public ::testing::WithParamInterface<WrongAnswer> {};

TEST_P(WrongAnswers, CountAsNoPlayerAndLeaveEveryRoutineANoOp) {
    InstallPlayer(GetParam().answer);
    std::vector<uint8_t> blockBefore;
    for (uint16_t offset = 0; offset < 0x208; ++offset) blockBefore.push_back(player_->StateByte(offset));
    // The results start with values the test would reject, so a routine that never ran cannot
    // pass.
    bool found = true;
    int nonZeroReads = 0;
    int32_t ticks = -1;
    ClockTime waitStarted = 0, waitEnded = 0;
    Run([&] {
        // Has to come after the reset that Run performs and before DetectPlayer, or it would not
        // show what the failed check leaves behind.
        PlayerState = FarPointer{0x1111, 0x2222};  // not touched by a failed check
        found = DetectPlayer();
        // The index is an int because a uint8_t could never exceed 255 and the loop would not end.
        // All 256 bytes hold nonzero values, so even one read that reached the block is counted.
        for (int index = 0; index <= 255; ++index) nonZeroReads += ReadPlayerByte(uint8_t(index)) != 0;
        ticks = ReadPlayerTicks();
        StartMusic();
        StopMusic();
        PollPlayer();
        SetPlayerControl(1, 1);
        SetPlayerByte518(255);
        SetPlayerFlag519();
        WritePlayerByte(1, 0);
        waitStarted = machine_->Now();
        WaitPlayerTicks();
        waitEnded = machine_->Now();
    });
    EXPECT_FALSE(found);
    EXPECT_FALSE(PlayerPresent);
    EXPECT_EQ(PlayerState, (FarPointer{0x1111, 0x2222}));
    EXPECT_EQ(nonZeroReads, 0);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(player_->Commands().empty());
    // Measured on the machine's clock, not the host's.
    EXPECT_LT(waitEnded - waitStarted, Microseconds(1)) << "WaitPlayerTicks waited";
    // Covers the counter too: had WaitPlayerTicks cleared it, the 1000 set at installation would
    // be gone.
    for (uint16_t offset = 0; offset < 0x208; ++offset) EXPECT_EQ(player_->StateByte(offset), blockBefore[offset]) << "byte " << offset;
}

// Values are in the order AX, BX, CX. Each case spoils one register and keeps the other two right,
// so a check that skipped any one of them would fail here. 5654h is what the link itself sends in
// AX, as if nobody had answered.
INSTANTIATE_TEST_SUITE_P(Answers, WrongAnswers,
                         ::testing::Values(WrongAnswer{"AxNotZero", {0x0001, 0x3F17, 0x1343}},
                                           WrongAnswer{"AxUnchanged", {0x5654, 0x3F17, 0x1343}},
                                           WrongAnswer{"BxOther", {0x0000, 0x3F16, 0x1343}},
                                           WrongAnswer{"BxSwapped", {0x0000, 0x173F, 0x1343}},
                                           WrongAnswer{"CxOther", {0x0000, 0x3F17, 0x1344}},
                                           WrongAnswer{"CxZero", {0x0000, 0x3F17, 0x0000}}),
                         [](const auto& testCase) { return std::string(testCase.param.what); });

TEST_F(Detection, NothingOnTheMultiplexInterruptIsNoPlayer) {
    bool found = true;
    int32_t ticks = -1;
    Run([&] {
        found = DetectPlayer();
        ticks = ReadPlayerTicks();
        // Coming back at all is the point: with no player to advance a counter, a real wait would
        // never finish.
        WaitPlayerTicks();
        StartMusic();
    });
    EXPECT_FALSE(found);
    EXPECT_EQ(ticks, 0);
}

}  // namespace
