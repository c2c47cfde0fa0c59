// The whole program on the machine: with the test player it runs from the player check to exit
// code 0 in the order of a run; without one it stops at once; short memory and an unreadable
// first picture stop it in text mode before the music starts.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/Keyboard.h"
#include "machine/Machine.h"
#include "machine/VgaCard.h"
#include "runtime/Heap.h"
#include "show/MainBlock.h"
#include "show/ShowData.h"
#include "tests/support/Files.h"
#include "tests/support/TestPlayer.h"

namespace {

constexpr size_t PictureFileBytes = 65078;
constexpr int32_t PageBlock = 64000, PaletteBlock = 768;
constexpr int32_t SetUpBlocks = 2 * PageBlock + 2 * PaletteBlock;
constexpr uint32_t AmpleHeap = 400000;

// A picture with every pixel lit and a bright palette, so that it would show if it got out.
std::vector<uint8_t> PictureFile(size_t length) {
    std::vector<uint8_t> bytes(PictureFileBytes, 0x0F);
    for (int i = 0; i < 1024; ++i) bytes[54 + i] = 0xF0;
    bytes.resize(length, 0);
    return bytes;
}

// Every call of one interrupt vector, with AX and the machine time, passed on to the handler
// that was there before.
class InterruptWatch {
public:
    struct Call {
        uint16_t ax;
        ClockTime time;
    };
    InterruptWatch(Machine& machine, uint8_t vector) : machine_(machine) {
        const FarPointer previous = machine.GetVector(vector);
        const FarPointer here = machine.AllocateRoutineAddress();
        machine.PlaceInterruptRoutine(here, [this, previous](Registers& regs) {
            calls_.push_back({regs.ax, machine_.Now()});
            if (onCall_) onCall_(regs);
            machine_.CallInterruptHandler(previous, regs);
        });
        machine.SetVector(vector, here);
    }
    void OnCall(std::function<void(const Registers&)> observer) { onCall_ = std::move(observer); }
    std::vector<uint16_t> Functions() const {  // AH of each call
        std::vector<uint16_t> functions;
        for (const Call& call : calls_) functions.push_back(call.ax >> 8);
        return functions;
    }
    const std::vector<Call>& Calls() const { return calls_; }

private:
    Machine& machine_;
    std::vector<Call> calls_;
    std::function<void(const Registers&)> onCall_;
};

class MainBlock : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 2; i <= 12; ++i) WritePicture(PictureFileBytes, "0" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".bmp");
    }
    void TearDown() override {
        player_.reset();
        videoBios_.reset();
        dos_.reset();
        machine_.reset();
    }

    void WritePicture(size_t length, const std::string& name = "001.bmp") const {
        const std::vector<uint8_t> bytes = PictureFile(length);
        std::ofstream(folder_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    void Boot(uint32_t heapBytes, bool withPlayer) {
        heapBytes_ = heapBytes;
        MachineConfig config;
        config.currentDirectory = folder_.string();
        config.heapBytes = heapBytes;
        config.consoleOutput = [this](const std::string& text) { console_ += text; };
        machine_ = std::make_unique<Machine>(config);
        machine_->vga().AddDisplayObserver([this](const DisplayFrame& frame) { ObserveFrame(frame); });
        videoBios_ = std::make_unique<InterruptWatch>(*machine_, 0x10);
        dos_ = std::make_unique<InterruptWatch>(*machine_, 0x21);
        if (!withPlayer) return;
        player_ = std::make_unique<TestPlayer>(*machine_);
        // A key once the tick wait has begun: nothing in the set-up or shutdown reads it, and a
        // timeline ends each scene that tests for a key after one frame.
        player_->OnCommand([this](const PlayerCommand& command) {
            if (command.code == 3) machine_->keyboard().Store(0x39, ' ');
        });
    }

    int RunShow() { return machine_->RunProgram(ShowProgram); }

    void ObserveFrame(const DisplayFrame& frame) {
        bool lit = false;
        for (int i = 0; i < 64000 && !lit; ++i) {
            const int entry = frame.pixels[i];
            lit = frame.dac[3 * entry] || frame.dac[3 * entry + 1] || frame.dac[3 * entry + 2];
        }
        frames_.push_back({frame.time, frame.mode, lit});
    }

    // The modes the program asked the BIOS for, in order.
    std::vector<uint16_t> ModeSets() const {
        std::vector<uint16_t> modes;
        for (const auto& call : videoBios_->Calls()) if ((call.ax >> 8) == 0x00) modes.push_back(call.ax & 0xFF);
        return modes;
    }
    bool OpenedAFile() const {
        for (uint16_t function : dos_->Functions()) if (function == 0x3D || function == 0x3F) return true;
        return false;
    }

    ScratchFolder scratch_{"main-block"};
    std::filesystem::path folder_ = scratch_.path();
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<InterruptWatch> videoBios_, dos_;
    std::unique_ptr<TestPlayer> player_;
    std::string console_;
    uint32_t heapBytes_ = 0;
    struct Frame {
        ClockTime time;
        VideoMode mode;
        bool lit;  // some pixel shows a colour other than black
    };
    std::vector<Frame> frames_;
};

TEST_F(MainBlock, RunsFromThePlayerCheckToExitCodeZeroInTheOrderOfARun) {
    WritePicture(PictureFileBytes);
    Boot(AmpleHeap, true);
    // What each command finds when it arrives.
    struct AtCommand {
        uint16_t code;
        VideoMode mode;
        std::array<uint8_t, 5> controlBytes;  // 203h..207h
        int32_t freeMemory;
    };
    std::vector<AtCommand> seen;
    player_->OnCommand([&](const PlayerCommand& command) {
        if (command.code == 2) return;
        AtCommand at{command.code, command.mode, {}, MemAvail()};
        for (int i = 0; i < 5; ++i) at.controlBytes[i] = player_->StateByte(uint16_t(0x203 + i));
        seen.push_back(at);
    });
    // The palette and the memory when the program returns to text mode.
    std::optional<bool> dacBlackAtTextMode;
    int32_t freeAtTextMode = -1;
    videoBios_->OnCall([&](const Registers& regs) {
        if (regs.ax != 0x0003) return;
        bool black = true;
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) black = black && machine_->vga().DacComponent(i, c) == 0;
        dacBlackAtTextMode = black;
        freeAtTextMode = MemAvail();
    });

    ASSERT_EQ(RunShow(), 0) << console_;

    EXPECT_EQ(console_, "");
    EXPECT_EQ(player_->InstallationChecks(), 1);
    EXPECT_EQ(ModeSets(), (std::vector<uint16_t>{0x13, 0x03}));
    // Commands: 0, 3, then 2 for each pass of the tick wait, and 1 at the end.
    const std::vector<uint16_t> codes = player_->CommandCodes();
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(codes.front(), 0);
    EXPECT_EQ(codes[1], 3);
    EXPECT_EQ(codes.back(), 1);
    for (size_t i = 2; i + 1 < codes.size(); ++i) EXPECT_EQ(codes[i], 2) << "command " << i;
    ASSERT_EQ(seen.size(), 3u);
    // Start: after SetPlayerControl(1, 1), before SetPlayerByte518(255), in mode 13h.
    EXPECT_EQ(seen[0].mode, VideoMode::Graphics13h);
    EXPECT_EQ(seen[0].controlBytes, (std::array<uint8_t, 5>{1, 1, 1, 0, 0}));
    EXPECT_EQ(seen[0].freeMemory, int32_t(heapBytes_) - SetUpBlocks);
    // The tick wait: after SetPlayerByte518(255).
    EXPECT_EQ(seen[1].controlBytes, (std::array<uint8_t, 5>{1, 1, 1, 255, 0}));
    EXPECT_GE(player_->SongTicks(), 25);
    // Stop: faded, back in text mode, every block given back; 207h is set only after it.
    ASSERT_TRUE(dacBlackAtTextMode.has_value());
    EXPECT_TRUE(*dacBlackAtTextMode);
    EXPECT_EQ(freeAtTextMode, int32_t(heapBytes_) - SetUpBlocks) << "memory released before the return to text mode";
    EXPECT_EQ(seen[2].mode, VideoMode::Text);
    EXPECT_EQ(seen[2].freeMemory, int32_t(heapBytes_));
    EXPECT_EQ(seen[2].controlBytes[4], 0);
    EXPECT_EQ(player_->StateByte(0x207), 1);
    // From the mode switch to the end of the tick wait the screen shows only black.
    const int64_t waitEndsOnSongTick = player_->Commands()[1].songTick + 25;
    ASSERT_GE(int64_t(player_->SongTickTimes().size()), waitEndsOnSongTick);
    const ClockTime waitEnded = player_->SongTickTimes()[size_t(waitEndsOnSongTick - 1)];
    int blackFrames = 0;
    bool switched = false;
    for (const Frame& frame : frames_) {
        if (frame.time > waitEnded) break;
        switched = switched || frame.mode == VideoMode::Graphics13h;
        if (!switched) continue;
        EXPECT_EQ(frame.mode, VideoMode::Graphics13h);
        EXPECT_FALSE(frame.lit) << "frame at " << ToSeconds(frame.time) << " s";
        ++blackFrames;
    }
    EXPECT_GT(blackFrames, 30);  // 25 ticks of a 50 Hz player: half a second
    EXPECT_EQ(machine_->vga().mode(), VideoMode::Text);
    EXPECT_EQ(machine_->keyboard().WaitingKeys(), 1) << "the key was read";
}

