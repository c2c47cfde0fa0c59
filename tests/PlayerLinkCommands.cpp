// With a player found: the commands reach its entry, the byte routines hit the bytes they
// name, ReadPlayerTicks joins the two halves with interrupts off, and WaitPlayerTicks clears
// the counter, waits until it reads 25 (not 26, and not while it is negative) and clears it again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "machine/RealMode.h"
#include "player/PlayerLink.h"
#include "tests/support/TestPlayer.h"

namespace {

// Drives the player link's routines against a simulated player on a simulated machine, then checks
// the effect from the player's side: its command log, state bytes and tick counter. Each test
// prepares the player first, issues its link calls inside Run, and makes its assertions after the
// program has ended. The two parameterised suites at the end reuse the same fixture to vary what
// the tick counter holds before and during a wait.
class WithPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        MachineConfig config;
        config.consoleOutput = [](const std::string&) {};
        machine_ = std::make_unique<Machine>(config);
        TestPlayer::Options options;
        options.watchdog = FromSeconds(5);
        player_ = std::make_unique<TestPlayer>(*machine_, options);
    }
    void TearDown() override {
        // The player was built on a reference to the machine, so it has to go first.
        player_.reset();
        machine_.reset();
    }

    // Runs `program` after the player has been found.
    void Run(const std::function<void()>& program) {
        // A failed ASSERT_TRUE inside the lambda leaves only the lambda, so `program` is skipped
        // and the test body still continues with its own checks. The link's globals are reset on
        // each call, which lets one test call Run several times.
        ASSERT_EQ(machine_->RunProgram([&] {
            ResetPlayerLinkGlobals();
            ASSERT_TRUE(DetectPlayer());
            program();
        }), 0);
    }

    std::unique_ptr<Machine> machine_;
    std::unique_ptr<TestPlayer> player_;
};

TEST_F(WithPlayer, EachCommandRoutineSendsItsCode) {
    Run([] {
        StartMusic();
        PollPlayer();
        StopMusic();
    });
    // The list is compared whole, so it also shows that detecting the player sends no command of
    // its own.
    EXPECT_EQ(player_->CommandCodes(), (std::vector<uint16_t>{0, 2, 1}));
}

TEST_F(WithPlayer, ControlRoutinesLeaveTheBytesGivenAndTouchNoNeighbour) {
    Run([] {
        SetPlayerControl(1, 1);
        SetPlayerByte518(255);
    });
    // Offsets 518 and 519 in the routine names are decimal: 206h and 207h. The bytes on either
    // side of the written ones are checked as well, to catch a write that is too wide or off by
    // one.
    EXPECT_EQ(player_->StateByte(0x202), 0);
    EXPECT_EQ(player_->StateByte(0x203), 1);
    EXPECT_EQ(player_->StateByte(0x204), 1);
    EXPECT_EQ(player_->StateByte(0x205), 1);
    EXPECT_EQ(player_->StateByte(0x206), 0xFF);
    EXPECT_EQ(player_->StateByte(0x207), 0);
    Run([] {
        SetPlayerControl(7, 200);  // first goes to 204h, second to 205h
        SetPlayerFlag519();
    });
    EXPECT_EQ(player_->StateByte(0x203), 1);
    EXPECT_EQ(player_->StateByte(0x204), 7);
    EXPECT_EQ(player_->StateByte(0x205), 200);
    EXPECT_EQ(player_->StateByte(0x207), 1);
    EXPECT_EQ(player_->StateByte(0x208), 0);
}

TEST_F(WithPlayer, StateBytesAreReadAndWrittenAtTheirIndex) {
    // 255 is the highest index a byte can hold. Byte 1 starts as 3 so that the 0 read back later
    // can only come from the write.
    player_->SetStateByte(255, 0x5A);
    player_->SetStateByte(1, 3);
    uint8_t last = 0, firstAfterWrite = 0xFF;
    Run([&] {
        last = ReadPlayerByte(255);
        WritePlayerByte(1, 0);
        firstAfterWrite = ReadPlayerByte(1);
        WritePlayerByte(2, 9);
    });
    EXPECT_EQ(last, 0x5A);
    EXPECT_EQ(firstAfterWrite, 0);
    EXPECT_EQ(player_->StateByte(2), 9);
    EXPECT_EQ(player_->StateByte(3), 0);
}

