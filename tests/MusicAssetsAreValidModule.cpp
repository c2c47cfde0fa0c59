// The generated music.mod is a 4-channel ProTracker module that libxmp accepts, and music.cue
// holds, in playing order, exactly the markers the show waits for, at rows the module plays.
#include "tests/MusicAssetsCueSheet.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Each test gets a fresh copy of the module bytes from the fixture, whose accessors decode header,
// samples and cells through the offsets below. Three tests judge those raw bytes, and one hands
// the same bytes to libxmp and compares its view with theirs. The last two parse music.cue: one
// maps each cue through the order list to a pattern row, the other compares the whole sheet with a
// fixed list of markers.
constexpr size_t TitleBytes = 20;
constexpr size_t SampleHeaderBytes = 30;
constexpr int SampleSlots = 31;
constexpr size_t SongLengthOffset = TitleBytes + SampleSlots * SampleHeaderBytes;  // 950
// The byte skipped here, 951, is the restart byte, so the order list starts at 952.
constexpr size_t OrderListOffset = SongLengthOffset + 2;
constexpr size_t SignatureOffset = OrderListOffset + 128;  // 1080
constexpr size_t PatternsOffset = SignatureOffset + 4;
// 64 rows of 4 channels of 4 bytes: 1024.
constexpr size_t PatternBytes = 64 * 4 * 4;

struct SampleHeader {
    size_t Length;  // bytes
    int Finetune;
    int Volume;
    size_t LoopStart;
    size_t LoopLength;
};

class MusicModule : public ::testing::Test {
protected:
    // A file that can't be read comes back as an empty vector. The fatal assertion then skips the
    // test body, which matters because several accessors index the header without a bounds check.
    void SetUp() override
    {
        module_ = ReadMusicAsset("music.mod");
        ASSERT_GT(module_.size(), PatternsOffset) << "no module in " DEMO_DATA_DIR;
    }

    // Words are stored high byte first: 0x01 0x2C reads as 300.
    size_t Word(size_t offset) const { return module_.at(offset) << 8 | module_.at(offset + 1); }

    SampleHeader Sample(int slot) const
    {
        // Slots count from 0, and 22 bytes of sample name come before the numbers. Lengths and
        // loop points are stored in two-byte words, hence the doubling below.
        const size_t at = TitleBytes + slot * SampleHeaderBytes + 22;
        return {Word(at) * 2, module_[at + 2] & 0x0F, module_[at + 3], Word(at + 4) * 2, Word(at + 6) * 2};
    }

    int SongLength() const { return module_[SongLengthOffset]; }

    int PatternCount() const
    {
        // ProTracker stores as many patterns as the highest entry of the whole order list asks.
        const auto first = module_.begin() + OrderListOffset;
        // Entries count from 0, so a highest entry of 11 means 12 patterns.
        return *std::max_element(first, first + 128) + 1;
    }

    // Cell of a pattern: period, sample, effect, parameter.
    std::array<int, 4> Cell(int pattern, int row, int channel) const
    {
        // Pattern 1, row 2, channel 3 starts at 1084 + 1024 + 11 * 4 = 2152.
        const size_t at = PatternsOffset + pattern * PatternBytes + (row * 4 + channel) * 4;
        const uint8_t* cell = &module_.at(at);
        // The sample number is split over the high halves of bytes 0 and 2. The bytes 11 AC 2C 20
        // (hex) give period 0x1AC = 428, sample 0x12 = 18, effect 0xC and parameter 0x20.
        return {(cell[0] & 0x0F) << 8 | cell[1], (cell[0] & 0xF0) | cell[2] >> 4, cell[2] & 0x0F, cell[3]};
    }

    // Rows a pattern plays before a pattern break or position jump moves on.
    int RowsPlayed(int pattern) const
    {
        for (int row = 0; row < 64; ++row) {
            for (int channel = 0; channel < 4; ++channel) {
                const int effect = Cell(pattern, row, channel)[2];
                if (effect == 0xB || effect == 0xD) {
                    // The row that holds the break still plays: a break on row 31 gives 32 rows, 0
                    // to 31.
                    return row + 1;
                }
            }
        }
        return 64;
    }

    std::vector<uint8_t> module_;
};

TEST_F(MusicModule, HeaderIsProTrackerMKWithItsPatternsAndSamplesInFull)
{
    EXPECT_EQ(std::string(module_.begin() + SignatureOffset, module_.begin() + SignatureOffset + 4), "M.K.");
    ASSERT_GE(SongLength(), 1);
    ASSERT_LE(SongLength(), 128);
    const int restart = module_[SongLengthOffset + 1];
    // A restart byte of 127 is the customary filler; another value has to name a position inside
    // the song.
    EXPECT_TRUE(restart == 127 || restart < SongLength()) << "restart byte " << restart;
    EXPECT_LE(PatternCount(), 64);

    size_t sampleBytes = 0;
    for (int slot = 0; slot < SampleSlots; ++slot) {
        sampleBytes += Sample(slot).Length;
    }
    // Equality catches both a file cut short and stray bytes at its end.
    EXPECT_EQ(module_.size(), PatternsOffset + PatternCount() * PatternBytes + sampleBytes)
        << "the file must end exactly after the last sample's data";
}