TEST_F(MainBlock, WithoutAPlayerItSaysSoAndEndsWithOneHavingDoneNothingElse) {
    WritePicture(PictureFileBytes);
    Boot(AmpleHeap, false);
    EXPECT_EQ(RunShow(), 1);
    EXPECT_EQ(console_, "DEMOVT not detected!\r\n");
    EXPECT_FALSE(OpenedAFile());
    EXPECT_TRUE(ModeSets().empty());
    EXPECT_EQ(MemAvail(), int32_t(heapBytes_));
}

// The release order shows when one block's address is spoiled just before the releases: the
// release of that block fails (runtime error 204), and what is free then is what went before it.
struct SpoiledBlock {
    const char* what;
    std::function<void()> spoil;
    int32_t releasedBefore;
};

class ReleaseOrder : public MainBlock, public ::testing::WithParamInterface<SpoiledBlock> {};

TEST_P(ReleaseOrder, IsBackdropPageWorkPagePicturePaletteShowPalette) {
    WritePicture(PictureFileBytes);
    Boot(AmpleHeap, true);
    videoBios_->OnCall([spoil = GetParam().spoil](const Registers& regs) {
        if (regs.ax == 0x0003) spoil();
    });
    ASSERT_EQ(RunShow(), 204) << console_;
    EXPECT_EQ(MemAvail(), int32_t(heapBytes_) - SetUpBlocks + GetParam().releasedBefore);
    EXPECT_EQ(player_->CommandCodes().back(), 2) << "StopMusic came before the releases";
}

