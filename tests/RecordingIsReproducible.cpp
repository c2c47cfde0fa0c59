// Two recordings of the same run decode to the same frames and the same sound, checksum for
// checksum (ffmpeg's framemd5 of each stream).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/RecordingCommands.h"

using namespace recording;

namespace {

TEST(RecordingIsReproducible, TwoRecordingsOfTheSameRunDecodeAlike) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps.sh installs it)";
    ScratchFolder folder("demo-twice");
    constexpr int Frames = 250;
    struct Case {
        const char* name;
        std::vector<std::string> more;
    } cases[] = {{"show.mp4", {}}, {"show.mkv", {"--record-size", "640x480"}}};
    for (const Case& c : cases) {
        std::vector<std::string> sums[2][2];  // [recording][video, sound]
        for (int run = 0; run < 2; ++run) {
            const std::string name = std::to_string(run) + c.name;
            std::vector<std::string> args = {"--key-at", "3", "--max-frames", std::to_string(Frames), "--record", name};
            args.insert(args.end(), c.more.begin(), c.more.end());
            const Ran ran = RunDemo(args, folder.path());
            ASSERT_EQ(ran.exitCode, 0) << c.name << ": " << ran.errors;
            sums[run][0] = FrameChecksums(folder.path() / name, "v", folder.path());
            sums[run][1] = FrameChecksums(folder.path() / name, "a", folder.path());
        }
        EXPECT_EQ(sums[0][0].size(), size_t(Frames)) << c.name;
        EXPECT_GT(sums[0][1].size(), 100u) << c.name;
        // The stretch moves and sounds: the checksums tell its frames apart.
        EXPECT_GT(std::set<std::string>(sums[0][0].begin(), sums[0][0].end()).size(), size_t(Frames) / 2) << c.name;
        EXPECT_GT(std::set<std::string>(sums[0][1].begin(), sums[0][1].end()).size(), sums[0][1].size() / 2) << c.name;
        EXPECT_TRUE(sums[0][0] == sums[1][0]) << c.name << ": the pictures differ";
        EXPECT_TRUE(sums[0][1] == sums[1][1]) << c.name << ": the sounds differ";
    }
}

}  // namespace
