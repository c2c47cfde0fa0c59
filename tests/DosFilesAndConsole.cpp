// DOS through INT 21h: files in the host folder that is the current directory, the error codes,
// console output, exit, and the memory that resident programs take.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/Dos.h"
#include "machine/Machine.h"
#include "machine/RealMode.h"
#include "tests/support/MachineFixture.h"

namespace {

// Each test runs its DOS calls inside a program on the emulated machine, keeps the returned
// registers in locals, and checks them once the run is over. The helpers place names and buffers
// in emulated memory and raise INT 21h; a set carry flag means AX holds an error code, a clear one
// that it holds the result. Names and buffers sit in segments 64 KiB apart, so no offset in one
// reaches the other.
constexpr uint16_t NameSegment = 0x3000;
constexpr uint16_t BufferSegment = 0x4000;

// INT 21h AX=3D00h+mode with the name at 3000:0000; AX and CF as DOS leaves them.
Registers Open(const std::string& name, uint8_t mode = 0) {
    for (size_t i = 0; i < name.size(); ++i) PokeByte(NameSegment, uint16_t(i), uint8_t(name[i]));
    // DOS reads the name up to a zero byte; without it a short name would run on into whatever a
    // longer one left behind it.
    PokeByte(NameSegment, uint16_t(name.size()), 0);
    Registers regs;
    regs.ax = uint16_t(0x3D00 | mode);
    regs.ds = NameSegment;
    regs.dx = 0;
    CallInterrupt(0x21, regs);
    return regs;
}

// Takes no ES, so a call that needs it, such as freeing memory, has to fill its own Registers.
Registers DosCall(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t ds = 0, uint16_t dx = 0) {
    Registers regs;
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.ds = ds;
    regs.dx = dx;
    CallInterrupt(0x21, regs);
    return regs;
}

// Gives every test a fresh folder holding a file, a subfolder with a file, an empty folder, and
// two links whose targets lie beside the folder, not in it.
class DosFiles : public ::testing::Test {
protected:
    void SetUp() override {
        pc_.WriteFile("001.BMP", "picture one");
        pc_.WriteFile("Pics/Inner.txt", "inner");
        std::filesystem::create_directory(pc_.directory() / "folder");
        // Built from the folder's own name and put next to it, so that "..\" plus the file name
        // really leads to an existing file.
        outside_ = pc_.directory().parent_path() / (pc_.directory().filename().string() + "-outside.txt");
        std::ofstream(outside_) << "outside";
        std::filesystem::create_symlink(outside_, pc_.directory() / "escape.bmp");
        // A linked folder outside, holding a file: its contents must not show through the link.
        outsideFolder_ = pc_.directory().parent_path() / (pc_.directory().filename().string() + "-outside");
        std::filesystem::create_directory(outsideFolder_);
        std::ofstream(outsideFolder_ / "secret.txt") << "secret";
        std::filesystem::create_directory_symlink(outsideFolder_, pc_.directory() / "outdir");
    }
    // The link targets lie beyond the fixture's folder, so they are removed here by hand.
    void TearDown() override {
        std::filesystem::remove(outside_);
        std::filesystem::remove_all(outsideFolder_);
    }