constexpr uint16_t BelowTheHeap = 0x1000;

INSTANTIATE_TEST_SUITE_P(
    Blocks, ReleaseOrder,
    ::testing::Values(SpoiledBlock{"BackdropPage", [] { BackdropPage = BelowTheHeap; }, 0},
                      SpoiledBlock{"WorkPage", [] { WorkPage = BelowTheHeap; }, PageBlock},
                      SpoiledBlock{"PicturePalette", [] { PicturePalette.segment = BelowTheHeap; }, 2 * PageBlock},
                      SpoiledBlock{"ShowPalette", [] { ShowPalette.segment = BelowTheHeap; }, 2 * PageBlock + PaletteBlock}),
    [](const auto& testCase) { return std::string(testCase.param.what); });

struct MemoryCase {
    const char* what;
    int32_t heapBytes;
    int exitCode;
    int32_t freeAtExit;  // what was left when the program stopped
};

class MemoryChecks : public MainBlock, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(MemoryChecks, StopWithTheLowMemoryLineInTextModeBeforeTheMusic) {
    const MemoryCase c = GetParam();
    WritePicture(PictureFileBytes);
    Boot(uint32_t(c.heapBytes), true);
    ASSERT_EQ(RunShow(), c.exitCode) << console_;
    EXPECT_EQ(console_, "Memoria base insuficiente\r\n");
    EXPECT_EQ(MemAvail(), c.freeAtExit);
    EXPECT_EQ(ModeSets(), (std::vector<uint16_t>{0x03})) << "mode 13h was set";
    EXPECT_TRUE(player_->Commands().empty());
}

