// The console as a user's terminal expects it, and DOS names and files that fail: the show's
// CR LF reaches standard output as LF; a console write that the host refuses (standard output
// read-only or closed, or full) ends the program through the I/O check with the DOS error as exit
// code; a name longer than DOS takes is an error, not another, shorter name; and after a runtime
// error the host names the file DOS could not open or read.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "machine/Dos.h"
#include "machine/Machine.h"
#include "machine/RealMode.h"
#include "runtime/Console.h"
#include "runtime/FileIo.h"
#include "runtime/ShortString.h"
#include "tests/BadInputRun.h"
#include "tests/support/MachineFixture.h"

namespace {

using namespace badinput;

TEST(ConsoleOnTheHost, LineEndsAreTheHostsSoThatLineToolsFindTheLine) {
    ShowFolder folder;
    const Ran ran = RunDemo({"--headless", "--no-player", "--dir", folder.str()});
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.out, "DEMOVT not detected!\n");  // as `grep -x` needs it
}

// Standard output that takes no byte: a descriptor open for reading only answers every write
// with EBADF, as a closed one does, without the risk that the program's next file takes its
// number. DOS error 6 (invalid handle) is the exit code; the report cannot be written either.
TEST(ConsoleOnTheHost, WriteThatFailsEndsTheProgramWithTheDosError) {
    ShowFolder folder;
    folder.Write("stdout", "");
    const int readOnly = open((folder / "stdout").c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    RunOptions options;
    options.outputFd = readOnly;
    options.timeLimit = std::chrono::minutes(1);
    const ProgramRun run = RunProgram({DEMO_BINARY, "--headless", "--no-player", "--dir", folder.str()}, {}, options);
    close(readOnly);
    ASSERT_TRUE(run.started) << run.startError;
    EXPECT_EQ(run.exitCode, 6);
    EXPECT_EQ(run.err, "");
}

// A full disk takes fewer bytes than asked: the language's I/O check makes that error 101.
TEST(ConsoleOnTheHost, FullOutputEndsTheProgramWithDiskWriteError) {
    ShowFolder folder;
    RunOptions options;
    options.outputFile = folder / "stdout";
    options.fileSizeLimit = 0;
    options.timeLimit = std::chrono::minutes(1);
    const ProgramRun run = RunProgram({DEMO_BINARY, "--headless", "--no-player", "--dir", folder.str()}, {}, options);
    ASSERT_TRUE(run.started) << run.startError;
    EXPECT_EQ(run.exitCode, 101);
    EXPECT_EQ(ReadFile(folder / "stdout"), "");
}

// The DOS side of the console keeps CR LF (it is what the program wrote); only the host's
// standard output takes LF.
TEST(ConsoleOnTheHost, DosKeepsWhatTheProgramWrote) {
    MachineFixture pc;
    pc.Run([] { WriteLine("two\rthree"); });
    EXPECT_EQ(pc.machine().dos().ConsoleText(), "two\rthree\r\n");
}

// A name past 127 characters and its NUL would be cut to the first 128 on the way in, and a
// file of that shorter name would open in its place.
TEST(DosNames, LongerThanDosTakesIsPathNotFoundNotAShorterName) {
    MachineFixture pc;
    const std::string cut(128, 'a'), longName(200, 'a');
    pc.WriteFile(cut, "the wrong file");
    pc.WriteFile(std::string(127, 'b'), "the longest name");
    uint16_t longError = 0, longestHandle = 0;
    bool longestCarry = true;
    pc.Run([&] {
        auto open = [](const std::string& name, bool& carry) {
            for (size_t i = 0; i < name.size(); ++i) PokeByte(0x3000, uint16_t(i), uint8_t(name[i]));
            PokeByte(0x3000, uint16_t(name.size()), 0);
            Registers regs;
            regs.ax = 0x3D00;
            regs.ds = 0x3000;
            regs.dx = 0;
            CallInterrupt(0x21, regs);
            carry = regs.carry();
            return regs.ax;
        };
        bool carry = false;
        longError = open(longName, carry);
        EXPECT_TRUE(carry);
        longestHandle = open(std::string(127, 'b'), longestCarry);
    });
    EXPECT_EQ(longError, 3);
    EXPECT_FALSE(longestCarry) << "a name of 127 characters is a DOS name";
    EXPECT_GE(longestHandle, 5);
    EXPECT_EQ(pc.machine().dos().LastFileFailure().why, "");
}

// What DOS records for the host: the failure of the last file operation, gone once one works.
TEST(DosNames, TheLastFailedOpenOrReadIsKeptUntilAnOperationWorks) {
    MachineFixture pc;
    pc.WriteFile("short.bin", "abc");
    std::filesystem::create_directory(pc.directory() / "sub");
    struct Step {
        std::function<void()> run;
        Dos::FileFailure expected;
    };
    DosFile file;
    const Step steps[] = {
        {[] { DosFile f; OpenFileForReading(f, ShortString("missing.bmp")); InOutRes = 0; }, {"missing.bmp", "no such file"}},
        {[] { DosFile f; OpenFileForReading(f, ShortString("sub")); InOutRes = 0; }, {"sub", "is a folder"}},
        {[] { DosFile f; OpenFileForReading(f, ShortString("..\\x.bmp")); InOutRes = 0; }, {"..\\x.bmp", "is outside the show's folder"}},
        {[] { DosFile f; OpenFileForReading(f, ShortString("nope\\x.bmp")); InOutRes = 0; }, {"nope\\x.bmp", "no such folder"}},
        {[&] { OpenFileForReading(file, ShortString("SHORT.BIN")); }, {"", ""}},
        {[&] { BlockRead(file, FarPointer{0, 0x4000}, 2); }, {"", ""}},
        {[&] { BlockRead(file, FarPointer{0, 0x4000}, 5); InOutRes = 0; }, {"SHORT.BIN", "is too short: it ends after 3 bytes"}},
        {[&] { CloseFile(file); }, {"", ""}},
    };
    for (const Step& step : steps) {
        pc.Run(step.run);
        const Dos::FileFailure& failure = pc.machine().dos().LastFileFailure();
        EXPECT_EQ(failure.name, step.expected.name);
        EXPECT_EQ(failure.why, step.expected.why) << step.expected.name;
    }
}

}  // namespace
