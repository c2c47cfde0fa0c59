// What the show sees of the resident player: the installation check through INT 2Fh, the other
// multiplex calls passed on, the state block's layout, the command entry, and unloading.
#include "machine/Dos.h"
#include "tests/DemovtFixture.h"

namespace {

// A handler that was on INT 2Fh before the player: it marks the call so the test sees it arrive.
struct EarlierMultiplexHandler {
    FarPointer address;
    int calls = 0;
    Registers lastSeen;

    explicit EarlierMultiplexHandler(Machine& machine) : address(machine.AllocateRoutineAddress()) {
        machine.PlaceInterruptRoutine(address, [this](Registers& regs) {
            ++calls;
            lastSeen = regs;
            regs.ax = 0x00FF;  // "installed", as a multiplex handler answers for its own id
        });
        machine.SetVector(PlayerBlock::MultiplexVector, address);
    }
};

TEST(DemovtResidentInterface, AnswersTheInstallationCheckWithItsStateBlock) {
    PlayerRig rig{ModuleBuilder()};
    Registers answer;
    FarPointer block, entry;
    rig.Run([&] {
        answer = InstallationCheck();
        block = PeekFarPointer(answer.es, uint16_t(answer.di - 4));
        entry = PeekFarPointer(block.segment, uint16_t(block.offset + 0x121));
    });
    EXPECT_EQ(answer.ax, 0x0000);
    EXPECT_EQ(answer.bx, 0x3F17);
    EXPECT_EQ(answer.cx, 0x1343);
    EXPECT_EQ(block, rig.player->StateBlock());
    // Everything lies in the player's own memory, which DOS gave it below the program.
    EXPECT_EQ(answer.es, rig.Segment());
    EXPECT_GE(rig.Segment(), Dos::ResidentArenaSegment);
    EXPECT_LT(rig.Segment(), Dos::ResidentArenaEndSegment);
    EXPECT_EQ(entry.segment, rig.Segment());
    EXPECT_GT(entry.offset, PlayerBlock::UnloadRequest);  // clear of the block's fields
    EXPECT_LT(entry.offset, PlayerBlock::Bytes);
}

TEST(DemovtResidentInterface, PassesEveryOtherMultiplexCallToTheHandlerBefore) {
    Machine machine;
    EarlierMultiplexHandler earlier(machine);
    std::string error;
    auto music = ModuleRenderer::Load(ModuleBuilder().Build(), error);
    ResidentPlayer player(machine, std::move(music), CueSheet());
    ASSERT_TRUE(player.Install(error)) << error;

    struct Call {
        uint16_t ax, bx, cx;
    };
    const Call others[] = {
        {0x1600, 0x0000, 0x0000},  // another program's installation check
        {0x5654, 0x5472, 0x6164},  // CX off by one
        {0x5654, 0x5473, 0x6163},  // BX off by one
        {0x5655, 0x5472, 0x6163},  // AX off by one
        {0x0000, 0x5472, 0x6163},
    };
    for (const Call& call : others) {
        Registers regs;
        machine.RunProgram([&] {
            regs.ax = call.ax;
            regs.bx = call.bx;
            regs.cx = call.cx;
            regs.di = 0x1234;
            CallInterrupt(0x2F, regs);
        });
        EXPECT_EQ(earlier.lastSeen.ax, call.ax);
        EXPECT_EQ(earlier.lastSeen.bx, call.bx);
        EXPECT_EQ(earlier.lastSeen.cx, call.cx);
        EXPECT_EQ(regs.ax, 0x00FF);  // the earlier handler's answer, not the player's
        EXPECT_EQ(regs.bx, call.bx);
        EXPECT_EQ(regs.cx, call.cx);
        EXPECT_EQ(regs.di, 0x1234);
    }
    EXPECT_EQ(earlier.calls, int(std::size(others)));

    // The player's own check never reaches the earlier handler.
    machine.RunProgram([&] { InstallationCheck(); });
    EXPECT_EQ(earlier.calls, int(std::size(others)));
}

TEST(DemovtResidentInterface, LaysOutTheStateBlockBeforeTheMusicStarts) {
    PlayerRig rig{ModuleBuilder()};
    Memory& memory = rig.machine.memory();
    const uint16_t segment = rig.Segment();
    for (int i = 0; i < 256; ++i) EXPECT_EQ(memory.Read8(segment, uint16_t(i)), 0) << "state byte " << i;
    EXPECT_EQ(memory.ReadFarPointer(segment, 0x121), (FarPointer{PlayerBlock::CommandEntry, segment}));
    EXPECT_EQ(memory.Read32(segment, 0x125), 0u);
    EXPECT_EQ(memory.Read8(segment, 0x203), 0);  // options not given: the player's defaults
    EXPECT_EQ(memory.Read8(segment, 0x204), 0);
    EXPECT_EQ(memory.Read8(segment, 0x205), 0);
    EXPECT_EQ(memory.Read8(segment, 0x206), 0xFF);  // full volume
    EXPECT_EQ(memory.Read8(segment, 0x207), 0);
    EXPECT_FALSE(rig.player->Playing());
    EXPECT_FALSE(rig.player->UnloadRequested());
}

TEST(DemovtResidentInterface, CommandEntryTakesItsArgumentAndKeepsTheCallersRegisters) {
    PlayerRig rig{ModuleBuilder()};
    Registers after;
    rig.Run([&] {
        Registers& regs = Machine::Current().programRegisters();
        regs.ds = 0x1234;
        regs.bp = 0x0ABC;
        const uint16_t sp = regs.sp;
        SendCommand(PlayerBlock::StartCommand);  // the machine checks DS, SS and BP on return
        after = Machine::Current().programRegisters();
        EXPECT_EQ(after.sp, sp);
    });
    EXPECT_EQ(after.ds, 0x1234);
    EXPECT_EQ(after.bp, 0x0ABC);
    EXPECT_TRUE(rig.player->Playing());
}

TEST(DemovtResidentInterface, UnloadGivesBackTheVectorAndTheMemory) {
    Machine machine;
    EarlierMultiplexHandler earlier(machine);
    std::string error;
    auto music = ModuleRenderer::Load(ModuleBuilder().Build(), error);
    auto player = std::make_unique<ResidentPlayer>(machine, std::move(music), CueSheet());
    ASSERT_TRUE(player->Install(error)) << error;
    const uint16_t segment = player->Segment();
    machine.RunProgram([&] { SendCommand(PlayerBlock::StartCommand); });

    ASSERT_TRUE(player->Unload());
    EXPECT_FALSE(player->Resident());
    EXPECT_FALSE(player->Playing());
    EXPECT_EQ(machine.GetVector(0x2F), earlier.address);
    Registers answer;
    machine.RunProgram([&] { answer = InstallationCheck(); });
    EXPECT_EQ(answer.ax, 0x00FF);  // only the earlier handler answers now
    EXPECT_EQ(earlier.calls, 1);

    // DOS has the paragraphs back: the next resident program gets the same ones.
    Registers regs;
    regs.setAh(0x48);
    regs.bx = PlayerBlock::Paragraphs;
    machine.CallInterruptHandler(machine.GetVector(0x21), regs);
    EXPECT_FALSE(regs.carry());
    EXPECT_EQ(regs.ax, segment);
}

TEST(DemovtResidentInterface, StaysResidentWhileAnotherProgramHookedAfterIt) {
    PlayerRig rig{ModuleBuilder()};
    const FarPointer playerHandler = rig.machine.GetVector(0x2F);
    EarlierMultiplexHandler later(rig.machine);  // hooks INT 2Fh over the player
    EXPECT_FALSE(rig.player->Unload());
    EXPECT_TRUE(rig.player->Resident());
    EXPECT_EQ(rig.machine.GetVector(0x2F), later.address);
    rig.machine.SetVector(0x2F, playerHandler);  // the later program unhooks first
    EXPECT_TRUE(rig.player->Unload());
}

TEST(DemovtResidentInterface, ReportsTheUnloadRequestOfByte207) {
    PlayerRig rig{ModuleBuilder()};
    rig.Run([&] {
        Registers answer = InstallationCheck();
        FarPointer block = PeekFarPointer(answer.es, uint16_t(answer.di - 4));
        PokeByte(block.segment, uint16_t(block.offset + 0x207), 1);
    });
    EXPECT_TRUE(rig.player->UnloadRequested());
}

}  // namespace
