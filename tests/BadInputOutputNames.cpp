// Output names that mean what they say, end to end on build/demo: a name that leads to a pipe
// or a socket through a link whose text is no file name (/dev/stdout, /dev/fd/N, /proc/self/fd/N,
// a shell's >(...)), a link whose target has another extension, two outputs that name one file,
// and names as long as a folder takes.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "tests/BadInputRun.h"

namespace {

using namespace badinput;

constexpr uint32_t LargestWavData = 0xFFFFFFFFu - 44;

// What a pipe or socket that is the program's standard output receives, and how the run ended.
struct Streamed {
    int exitCode = -1;
    std::string err, received;
};

Streamed RunIntoStream(const std::vector<std::string>& args, const fs::path& folder, bool socket, bool asKeptFd) {
    int ends[2];
    const int made = socket ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) : ::pipe2(ends, O_CLOEXEC);
    if (made != 0) {
        ADD_FAILURE() << std::strerror(errno);
        return {};
    }
    Streamed streamed;
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) streamed.received.append(buffer, size_t(n));
    });
    std::vector<std::string> command = {DEMO_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    for (std::string& arg : command)
        if (arg == "KEPT") arg = "/dev/fd/" + std::to_string(ends[1]);
    ChildSetup setup;
    setup.directory = folder;
    setup.errorsFile = (folder / ".stderr").string();
    if (asKeptFd) {
        setup.keepFd = ends[1];  // as a shell's >(...) hands a descriptor above 2
        ::fcntl(ends[1], F_SETFD, 0);
        setup.outputFile = "/dev/null";
    } else {
        setup.outputFd = ends[1];
    }
    Child child = Child::Start(command, setup);
    ::close(ends[1]);  // the reader sees the end when the program's copy closes
    const std::optional<int> status = child.WaitFor(std::chrono::minutes(1));
    if (!status) child.Kill();
    reader.join();
    ::close(ends[0]);
    streamed.exitCode = status ? ExitCode(*status) : -1;
    streamed.err = ReadFile(folder / ".stderr");
    fs::remove(folder / ".stderr");
    return streamed;
}

// A WAV into a pipe or a socket reached through a link whose text is "pipe:[N]" or
// "socket:[N]": written straight into it, with the largest sizes in its header, and no file
// made anywhere.
TEST(BadInputOutputNames, PipesAndSocketsBehindLinksAreWrittenStraight) {
    TempFolder folder("names-streams");
    struct Case {
        const char* name;
        bool socket, keptFd;
    } cases[] = {
        {"/dev/stdout", false, false},  {"/dev/fd/1", false, false}, {"/proc/self/fd/1", false, false},
        {"/dev/stdout", true, false},   {"KEPT", false, true},        {"KEPT", true, true},
    };
    const Ran toFile = RunDemo({"--headless", "--max-frames", "10", "--wav", (folder / "file.wav").string()});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    const std::string sound = ReadFile(folder / "file.wav").substr(44);
    fs::remove(folder / "file.wav");
    for (const Case& c : cases) {
        const std::string what = std::string(c.name) + (c.socket ? " (a socket)" : " (a pipe)");
        const Streamed run = RunIntoStream({"--headless", "--max-frames", "10", "--wav", c.name}, folder.path(), c.socket, c.keptFd);
        EXPECT_EQ(run.exitCode, 0) << what << ": " << run.err;
        EXPECT_EQ(run.err, "demo: run cut after 10 frames (--max-frames)\n") << what;
        ASSERT_GT(run.received.size(), 44u) << what;
        EXPECT_EQ(run.received.substr(0, 4), "RIFF") << what;
        EXPECT_EQ(Little32(run.received, 40), LargestWavData) << what << ": a stream cannot take the sizes at the end";
        EXPECT_TRUE(run.received.substr(44) == sound) << what << ": not the sound a file gets";
        EXPECT_TRUE(FolderListing(folder.path()).empty()) << what;
    }
}

