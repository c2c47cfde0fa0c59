// FillRows, the rows of a box in one call: the machine ends in the state that the same rows
// stored one block store at a time would give it, in memory and in time, whether an interrupt
// falls before the fill, inside it, on its last store or after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "machine/Machine.h"
#include "machine/MachineCosts.h"
#include "machine/RealMode.h"
#include "tests/support/MachineFixture.h"

namespace {

constexpr uint16_t Page = 0x3000;
constexpr uint16_t Limit = 64000;
constexpr uint8_t Ink = 0x5C;
// Rows as the show's table has them, and three that the limit cuts: one that runs past it, one
// that starts beyond it and one whose run wraps past FFFFh to offset 0.
const std::vector<uint16_t> RowOffsets = {320, 640, 960, 1280, 63900, 64100, 65500, 1600};
constexpr uint16_t Column = 10, Count = 150;

// The fill as single block stores: per row, the run's part below the limit, then its wrapped
// part from offset 0.
void StoreRowByRow() {
    for (uint16_t offset : RowOffsets) {
        const uint32_t start = uint16_t(offset + Column), end = start + Count;
        if (start < Limit && std::min<uint32_t>(end, Limit) > start)
            StoreBytes(Page, uint16_t(start), uint16_t(std::min<uint32_t>(end, Limit) - start), Ink);
        if (end > 0x10000) StoreBytes(Page, 0, uint16_t(std::min<uint32_t>(end - 0x10000, Limit)), Ink);
    }
}

struct Outcome {
    std::vector<uint8_t> pageAtInterrupt;  // what the interrupt saw of the page
    ClockTime interruptTime = -1;
    std::vector<uint8_t> pageAfter;
    ClockTime timeAfter = 0;
};

// Runs `fill` from a known time with an interrupt raised `interruptAt` units after it starts.
Outcome RunFill(const std::function<void()>& fill, ClockTime interruptAt) {
    MachineFixture pc;
    Machine& machine = pc.machine();
    Outcome outcome;
    const auto page = [&] {
        const uint8_t* bytes = machine.memory().Linear(LinearAddress(Page, 0));
        return std::vector<uint8_t>(bytes, bytes + 0x10000);
    };
    pc.Run([&] {
        const ClockTime start = machine.Now() + 1000;
        machine.Spend(start - machine.Now());
        machine.RaiseInterruptAt(start + interruptAt, [&] {
            outcome.pageAtInterrupt = page();
            outcome.interruptTime = machine.Now();
        });
        fill();
        outcome.timeAfter = machine.Now() - start;
        machine.Spend(MachineCosts::MemoryAccess * 100000);  // the interrupt's turn, if it is still to come
    });
    outcome.pageAfter = page();
    return outcome;
}

TEST(MachineFillRows, EndsAsTheSameRowsStoredOneByOne) {
    // The rows' stores in order: four whole runs of 150, the 90 bytes below the limit, none, the
    // 124 wrapped past FFFFh, a whole run.
    constexpr ClockTime FillTime = (5 * 150 + 90 + 124) * MachineCosts::StoreByte;
    struct Case {
        const char* when;
        ClockTime interruptAt;  // from the fill's start
    };
    const Case cases[] = {
        {"before the fill (already due)", -1},
        {"inside the first row", 100 * MachineCosts::StoreByte},
        {"as the third row's store ends", 450 * MachineCosts::StoreByte},
        {"inside the wrapped run", (600 + 90 + 60) * MachineCosts::StoreByte},
        {"as the last store ends", FillTime},
        {"one unit after the fill", FillTime + 1},
        {"long after", FillTime * 100},
    };
    for (const Case& c : cases) {
        const Outcome rows = RunFill(StoreRowByRow, c.interruptAt);
        const Outcome call = RunFill([] { FillRows(Page, RowOffsets.data(), uint16_t(RowOffsets.size()), Column, Count, Ink, Limit); },
                                 c.interruptAt);
        EXPECT_EQ(rows.timeAfter, FillTime) << c.when;
        EXPECT_EQ(call.timeAfter, rows.timeAfter) << c.when;
        EXPECT_EQ(call.interruptTime, rows.interruptTime) << c.when;
        EXPECT_TRUE(call.pageAtInterrupt == rows.pageAtInterrupt) << c.when << ": the interrupt saw other rows";
        EXPECT_TRUE(call.pageAfter == rows.pageAfter) << c.when;
    }
    // And the rows themselves: the cut run stops at the limit, the wrapped one goes on at 0.
    const Outcome call = RunFill([] { FillRows(Page, RowOffsets.data(), uint16_t(RowOffsets.size()), Column, Count, Ink, Limit); }, -1);
    EXPECT_EQ(call.pageAfter[63999], Ink);
    EXPECT_EQ(call.pageAfter[64000], 0);
    EXPECT_EQ(call.pageAfter[64110], 0);
    EXPECT_EQ(call.pageAfter[123], Ink);  // 65510 + 150 ends 124 bytes past FFFFh
    EXPECT_EQ(call.pageAfter[124], 0);
    EXPECT_EQ(call.pageAfter[329], 0);
    EXPECT_EQ(call.pageAfter[330], Ink);
    EXPECT_EQ(call.pageAfter[479], Ink);
    EXPECT_EQ(call.pageAfter[480], 0);
}

}  // namespace
