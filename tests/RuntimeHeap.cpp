// The runtime's heap: exact free memory, blocks at offset 0 of their own segment, merging.
#include <gtest/gtest.h>

#include "machine/Dos.h"
#include "runtime/Runtime.h"
#include "tests/support/MachineFixture.h"

namespace {

// Both sizes are whole 16-byte paragraphs (4000 and 48), so blocks of them lose nothing to
// rounding, and both fit a 16-bit size.
constexpr uint32_t Page = 64000, Palette = 768;

TEST(RuntimeHeap, MemAvailCountsEveryFreeByteOfAHeapOfAnySize) {
    struct Case {
        uint32_t heapBytes;
    };
    // The third heap is 257535 bytes. Neither it nor the heap of one byte is a multiple of 16, so
    // a count kept in whole paragraphs would come out short.
    for (Case c : {Case{0}, Case{1}, Case{3 * Page + 2 * Palette + 63999}, Case{MachineConfig::DefaultHeapBytes}}) {
        MachineFixture pc(c.heapBytes);
        // Starts at -1 so that a program that never ran can't pass for the empty heap's 0.
        int32_t avail = -1;
        pc.Run([&] { avail = MemAvail(); });
        EXPECT_EQ(avail, int32_t(c.heapBytes));
    }
    EXPECT_EQ(MachineConfig::DefaultHeapBytes, 512u * 1024);
}

TEST(RuntimeHeap, ABlockThatFitsExactlyIsTakenAndOneByteMoreIsRefused) {
    // The show's memory: two pages, two palettes, and the picture loader's scratch page.
    const uint32_t exact = 3 * Page + 2 * Palette;
    for (uint32_t heap : {exact, exact - 1}) {
        MachineFixture pc(heap);
        std::vector<int32_t> availBefore;
        const int exitCode = pc.Run([&] {
            for (uint16_t size : {uint16_t(Page), uint16_t(Page), uint16_t(Palette), uint16_t(Palette), uint16_t(Page)}) {
                // Noted before the block is taken, so the refused fifth GetMem still leaves its
                // count of 63999. The sixth entry is then missing because the error ends the
                // program.
                availBefore.push_back(MemAvail());
                GetMem(size);
            }
            availBefore.push_back(MemAvail());
        });
        if (heap == exact) {
            EXPECT_EQ(exitCode, 0);
            ASSERT_EQ(availBefore.size(), 6u);
            EXPECT_EQ(availBefore[4], int32_t(Page));
            EXPECT_EQ(availBefore[5], 0);
        } else {
            EXPECT_EQ(exitCode, 203);  // heap overflow
            ASSERT_EQ(availBefore.size(), 5u);
            EXPECT_EQ(availBefore[4], int32_t(Page) - 1);
            EXPECT_EQ(pc.Console(), "Runtime error 203 at GetMem.\r\n");
        }
    }
}

TEST(RuntimeHeap, BlocksStartAtOffsetZeroOfTheirOwnSegmentInWholeParagraphs) {
    MachineFixture pc;
    FarPointer a, b, c;
    int32_t avail = 0;
    pc.Run([&] {
        a = GetMem(768);
        b = GetMem(1);
        c = GetMem(64000);
        avail = MemAvail();
    });
    EXPECT_EQ(a, (FarPointer{0, Dos::HeapSegment}));
    // 768 bytes are 48 paragraphs. The single byte after them uses up a whole one, so c starts at
    // 49 and the free count drops by 16, not 1.
    EXPECT_EQ(b, (FarPointer{0, Dos::HeapSegment + 48}));
    EXPECT_EQ(c, (FarPointer{0, Dos::HeapSegment + 49}));
    EXPECT_EQ(avail, int32_t(MachineConfig::DefaultHeapBytes - 768 - 16 - 64000));
}

TEST(RuntimeHeap, FreedBlocksMergeWithTheirNeighboursInAnyOrder) {
    MachineFixture pc(4 * Page);
    int32_t maxAfterMiddleFreed = 0, maxAfterAll = 0, availAfterAll = 0;
    FarPointer again;
    pc.Run([&] {
        const FarPointer a = GetMem(Page), b = GetMem(Page), c = GetMem(Page);
        FreeMem(b, Page);
        maxAfterMiddleFreed = MaxAvail();  // b's page and the free page after c are apart
        // Freeing a widens the hole left by b to two pages. Freeing c then closes the gap to the
        // free last page, which makes one piece of 256000 bytes.
        FreeMem(a, Page);
        FreeMem(c, Page);
        maxAfterAll = MaxAvail();
        availAfterAll = MemAvail();
        again = GetMem(Page);
    });
    EXPECT_EQ(maxAfterMiddleFreed, int32_t(Page));
    EXPECT_EQ(maxAfterAll, int32_t(4 * Page));
    EXPECT_EQ(availAfterAll, int32_t(4 * Page));
    EXPECT_EQ(again, (FarPointer{0, Dos::HeapSegment}));
}

TEST(RuntimeHeap, TheLastBlockOfAHeapWithAPartParagraphFitsToTheByte) {
    MachineFixture pc(2 * Page + 7);
    int32_t availAfter = -1, availFreed = -1;
    const int exitCode = pc.Run([&] {
        GetMem(Page);
        // Rounded up to paragraphs this block would need 64016 bytes, 9 more than are left, so the
        // heap's end must be compared with the size asked for.
        const FarPointer tail = GetMem(Page + 7);  // 64007 bytes: the heap's last byte is its last
        availAfter = MemAvail();
        FreeMem(tail, Page + 7);
        availFreed = MemAvail();
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(availAfter, 0);
    EXPECT_EQ(availFreed, int32_t(Page + 7));
}

TEST(RuntimeHeap, FreeingWhatWasNotTakenIsAnInvalidPointer) {
    MachineFixture pc(Page);
    const int exitCode = pc.Run([] {
        const FarPointer block = GetMem(768);
        FreeMem(block, 768);
        // The block is free already, so this second call ends the program with error 204.
        FreeMem(block, 768);
    });
    EXPECT_EQ(exitCode, 204);
    EXPECT_EQ(pc.Console(), "Runtime error 204 at FreeMem.\r\n");
}

}  // namespace
