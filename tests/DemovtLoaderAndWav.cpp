// The host's side of the player: the files it reads (and refuses, with one line naming the file
// and the reason), and the headless sound written as a WAV file by the headless outputs that is the same to the byte in
// every run and as long as the ticks played.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "contract/PlayerStateBlock.h"
#include "demovt/ResidentPlayer.h"
#include "host/core/ResidentPlayerLoader.h"
#include "host/core/Session.h"
#include "host/headless/HeadlessFrontEnd.h"
#include "host/headless/HeadlessOutputs.h"
#include "machine/Machine.h"
#include "machine/RealMode.h"
#include "tests/support/ModuleBuilder.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a folder of its own that stands in for the show's data folder, so files written
// by one test cannot be found by another.
class DemovtLoaderAndWav : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(testing::TempDir()) /
                  ("demovt-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was killed before TearDown leaves its folder behind. Old files in it would
        // spoil tests that depend on a file being absent.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path Write(const std::string& name, const std::string& contents) {
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the path is returned. Binary mode keeps each byte as given,
        // which module data needs.
        std::ofstream(folder_ / name, std::ios::binary) << contents;
        return folder_ / name;
    }
    fs::path WriteModule(const std::string& name, const ModuleBuilder& module) {
        std::vector<uint8_t> bytes = module.Build();
        return Write(name, std::string(bytes.begin(), bytes.end()));
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Leaves musicFile and cueFile unset, so the loader looks for music.mod and music.cue in
    // dataDir unless a test names other files.
    Options ShowFolderOptions() {
        Options options;
        options.headless = true;
        options.dataDir = folder_.string();
        return options;
    }

    fs::path folder_;
};

// A tune whose vibrato uses the random waveform (E43), which libxmp draws from rand().
ModuleBuilder RandomVibratoTune() {
    // Row 0 selects the waveform on channel 0, and rows 1 to 63 then run vibrato (effect 4, speed
    // 8, depth 15) on that channel, so the random draws shape nearly the whole pattern.
    ModuleBuilder module;
    module.Note(0, 0, 0, ModuleBuilder::PeriodC2, 1, 0xE, 0x43);
    module.Note(0, 0, 1, ModuleBuilder::PeriodA2, 1);
    for (int row = 1; row < 64; ++row) module.Effect(0, row, 0, 0x4, 0x8F);
    return module;
}

// Reads four bytes, lowest first; `at + 3` must lie inside the string. Each char goes through
// uint8_t first, because a signed char of 0x80 or more would otherwise extend its sign over the
// higher bytes. Example: 80 BB 00 00 gives 0x0000BB80, which is 48000.
uint32_t Little32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

TEST_F(DemovtLoaderAndWav, ReadsTheBundledFilesFromTheShowFolder) {
    WriteModule("music.mod", ModuleBuilder());
    Write("music.cue", "0 0 set 2 2\n");
    Machine machine;
    std::string error;
    auto loaded = LoadResidentPlayer(machine, ShowFolderOptions(), error);
    ASSERT_TRUE(loaded) << error;
    ASSERT_NE(loaded->player(), nullptr);
    EXPECT_TRUE(loaded->player()->Resident());
    uint8_t marker = 0;
    // Finds the player as a show does: the check answers with ES:DI, and the far pointer four
    // bytes before it leads to the state block, which holds the entry's address at 0x121.
    machine.RunProgram([&] {
        Registers regs;
        regs.ax = PlayerBlock::CheckAx, regs.bx = PlayerBlock::CheckBx, regs.cx = PlayerBlock::CheckCx;
        CallInterrupt(0x2F, regs);
        FarPointer block = PeekFarPointer(regs.es, uint16_t(regs.di - 4));
        CallFar(PeekFarPointer(block.segment, 0x121), PlayerBlock::StartCommand);
        // No wait is needed before this read: row 0's tick is heard as the start command is given,
        // and its cue is applied with it.
        marker = PeekByte(block.segment, 2);
    });
    EXPECT_EQ(marker, 2);  // the cue sheet beside the module
}

