// The Pause key in the window, on a virtual X display: the whole machine holds (the picture stands
// still) until the next key, which goes no further (the show plays on instead of hurrying to its
// end, as a key reaching it would make it), and the picture moves again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/VirtualDisplay.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class WindowPauseKeyHoldsTheMachine : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("window-pause-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(WindowPauseKeyHoldsTheMachine, NothingMovesUntilTheNextKeyWhichTheShowNeverSees) {
    const std::optional<std::string> xvfb = FindProgram("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (Debian: xvfb)";
    if (!XWindowClient::Available()) GTEST_SKIP() << "the tests were built without Xlib";
    VirtualDisplay display;
    ASSERT_TRUE(display.Start(*xvfb, (folder_ / "xvfb.log").string())) << ReadFile(folder_ / "xvfb.log");
    const std::string demoLog = (folder_ / "demo.log").string();
    Child demo = Child::Start(
        {DEMO_BINARY, "--window", "320x240"},
        {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"}, demoLog);
    struct KillOnExit {
        Child& child;
        ~KillOnExit() { child.Kill(); }
    } killOnExit{demo};
    XWindowClient x;
    ASSERT_TRUE(x.Connect(display.name()));
    unsigned long window = 0;
    for (int i = 0; i < 200 && !window; ++i, std::this_thread::sleep_for(50ms)) window = x.FindWindow("demo");
    ASSERT_NE(window, 0u) << ReadFile(demoLog);

    // The opening's bands and boxes move at every frame.
    auto shown = [&] {
        RgbImage image;
        EXPECT_TRUE(x.Capture(window, image));
        return image.rgb;
    };
    auto moving = [&] {
        const std::vector<uint8_t> before = shown();
        std::this_thread::sleep_for(300ms);
        return shown() != before;
    };
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(moving()) << "the show does not move before the pause";

    ASSERT_TRUE(x.PressKey(window, "Pause"));
    std::this_thread::sleep_for(300ms);
    const std::vector<uint8_t> held = shown();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(shown(), held) << "the picture moved during the pause";

    ASSERT_TRUE(x.PressKey(window, "a"));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(moving()) << "the show did not go on after the key";
    // A key that reached the show would end it within some 12 s (the greeting scrolls take no
    // key); one that the pause took leaves it playing its scenes for another 100 s and more.
    std::this_thread::sleep_for(15s);
    EXPECT_TRUE(demo.Running()) << "the key that ended the pause reached the show:\n" << ReadFile(demoLog);
    EXPECT_TRUE(x.AskToClose(window));
    ASSERT_TRUE(demo.WaitFor(10s));
}

}  // namespace