TEST_F(WithPlayer, ReadPlayerTicksJoinsBothHalvesAsASignedNumberAndEnablesInterrupts) {
    // The values exercise each half separately: 00012345h needs both, FFFFFFFEh must come back as
    // -2, and INT32_MIN has only the top bit of the high half set.
    const int32_t values[] = {0, 25, 0x00012345, int32_t(0xFFFFFFFE), INT32_MIN};
    for (int32_t value : values) {
        player_->SetTicks(value);
        int32_t read = 0;
        bool enabledAfter = false;
        Run([&] {
            // Interrupts go off beforehand, so finding them on afterwards proves that
            // ReadPlayerTicks enables them itself instead of restoring the state it found.
            DisableInterrupts();
            read = ReadPlayerTicks();
            enabledAfter = machine_->InterruptsEnabled();
        });
        EXPECT_EQ(read, value);
        EXPECT_TRUE(enabledAfter);
    }
}

TEST_F(WithPlayer, WaitPlayerTicksReturnsOnTheTwentyFifthTickAndClearsTheCounterAgain) {
    ClockTime returned = 0;
    Run([&] {
        StartMusic();
        WaitPlayerTicks();
        returned = machine_->Now();
    });
    ASSERT_GE(player_->SongTickTimes().size(), 25u);
    // Index 24 is the 25th tick, counting from zero.
    EXPECT_GE(returned, player_->SongTickTimes()[24]);
    EXPECT_EQ(player_->SongTicks(), 25) << "returned after tick 26 or later";
    EXPECT_EQ(player_->Ticks(), 0);
    // Command 3 first, then one command 2 for every pass of the loop.
    const std::vector<uint16_t> codes = player_->CommandCodes();
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], 3);
    for (size_t i = 2; i < codes.size(); ++i) EXPECT_EQ(codes[i], 2) << "command " << i;
}

class WaitPlayerTicksStaleCounter : public WithPlayer, public ::testing::WithParamInterface<int32_t> {};

TEST_P(WaitPlayerTicksStaleCounter, IsClearedInBothHalvesBeforeTheWait) {
    player_->SetTicks(GetParam());
    Run([] {
        StartMusic();
        WaitPlayerTicks();
    });
    EXPECT_EQ(player_->SongTicks(), 25);
    ASSERT_GE(player_->Commands().size(), 2u);
    // The player logs the counter with each command. Entry 0 is StartMusic, entry 1 is command 3,
    // and the old value there shows that the clearing comes after that command.
    EXPECT_EQ(player_->Commands()[1].ticks, GetParam()) << "the counter was cleared before command 3";
}

// Left as it is, any of these would end the wait at once.
INSTANTIATE_TEST_SUITE_P(Stale, WaitPlayerTicksStaleCounter, ::testing::Values(25, 0x00010000, 0x7FFFFFFF, 0x0000FFFF),
                         [](const auto& test) { return "Counter" + std::to_string(test.param); });

struct CounterJump {
    // Replaces a count that would otherwise read about 10 by then.
    int32_t value;       // PlayerTicks := value at song tick 10
    int64_t returnsAt;   // the song tick on which the wait ends
};

class WaitPlayerTicksCounter : public WithPlayer, public ::testing::WithParamInterface<CounterJump> {};

// The jump is arranged before the program runs and takes effect in the middle of the wait.
TEST_P(WaitPlayerTicksCounter, EndsOnlyWhenTheSignedCounterReachesTwentyFive) {
    player_->SetTicksAtSongTick(10, GetParam().value);
    Run([] {
        StartMusic();
        WaitPlayerTicks();
    });
    EXPECT_EQ(player_->SongTicks(), GetParam().returnsAt);
    EXPECT_EQ(player_->Ticks(), 0);
}

// From 24 one more tick is needed, so the wait ends on 11; 25 and 26 end it on tick 10 itself, so
// the test is "at least 25", not "equal". From -1 it takes 26 ticks, 10 + 26 = 36, and FFFFFFF0h
// is -16, giving 10 + 41 = 51. An unsigned comparison would end both negative cases on tick 10.
INSTANTIATE_TEST_SUITE_P(Jumps, WaitPlayerTicksCounter,
                         ::testing::Values(CounterJump{24, 11}, CounterJump{25, 10}, CounterJump{26, 10},
                                           CounterJump{-1, 36}, CounterJump{int32_t(0xFFFFFFF0), 51}),
                         [](const auto& test) {
                             const int32_t v = test.param.value;
                             // Test names may not contain a minus sign, hence the word. Widening
                             // to 64 bits before negating keeps INT32_MIN from overflowing.
                             return v < 0 ? "ToMinus" + std::to_string(-int64_t(v)) : "To" + std::to_string(v);
                         });

}  // namespace
