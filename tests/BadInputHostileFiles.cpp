// The program on music files that no editor makes: a module or cue sheet that never ends (a
// device or a pipe that gives bytes for ever) or that claims gigabytes (a sparse file), and a
// cue sheet's text as editors write it (a byte-order mark) or as a damaged one holds (a NUL).
// Endless and huge files are refused with one line once past the limit, without taking the
// memory they claim; the show never runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/BadInputRun.h"

namespace {

using namespace badinput;

// A FIFO in the show's folder that a thread fills with zeros for as long as anyone reads it.
class EndlessPipe {
public:
    explicit EndlessPipe(const fs::path& path) : path_(path) {
        signal(SIGPIPE, SIG_IGN);  // the reader leaving ends the writer's loop, not the test
        fs::remove(path);
        if (mkfifo(path.c_str(), 0666) != 0) ADD_FAILURE() << "no FIFO at " << path;
        writer_ = std::thread([this] {
            const int fd = open(path_.c_str(), O_WRONLY);
            if (fd < 0) return;
            static const char zeros[65536] = {};
            while (!stop_ && write(fd, zeros, sizeof zeros) > 0) {}
            close(fd);
        });
    }
    ~EndlessPipe() {
        stop_ = true;
        // A writer still waiting for a reader is let go by opening the other end once.
        const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        writer_.join();
        if (fd >= 0) close(fd);
    }

private:
    fs::path path_;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

const char* TooLarge(const char* what) {
    return std::string_view(what) == "module" ? "cannot read the module: it is larger than 64 MiB, more than any module holds"
                                              : "cannot read the cue sheet: it is larger than 1 MiB, more than any cue sheet holds";
}

Ran RunOn(const ShowFolder& folder) { return RunDemo({"--headless", "--dir", folder.str()}); }

void ExpectRefused(const Ran& ran, const ShowFolder& folder, const std::string& file, const std::string& why) {
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.err, "demo: " + (folder / file).string() + ": " + why + "\n");
    EXPECT_EQ(ran.out, "") << "the show ran";
}

TEST(BadInputHostileFiles, EndlessModuleOrCueSheetIsRefusedPastItsLimit) {
    for (const char* file : {"music.mod", "music.cue"}) {
        ShowFolder folder;
        EndlessPipe pipe(folder / file);
        const Ran ran = RunOn(folder);
        ExpectRefused(ran, folder, file, TooLarge(file == std::string("music.mod") ? "module" : "cue sheet"));
    }
}

// As root (CI), a character device like /dev/zero, made in the test's own folder.
TEST(BadInputHostileFiles, ZeroDeviceAsModuleIsRefusedPastItsLimit) {
    ShowFolder folder;
    if (mknod((folder / "music.mod").c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) {
        fs::remove(folder / "music.mod");
        if (mknod((folder / "music.mod").c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0)
            GTEST_SKIP() << "cannot make a device node here (not root)";
    }
    ExpectRefused(RunOn(folder), folder, "music.mod", TooLarge("module"));
}

// A sparse file claims its size without holding it: refused on its size, before a byte is read.
TEST(BadInputHostileFiles, SparseFilesOfTwoGigabytesAreRefusedWithoutReadingThem) {
    for (const char* file : {"music.mod", "music.cue"}) {
        ShowFolder folder;
        fs::resize_file(folder / file, uintmax_t(2) << 30);
        const Ran ran = RunDemo({"--headless", "--dir", folder.str()});
        ExpectRefused(ran, folder, file, TooLarge(file == std::string("music.mod") ? "module" : "cue sheet"));
    }
}

TEST(BadInputHostileFiles, CueSheetWithAByteOrderMarkIsTaken) {
    ShowFolder folder;
    folder.Write("music.cue", "\xEF\xBB\xBF" + folder.Read("music.cue"));
    const Ran ran = RunDemo({"--headless", "--dir", folder.str(), "--max-frames", "2"});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ran.err, "demo: run cut after 2 frames (--max-frames)\n");
}

TEST(BadInputHostileFiles, NulInTheCueSheetIsShownEscaped) {
    ShowFolder folder;
    folder.Write("music.cue", std::string("0 0 se\0t 1 1\n", 13));
    const Ran ran = RunOn(folder);
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.err, "demo: " + (folder / "music.cue").string() +
                           ":1: unknown operation \"se\\x00t\" (expected set or add)\n");
}

}  // namespace
