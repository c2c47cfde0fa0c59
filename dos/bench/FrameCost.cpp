// FRAMECST: what each part of a box frame costs on the DOS machine it runs on, timed with the
// PIT's channel 0 (1,193,182 counts a second, read back by latching). Each part runs 20 times
// on the show's own pages and tables after the show's set-up; the line gives microseconds per
// run. At DOSBox's cycles=fixed N, N / 1000 cycles pass in a microsecond. The channel counts
// down by two, once round in 27.5 ms: a part that takes longer reads short.
#include "dos/machine/ProgramMemory.h"
#include "machine/RealMode.h"
#include "runtime/Runtime.h"
#include "show/Boxes.h"
#include "show/GlyphText.h"
#include "show/MainBlock.h"
#include "show/ShowData.h"
#include "vga/VgaGraphics.h"

namespace {
constexpr int Runs = 20;

// Channel 0 counts down; latch it and read the low byte, then the high byte.
uint16_t PitCount() {
    DisableInterrupts();
    OutPort(0x43, 0x00);
    const uint8_t low = InPort(0x40);
    const uint8_t high = InPort(0x40);
    EnableInterrupts();
    return uint16_t(low | (high << 8));
}

// Time of `part` in PIT counts, one run at a time so that no run spans a whole count cycle.
template <typename Part>
uint32_t Measure(Part part) {
    uint32_t total = 0;
    for (int i = 0; i < Runs; ++i) {
        const uint16_t start = PitCount();
        part();
        total += uint16_t(start - PitCount());
    }
    return total;
}

void Report(const char* name, uint32_t counts) {
    // microseconds per run = counts / 2 * 1,000,000 / 1,193,182 / Runs
    const uint32_t microseconds = counts * 419 / 1000 / Runs;  // 20 runs of at most 65535 counts fit
    ShortString line(name);
    char digits[10];
    int n = 0;
    uint32_t rest = microseconds;
    do {
        digits[n++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (n > 0 && line.length < 255) line.chars[line.length++] = digits[--n];
    const char* unit = " us";
    while (*unit && line.length < 255) line.chars[line.length++] = *unit++;
    WriteLine(line);
}
}  // namespace

// In place of DosMain (the linker takes this as it); the program has no constructors to run.
extern "C" [[noreturn]] void FrameCostMain() {
    FindProgramMemory();
    ResetVgaGlobals();
    ResetShowGlobals();
    InitRuntime();
    SetUpShow();
    FillCentredBox(160, 100, 320, 200, 1, BackdropPage);
    const ShortString title("zove at quelmarta 9");
    const ShortString greeting("greetings are for all spanish scene");
    Report("backdrop copy to the work page: ", Measure([] { CopyPage(BackdropPage, WorkPage); }));
    Report("fourteen boxes, moved and drawn: ", Measure([] { MoveAndDrawBoxes(WorkPage); }));
    for (int i = 1; i <= BoxCount; ++i) {
        Boxes[i].Width = int16_t(Boxes[i].Width + 30);
        Boxes[i].Height = int16_t(Boxes[i].Height + 30);
    }
    Report("fourteen boxes grown by 30 (a pulse): ", Measure([] { MoveAndDrawBoxes(WorkPage); }));
    Report("a title text: ", Measure([&] { DrawGlyphText(20, 170, 20, WorkPage, title); }));
    Report("a greeting on the wave: ", Measure([&] { DrawWaveText(100, 0, greeting, WorkPage); }));
    Report("bands of 100 rows (the opening's first): ", Measure([] {
        HorizontalLines(1, 100, 0, 320, 9, WorkPage);
        HorizontalLines(100, 199, 0, 320, 9, WorkPage);
    }));
    Report("work page copy to the screen: ", Measure([] { CopyPage(WorkPage, ScreenPage); }));
    SetTextMode();
    Halt(0);
}