// The show folder itself holds no cue sheet here, so the load cannot succeed by picking one up
// from there.
TEST_F(DemovtLoaderAndWav, TakesTheCueSheetBesideAModuleNamedOnTheCommandLine) {
    fs::create_directories(folder_ / "elsewhere");
    WriteModule("elsewhere/tune.mod", ModuleBuilder());
    Write("elsewhere/tune.cue", "# nothing\n");
    Options options = ShowFolderOptions();
    options.musicFile = (folder_ / "elsewhere/tune.mod").string();
    Machine machine;
    std::string error;
    EXPECT_TRUE(LoadResidentPlayer(machine, options, error)) << error;
}

TEST_F(DemovtLoaderAndWav, RefusesBadInputWithOneLineAndLoadsNothing) {
    WriteModule("good.mod", ModuleBuilder());
    Write("good.cue", "0 0 set 1 1\n");
    Write("text.mod", "this is not a module, it is a letter\n");
    Write("empty.mod", "");
    Write("bad.cue", "0 0 set 1 1\n\n0 0 toggle 1 1\n");
    // A directory with a module's name exists and may even open on some systems, so it needs a
    // reason of its own, apart from a missing or an empty file.
    fs::create_directories(folder_ / "folder.mod");
    const std::string f = folder_.string() + "/";
    struct Case {
        std::string music, cue, error;
    };
    const Case cases[] = {
        {f + "missing.mod", f + "good.cue", f + "missing.mod: cannot read the module: No such file or directory"},
        {f + "text.mod", f + "good.cue", f + "text.mod: not a module format that libxmp can play"},
        {f + "empty.mod", f + "good.cue", f + "empty.mod: the file is empty"},
        {f + "folder.mod", f + "good.cue", f + "folder.mod: cannot read the module: it is a directory"},
        {f + "good.mod", f + "missing.cue", f + "missing.cue: cannot read the cue sheet: No such file or directory"},
        {f + "good.mod", f + "bad.cue", f + "bad.cue:3: unknown operation \"toggle\" (expected set or add)"},
    };
    for (const Case& c : cases) {
        // A new machine for each case keeps a vector hooked by one case from hiding in the next
        // one's comparison.
        Machine machine;
        const FarPointer multiplexBefore = machine.GetVector(0x2F);
        Options options = ShowFolderOptions();
        options.musicFile = c.music;
        options.cueFile = c.cue;
        std::string error;
        EXPECT_EQ(LoadResidentPlayer(machine, options, error), nullptr) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(machine.GetVector(0x2F), multiplexBefore) << c.error;  // the show finds no player
    }
}

TEST_F(DemovtLoaderAndWav, NoPlayerLoadsNothingAndReadsNoFile) {
    Options options = ShowFolderOptions();  // no music.mod in the folder at all
    options.noPlayer = true;
    Machine machine;
    const FarPointer multiplexBefore = machine.GetVector(0x2F);
    std::string error;
    // Success without a player is a non-null result whose player() is null; a null result is kept
    // for failure.
    auto loaded = LoadResidentPlayer(machine, options, error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->player(), nullptr);
    EXPECT_EQ(machine.GetVector(0x2F), multiplexBefore);
}

// One headless run: the player is loaded from the folder, plays `ticks` ticks and is stopped.
struct WavRun {
    std::string wav;
    uint64_t ticks = 0;
    uint64_t frames = 0;
};