// A check passes with exactly its block's size free and fails one byte short. Passing one
// check with nothing to spare shows as the next check failing with nothing left.
INSTANTIATE_TEST_SUITE_P(
    Blocks, MemoryChecks,
    ::testing::Values(MemoryCase{"WorkPageShort", PageBlock - 1, 1, PageBlock - 1},
                      MemoryCase{"WorkPageExact", PageBlock, 1, 0},
                      MemoryCase{"BackdropPageShort", 2 * PageBlock - 1, 1, PageBlock - 1},
                      MemoryCase{"BackdropPageExact", 2 * PageBlock, 1, 0},
                      MemoryCase{"ShowPaletteShort", 2 * PageBlock + PaletteBlock - 1, 1, PaletteBlock - 1},
                      MemoryCase{"ShowPaletteExact", 2 * PageBlock + PaletteBlock, 1, 0},
                      MemoryCase{"PicturePaletteShort", SetUpBlocks - 1, 1, PaletteBlock - 1},
                      MemoryCase{"PicturePaletteExact", SetUpBlocks, 1, 0},
                      MemoryCase{"ScratchBlockShort", SetUpBlocks + PageBlock - 1, 1, PageBlock - 1}),
    [](const auto& testCase) { return std::string(testCase.param.what); });

TEST_F(MainBlock, ExactlyEnoughForTheScratchBlockAfterTheFourRunsToTheEnd) {
    WritePicture(PictureFileBytes);
    Boot(uint32_t(SetUpBlocks + PageBlock), true);
    EXPECT_EQ(RunShow(), 0) << console_;
    EXPECT_EQ(ModeSets(), (std::vector<uint16_t>{0x13, 0x03}));
}

struct PictureCase {
    const char* what;
    std::optional<size_t> length;  // none: no file
    int exitCode;
    const char* reportStart;      // nullptr: no report
};

class FirstPicture : public MainBlock, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(FirstPicture, IsReadInTextModeBeforeTheMusicStarts) {
    const PictureCase c = GetParam();
    if (c.length) WritePicture(*c.length);
    Boot(AmpleHeap, true);
    ASSERT_EQ(RunShow(), c.exitCode) << console_;
    if (c.reportStart) {
        EXPECT_EQ(console_.rfind(c.reportStart, 0), 0u) << console_;
        EXPECT_EQ(console_.find('\n'), console_.size() - 1) << "one line";
        EXPECT_TRUE(ModeSets().empty()) << "the report came after a mode switch";
        EXPECT_TRUE(player_->Commands().empty());
    } else {
        EXPECT_EQ(console_, "");
        EXPECT_EQ(ModeSets(), (std::vector<uint16_t>{0x13, 0x03}));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FirstPicture,
                         ::testing::Values(PictureCase{"Missing", std::nullopt, 2, "Runtime error 002 at "},
                                           PictureCase{"OneByteShort", PictureFileBytes - 1, 100, "Runtime error 100 at "},
                                           PictureCase{"Exact", PictureFileBytes, 0, nullptr},
                                           PictureCase{"Longer", PictureFileBytes + 1000, 0, nullptr}),
                         [](const auto& testCase) { return std::string(testCase.param.what); });

}  // namespace