// The container is the one the name asked for says: a link named .mkv to a file named .bin
// holds Matroska.
TEST(BadInputOutputNames, ALinkTakesTheContainerOfTheNameGiven) {
    if (!FindProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps.sh installs it)";
    TempFolder folder("names-link");
    fs::create_symlink("target.bin", folder / "link.mkv");
    const Ran ran = RunDemo({"--headless", "--max-frames", "10", "--record", (folder / "link.mkv").string()});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_TRUE(fs::is_symlink(folder / "link.mkv"));
    RunOptions probeOptions;
    probeOptions.timeLimit = std::chrono::minutes(1);
    const ProgramRun probe = RunProgram(
        {"ffprobe", "-v", "error", "-show_entries", "format=format_name", "-of", "default=nw=1:nk=1", "target.bin"}, folder.path(),
        probeOptions);
    EXPECT_EQ(probe.out, "matroska,webm\n");
}

// Two outputs that come to one file are refused before anything is made: they would share a
// temporary name, and the one would remove the other's.
TEST(BadInputOutputNames, TwoOutputsThatNameOneFileAreRefused) {
    TempFolder folder("names-shared");
    WriteFile(folder / "there.wav", "there before");
    fs::create_symlink("there.wav", folder / "link.mkv");
    fs::create_hard_link(folder / "there.wav", folder / "hard.mkv");
    const std::string f = (folder / "f").string();
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--wav", (folder / "same.mkv").string(), "--record", (folder / "same.mkv").string()},
         "--wav and --record both name " + (folder / "same.mkv").string() + ": give each output a file of its own"},
        {{"--wav", (folder / "x/../same.mkv").string(), "--record", (folder / "same.mkv").string()},
         "--wav and --record both name " + (folder / "same.mkv").string() + ": give each output a file of its own"},
        {{"--wav", (folder / "there.wav").string(), "--record", (folder / "link.mkv").string()},
         "--wav and --record both name " + (folder / "link.mkv").string() + ": give each output a file of its own"},
        {{"--wav", (folder / "there.wav").string(), "--record", (folder / "hard.mkv").string()},
         "--wav and --record both name " + (folder / "hard.mkv").string() + ": give each output a file of its own"},
        {{"--frames", f, "--wav", f + "/00003.png"},
         "--wav names " + f + "/00003.png, a frame of --frames " + f + ": give each output a file of its own"},
        {{"--frames", f, "--record", f + "/../f/00003.png"},
         "--record names " + f + "/../f/00003.png, a frame of --frames " + f + ": give each output a file of its own"},
    };
    const auto before = FolderListing(folder.path());
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--max-frames", "10"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran ran = RunDemo(args);
        EXPECT_EQ(ran.exitCode, 1) << c.line;
        EXPECT_EQ(ran.err, "demo: " + c.line + "\n");
        EXPECT_EQ(FolderListing(folder.path()), before) << c.line << ": nothing made, nothing touched";
    }
    // A sound file beside the frames, under a name no frame takes, is its own.
    const Ran beside = RunDemo({"--headless", "--max-frames", "10", "--frames", f, "--wav", f + "/show.wav"});
    EXPECT_EQ(beside.exitCode, 0) << beside.err;
    EXPECT_TRUE(IsWholeWav(ReadFile(folder / "f/show.wav")));
    EXPECT_EQ(FolderListing(folder / "f").size(), 11u);
}

// Every name a folder takes (up to 255 bytes) is written, though its temporary name would be
// longer: that one is cut to fit, never inside a character.
TEST(BadInputOutputNames, NamesOfUpTo255BytesAreWritten) {
    TempFolder folder("names-long");
    std::string accented;
    for (int i = 0; i < 125; ++i) accented += "\xC3\xA9";  // é, two bytes
    const std::string names[] = {
        std::string(251, 'a') + ".wav",  // 255 bytes
        accented + ".wav",               // 254 bytes, all two-byte characters
        "." + std::string(254, 'b'),     // 255 bytes, all extension
        std::string(241, 'c') + ".wav",  // the shortest that failed before
    };
    for (const std::string& name : names) {
        const Ran ran = RunDemo({"--headless", "--max-frames", "10", "--wav", (folder / name).string()});
        EXPECT_EQ(ran.exitCode, 0) << name.size() << " bytes: " << ran.err;
        EXPECT_TRUE(IsWholeWav(ReadFile(folder / name))) << name.size() << " bytes";
        EXPECT_EQ(FolderListing(folder.path()).size(), 1u) << "nothing beside it";
        fs::remove(folder / name);
    }
}

}  // namespace