// The order matters: Boot loads the player, the outputs are open before the first sample, and the
// file is read back only after both the session and the outputs have finished. The session lives
// until the return, so the player's counts can still be read there.
WavRun RunHeadless(const Options& options, uint64_t ticks) {
    Session session(options);
    std::string error;
    EXPECT_TRUE(session.Boot(error)) << error;
    HeadlessOutputs outputs;
    EXPECT_TRUE(outputs.Open(options, error)) << error;
    // EXPECT does not end the function, so a failed boot must leave here. The empty result has 0
    // ticks, which the caller's ASSERT on the tick count catches.
    if (!session.player()) return {};
    ResidentPlayer& player = *session.player();
    HeadlessFrontEnd frontEnd(&outputs, nullptr);
    session.Run(frontEnd, [&] {
        CallFar(PeekFarPointer(player.Segment(), 0x121), PlayerBlock::StartCommand);
        while (player.TicksHeard() < ticks) PeekByte(0, 0);
        // Stopping as soon as the count is reached keeps further ticks out of the file, so its
        // length can be checked exactly.
        CallFar(PeekFarPointer(player.Segment(), 0x121), PlayerBlock::StopCommand);
    });
    session.Finish();
    EXPECT_TRUE(outputs.Finish(error)) << error;
    std::ifstream in(options.wavFile, std::ios::binary);
    return {std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), player.TicksHeard(),
            player.FramesRendered()};
}

TEST_F(DemovtLoaderAndWav, HeadlessWavIsTheSameInEveryRunAndAsLongAsTheTicks) {
    WriteModule("music.mod", RandomVibratoTune());
    Write("music.cue", "");
    Options options = ShowFolderOptions();
    options.wavFile = (folder_ / "first.wav").string();
    // Three seconds of machine time: more than the ring holds, so it must be drained as it goes.
    const uint64_t ticks = 150;
    WavRun first = RunHeadless(options, ticks);
    // Moves the process-wide rand() sequence on between the runs. If the renderer simply continued
    // that sequence, the vibrato and so the bytes would differ.
    for (int i = 0; i < 11; ++i) std::rand();  // whatever else the process draws meanwhile
    options.wavFile = (folder_ / "second.wav").string();
    WavRun second = RunHeadless(options, ticks);

    ASSERT_EQ(first.ticks, ticks);
    EXPECT_EQ(first.frames, ticks * 960);  // 125 BPM: 960 samples a tick
    // 150 ticks of 960 frames are 144000 frames, or 576000 bytes of samples after the 44-byte
    // header. ASSERT also guards the reads at fixed offsets below.
    ASSERT_EQ(first.wav.size(), 44 + first.frames * 4);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two binary files of half a
    // megabyte each.
    EXPECT_TRUE(first.wav == second.wav);
    EXPECT_EQ(first.wav.substr(0, 4), "RIFF");
    // The RIFF length leaves out its own field and the tag before it: 576044 - 8 = 576036.
    EXPECT_EQ(Little32(first.wav, 4), first.wav.size() - 8);
    EXPECT_EQ(first.wav.substr(8, 8), "WAVEfmt ");
    // Two 16-bit fields read as one number: the lower half is the format at offset 20, the upper
    // half the channel count at offset 22.
    EXPECT_EQ(Little32(first.wav, 20), 0x00020001u);  // PCM, 2 channels
    EXPECT_EQ(Little32(first.wav, 24), 48000u);
    EXPECT_EQ(Little32(first.wav, 28), 48000u * 4);
    EXPECT_EQ(Little32(first.wav, 32), 0x00100004u);  // 4 bytes a frame, 16 bits a sample
    EXPECT_EQ(first.wav.substr(36, 4), "data");
    EXPECT_EQ(Little32(first.wav, 40), first.frames * 4);
    // The search starts past the header, whose bytes are not all zero. Without this check, two
    // equally silent files would pass everything above.
    EXPECT_NE(first.wav.find_first_not_of('\0', 44), std::string::npos);  // not silence
}

TEST_F(DemovtLoaderAndWav, ReportsAWavFileThatCannotBeWritten) {
    WriteModule("music.mod", ModuleBuilder());
    Write("music.cue", "");
    Options options = ShowFolderOptions();
    // The missing parent folder makes opening fail at once, so the error is reported before any
    // session has run.
    options.wavFile = (folder_ / "no-such-folder" / "out.wav").string();
    HeadlessOutputs outputs;
    std::string error;
    EXPECT_FALSE(outputs.Open(options, error));
    EXPECT_EQ(error, "cannot write " + options.wavFile + ": No such file or directory");
}

}  // namespace
