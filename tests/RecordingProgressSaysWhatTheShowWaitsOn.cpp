// While the show waits on a state byte, the progress line says which and what it holds, so that
// a run that makes no frames of note still shows why; once the wait is over the note goes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "host/headless/RecordingProgress.h"

namespace {

TEST(RecordingProgressSaysWhatTheShowWaitsOn, TheNoteFollowsTheFiguresWhileItIsSet) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    {
        ProgressReporter progress(out, true, 100);
        progress.SetNote("waits on state byte 5 (it holds 0)");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        progress.Frame(10);
        progress.SetNote("");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        progress.Frame(20);
    }
    std::fclose(out);
    const std::string shown(text, size);
    std::free(text);
    const size_t first = shown.find("10/100 frames");
    const size_t second = shown.find("20/100 frames");
    ASSERT_NE(first, std::string::npos) << shown;
    ASSERT_NE(second, std::string::npos) << shown;
    EXPECT_NE(shown.substr(first, second - first).find("; the show waits on state byte 5 (it holds 0)"), std::string::npos)
        << shown;
    EXPECT_EQ(shown.substr(second).find("waits"), std::string::npos) << shown;
}

}  // namespace
