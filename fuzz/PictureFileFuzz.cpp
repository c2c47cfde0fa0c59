// LoadPicture, run by a machine whose folder holds the input as 001.bmp: a file of any length and
// content either loads (the rows upright in the page, the colour table as a 6-bit palette, the
// scratch block given back, the file closed) or, when it is shorter than a picture, ends the
// program with the runtime error report and code 100. Never a crash, a hang or another end.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/ScratchFolder.h"
#include "machine/Dos.h"
#include "machine/Machine.h"
#include "runtime/Runtime.h"
#include "vga/VgaGraphics.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t Page = 0x0A00;  // below the heap, so that only the scratch block is taken from it
constexpr FarPointer Palette{0x0020, 0x1C00};
constexpr size_t HeaderBytes = 54, TableBytes = 1024, PixelBytes = 64000;
constexpr size_t PictureBytes = HeaderBytes + TableBytes + PixelBytes;

[[noreturn]] void Fail(const char* what, size_t size) {
    std::fprintf(stderr, "PictureFileFuzz: %s (a file of %zu bytes)\n", what, size);
    std::abort();
}

const fs::path& Folder() {
    static const ScratchFolder folder("picture-fuzz");
    return folder.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::ofstream(Folder() / "001.bmp", std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    // One machine for every input, reset before each: building one costs far more than a run.
    static std::string console;
    static Machine& machine = *new Machine([] {
        MachineConfig config;
        config.currentDirectory = Folder().string();
        config.consoleOutput = [](const std::string& text) { console += text; };
        return config;
    }());
    const MachineConfig& config = machine.config();
    console.clear();
    machine.Reset();
    int32_t freeBefore = -1, freeAfter = -1;
    const int exitCode = machine.RunProgram([&] {
        ResetVgaGlobals();
        InitRuntime(config.heapBytes);
        for (int y = 0; y < 200; ++y) RowOffset[y] = uint16_t(y * 320);
        freeBefore = MemAvail();
        LoadPicture("001.bmp", Page, Palette);
        freeAfter = MemAvail();
    });

    if (machine.dos().OpenFiles() != 0 && exitCode == 0) Fail("the file was left open", size);
    if (size < PictureBytes) {
        if (exitCode != 100) Fail("a short file did not end with code 100", size);
        if (console.rfind("Runtime error 100 at ", 0) != 0 || console.back() != '\n') Fail("no runtime error report", size);
        return 0;
    }
    if (exitCode != 0) Fail("a whole picture did not load", size);
    if (!console.empty()) Fail("loading wrote to the console", size);
    if (freeAfter != freeBefore) Fail("the scratch block was not given back", size);
    // The checks compare whole rows: byte by byte they cost more than the load they check.
    Memory& memory = machine.memory();
    uint8_t palette[3 * 256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* entry = data + HeaderBytes + 4 * i;  // blue, green, red, reserved
        palette[3 * i] = entry[2] >> 2;
        palette[3 * i + 1] = entry[1] >> 2;
        palette[3 * i + 2] = entry[0] >> 2;
    }
    if (std::memcmp(memory.Linear(LinearAddress(Palette.segment, Palette.offset)), palette, sizeof palette) != 0)
        Fail("the palette is not the colour table", size);
    const uint8_t* pixels = data + HeaderBytes + TableBytes;
    for (int row = 0; row < 200; ++row)
        if (std::memcmp(memory.Linear(LinearAddress(Page, uint16_t(row * 320))), pixels + (199 - row) * 320, 320) != 0)
            Fail("the page is not the file's rows upright", size);
    return 0;
}
