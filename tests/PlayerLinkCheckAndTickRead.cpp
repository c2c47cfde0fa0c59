// The player link against a player that looks closer: the installation check sets AX, BX, CX
// and ES:DI and no other register, and the two halves of the tick counter are read with
// interrupts off, so that a tick that comes due between them waits and the value read is never
// half old, half new.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "machine/Machine.h"
#include "player/PlayerLink.h"
#include "tests/support/TestPlayer.h"

namespace {

class LinkAgainstAPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        MachineConfig config;
        config.consoleOutput = [](const std::string&) {};
        machine_ = std::make_unique<Machine>(config);
        TestPlayer::Options options;
        options.watchdog = FromSeconds(2);
        options.tickPeriod = FromSeconds(1000);  // no tick of its own: the test places them
        player_ = std::make_unique<TestPlayer>(*machine_, options);
    }
    void TearDown() override {
        player_.reset();
        machine_.reset();
    }
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<TestPlayer> player_;
};

TEST_F(LinkAgainstAPlayer, TheInstallationCheckSetsOnlyItsOwnRegisters) {
    // A handler in front of the player's sees the registers as the link sent them.
    std::optional<Registers> sent;
    const FarPointer playerHandler = machine_->GetVector(0x2F);
    const FarPointer spy = machine_->AllocateRoutineAddress();
    machine_->PlaceInterruptRoutine(spy, [&](Registers& regs) {
        if (!sent) sent = regs;
        machine_->CallInterruptHandler(playerHandler, regs);
    });
    machine_->SetVector(0x2F, spy);
    bool found = false;
    machine_->RunProgram([&] {
        ResetPlayerLinkGlobals();
        found = DetectPlayer();
    });
    machine_->SetVector(0x2F, playerHandler);
    ASSERT_TRUE(found);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->ax, 0x5654);
    EXPECT_EQ(sent->bx, 0x5472);
    EXPECT_EQ(sent->cx, 0x6163);
    EXPECT_EQ(sent->es, 0);
    EXPECT_EQ(sent->di, 0);
    // Nothing else is set: what the call's register set starts with.
    EXPECT_EQ(sent->dx, 0);
    EXPECT_EQ(sent->si, 0);
    EXPECT_EQ(sent->bp, 0);
}

// The counter goes from 0000FFFFh to 00010000h by an interrupt that comes due right after the
// low half has been read: with interrupts off it waits until both halves are in.
TEST_F(LinkAgainstAPlayer, ATickBetweenTheTwoHalvesWaitsForTheRead) {
    player_->SetTicks(0x0000FFFF);
    const FarPointer block = player_->StateBlock();
    const uint32_t lowHalf = LinearAddress(block.segment, uint16_t(block.offset + 0x125));
    bool placed = false;
    machine_->WatchReads(lowHalf, 1, [&](uint32_t, uint16_t, int size) {
        if (placed || size != 2) return;
        placed = true;
        machine_->RaiseInterruptAt(machine_->Now() + 1, [&] { player_->SetTicks(0x00010000); });
    });
    int32_t read = 0, after = 0;
    machine_->RunProgram([&] {
        ResetPlayerLinkGlobals();
        ASSERT_TRUE(DetectPlayer());
        read = ReadPlayerTicks();
        after = ReadPlayerTicks();
    });
    machine_->WatchReads(0, 0, {});
    ASSERT_TRUE(placed) << "the low half was not read as a word";
    EXPECT_EQ(read, 0x0000FFFF) << std::hex << "read 0x" << read << ": the halves of two different counts";
    EXPECT_EQ(after, 0x00010000);
}

}  // namespace
