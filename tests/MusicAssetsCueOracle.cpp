// The music tests read the cue sheet with a parser of their own; it must take exactly the lines
// the player takes, or a sheet the player refuses could pass them.
#include <gtest/gtest.h>

#include "demovt/CueSheet.h"
#include "tests/MusicAssetsCueSheet.h"

namespace {

TEST(MusicAssetsCueOracle, TakesExactlyTheLinesThePlayerTakes) {
    const char* lines[] = {
        "0 0 set 1 1", "127 63 add 255 255", "  3\t16\tadd\t1\t1\r", "007 0 set 1 1", "3 0 set 1 1 # marker",
        "+3 0 set 1 1", "3 +0 set 1 1", "3 0 set +1 1", "3 0 set 1 +1", "-0 0 set 1 1", "0x1 0 set 1 1",
        "128 0 set 1 1", "0 64 set 1 1", "0 0 set 256 1", "0 0 add 1 256", "0 0 SET 1 1", "0 0 set 1",
        "0 0 set 1 1 1", "1e2 0 set 1 1", "0 0 set 1 1;", "0000000 0 set 1 1",
    };
    for (const char* line : lines) {
        const bool player = ParseCueSheet(std::string(line) + "\n", "music.cue").error.empty();
        const bool oracle = ParseMusicCueSheet(std::string(line) + "\n").Error.empty();
        EXPECT_EQ(oracle, player) << "\"" << line << "\": the player " << (player ? "takes" : "refuses") << " it";
    }
}

}  // namespace
