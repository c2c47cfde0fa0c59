// What the player knows of the state bytes' future: a byte no cue entry names, or one that a
// whole pass of the module from its restart position left as it was, can no longer change by
// the music (every later pass repeats that one); one the program writes is unknown again until
// the next whole pass. A program that reads only such bytes, one read after another, for the
// stall time is waiting for what will not come.
#include "tests/DemovtFixture.h"

namespace {

// One pattern at speed 1: a pass of 64 ticks, 1.28 s.
ModuleBuilder ShortModule() {
    ModuleBuilder module;
    module.Speed(0, 0, 1);
    return module;
}

constexpr ClockTime Pass = 64 * ClockUnitsPerSecond / 50;

TEST(DemovtStalledWaits, BytesNoEntryNamesCannotChangeAndOthersCanUntilAPassShowsOtherwise) {
    PlayerRig rig{ShortModule(), "0 0 set 2 0\n0 8 add 3 1\n"};
    EXPECT_FALSE(rig.player->StateByteCanChange(3)) << "before the music starts";
    std::vector<bool> byte2;
    rig.Run([&] {
        SendCommand(PlayerBlock::StartCommand);
        WaitUntil(Machine::Current().Now() + Pass / 2);  // then one look in the middle of each pass
        byte2.push_back(rig.player->StateByteCanChange(2));
        for (int pass = 1; pass < 4; ++pass) {
            WaitUntil(Machine::Current().Now() + Pass);
            byte2.push_back(rig.player->StateByteCanChange(2));
        }
        EXPECT_FALSE(rig.player->StateByteCanChange(7)) << "no entry names byte 7";
        EXPECT_TRUE(rig.player->StateByteCanChange(3)) << "byte 3 is added to in every pass";
        // Written by the program: unknown again, until a whole pass has gone by.
        PokeByte(rig.Segment(), 2, 9);
        WaitUntil(Machine::Current().Now() + Pass / 4);
        EXPECT_TRUE(rig.player->StateByteCanChange(2));
        WaitUntil(Machine::Current().Now() + 3 * Pass);
        EXPECT_FALSE(rig.player->StateByteCanChange(2)) << "set to 0 at row 0 of every pass, and 0 since";
        SendCommand(PlayerBlock::StopCommand);
        EXPECT_FALSE(rig.player->StateByteCanChange(3)) << "the music has stopped";
    });
    // The restart position is order 0: the first pass is like all later ones.
    EXPECT_EQ(byte2, (std::vector<bool>{true, false, false, false}));
}

// With a restart position past order 0 the first pass is not like the later ones (they leave
// out the orders before it): only the second pass tells.
TEST(DemovtStalledWaits, WithALaterRestartPositionTheSecondPassTells) {
    ModuleBuilder module = ShortModule();
    module.SetOrders({0, 1}).SetRestart(1);
    PlayerRig rig{module, "1 0 set 2 0\n"};
    std::vector<bool> byte2;
    rig.Run([&] {
        SendCommand(PlayerBlock::StartCommand);
        for (ClockTime at : {Pass, 5 * Pass / 2, 7 * Pass / 2}) {  // in pass 0, in pass 1, after it
            WaitUntil(at);
            byte2.push_back(rig.player->StateByteCanChange(2));
        }
    });
    EXPECT_EQ(byte2, (std::vector<bool>{true, true, false}));
}

TEST(DemovtStalledWaits, AProgramReadingOnlyBytesThatCannotChangeIsStalled) {
    PlayerRig rig{ShortModule(), "0 8 add 3 1\n"};
    std::optional<StalledWait> onByte3, onByte7, afterAPause;
    ClockTime started = 0;
    rig.Run([&] {
        SendCommand(PlayerBlock::StartCommand);
        // Waits on byte 3, which the music changes: never stalled.
        const ClockTime until = Machine::Current().Now() + 2 * ResidentPlayer::StallTime;
        while (Machine::Current().Now() < until) PeekByte(rig.Segment(), 3), PeekByte(0, 0);
        onByte3 = rig.player->Stall(Machine::Current().Now());
        // Waits on byte 7, which nothing changes.
        started = Machine::Current().Now();
        while (Machine::Current().Now() < started + ResidentPlayer::StallTime + Pass) PeekByte(rig.Segment(), 7), PeekByte(0, 0);
        onByte7 = rig.player->Stall(Machine::Current().Now());
        // The reads stop (the program does something else): no longer stalled.
        WaitUntil(Machine::Current().Now() + 2 * ResidentPlayer::StallPause);
        afterAPause = rig.player->Stall(Machine::Current().Now());
    });
    EXPECT_FALSE(onByte3);
    ASSERT_TRUE(onByte7);
    EXPECT_EQ(onByte7->byte, 7);
    EXPECT_EQ(onByte7->value, 0);
    EXPECT_GE(onByte7->since, started);
    EXPECT_FALSE(afterAPause);
}

}  // namespace