TEST_F(MusicModule, SamplesHaveLegalVolumesAndLoopsInsideTheirData)
{
    int withData = 0;
    int looped = 0;
    for (int slot = 0; slot < SampleSlots; ++slot) {
        const SampleHeader sample = Sample(slot);
        SCOPED_TRACE("sample " + std::to_string(slot + 1));
        EXPECT_LE(sample.Volume, 64);
        if (sample.Length == 0) {
            continue;
        }
        ++withData;
        // The format marks an unlooped sample with a loop of one word, so a length of 0 or 2 bytes
        // counts as no loop.
        if (sample.LoopLength > 2) {
            ++looped;
            EXPECT_LE(sample.LoopStart + sample.LoopLength, sample.Length);
        } else {
            EXPECT_EQ(sample.LoopStart, 0u) << "an unlooped sample keeps loop start 0";
        }
    }
    // Bass drum, snare, hats, bass, lead and chord pads; the sustaining ones loop.
    EXPECT_GE(withData, 6);
    EXPECT_GE(looped, 3);
}

TEST_F(MusicModule, CellsUseRealNotesAndNoRandomWaveform)
{
    // The three ProTracker octaves, 36 notes, at finetune 0.
    static const std::set<int> Periods = {
        856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
        302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
    for (int pattern = 0; pattern < PatternCount(); ++pattern) {
        for (int row = 0; row < 64; ++row) {
            for (int channel = 0; channel < 4; ++channel) {
                const auto [period, sample, effect, parameter] = Cell(pattern, row, channel);
                SCOPED_TRACE("pattern " + std::to_string(pattern) + " row " + std::to_string(row));
                // Period 0 is a cell without a new note.
                EXPECT_TRUE(period == 0 || Periods.count(period) == 1) << "period " << period;
                EXPECT_LE(sample, SampleSlots);
                if (sample > 0) {
                    // Cells number samples from 1 and leave 0 for none, while slots count from 0.
                    EXPECT_GT(Sample(sample - 1).Length, 0u) << "a note names an empty sample";
                }
                // E4x and E7x with waveform 3 pick random vibrato or tremolo.
                const bool randomWave = effect == 0xE && (parameter >> 4 == 4 || parameter >> 4 == 7) &&
                                        (parameter & 3) == 3;
                EXPECT_FALSE(randomWave);
            }
        }
    }
}

TEST_F(MusicModule, LibxmpLoadsItAsFourChannelsWithTheSameSongLength)
{
    xmp_context context = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(context, module_.data(), static_cast<long>(module_.size())), 0);
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    // The info points into data the context owns, so it has to be read before the release below.
    EXPECT_EQ(info.mod->chn, 4);
    EXPECT_EQ(info.mod->len, SongLength());
    EXPECT_NE(std::string(info.mod->type).find("Protracker"), std::string::npos)
        << "taken for " << info.mod->type << ": another tracker reads Fxx and the restart byte differently";
    xmp_release_module(context);
    xmp_free_context(context);
}

TEST_F(MusicModule, CueSheetParsesToEntriesAtRowsTheModulePlays)
{
    const std::vector<uint8_t> text = ReadMusicAsset("music.cue");
    const ParsedCueSheet sheet = ParseMusicCueSheet(std::string(text.begin(), text.end()));
    ASSERT_EQ(sheet.Error, "");
    // A missing or blank sheet parses without error, so it has to be caught here.
    ASSERT_FALSE(sheet.Cues.empty());
    for (const MusicCue& cue : sheet.Cues) {
        SCOPED_TRACE("cue at " + std::to_string(cue.Order) + " " + std::to_string(cue.Row));
        // Fatal, because the next line uses the order as an index into the order list.
        ASSERT_LT(cue.Order, SongLength());
        EXPECT_LT(cue.Row, RowsPlayed(module_[OrderListOffset + cue.Order])) << "row after the pattern break";
    }
}

TEST_F(MusicModule, CueSheetHoldsTheShowsMarkersInPlayingOrder)
{
    const std::vector<uint8_t> text = ReadMusicAsset("music.cue");
    const ParsedCueSheet sheet = ParseMusicCueSheet(std::string(text.begin(), text.end()));
    ASSERT_EQ(sheet.Error, "");

    // (add?, byte, value) in the order the show consumes them.
    std::vector<std::tuple<bool, int, int>> expected = {{false, 2, 2}};
    // Five passes, 0 to 4: one for the titles and four for the pulses.
    for (int pulse = 0; pulse <= 4; ++pulse) {
        expected.push_back({false, 1, 1});  // after the titles, then after each of the four pulses
    }
    for (int picture = 1; picture <= 11; ++picture) {
        expected.push_back({true, 1, 2});
    }
    expected.insert(expected.end(), {{false, 5, 1}, {true, 5, 1}, {false, 6, 1}, {false, 9, 1}, {true, 9, 1}});

    std::vector<std::tuple<bool, int, int>> actual;
    for (size_t i = 0; i < sheet.Cues.size(); ++i) {
        const MusicCue& cue = sheet.Cues[i];
        actual.push_back({cue.Add, cue.Byte, cue.Value});
        if (i > 0) {
            const MusicCue& before = sheet.Cues[i - 1];
            // Compared by order first, then row, so 3/63 comes before 4/0. Two cues on the same
            // row fail too.
            EXPECT_LT(std::tie(before.Order, before.Row), std::tie(cue.Order, cue.Row))
                << "entry " << i << " is not later in the song than the one before it";
        }
    }
    // The whole lists are compared, so a missing, extra or swapped marker fails: 1 + 5 + 11 + 5 =
    // 22 entries.
    EXPECT_EQ(actual, expected);
}

}  // namespace
