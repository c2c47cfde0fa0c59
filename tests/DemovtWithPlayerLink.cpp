// The show's link to the music player against our player: what the show's start-up and shutdown
// rely on, step by step.
#include "player/PlayerLink.h"
#include "tests/DemovtFixture.h"

namespace {

TEST(DemovtWithPlayerLink, CarriesTheShowsStartUpAndShutdown) {
    ModuleBuilder module;
    module.Note(0, 0, 0, ModuleBuilder::PeriodC2, 1);
    PlayerRig rig{module, "0 0 set 2 2\n"};
    ClockTime waitStarted = 0, waitEnded = 0;
    uint64_t ticksBeforeWait = 0;
    rig.Run([&] {
        ResetPlayerLinkGlobals();
        ASSERT_TRUE(DetectPlayer());
        EXPECT_EQ(PlayerState, rig.player->StateBlock());
        SetPlayerControl(1, 1);
        StartMusic();
        SetPlayerByte518(255);
        ticksBeforeWait = rig.player->TicksHeard();
        waitStarted = Machine::Current().Now();
        WaitPlayerTicks();
        waitEnded = Machine::Current().Now();
        EXPECT_EQ(ReadPlayerByte(2), 2);
        StopMusic();
        SetPlayerFlag519();
    });
    // 25 ticks counted after the wait's clear: about half a second at 50 ticks a second.
    const uint64_t ticksInWait = rig.player->TicksHeard() - ticksBeforeWait;
    EXPECT_GE(ticksInWait, 25u);
    EXPECT_LE(ticksInWait, 26u);
    EXPECT_GE(waitEnded - waitStarted, SamplesToTime(24 * 960));
    EXPECT_LE(waitEnded - waitStarted, SamplesToTime(26 * 960));
    EXPECT_EQ(rig.StateByte(0x203), 1);
    EXPECT_EQ(rig.StateByte(0x204), 1);
    EXPECT_EQ(rig.StateByte(0x205), 1);
    EXPECT_EQ(rig.StateByte(0x206), 0xFF);
    EXPECT_FALSE(rig.player->Playing());
    EXPECT_TRUE(rig.player->UnloadRequested());
}

}  // namespace
