#pragma once
// A machine with the resident player installed, playing a module built by the test, and the few
// real-mode steps the tests take as the program: the installation check, commands through the
// entry, waiting for ticks or for machine time, reading the block.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "contract/PlayerStateBlock.h"
#include "demovt/CueSheet.h"
#include "demovt/ModuleRenderer.h"
#include "demovt/ResidentPlayer.h"
#include "host/window/AudioRing.h"
#include "machine/Machine.h"
#include "machine/RealMode.h"
#include "tests/support/ModuleBuilder.h"

// A tick as the test saw it when it was heard, with the state bytes it cares about.
struct ObservedTick {
    HeardTick tick;
    uint8_t byte1 = 0;
    uint8_t byte5 = 0;
    int32_t playerTicks = 0;
    uint64_t framesInRing = 0;  // written so far
};

struct PlayerRig {
    Machine machine;
    AudioRing ring{1 << 21};  // the player's sound, about 44 s: the tests need not drain it
    std::unique_ptr<ResidentPlayer> player;
    std::vector<ObservedTick> heard;

    explicit PlayerRig(const ModuleBuilder& module, const std::string& cueText = "", ClockTime renderLead = 0) {
        std::vector<uint8_t> bytes = module.Build();
        std::string error;
        auto music = ModuleRenderer::Load(bytes, error);
        EXPECT_TRUE(music) << error;
        CueSheetParse cues = ParseCueSheet(cueText, "test.cue");
        EXPECT_EQ(cues.error, "");
        player = std::make_unique<ResidentPlayer>(machine, std::move(music), std::move(cues.sheet));
        player->SetRenderLead(renderLead);
        player->SetSoundSink([this](std::span<const StereoFrame> samples, ClockTime) { ring.Write(samples.data(), samples.size()); });
        EXPECT_TRUE(player->Install(error)) << error;
        player->SetTickListener([this](const HeardTick& tick) {
            heard.push_back({tick, StateByte(1), StateByte(5), PlayerTicks(), ring.TotalWritten()});
        });
    }
    ~PlayerRig() { player.reset(); }  // before the machine

    uint16_t Segment() const { return player->Segment(); }
    uint8_t StateByte(uint16_t offset) { return machine.memory().Read8(Segment(), offset); }
    int32_t PlayerTicks() { return int32_t(machine.memory().Read32(Segment(), PlayerBlock::PlayerTicks)); }

    // Runs `steps` as the machine's program.
    template <typename Steps>
    void Run(Steps steps) {
        machine.RunProgram([&] { steps(); });
    }
};

// --- Steps of the program (inside PlayerRig::Run) ---

inline Registers InstallationCheck() {
    Registers regs;
    regs.ax = PlayerBlock::CheckAx;
    regs.bx = PlayerBlock::CheckBx;
    regs.cx = PlayerBlock::CheckCx;
    CallInterrupt(PlayerBlock::MultiplexVector, regs);
    return regs;
}

inline FarPointer FindCommandEntry() {
    Registers answer = InstallationCheck();
    FarPointer block = PeekFarPointer(answer.es, uint16_t(answer.di - 4));
    return PeekFarPointer(block.segment, uint16_t(block.offset + PlayerBlock::CommandEntryPointer));
}

inline void SendCommand(uint16_t code) { CallFar(FindCommandEntry(), code); }

// Lets machine time pass until `when`: a program that polls memory idles to the next event.
inline void WaitUntil(ClockTime when) {
    while (Machine::Current().Now() < when) PeekByte(0, 0);
}

inline void WaitForTicks(const ResidentPlayer& player, uint64_t ticks) {
    while (player.TicksHeard() < ticks) PeekByte(0, 0);
}

constexpr ClockTime SamplesToTime(int64_t samples) { return samples * ClockUnitsPerSample; }
