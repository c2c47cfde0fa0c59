// The runtime's generator, its file I/O with the I/O check and the runtime error report, Halt,
// console lines and the keyboard test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/Dos.h"
#include "machine/Keyboard.h"
#include "machine/Machine.h"
#include "runtime/Runtime.h"
#include "tests/support/MachineFixture.h"

namespace {

TEST(RuntimeRandom, FirstSeedsAndValuesFromSeedZero) {
    RandomSeed = 0;
    // RandomBelow's return value is dropped here, as only the seed it leaves behind is compared.
    // From 0 the step seed * 0x08088405 + 1 gives 1, then 0x08088406.
    std::vector<uint32_t> seeds;
    for (int i = 0; i < 3; ++i) {
        RandomBelow(4);
        seeds.push_back(RandomSeed);
    }
    EXPECT_EQ(seeds, (std::vector<uint32_t>{0x00000001u, 0x08088406u, 0xDC6DAC1Fu}));

    // Back to zero, so the ten draws use the seeds checked above. The third, 0xDC6DAC1F, has both
    // top bits set, so times 4 its high half is 3 and the value is 4.
    RandomSeed = 0;
    std::vector<int> values;
    for (int i = 0; i < 10; ++i) values.push_back(RandomBelow(4) + 1);
    EXPECT_EQ(values, (std::vector<int>{1, 1, 4, 1, 2, 3, 2, 1, 2, 2}));
}

TEST(RuntimeRandom, TheResultIsTheHighHalfOfSeedTimesN) {
    RandomSeed = 0x7FFFFFFFu;
    // Unsigned 32-bit arithmetic wraps here as the generator must; the product with 1000 below is
    // widened to 64 bits first, or its high half would be lost.
    const uint32_t next = 0x7FFFFFFFu * 0x08088405u + 1u;
    EXPECT_EQ(RandomBelow(1000), uint16_t((uint64_t(next) * 1000) >> 32));
    EXPECT_EQ(RandomSeed, next);
    EXPECT_EQ(RandomBelow(1), 0);
}

TEST(RuntimeStartUp, ZeroesTheGeneratorAndTheIoResult) {
    MachineFixture pc;
    // Set after the fixture is built and before Run, so the zeros seen inside must come from the
    // program's start. The locals begin at 99 to show that the body ran.
    RandomSeed = 1234;
    InOutRes = 2;
    uint32_t seed = 99;
    uint16_t result = 99;
    pc.Run([&] {
        seed = RandomSeed;
        result = InOutRes;
    });
    EXPECT_EQ(seed, 0u);
    EXPECT_EQ(result, 0);
}

// A picture-loader-like sequence: open, read a header, close, each followed by its I/O check.
void ReadHeader(const char* name, uint16_t bytes) {
    // A failed step is reported by the check right after it, which ends the program, so the text
    // given to IoCheck names the step and the later ones never run.
    DosFile file;
    OpenFileForReading(file, name);
    IoCheck("ReadHeader open");
    BlockRead(file, FarPointer{0, 0x3000}, bytes);
    IoCheck("ReadHeader read");
    CloseFile(file);
    IoCheck("ReadHeader close");
}

TEST(RuntimeFileIo, FailuresEndTheProgramWithTheReportAndTheErrorNumber) {
    struct Case {
        const char* name;
        uint16_t bytes;
        int exitCode;
        const char* report;
    };
    const Case cases[] = {
        {"head.bin", 54, 0, ""},
        {"HEAD.BIN", 54, 0, ""},
        {"missing.bin", 54, 2, "Runtime error 002 at ReadHeader open.\r\n"},
        {"..\\head.bin", 54, 3, "Runtime error 003 at ReadHeader open.\r\n"},
        {"sub", 54, 5, "Runtime error 005 at ReadHeader open.\r\n"},
        {"head.bin", 55, 100, "Runtime error 100 at ReadHeader read.\r\n"},
    };
    for (const Case& c : cases) {
        // A new machine for each case, so bytes read by an earlier case can't satisfy the memory
        // check below.
        MachineFixture pc;
        pc.WriteFile("head.bin", std::string(54, 'h'));
        // Makes "sub" a folder, which the fifth case then tries to open as a file.
        pc.WriteFile("sub/inner", "x");
        const int exitCode = pc.Run([&] {
            ReadHeader(c.name, c.bytes);
            WriteLine("done");
        });
        EXPECT_EQ(exitCode, c.exitCode) << c.name;
        EXPECT_EQ(pc.Console(), c.exitCode ? std::string(c.report) : std::string("done\r\n")) << c.name;
        // Exit codes 2, 3 and 5 stop at the open, so memory stays 0. With 100 the file is one byte
        // short of the 55 asked for, yet the bytes it has are already stored.
        EXPECT_EQ(pc.machine().memory().Read8(0x3000, 0), c.exitCode == 2 || c.exitCode == 3 || c.exitCode == 5 ? 0 : 'h');
    }
}

TEST(RuntimeFileIo, AfterAnUncheckedFailureLaterOperationsDoNothing) {
    MachineFixture pc;
    pc.WriteFile("a.bin", "abc");
    uint16_t resultAfterFailedOpen = 0;
    const int exitCode = pc.Run([&] {
        DosFile missing, present;
        OpenFileForReading(missing, "nothere");
        OpenFileForReading(present, "a.bin");  // skipped: the first error is still pending
        resultAfterFailedOpen = InOutRes;
        // The report names this check, though the error number comes from the first open.
        IoCheck("second open");
    });
    EXPECT_EQ(resultAfterFailedOpen, 2);
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(pc.machine().dos().OpenFiles(), 0);
    EXPECT_EQ(pc.Console(), "Runtime error 002 at second open.\r\n");
}

TEST(RuntimeHalt, EndsTheProgramOnTheSpotWithItsExitCode) {
    MachineFixture pc;
    bool after = false;
    const int exitCode = pc.Run([&] {
        WriteLine("DEMOVT not detected!");
        Halt(1);
        after = true;
    });
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(after);
    EXPECT_EQ(pc.Console(), "DEMOVT not detected!\r\n");
}

TEST(RuntimeConsole, AFullLengthLineIsWrittenWhole) {
    MachineFixture pc;
    const std::string longText(300, 'x');
    pc.Run([&] { WriteLine(longText.c_str()); });
    EXPECT_EQ(pc.Console(), std::string(255, 'x') + "\r\n");  // a string holds 255 characters
}

TEST(RuntimeCrt, KeyWaitingFollowsTheBiosBufferAndNeverEmptiesIt) {
    MachineFixture pc;
    std::vector<bool> seen;
    pc.Run([&] {
        seen.push_back(KeyWaiting());
        pc.machine().keyboard().Store(0x01, 0x1B);
        // Asked twice after one key: the second true shows that the first call left the key in
        // place.
        seen.push_back(KeyWaiting());
        seen.push_back(KeyWaiting());
    });
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(pc.machine().keyboard().WaitingKeys(), 1);
}

}  // namespace
