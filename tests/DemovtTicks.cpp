// The player's timer: one interrupt per module tick, spaced by the tick's samples so that it
// follows every tempo change, PlayerTicks counted at the time a tick is heard, the render lead,
// and the commands that start and stop it; music that nobody hears, not mixed but timed alike.
#include <algorithm>
#include <tuple>

#include "tests/DemovtFixture.h"
#include "tests/support/Files.h"

namespace {

// One tick a row, so that row r is tick r.
ModuleBuilder OneTickARow() {
    ModuleBuilder module;
    module.Note(0, 0, 0, ModuleBuilder::PeriodC2, 1).Speed(0, 0, 1);
    return module;
}

TEST(DemovtTicks, FollowEveryTempoChangeOfTheModule) {
    struct Change {
        int row;
        int bpm;
        int samplesPerTick;  // 48000 x 2.5 / BPM, rounded down as libxmp renders it
    };
    const Change changes[] = {{0, 125, 960}, {4, 150, 800}, {8, 250, 480}, {12, 32, 3750}, {14, 130, 923}, {18, 125, 960}};
    ModuleBuilder module = OneTickARow();
    for (const Change& c : changes)
        if (c.row > 0) module.Tempo(0, c.row, c.bpm);
    PlayerRig rig{module};

    ClockTime startedAt = 0;
    rig.Run([&] {
        startedAt = Machine::Current().Now();
        SendCommand(PlayerBlock::StartCommand);
        WaitForTicks(*rig.player, 22);
    });
    ASSERT_GE(rig.heard.size(), 22u);
    // The first tick sounds as the command is given.
    EXPECT_GE(rig.heard[0].tick.heardAt, startedAt);
    EXPECT_LT(rig.heard[0].tick.heardAt, startedAt + Microseconds(100));

    uint64_t frames = 0;
    for (size_t i = 0; i + 1 < 22; ++i) {
        const HeardTick& tick = rig.heard[i].tick;
        int expected = 0;
        for (const Change& c : changes)
            if (tick.row >= c.row) expected = c.samplesPerTick;
        ASSERT_EQ(tick.row, int(i));
        EXPECT_EQ(tick.frames, size_t(expected)) << "row " << i;
        EXPECT_EQ(rig.heard[i + 1].tick.heardAt - tick.heardAt, SamplesToTime(expected)) << "row " << i;
        frames += tick.frames;
        // Counted at the moment it is heard, together with the samples in the ring.
        EXPECT_EQ(rig.heard[i].playerTicks, int32_t(i + 1));
        EXPECT_EQ(rig.heard[i + 1].framesInRing, frames + rig.heard[i + 1].tick.frames);
    }
    EXPECT_EQ(rig.heard[13].tick.bpm, 32);
}

TEST(DemovtTicks, PlayerTicksGoOnFromWhatTheShowStoredThere) {
    PlayerRig rig{OneTickARow()};
    rig.Run([&] {
        SendCommand(PlayerBlock::StartCommand);
        WaitForTicks(*rig.player, 5);
        // As the show clears it: interrupts off, low word, high word, interrupts on.
        DisableInterrupts();
        PokeWord(rig.Segment(), 0x125, 0xFFFF);
        PokeWord(rig.Segment(), 0x127, 0x7FFF);
        EnableInterrupts();
        WaitForTicks(*rig.player, 7);
    });
    EXPECT_EQ(rig.heard[5].playerTicks, INT32_MIN);  // a signed 32-bit counter wraps
    EXPECT_EQ(rig.heard[6].playerTicks, INT32_MIN + 1);
}

TEST(DemovtTicks, StopLeavesSilenceAndNoTicksUntilStartPlaysFromTheBeginning) {
    PlayerRig rig{OneTickARow(), "0 0 set 5 1\n0 3 add 2 1\n"};
    uint64_t framesAtStop = 0;
    int32_t ticksAtStop = 0;
    rig.Run([&] {
        SendCommand(PlayerBlock::StartCommand);
        WaitForTicks(*rig.player, 10);
        SendCommand(PlayerBlock::StopCommand);
        framesAtStop = rig.ring.TotalWritten();
        ticksAtStop = rig.PlayerTicks();
        WaitUntil(Machine::Current().Now() + FromSeconds(2.0));
        EXPECT_EQ(rig.ring.TotalWritten(), framesAtStop);
        EXPECT_EQ(rig.PlayerTicks(), ticksAtStop);
        EXPECT_EQ(rig.player->TicksHeard(), 10u);
        EXPECT_EQ(rig.StateByte(2), 1);

        SendCommand(PlayerBlock::StartCommand);
        // The markers start again from 0 and the module from its first row, whose tick sounds
        // at once: row 0 has set byte 5 again, row 3's count in byte 2 is gone.
        EXPECT_EQ(rig.StateByte(2), 0);
        EXPECT_EQ(rig.StateByte(5), 1);
        EXPECT_EQ(rig.player->TicksHeard(), 11u);
        WaitForTicks(*rig.player, 12);
    });
    EXPECT_EQ(framesAtStop, 10u * 960u);
    EXPECT_EQ(ticksAtStop, 10);
    ASSERT_GE(rig.heard.size(), 12u);
    EXPECT_EQ(rig.heard[10].tick.order, 0);
    EXPECT_EQ(rig.heard[10].tick.row, 0);
    EXPECT_EQ(rig.heard[10].byte5, 1);
    EXPECT_EQ(rig.heard[10].playerTicks, ticksAtStop + 1);
    EXPECT_GE(rig.heard[10].tick.heardAt - rig.heard[9].tick.heardAt, FromSeconds(2.0));
}

TEST(DemovtTicks, EnsureCommandStartsOnlyAStoppedPlayer) {
    PlayerRig rig{OneTickARow()};
    rig.Run([&] {
        SendCommand(PlayerBlock::EnsureCommand);
        EXPECT_TRUE(rig.player->Playing());
        WaitForTicks(*rig.player, 5);
        SendCommand(PlayerBlock::EnsureCommand);
        SendCommand(PlayerBlock::PollCommand);
        WaitForTicks(*rig.player, 7);
    });
    ASSERT_GE(rig.heard.size(), 7u);
    EXPECT_EQ(rig.heard[0].tick.row, 0);
    EXPECT_EQ(rig.heard[5].tick.row, 5);  // not started again
    EXPECT_EQ(rig.heard[6].tick.row, 6);
}

TEST(DemovtTicks, RenderLeadRendersAheadAndCountsAtTheHeardTime) {
    constexpr int LeadTicks = 4;
    const ClockTime lead = SamplesToTime(LeadTicks * 960);
    PlayerRig rig{OneTickARow(), "0 6 set 1 1\n", lead};
    ClockTime startedAt = 0;
    rig.Run([&] {
        startedAt = Machine::Current().Now();
        SendCommand(PlayerBlock::StartCommand);
        // Before the first tick is heard, the ticks of the lead are already in the ring.
        WaitUntil(startedAt + lead - SamplesToTime(960) / 2);
        EXPECT_EQ(rig.player->TicksHeard(), 0u);
        EXPECT_EQ(rig.ring.TotalWritten(), uint64_t(LeadTicks) * 960u);
        WaitForTicks(*rig.player, 10);
    });
    ASSERT_GE(rig.heard.size(), 10u);
    const ClockTime firstHeard = rig.heard[0].tick.heardAt;
    EXPECT_GE(firstHeard, startedAt + lead);
    EXPECT_LT(firstHeard, startedAt + lead + Microseconds(100));
    for (size_t k = 0; k < 10; ++k) {
        EXPECT_EQ(rig.heard[k].tick.heardAt, firstHeard + SamplesToTime(int64_t(k) * 960));
        EXPECT_GE(rig.heard[k].framesInRing, (k + LeadTicks) * 960u) << "tick " << k;
        EXPECT_EQ(rig.heard[k].playerTicks, int32_t(k + 1));
        // The marker of row 6 changes when row 6 is heard, four ticks after it was rendered.
        EXPECT_EQ(rig.heard[k].byte1, k >= 6 ? 1 : 0) << "tick " << k;
    }
}

TEST(DemovtTicks, RenderLeadChangedWhilePlayingKeepsTicksInOrderAndOnTime) {
    PlayerRig rig{OneTickARow(), "", SamplesToTime(3 * 960)};
    rig.Run([&] {
        SendCommand(PlayerBlock::StartCommand);
        WaitForTicks(*rig.player, 4);
        rig.player->SetRenderLead(0);  // the window's audio path changed
        WaitForTicks(*rig.player, 8);
        rig.player->SetRenderLead(SamplesToTime(2 * 960));
        WaitForTicks(*rig.player, 14);
    });
    ASSERT_GE(rig.heard.size(), 14u);
    for (size_t k = 1; k < 14; ++k) {
        EXPECT_EQ(rig.heard[k].tick.row, int(k)) << "tick " << k;
        EXPECT_EQ(rig.heard[k].tick.heardAt - rig.heard[k - 1].tick.heardAt, SamplesToTime(960)) << "tick " << k;
        EXPECT_EQ(rig.heard[k].playerTicks, int32_t(k + 1));
    }
}

TEST(DemovtTicks, StopWithARenderLeadDropsTheTicksNotYetHeard) {
    PlayerRig rig{OneTickARow(), "", SamplesToTime(3 * 960)};
    rig.Run([&] {
        SendCommand(PlayerBlock::StartCommand);
        WaitForTicks(*rig.player, 2);
        SendCommand(PlayerBlock::StopCommand);
        WaitUntil(Machine::Current().Now() + FromSeconds(1.0));
    });
    EXPECT_EQ(rig.player->TicksHeard(), 2u);
    EXPECT_EQ(rig.PlayerTicks(), 2);
}

// A renderer that does not mix goes through the show's module tick by tick as one that does
// (positions, tempos, loops, lengths: the ticks' times and the markers depend on nothing else),
// hands out silence, and mixes again from the tick after it is asked to.
TEST(DemovtTicks, UnmixedMusicKeepsEveryTickOfTheMixedAndIsSilent) {
    const std::string file = ReadFile(DEMO_DATA_DIR "/music.mod");
    const std::vector<uint8_t> bytes(file.begin(), file.end());
    std::string error;
    auto mixed = ModuleRenderer::Load(bytes, error), unmixed = ModuleRenderer::Load(bytes, error);
    ASSERT_TRUE(mixed && unmixed) << error;
    unmixed->SetMixing(false);
    // Beyond the module's end and restart, a pass and a half.
    constexpr int Ticks = 12000, MixAgainAt = 11000;
    int soundedMixed = 0, soundedUnmixed = 0, soundedAgain = 0, loops = 0;
    for (int round = 0; round < 2; ++round) {  // Start again keeps the setting
        mixed->Start();
        unmixed->Start();
        for (int i = 0; i < Ticks; ++i) {
            if (round == 1 && i == MixAgainAt) unmixed->SetMixing(true);
            const RenderedTick a = mixed->RenderTick();
            const std::vector<StereoFrame> aSamples(a.samples.begin(), a.samples.end());
            const RenderedTick b = unmixed->RenderTick();
            ASSERT_EQ(std::tie(a.order, a.row, a.tickInRow, a.speed, a.bpm, a.loopCount),
                      std::tie(b.order, b.row, b.tickInRow, b.speed, b.bpm, b.loopCount)) << "round " << round << ", tick " << i;
            ASSERT_EQ(a.samples.size(), b.samples.size()) << "round " << round << ", tick " << i;
            const auto sounds = [](const StereoFrame& f) { return f.left != 0 || f.right != 0; };
            soundedMixed += std::any_of(aSamples.begin(), aSamples.end(), sounds);
            const bool bSounds = std::any_of(b.samples.begin(), b.samples.end(), sounds);
            (round == 1 && i >= MixAgainAt ? soundedAgain : soundedUnmixed) += bSounds;
            loops = std::max(loops, a.loopCount);
        }
    }
    EXPECT_GE(loops, 1) << "the module never reached its end";
    EXPECT_GT(soundedMixed, Ticks);
    EXPECT_EQ(soundedUnmixed, 0);
    EXPECT_GT(soundedAgain, (Ticks - MixAgainAt) / 2);
}

}  // namespace
