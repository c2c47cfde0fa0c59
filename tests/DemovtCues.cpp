// The cue sheet at work: a marker changes when its row's first tick is heard and not before, again
// each time playback comes back to the row (a position jump, the module's end), and after the show
// has written the byte itself.
#include "tests/DemovtFixture.h"

namespace {

// Orders 0, 1; pattern 0 breaks to the next order after row 2, pattern 1 jumps back to order 0
// after row 1: a pass is (0,0) (0,1) (0,2) (1,0) (1,1), one tick a row.
ModuleBuilder JumpingModule() {
    ModuleBuilder module;
    module.SetOrders({0, 1});
    module.Note(0, 0, 0, ModuleBuilder::PeriodC2, 1).Speed(0, 0, 1);
    module.PatternBreak(0, 2, 0);
    module.Note(1, 0, 1, ModuleBuilder::PeriodA2, 1).PositionJump(1, 1, 0);
    return module;
}

TEST(DemovtCues, MarkerChangesWhenItsRowIsHeardAndNotBefore) {
    ModuleBuilder module;
    module.Note(0, 0, 0, ModuleBuilder::PeriodC2, 1).Speed(0, 0, 3);
    PlayerRig rig{module, "0 4 set 1 7\n0 4 add 1 250\n0 5 set 5 1\n"};
    ClockTime seenAt = 0;
    rig.Run([&] {
        SendCommand(PlayerBlock::StartCommand);
        while (PeekByte(rig.Segment(), 1) == 0) {}  // the show's poll loop
        seenAt = Machine::Current().Now();
    });
    ASSERT_GE(rig.heard.size(), 13u);
    for (size_t k = 0; k < 13; ++k) {
        const ObservedTick& seen = rig.heard[k];
        EXPECT_EQ(seen.tick.row, int(k / 3));
        // Row 4 starts with tick 12; its two entries apply in file order: 7, then 7 + 250.
        EXPECT_EQ(seen.byte1, k < 12 ? 0 : 257 % 256) << "tick " << k;
    }
    const ClockTime row4Heard = rig.heard[0].tick.heardAt + SamplesToTime(12 * 960);
    EXPECT_EQ(rig.heard[12].tick.heardAt, row4Heard);
    EXPECT_GE(seenAt, row4Heard);
    EXPECT_LT(seenAt, row4Heard + Microseconds(100));
}

TEST(DemovtCues, MarkerChangesAgainEachTimeAJumpReachesItsRow) {
    PlayerRig rig{JumpingModule(), "0 1 add 5 1\n"};
    rig.Run([&] {
        SendCommand(PlayerBlock::StartCommand);
        WaitForTicks(*rig.player, 16);
    });
    ASSERT_GE(rig.heard.size(), 16u);
    const int expectedRows[5][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}};
    for (size_t k = 0; k < 16; ++k) {
        const size_t pass = k / 5, step = k % 5;
        EXPECT_EQ(rig.heard[k].tick.order, expectedRows[step][0]) << "tick " << k;
        EXPECT_EQ(rig.heard[k].tick.row, expectedRows[step][1]) << "tick " << k;
        // Raised at (0,1) of every pass: pass + 1 from there, pass before it.
        EXPECT_EQ(rig.heard[k].byte5, int(step >= 1 ? pass + 1 : pass)) << "tick " << k;
    }
}

TEST(DemovtCues, SetsTheMarkerAgainAfterTheShowClearedIt) {
    PlayerRig rig{JumpingModule(), "1 0 set 1 1\n"};
    uint8_t rightAfterClearing = 0xFF;
    ClockTime setAgainAt = 0;
    rig.Run([&] {
        SendCommand(PlayerBlock::StartCommand);
        while (PeekByte(rig.Segment(), 1) != 1) {}
        PokeByte(rig.Segment(), 1, 0);  // WritePlayerByte(1, 0)
        rightAfterClearing = PeekByte(rig.Segment(), 1);
        while (PeekByte(rig.Segment(), 1) != 1) {}
        setAgainAt = Machine::Current().Now();
    });
    EXPECT_EQ(rightAfterClearing, 0);
    ASSERT_GE(rig.heard.size(), 9u);
    // Row (1,0) is tick 3 of each pass: set at tick 3, cleared by the show, set again at tick 8.
    for (size_t k = 4; k < 8; ++k) EXPECT_EQ(rig.heard[k].byte1, 0) << "tick " << k;
    EXPECT_EQ(rig.heard[8].tick.order, 1);
    EXPECT_EQ(rig.heard[8].tick.row, 0);
    EXPECT_EQ(rig.heard[8].byte1, 1);
    EXPECT_GE(setAgainAt, rig.heard[8].tick.heardAt);
    EXPECT_LT(setAgainAt, rig.heard[8].tick.heardAt + Microseconds(100));
}

TEST(DemovtCues, ModuleThatEndsGoesOnAtItsRestartPosition) {
    ModuleBuilder module;
    module.SetOrders({0, 1, 2}).SetRestart(1);
    module.Note(0, 0, 0, ModuleBuilder::PeriodC2, 1).Speed(0, 0, 1);
    for (int pattern = 0; pattern < 3; ++pattern) module.PatternBreak(pattern, 1, 0);
    PlayerRig rig{module, "0 0 add 9 1\n1 0 add 6 1\n2 1 set 2 2\n"};
    rig.Run([&] {
        SendCommand(PlayerBlock::StartCommand);
        WaitForTicks(*rig.player, 14);
    });
    std::vector<int> orders;
    for (size_t k = 0; k < 14; ++k) orders.push_back(rig.heard[k].tick.order);
    EXPECT_EQ(orders, (std::vector<int>{0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2}));
    EXPECT_EQ(rig.StateByte(9), 1);  // order 0 is played once
    EXPECT_EQ(rig.StateByte(6), 3);  // order 1 on every pass
    EXPECT_EQ(rig.StateByte(2), 2);
}

}  // namespace