    MachineFixture pc_;
    std::filesystem::path outside_, outsideFolder_;
};

TEST_F(DosFiles, NamesMatchWithoutCaseAndNothingLeavesTheFolder) {
    struct Case {
        std::string name;
        uint8_t mode;
        uint16_t error;  // 0: opens
    };
    const std::string outsideName = "..\\" + outside_.filename().string();
    // Error 2 is a missing file in a folder that exists, 3 a path that cannot be followed, 5 a
    // thing found but not openable that way. So "001.bmp\x" gives 3, because a file stands where a
    // folder is needed, and "pics\..\001.bmp" gives 3 although it would end inside the folder.
    // Both names under "outdir" give the same 3, whether the file exists or not.
    const Case cases[] = {
        {"001.bmp", 0, 0},
        {"001.BMP", 0, 0},
        {"c:001.bmp", 0, 0},
        {"C:001.Bmp", 0, 0},
        {".\\001.bmp", 0, 0},
        {"pics\\inner.txt", 0, 0},
        {"PICS/INNER.TXT", 0, 0},
        {"missing.bmp", 0, 2},
        {"", 0, 2},
        {"nodir\\001.bmp", 0, 3},
        {"001.bmp\\x", 0, 3},
        {outsideName, 0, 3},
        {"..\\x", 0, 3},
        {"pics\\..\\001.bmp", 0, 3},
        {"\\001.bmp", 0, 3},
        {"/tmp/001.bmp", 0, 3},
        {"c:\\001.bmp", 0, 3},
        {"d:001.bmp", 0, 3},
        {"pics\\", 0, 3},
        {"folder", 0, 5},
        {"escape.bmp", 0, 5},
        {"outdir\\secret.txt", 0, 3},
        {"outdir\\nothing.txt", 0, 3},
        {"outdir", 0, 5},
        {"001.bmp", 1, 5},
        {"001.bmp", 2, 5},
    };
    for (const Case& c : cases) {
        Registers regs;
        pc_.Run([&] {
            regs = Open(c.name, c.mode);
            // Closes within the same run but keeps the registers of the open, which are what is
            // checked; a handle left open would spoil the final count of 0.
            if (!regs.carry()) DosCall(0x3E00, regs.ax);
        });
        if (c.error == 0) {
            EXPECT_FALSE(regs.carry()) << c.name << " gave error " << regs.ax;
            // Handles 0 to 4 are DOS's standard devices, so a file's handle starts at 5.
            EXPECT_GE(regs.ax, 5) << c.name;
        } else {
            EXPECT_TRUE(regs.carry()) << c.name;
            EXPECT_EQ(regs.ax, c.error) << c.name;
        }
    }
    EXPECT_EQ(pc_.machine().dos().OpenFiles(), 0);
}

TEST_F(DosFiles, ReadDeliversTheBytesAndTellsHowManyAtTheEnd) {
    Registers first, second, atEnd;
    pc_.Run([&] {
        const uint16_t handle = Open("001.bmp").ax;
        first = DosCall(0x3F00, handle, 7, BufferSegment, 0x0010);
        // Offset 0x17 is 0x10 + 7, right behind the first read, so the two parts join up in
        // memory. Only 4 of the 100 bytes asked for are left, and a short read is no error.
        second = DosCall(0x3F00, handle, 100, BufferSegment, 0x0017);
        // At the end of the file AX is 0; its buffer lies apart, so it could not disturb the bytes
        // compared below.
        atEnd = DosCall(0x3F00, handle, 100, BufferSegment, 0x0100);
        DosCall(0x3E00, handle);
    });
    EXPECT_EQ(first.ax, 7);
    EXPECT_EQ(second.ax, 4);  // "picture one" has 11 bytes
    EXPECT_FALSE(second.carry());
    EXPECT_EQ(atEnd.ax, 0);
    std::string read;
    for (uint16_t i = 0; i < 11; ++i) read += char(pc_.machine().memory().Read8(BufferSegment, uint16_t(0x10 + i)));
    EXPECT_EQ(read, "picture one");
}

TEST_F(DosFiles, HandleErrorsAndTooManyOpenFiles) {
    std::vector<Registers> opens;
    Registers badRead, badClose, secondClose, writeToFile;
    pc_.Run([&] {
        // The same file may be open many times, each with its own handle: 16 opens succeed and the
        // 17th gives error 4.
        for (int i = 0; i < 17; ++i) opens.push_back(Open("001.bmp"));
        badRead = DosCall(0x3F00, 99, 1, BufferSegment, 0);
        badClose = DosCall(0x3E00, 99);
        // Must come before the close, since a closed handle would give error 6 instead of the 5
        // for a file opened for reading.
        writeToFile = DosCall(0x4000, opens[0].ax, 1, BufferSegment, 0);
        DosCall(0x3E00, opens[0].ax);
        secondClose = DosCall(0x3E00, opens[0].ax);
    });
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(opens[size_t(i)].carry()) << i;
    EXPECT_TRUE(opens[16].carry());
    EXPECT_EQ(opens[16].ax, 4);
    EXPECT_EQ(badRead.ax, 6);
    EXPECT_TRUE(badRead.carry());
    EXPECT_EQ(badClose.ax, 6);
    EXPECT_EQ(secondClose.ax, 6);
    EXPECT_EQ(writeToFile.ax, 5);
    // 16 opened less the one closed; the failed second close takes nothing off the count.
    EXPECT_EQ(pc_.machine().dos().OpenFiles(), 15);
}

TEST(DosConsole, WritesOnHandleOneAndDollarStringsReachTheConsole) {
    MachineFixture pc;
    Registers written;
    const int exitCode = pc.Run([&] {
        const std::string text = "Hello\r\n";
        for (size_t i = 0; i < text.size(); ++i) PokeByte(0x3000, uint16_t(i), uint8_t(text[i]));
        written = DosCall(0x4000, 1, uint16_t(text.size()), 0x3000, 0);
        const std::string dollar = "DOS$ignored";
        for (size_t i = 0; i < dollar.size(); ++i) PokeByte(0x3000, uint16_t(0x100 + i), uint8_t(dollar[i]));
        DosCall(0x0900, 0, 0, 0x3000, 0x100);
        // AH=4Ch ends the program at once with AL as the exit code, here 0x2A.
        DosCall(0x4C2A);
        DosCall(0x0900, 0, 0, 0x3000, 0x100);  // never reached
    });
    EXPECT_EQ(exitCode, 0x2A);
    EXPECT_EQ(written.ax, 7);
    EXPECT_FALSE(written.carry());
    // The dollar sign ends the string and is not printed; a second "DOS" would show that the
    // program ran on after its exit.
    EXPECT_EQ(pc.Console(), "Hello\r\nDOS");
    EXPECT_EQ(pc.machine().dos().ConsoleText(), "Hello\r\nDOS");
}

TEST(DosMemory, ResidentProgramsGetParagraphsBelowTheProgram) {
    MachineFixture pc;
    Registers first, second, tooMuch, freed, freedAgain;
    pc.Run([&] {
        // Sizes are in paragraphs of 16 bytes: 0x100 is 4096 bytes, 0x20 is 512.
        first = DosCall(0x4800, 0x0100);
        second = DosCall(0x4800, 0x0020);
        tooMuch = DosCall(0x4800, 0xF000);
        Registers free;
        free.ax = 0x4900;
        free.es = first.ax;
        CallInterrupt(0x21, free);
        freed = free;
        Registers again = free;
        // ES still names the block just freed; only the function number has to be set again.
        again.ax = 0x4900;
        CallInterrupt(0x21, again);
        freedAgain = again;
    });
    EXPECT_EQ(first.ax, Dos::ResidentArenaSegment);
    // Blocks follow each other directly, with no paragraph between them.
    EXPECT_EQ(second.ax, Dos::ResidentArenaSegment + 0x100);
    EXPECT_TRUE(tooMuch.carry());
    EXPECT_EQ(tooMuch.ax, 8);
    // A refused request reports in BX the largest block to be had: the whole arena less the 0x100
    // + 0x20 paragraphs taken.
    EXPECT_EQ(tooMuch.bx, Dos::ResidentArenaEndSegment - Dos::ResidentArenaSegment - 0x120);
    EXPECT_FALSE(freed.carry());
    EXPECT_TRUE(freedAgain.carry());
    EXPECT_EQ(freedAgain.ax, 9);
    EXPECT_LE(Dos::ResidentArenaEndSegment, Dos::ProgramSegment);
}

}  // namespace
