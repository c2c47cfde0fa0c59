// The whole program in its window on a virtual X display: the slideshow appears at 4:3,
// letterboxed and sharply scaled, Ctrl+C ends it at once with 130, and without a display the
// program says where to go instead.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/core/PictureFit.h"
#include "host/window/Screenshot.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PictureFile.h"
#include "tests/support/VirtualDisplay.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int WindowWidth = 800;   // neither side a whole multiple: both scaling steps at work
constexpr int WindowHeight = 500;
constexpr auto SlideshowDeadline = 360s;

// A picture of the show as the screen shows it once faded in: the file's colour table put
// through the DAC's six bits.
struct ShowPicture {
    std::string name;
    std::vector<uint32_t> rgb;  // 320 x 200, top row first, 0xRRGGBB
};

std::vector<ShowPicture> LoadShowPictures() {
    std::vector<ShowPicture> pictures;
    for (int n = 1; n <= 12; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.bmp", n);
        const LoadedPicture file = LoadedPicture::From(ReadFile(fs::path(DEMO_DATA_DIR) / name));
        if (file.pixels.empty()) continue;
        ShowPicture picture{name, std::vector<uint32_t>(64000)};
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const uint8_t* entry = file.Dac(file.Pixel(x, y));
                picture.rgb[y * 320 + x] = uint32_t(DacComponentTo8Bits(entry[0])) << 16 |
                                           uint32_t(DacComponentTo8Bits(entry[1])) << 8 | DacComponentTo8Bits(entry[2]);
            }
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

uint32_t PixelAt(const RgbImage& image, int x, int y) {
    const uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// The screen position of the centre of source pixel (sx, sy) inside `picture`.
int CentreX(const ScreenRect& picture, int sx) { return picture.x + int((sx + 0.5) * picture.width / 320); }
int CentreY(const ScreenRect& picture, int sy) { return picture.y + int((sy + 0.5) * picture.height / 200); }

// Share of source pixels whose centre on screen shows exactly their colour.
double CentreMatch(const RgbImage& screen, const ScreenRect& picture, const ShowPicture& show) {
    int matches = 0;
    for (int sy = 0; sy < 200; ++sy)
        for (int sx = 0; sx < 320; ++sx)
            matches += PixelAt(screen, CentreX(picture, sx), CentreY(picture, sy)) == show.rgb[sy * 320 + sx];
    return matches / 64000.0;
}

bool Between(uint32_t value, uint32_t a, uint32_t b) {
    for (int shift : {16, 8, 0}) {
        const int v = int(value >> shift & 255), lo = std::min(int(a >> shift & 255), int(b >> shift & 255)),
                  hi = std::max(int(a >> shift & 255), int(b >> shift & 255));
        if (v < lo - 1 || v > hi + 1) return false;
    }
    return true;
}

struct Sharpness {
    int edges = 0;         // neighbouring source pixels of different colours, along rows
    int blurredEdges = 0;  // edges with more than one mixed screen pixel between the centres
    int foreignPixels = 0; // screen pixels between two centres that are no mix of the two
};

// Walks every source row's centre line: between two neighbouring centres the screen may show
// the first colour, then at most one mix of the two, then the second.
Sharpness MeasureSharpness(const RgbImage& screen, const ScreenRect& picture, const ShowPicture& show) {
    Sharpness result;
    for (int sy = 0; sy < 200; ++sy) {
        const int y = CentreY(picture, sy);
        for (int sx = 0; sx + 1 < 320; ++sx) {
            const uint32_t a = show.rgb[sy * 320 + sx], b = show.rgb[sy * 320 + sx + 1];
            if (a == b) continue;
            ++result.edges;
            int mixed = 0;
            for (int x = CentreX(picture, sx) + 1; x < CentreX(picture, sx + 1); ++x) {
                const uint32_t c = PixelAt(screen, x, y);
                if (c == a || c == b) continue;
                ++mixed;
                if (!Between(c, a, b)) ++result.foreignPixels;
            }
            if (mixed > 1) ++result.blurredEdges;
        }
    }
    return result;
}

class WindowShowsTheShowUnderXvfb : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("window-xvfb-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(WindowShowsTheShowUnderXvfb, SlideshowAppearsSharpAtFourByThreeAndCtrlCEndsIt) {
    const std::optional<std::string> xvfb = FindProgram("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (Debian: xvfb)";
    const std::optional<std::string> import = FindProgram("import");
    ASSERT_TRUE(import) << "ImageMagick's import takes the screenshot (Debian: imagemagick)";
    const std::vector<ShowPicture> pictures = LoadShowPictures();
    ASSERT_EQ(pictures.size(), 12u) << "the show's pictures in " << DEMO_DATA_DIR;

    VirtualDisplay display;
    ASSERT_TRUE(display.Start(*xvfb, (folder_ / "xvfb.log").string())) << ReadFile(folder_ / "xvfb.log");
    const std::vector<std::string> environment{"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy",
                                               "SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "SDL_RENDER_DRIVER"};
    const std::string demoLog = (folder_ / "demo.log").string();
    Child demo = Child::Start({DEMO_BINARY, "--window", std::to_string(WindowWidth) + "x" + std::to_string(WindowHeight)},
                              environment, demoLog);
    struct KillOnExit {
        Child& child;
        ~KillOnExit() { child.Kill(); }
    } killOnExit{demo};

    // The screenshot is of the window alone, found by its title.
    const ScreenRect window{0, 0, WindowWidth, WindowHeight};
    const ScreenRect picture = FitFourByThree(WindowWidth, WindowHeight);

    const std::string shot = (folder_ / "screen.png").string();
    RgbImage screen;
    const ShowPicture* shown = nullptr;
    double bestMatch = 0;
    const auto deadline = std::chrono::steady_clock::now() + SlideshowDeadline;
    while (!shown && std::chrono::steady_clock::now() < deadline && demo.Running()) {
        std::this_thread::sleep_for(500ms);
        Child grab = Child::Start({*import, "-display", display.name(), "-window", "demo", shot}, {},
                                  (folder_ / "import.log").string());
        if (!grab.WaitFor(20s) || !WIFEXITED(*grab.status) || WEXITSTATUS(*grab.status) != 0) continue;
        screen = ReadPng(shot);
        if (screen.width != WindowWidth || screen.height != WindowHeight) continue;
        for (const ShowPicture& candidate : pictures) {
            const double match = CentreMatch(screen, picture, candidate);
            bestMatch = std::max(bestMatch, match);
            // Fully faded in: (nearly) every source pixel shows its own colour at its centre.
            if (match > 0.995) shown = &candidate;
        }
    }
    ASSERT_TRUE(shown) << "no slideshow picture on screen (best match " << bestMatch << "); demo said:\n"
                       << ReadFile(demoLog);
    // Kept in the build folder for a person to look at.
    std::error_code ignored;
    fs::copy_file(shot, "window-under-xvfb.png", fs::copy_options::overwrite_existing, ignored);

    // Letterbox: the bars inside the window, left and right of the picture, are black.
    int barPixels = 0, litBarPixels = 0;
    for (int y = window.y; y < window.y + window.height; y += 3) {
        for (int x = window.x; x < window.x + window.width; ++x) {
            if (x >= picture.x && x < picture.x + picture.width) continue;
            ++barPixels;
            litBarPixels += PixelAt(screen, x, y) != 0;
        }
    }
    EXPECT_GT(barPixels, 0);
    EXPECT_EQ(litBarPixels, 0);

    // 4:3: the picture's lit extent on screen is where its lit pixels put it at 4:3.
    int left = 320, right = -1, top = 200, bottom = -1;
    for (int sy = 0; sy < 200; ++sy)
        for (int sx = 0; sx < 320; ++sx)
            if (shown->rgb[sy * 320 + sx] != 0) {
                left = std::min(left, sx), right = std::max(right, sx);
                top = std::min(top, sy), bottom = std::max(bottom, sy);
            }
    int screenLeft = WindowWidth, screenRight = -1, screenTop = WindowHeight, screenBottom = -1;
    for (int y = window.y; y < window.y + window.height; ++y)
        for (int x = window.x; x < window.x + window.width; ++x)
            if (PixelAt(screen, x, y) != 0) {
                screenLeft = std::min(screenLeft, x), screenRight = std::max(screenRight, x);
                screenTop = std::min(screenTop, y), screenBottom = std::max(screenBottom, y);
            }
    const double expectedWidth = (right - left + 1) * picture.width / 320.0;
    const double expectedHeight = (bottom - top + 1) * picture.height / 200.0;
    EXPECT_NEAR(screenRight - screenLeft + 1, expectedWidth, 2.0);
    EXPECT_NEAR(screenBottom - screenTop + 1, expectedHeight, 2.0);
    EXPECT_NEAR(double(picture.width) / picture.height, 4.0 / 3.0, 0.005);

    // Sharp: each colour edge of the picture spans at most one mixed pixel on screen.
    const Sharpness sharpness = MeasureSharpness(screen, picture, *shown);
    EXPECT_GT(sharpness.edges, 1000) << shown->name;
    EXPECT_LE(sharpness.blurredEdges, sharpness.edges / 200) << shown->name;
    EXPECT_EQ(sharpness.foreignPixels, 0) << shown->name;

    // Ctrl+C in the terminal ends the run at once, with 130.
    const auto interrupted = std::chrono::steady_clock::now();
    ::kill(demo.pid, SIGINT);
    const std::optional<int> status = demo.WaitFor(3s);
    ASSERT_TRUE(status) << "still running 3 s after SIGINT";
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, 2500ms);
    ASSERT_TRUE(WIFEXITED(*status)) << ReadFile(demoLog);
    EXPECT_EQ(WEXITSTATUS(*status), 130) << ReadFile(demoLog);
}

TEST_F(WindowShowsTheShowUnderXvfb, WithoutADisplaySaysSoInOneLineAndPointsToHeadless) {
    const std::string log = (folder_ / "demo.log").string();
    Child demo = Child::Start({DEMO_BINARY}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy"}, log);
    const std::optional<int> status = demo.WaitFor(20s);
    demo.Kill();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_NE(WEXITSTATUS(*status), 0);
    const std::string said = ReadFile(log);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("--headless"), std::string::npos) << said;
}

}  // namespace
