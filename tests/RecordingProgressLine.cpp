// The progress line while recording: frames done of the frames the show will take, the share
// rounded down (100 % only at the last frame), and the speed as a multiple of real time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/headless/RecordingProgress.h"

namespace {

TEST(RecordingProgressLine, SaysFramesShareAndSpeed) {
    struct Case {
        uint64_t done, total;
        double wallSeconds;
        const char* line;
    } cases[] = {
        {0, 8545, 0, "0/8545 frames (0%)"},
        {1, 8545, 0.001, "1/8545 frames (0%), 14.3x real time"},   // 1/70.086 s of show in 1 ms
        {4272, 8545, 30.479, "4272/8545 frames (49%), 2.0x real time"},
        {8544, 8545, 10, "8544/8545 frames (99%), 12.2x real time"},  // not yet all of it
        {8545, 8545, 121.92, "8545/8545 frames (100%), 1.0x real time"},
        {9000, 8545, 0, "9000/8545 frames (100%)"},  // never past the whole
        {700, 0, 20, "700 frames, 0.5x real time"},  // the length not known
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressLine(c.done, c.total, c.wallSeconds), c.line) << c.line;
}

TEST(RecordingProgressLine, OnATerminalRewritesOneLineAndFinishesIt) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    {
        ProgressReporter progress(out, true, 100);
        for (uint64_t frame = 1; frame <= 100; ++frame) progress.Frame(frame);
        progress.End(true);
    }
    std::fclose(out);
    const std::string written(text, size);
    std::free(text);
    // Fast frames: nothing before the first interval has passed, then the last line standing.
    EXPECT_EQ(written.find('\n'), written.size() - 1) << written;
    EXPECT_EQ(written.rfind('\r'), written.find("\rdemo: 100/100 frames (100%)")) << written;
}

TEST(RecordingProgressLine, AFailureWipesTheLineForTheErrorAndALogGetsNoClosingLine) {
    for (bool terminal : {true, false}) {
        char* text = nullptr;
        size_t size = 0;
        std::FILE* out = open_memstream(&text, &size);
        ASSERT_NE(out, nullptr);
        {
            ProgressReporter progress(out, terminal, 100);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past a terminal's interval
            progress.Frame(10);
            progress.End(false);
        }
        std::fclose(out);
        const std::string written(text, size);
        std::free(text);
        if (terminal) {
            // The line as it stood (its speed depends on this machine), then wiped.
            const std::string head = "\rdemo: 10/100 frames (10%), ", tail = "x real time\033[K\r\033[K";
            EXPECT_EQ(written.substr(0, head.size()), head) << written;
            ASSERT_GE(written.size(), tail.size());
            EXPECT_EQ(written.substr(written.size() - tail.size()), tail) << written;
        } else {
            EXPECT_EQ(written, "") << "a short run's log holds nothing but its errors";
        }
    }
}

}  // namespace
