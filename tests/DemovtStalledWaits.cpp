// What the music can still bring a program that waits on the state bytes: a byte no cue entry names, or one that a
// whole pass of the module from its restart position left as it was, can no longer change by
// the music (every later pass repeats that one); one the program writes is unknown again until
// the next whole pass. A program that reads only such bytes, one read after another, for the
// stall time is waiting for what will not come.
#include "demovt/MusicWaitWatch.h"
#include "host/headless/StalledShow.h"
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
    MusicWaitWatch watch(rig.machine, *rig.player);
    EXPECT_FALSE(watch.StateByteCanChange(3)) << "before the music starts";
    std::vector<bool> byte2;
    rig.Run([&] {
        SendCommand(PlayerBlock::StartCommand);
        WaitUntil(Machine::Current().Now() + Pass / 2);  // then one look in the middle of each pass
        byte2.push_back(watch.StateByteCanChange(2));
        for (int pass = 1; pass < 4; ++pass) {
            WaitUntil(Machine::Current().Now() + Pass);
            byte2.push_back(watch.StateByteCanChange(2));
        }
        EXPECT_FALSE(watch.StateByteCanChange(7)) << "no entry names byte 7";
        EXPECT_TRUE(watch.StateByteCanChange(3)) << "byte 3 is added to in every pass";
        // Written by the program: unknown again, until a whole pass has gone by.
        PokeByte(rig.Segment(), 2, 9);
        WaitUntil(Machine::Current().Now() + Pass / 4);
        EXPECT_TRUE(watch.StateByteCanChange(2));
        WaitUntil(Machine::Current().Now() + 3 * Pass);
        EXPECT_FALSE(watch.StateByteCanChange(2)) << "set to 0 at row 0 of every pass, and 0 since";
        SendCommand(PlayerBlock::StopCommand);
        EXPECT_FALSE(watch.StateByteCanChange(3)) << "the music has stopped";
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
    MusicWaitWatch watch(rig.machine, *rig.player);
    std::vector<bool> byte2;
    rig.Run([&] {
        SendCommand(PlayerBlock::StartCommand);
        for (ClockTime at : {Pass, 5 * Pass / 2, 7 * Pass / 2}) {  // in pass 0, in pass 1, after it
            WaitUntil(at);
            byte2.push_back(watch.StateByteCanChange(2));
        }
    });
    EXPECT_EQ(byte2, (std::vector<bool>{true, true, false}));
}

TEST(DemovtStalledWaits, AProgramReadingOnlyBytesThatCannotChangeIsStalled) {
    PlayerRig rig{ShortModule(), "0 8 add 3 1\n"};
    MusicWaitWatch watch(rig.machine, *rig.player);
    std::optional<StalledWait> onByte3, onByte7, afterAPause;
    ClockTime started = 0;
    rig.Run([&] {
        SendCommand(PlayerBlock::StartCommand);
        // Waits on byte 3, which the music changes: never stalled.
        const ClockTime until = Machine::Current().Now() + 2 * MusicWaitWatch::StallTime;
        while (Machine::Current().Now() < until) PeekByte(rig.Segment(), 3), PeekByte(0, 0);
        onByte3 = watch.Stall(Machine::Current().Now());
        // Waits on byte 7, which nothing changes.
        started = Machine::Current().Now();
        while (Machine::Current().Now() < started + MusicWaitWatch::StallTime + Pass) PeekByte(rig.Segment(), 7), PeekByte(0, 0);
        onByte7 = watch.Stall(Machine::Current().Now());
        // The reads stop (the program does something else): no longer stalled.
        WaitUntil(Machine::Current().Now() + 2 * MusicWaitWatch::StallPause);
        afterAPause = watch.Stall(Machine::Current().Now());
    });
    EXPECT_FALSE(onByte3);
    ASSERT_TRUE(onByte7);
    EXPECT_EQ(onByte7->byte, 7);
    EXPECT_EQ(onByte7->value, 0);
    EXPECT_GE(onByte7->since, started);
    EXPECT_FALSE(afterAPause);
}

// A byte the music sets to 3 and then to 4 in every pass: the program waiting for 5 reads a
// byte that changes, but once a whole pass from the second on has brought no byte a new value,
// nothing ever will. A byte added to in every pass takes a new value in each, so a wait on it
// is not endless.
TEST(DemovtStalledWaits, AWholePassWithNoNewValueMakesAWaitEndless) {
    struct Case {
        const char* cues;
        bool endless;
    };
    for (const Case c : {Case{"0 0 set 2 3\n0 32 set 2 4\n", true}, Case{"0 0 add 2 1\n", false}}) {
        PlayerRig rig{ShortModule(), c.cues};
        MusicWaitWatch watch(rig.machine, *rig.player);
        std::optional<EndlessWait> inPassOne, afterPassOne, pastAKey;
        ClockTime started = 0;
        rig.Run([&] {
            SendCommand(PlayerBlock::StartCommand);
            started = Machine::Current().Now();
            auto readUntil = [&](ClockTime until) {
                while (Machine::Current().Now() < until) PeekByte(rig.Segment(), 2), PeekByte(0, 0);
            };
            readUntil(started + Pass + Pass / 2);
            inPassOne = watch.Endless(Machine::Current().Now(), 0);
            readUntil(started + 3 * Pass + Pass / 2);
            afterPassOne = watch.Endless(Machine::Current().Now(), 0);
            pastAKey = watch.Endless(Machine::Current().Now(), started + 2 * Pass + Pass / 2);
        });
        EXPECT_FALSE(inPassOne) << c.cues;
        EXPECT_FALSE(pastAKey) << c.cues << "the quiet pass began before the key";
        ASSERT_EQ(bool(afterPassOne), c.endless) << c.cues;
        if (!c.endless) continue;
        EXPECT_EQ(afterPassOne->byte, 2);
        EXPECT_EQ(afterPassOne->held, std::bitset<256>().set(0).set(3).set(4));
        EXPECT_NEAR(double(afterPassOne->passEnd - afterPassOne->passStart), double(Pass), double(Pass) / 64);
        EXPECT_GE(afterPassOne->passStart, started + Pass - Pass / 64);
    }
}

// The progress line tells of a wait on one value only once it has outlasted the show's own
// waits for the music's next cue.
TEST(DemovtStalledWaits, TheProgressNoteComesOnlyWithALongWait) {
    PlayerRig rig{ShortModule(), ""};
    StalledShow stalled{Options{}};
    stalled.Attach(rig.machine, rig.player.get());
    std::string early, late;
    rig.Run([&] {
        SendCommand(PlayerBlock::StartCommand);
        const ClockTime started = Machine::Current().Now();
        while (Machine::Current().Now() < started + StalledShow::LongWait - ClockUnitsPerSecond) PeekByte(rig.Segment(), 5);
        early = stalled.LongWaitNote(rig.machine);
        while (Machine::Current().Now() < started + StalledShow::LongWait + 5 * ClockUnitsPerSecond / 2) PeekByte(rig.Segment(), 5);
        late = stalled.LongWaitNote(rig.machine);
    });
    EXPECT_EQ(early, "");
    EXPECT_EQ(late, "has waited 12 s for a cue from the music (state byte 5 holds 0)");
}

}  // namespace
