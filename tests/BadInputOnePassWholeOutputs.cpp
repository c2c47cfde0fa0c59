// A headless run is one pass over inputs read once: the count for the progress line reads the
// show's files and the run is answered from what it read, so that pipes and FIFOs written once
// give the same frames and sound as files. A run that would write nothing is refused before it
// writes; a wait that nothing can end stops with one line; the messages say what happened, once
// and last.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "host/core/Options.h"
#include "host/core/Session.h"
#include "machine/VgaCard.h"
#include "tests/BadInputRun.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using namespace badinput;

// A FIFO fed `bytes` once, by the first reader that opens it; a FIFO no run opens is left alone.
class FifoFedOnce {
public:
    FifoFedOnce(const fs::path& path, std::string bytes) : bytes_(std::move(bytes)) {
        fs::remove(path);
        EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
        writer_ = std::thread([this, path] {
            int fd = -1;
            while (!stop_ && (fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (fd < 0) return;
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            for (size_t at = 0; at < bytes_.size();) {
                const ssize_t wrote = ::write(fd, bytes_.data() + at, bytes_.size() - at);
                if (wrote <= 0) break;  // the reader has gone
                at += size_t(wrote);
            }
            ::close(fd);
        });
    }
    ~FifoFedOnce() {
        stop_ = true;
        writer_.join();
    }

private:
    std::string bytes_;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

// A reader that goes before the end must not end the test.
const bool PipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

std::vector<std::string> Headless(const ShowFolder& folder, std::vector<std::string> more) {
    std::vector<std::string> args = {"--headless", "--dir", folder.str()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::vector<std::string> FrameNames(const fs::path& frames) {
    std::vector<std::string> names;
    if (!fs::exists(frames)) return names;
    for (const auto& entry : fs::directory_iterator(frames)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The module, the cue sheet and the twelve pictures each through a FIFO written once, over the
// whole show (which opens 001.bmp and 011.bmp twice): the same frames and sound as from the
// files, and nothing said but progress lines.
TEST(InputsReadOnce, PipesWrittenOnceGiveWhatFilesGive) {
    ASSERT_TRUE(PipeSignalIgnored);
    ShowFolder files, pipes;
    TempFolder out("one-pass-out");
    std::vector<std::unique_ptr<FifoFedOnce>> feeds;
    for (int i = 1; i <= 12; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.bmp", i);
        feeds.push_back(std::make_unique<FifoFedOnce>(pipes / name, files.Read(name)));
    }
    const fs::path music = out / "music-fifo", cues = out / "cues-fifo";
    feeds.push_back(std::make_unique<FifoFedOnce>(music, files.Read("music.mod")));
    feeds.push_back(std::make_unique<FifoFedOnce>(cues, files.Read("music.cue")));

    const std::vector<std::string> fromFiles = {"--frames", (out / "f1").string(), "--wav", (out / "w1.wav").string()};
    const std::vector<std::string> fromPipes = {"--music", music.string(), "--cue", cues.string(), "--frames",
                                                (out / "f2").string(), "--wav", (out / "w2.wav").string()};
    const Ran a = RunDemo(Headless(files, fromFiles)), b = RunDemo(Headless(pipes, fromPipes));
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(b.exitCode, 0) << b.err;
    for (size_t at = 0, end; (end = b.err.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = b.err.substr(at, end - at);  // "demo: 1234/8545 frames (14%), ..."
        EXPECT_TRUE(line.starts_with("demo: ") && line.find(" frames (") == line.find(' ', 6)) << "not progress: " << line;
    }
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(ReadFile(out / "w2.wav"), ReadFile(out / "w1.wav"));
    const std::vector<std::string> names = FrameNames(out / "f1");
    ASSERT_EQ(names.size(), 8545u);
    ASSERT_EQ(FrameNames(out / "f2"), names);
    for (const std::string& name : names) ASSERT_EQ(ReadFile(out / "f2" / name), ReadFile(out / "f1" / name)) << name;
}

// A failing run says why once (the count is silent), and last: no progress line after it.
TEST(InputsReadOnce, AFailureIsSaidOnceAndLast) {
    ShowFolder folder;
    std::string last = folder.Read("012.bmp");
    last.pop_back();
    folder.Write("012.bmp", last);
    TempFolder out("one-pass-last");
    // Frames alone reach 012.bmp within a log's interval: a video beside them makes the run long
    // enough for a progress line on any machine this runs on but the fastest.
    std::vector<std::string> outputs = {"--frames", (out / "frames").string()};
    if (FindProgram("ffmpeg")) outputs.insert(outputs.end(), {"--record", (out / "v.mkv").string()});
    const Ran ran = RunDemo(Headless(folder, outputs));
    EXPECT_EQ(ran.exitCode, 100);
    EXPECT_EQ(ran.out.substr(ran.out.rfind("Runtime")), "Runtime error 100 at LoadPicture read pixels.\n");
    const std::string line = "demo: 012.bmp: is too short: it ends after 65077 bytes\n";
    ASSERT_GE(ran.err.size(), line.size());
    EXPECT_EQ(ran.err.substr(ran.err.size() - line.size()), line) << ran.err;
    EXPECT_EQ(ran.err.find(line), ran.err.size() - line.size()) << "said twice: " << ran.err;
    if (ran.err.find(" frames (") == std::string::npos) GTEST_SKIP() << "the run took less than a log's interval here";
}

// Waits that nothing ends: one line, exit code 1, nothing on the console after the show's start.
struct EndlessInput {
    const char* what;
    const char* fifo;  // a FIFO no program writes into, in the show's folder
    bool beforeTheShow;
    std::string error;
};
void PrintTo(const EndlessInput& c, std::ostream* os) { *os << c.what; }

class FifoWithNoWriter : public ::testing::TestWithParam<EndlessInput> {};

TEST_P(FifoWithNoWriter, IsGivenUpOnAfterTenSeconds) {
    ShowFolder folder;
    fs::remove(folder / GetParam().fifo);
    ASSERT_EQ(::mkfifo((folder / GetParam().fifo).c_str(), 0644), 0);
    Outputs outputs;
    std::vector<std::string> args = Headless(folder, outputs.Args());
    const auto started = std::chrono::steady_clock::now();
    const Ran ran = RunDemo(args);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(ran.exitCode, 1);
    std::string error = GetParam().error;
    if (size_t dir = error.find("DIR"); dir != std::string::npos) error.replace(dir, 3, folder.str());
    EXPECT_EQ(ran.err, error);
    EXPECT_EQ(ran.out, "");
    EXPECT_GE(waited, std::chrono::seconds(10));
    EXPECT_LT(waited, std::chrono::seconds(30)) << "waited once, not once a run";
    ExpectNothingHalfDone(outputs, GetParam().beforeTheShow);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FifoWithNoWriter,
    ::testing::Values(
        EndlessInput{"Picture", "001.bmp", false, "demo: 001.bmp: no program writes into it: gave up after waiting 10 s\n"},
        EndlessInput{"Module", "music.mod", true,
                     "demo: DIR/music.mod: cannot read the module: no program writes into it: gave up after waiting 10 s\n"}),
    [](const auto& test) { return std::string(test.param.what); });

// Runs whose outputs would be empty, and --max-frames counted from --start's first frame.
TEST(NoSuccessWithoutOutput, ARunThatWouldWriteNothingIsRefusedAndLeavesNothing) {
    struct Case {
        std::vector<std::string> args;
        bool withFfmpeg;
    };
    TempFolder out("no-output");
    const std::string f = (out / "f").string(), w = (out / "w.wav").string(), r = (out / "r.mp4").string();
    const Case cases[] = {
        {{"--start", "99999", "--wav", w, "--frames", f}, false},
        {{"--start", "99999", "--wav", w, "--record", r, "--frames", f}, true},
        {{"--start", "122", "--record", r}, true},
    };
    const bool ffmpeg = RunProgram({"ffmpeg", "-version"}, out.path()).exitCode == 0;
    for (const Case& c : cases) {
        if (c.withFfmpeg && !ffmpeg) continue;
        std::vector<std::string> args = {"--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran ran = RunDemo(args);
        EXPECT_EQ(ran.exitCode, 1) << c.args[1];
        EXPECT_EQ(ran.err, "demo: the show ended at 121.9 s, before --start " + c.args[1] + ": nothing to write\n");
        EXPECT_TRUE(fs::is_empty(out.path())) << c.args[1];
    }
}

TEST(NoSuccessWithoutOutput, MaxFramesCountsTheFramesWrittenFromTheStart) {
    struct Case {
        const char* start;
        const char* maxFrames;
        uint64_t written;
        std::string err;
    };
    const Case cases[] = {
        {"60", "10", 10, "demo: run cut after 10 frames (--max-frames)\n"},
        {"100", "1000", 1000, "demo: run cut after 1000 frames (--max-frames)\n"},
        {"115", "1000", 8545 - 8059, ""},  // the show ends first
    };
    for (const Case& c : cases) {
        TempFolder out("max-frames");
        const Ran ran = RunDemo({"--headless", "--start", c.start, "--max-frames", c.maxFrames, "--frames", (out / "f").string()});
        EXPECT_EQ(ran.exitCode, 0) << c.start << ": " << ran.err;
        EXPECT_EQ(ran.err, c.err);
        const std::vector<std::string> names = FrameNames(out / "f");
        ASSERT_EQ(names.size(), c.written) << c.start;
        Options options;
        options.startSeconds = std::stod(c.start);
        char first[16];
        std::snprintf(first, sizeof first, "%05llu.png", (unsigned long long)(StartTime(options) / FrameDuration));
        EXPECT_EQ(names.front(), first);
    }
}

// In the window too a start past the end says so.
TEST(NoSuccessWithoutOutput, TheWindowSaysAStartPastTheEnd) {
    const auto xvfb = FindProgram("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed";
    TempFolder folder("window-past-the-end");
    VirtualDisplay display;
    ASSERT_TRUE(display.Start(*xvfb, (folder / "xvfb.log").string()));
    const Ran ran = RunDemo({"--start", "99999"}, false,
                            {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"});
    EXPECT_EQ(ran.exitCode, 1);
    const std::string line = " s, before --start 99999\n";
    ASSERT_GE(ran.err.size(), line.size()) << ran.err;
    EXPECT_EQ(ran.err.substr(ran.err.size() - line.size()), line) << ran.err;
    EXPECT_NE(ran.err.rfind("demo: the show ended at 12"), std::string::npos) << ran.err;
}

// Each message in the form the user reads: one line, exact, with the exit code.
TEST(Messages, SayWhatHappenedInOneLine) {
    struct Case {
        const char* what;
        std::function<std::vector<std::string>(ShowFolder&, std::vector<std::unique_ptr<FifoFedOnce>>&)> breakIt;
        int exitCode;
        std::string err;  // DIR: the show's folder
    };
    const std::string longName = "/tmp/" + std::string(100000, 'a');
    const Case cases[] = {
        {"a picture through a pipe that ends early",
         [](ShowFolder& f, auto& feeds) {
             feeds.push_back(std::make_unique<FifoFedOnce>(f / "001.bmp", f.Read("001.bmp").substr(0, 1000)));
             return std::vector<std::string>{};
         },
         100, "demo: 001.bmp: is too short: it ends after 1000 bytes\n"},
        {"a loop of links named 001.bmp",
         [](ShowFolder& f, auto&) {
             fs::remove(f / "001.bmp");
             fs::create_symlink("001.bmp", f / "001.bmp");
             return std::vector<std::string>{};
         },
         5, "demo: 001.bmp: cannot be opened: Too many levels of symbolic links\n"},
        {"a field of a million bytes in the cue sheet",
         [](ShowFolder& f, auto&) {
             f.Write("music.cue", "0 0 " + std::string(1000000, 'x') + " 1 1\n");
             return std::vector<std::string>{};
         },
         1,
         "demo: DIR/music.cue:1: unknown operation \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" (1000000 bytes) (expected set or "
         "add)\n"},
        {"an entry on a row the bundled module never plays (its order 0 plays rows 0 to 47)",
         [](ShowFolder& f, auto&) {
             f.Write("music.cue", "0 48 set 1 1\n");
             return std::vector<std::string>{};
         },
         1, "demo: DIR/music.cue:1: order 0 row 48 is never played (a pattern break or a position jump passes it by)\n"},
        {"a --dir name of 100 kB", [&](ShowFolder&, auto&) { return std::vector<std::string>{"--dir", longName}; }, 2,
         "demo: /tmp/" + std::string(59, 'a') + "... (100005 bytes): File name too long (see --dir)\n"},
    };
    for (const Case& c : cases) {
        ShowFolder folder;
        std::vector<std::unique_ptr<FifoFedOnce>> feeds;
        std::vector<std::string> args = Headless(folder, c.breakIt(folder, feeds));
        const Ran ran = RunDemo(args);
        std::string err = c.err;
        if (size_t dir = err.find("DIR"); dir != std::string::npos) err.replace(dir, 3, folder.str());
        EXPECT_EQ(ran.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(ran.err, err) << c.what;
    }
}

// A cue sheet saved with the line ends of any system is the same cue sheet: the show runs to
// its end, as with LF.
TEST(Messages, CueSheetLineEndsOfEverySystemAreTaken) {
    for (const char* lineEnd : {"\r", "\r\n"}) {
        ShowFolder folder;
        std::string cues = folder.Read("music.cue"), converted;
        for (char c : cues) c == '\n' ? converted += lineEnd : converted += c;
        folder.Write("music.cue", converted);
        const Ran ran = RunDemo(Headless(folder, {}));
        EXPECT_EQ(ran.exitCode, 0) << ran.err;
        EXPECT_EQ(ran.err, "");
    }
}

// With no display, the line that says so is the only one: the display libraries SDL tries
// keep theirs.
TEST(Messages, NoDisplayIsOurLineAlone) {
    const Ran ran = RunDemo({"--max-frames", "1"}, false,
                            {"SDL_VIDEODRIVER=wayland", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"});
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_EQ(ran.err,
              "demo: no display to open a window on (wayland not available); `demo --headless` runs the show without "
              "one\n");
}

// Past frame 99999 the names take a sixth digit, all of them, so that they sort as the frames
// do; a folder holding such a frame holds frames already.
TEST(FrameNames, PastFrame99999TheyStillSort) {
    ShowFolder folder;
    folder.Write("music.cue", "");  // the show waits from its start until the key
    TempFolder out("frame-names");
    const fs::path frames = out / "f";
    char start[32];  // within frame 99998
    std::snprintf(start, sizeof start, "%.6f", ToSeconds(ClockTime(99998) * FrameDuration) + 0.0001);
    const Ran ran = RunDemo(Headless(folder, {"--start", start, "--max-frames", "4", "--key-at", "1500", "--frames",
                                              frames.string()}));
    ASSERT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(FrameNames(frames), (std::vector<std::string>{"099998.png", "099999.png", "100000.png", "100001.png"}));
    for (const std::string& name : {"100000.png", "099998.png"}) {
        TempFolder again("frame-names-again");
        fs::create_directories(again / "f");
        WriteFile(again / "f" / name, "");
        const Ran refused = RunDemo(Headless(folder, {"--max-frames", "1", "--frames", (again / "f").string()}));
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err, "demo: cannot write " + (again / "f").string() + ": it holds frames already (" + name +
                                   "); remove them or name another folder\n");
    }
}

}  // namespace
