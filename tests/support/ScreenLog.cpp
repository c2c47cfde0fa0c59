/*
 * Observes the machine's block moves and describes each full page copied to the screen by reading
 * the frame buffer back. The test pictures are made to suit this: each is one solid colour, so a
 * uniform screen tells which picture it is. ShowMachine joins the two, writing the pictures first,
 * then making the machine that works in their folder, then the log that watches it.
 */
#include "tests/support/ScreenLog.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "machine/VgaCard.h"
#include "show/ShowData.h"

namespace {

constexpr uint8_t Black = 9;

bool RowIs(const uint8_t* screen, int row, int columns, uint8_t colour) {
    for (int x = 0; x < columns; ++x)
        if (screen[row * 320 + x] != colour) return false;
    return true;
}

// Measured on columns that no box reaches (the boxes stay right of column 33), so that bands
// under the boxes count as well as bands over them.
int BandHeight(const uint8_t* screen, int columns) {
    // Counting starts at row 1, so row 0 has no say in the result.
    int h = 0;
    while (h + 1 <= 100 && RowIs(screen, h + 1, columns, Black)) ++h;
    if (h == 0) return 0;
    // The bottom band must be at least as high as the top one: for h = 20, rows 180 to 199. One
    // row there that is not black makes the result 0.
    for (int row = 200 - h; row <= 199; ++row)
        if (!RowIs(screen, row, columns, Black)) return 0;
    return h;
}

void Describe(ScreenCopy& copy, const uint8_t* screen) {
    copy.bandHeight = BandHeight(screen, 32);
    copy.bandsOverBoxes = copy.bandHeight > 0 && BandHeight(screen, 320) == copy.bandHeight;
    bool seen[256] = {};
    for (int i = 0; i < 64000; ++i) seen[screen[i]] = true;
    for (int c = 10; c <= 49; ++c) {
        if (!seen[c]) continue;
        // The first ramp colour found is kept; a second turns it into -2, which further ones leave
        // as it is.
        copy.titleColour = copy.titleColour == -1 ? c : -2;
    }
    copy.waveText = seen[60];
    int colours = 0, only = -1;
    for (int c = 0; c < 256; ++c)
        if (seen[c]) ++colours, only = c;
    // A screen filled with 107 is picture 7; a single pixel of another colour leaves picture at 0.
    if (colours == 1 && only > 100 && only <= 112) copy.picture = only - 100;
}

}  // namespace

ScreenLog::ScreenLog(Machine& machine) : machine_(machine) {
    machine_.SetBlockMoveObserver([this](FarPointer source, FarPointer destination, uint32_t bytes) {
        if (destination.segment != 0xA000 || destination.offset != 0 || bytes != 64000) return;
        ScreenCopy copy;
        copy.time = machine_.Now();
        copy.source = source.segment;
        // The quotient numbers the refresh period and the remainder is the time since it began,
        // which is then compared with the start of the retrace.
        copy.displayFrame = copy.time / FrameDuration;
        const ClockTime inFrame = copy.time % FrameDuration;
        copy.afterRetraceStart = inFrame >= RetraceFirstLine * LineDuration;
        copy.box1Width = Boxes[1].Width;
        Describe(copy, machine_.memory().Linear(0xA0000));
        copies_.push_back(copy);
        // Runs after the copy is stored, so a reaction already finds it in Copies().
        if (reaction_) reaction_(copies_.back());
    });
}

int ScreenLog::FindPicture(int k, size_t from) const {
    for (size_t i = from; i < copies_.size(); ++i)
        if (copies_[i].picture == k) return int(i);
    return -1;
}

std::vector<uint8_t> SolidPictureFile(uint8_t colour, size_t length) {
    std::vector<uint8_t> file(65078, 0);
    file[0] = 'B';
    file[1] = 'M';
    for (int i = 0; i < 256; ++i) {  // a grey ramp, and the picture's own colour in red
        file[54 + 4 * i] = file[54 + 4 * i + 1] = file[54 + 4 * i + 2] = uint8_t(i);
    }
    // Entries are blue, green, red, unused, so + 2 is red: for colour 101 that is byte 54 + 404 +
    // 2 = 460. The loader's shift by two turns 0xFC into the full 63.
    file[54 + 4 * colour + 2] = 0xFC;
    for (size_t i = 1078; i < file.size(); ++i) file[i] = colour;
    // A smaller length cuts the finished file short, and a larger one pads it with the colour.
    file.resize(length, colour);
    return file;
}

void WriteTestPictures(const std::filesystem::path& folder) {
    for (int k = 1; k <= 12; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.bmp", k);
        const std::vector<uint8_t> bytes = SolidPictureFile(PictureColour(k));
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

ShowMachine::ShowMachine() {
    WriteTestPictures(folder);
    MachineConfig config;
    config.currentDirectory = folder.string();
    config.consoleOutput = [this](const std::string& text) { console += text; };
    machine = std::make_unique<Machine>(config);
    screen = std::make_unique<ScreenLog>(*machine);
}

ShowMachine::~ShowMachine() {
    // The log holds a reference to the machine, so it goes first.
    screen.reset();
    machine.reset();
}
