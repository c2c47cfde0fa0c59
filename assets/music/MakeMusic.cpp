// make_music OUTDIR: composes the show's tune and writes OUTDIR/music.mod, a 4-channel ProTracker
// module, and OUTDIR/music.cue, the markers the show waits for. Nothing is read: the samples are
// synthesised, the notes composed and the markers placed from the show's timing, the same bytes
// on every run.
#include "assets/music/CueSheet.h"
#include "assets/music/ProTrackerModule.h"
#include "assets/music/SampleSynthesis.h"
#include "assets/music/ShowSchedule.h"
#include "assets/music/TuneComposition.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The mix: the level each instrument's notes start at (0..64). The drums set theirs on every
// hit. Together they leave libxmp's render (48 kHz, stereo, 16 bits) a little below full scale.
namespace MixLevel {
constexpr int Drums = 64;
constexpr int Bass = 31;
constexpr int Lead = 48;
constexpr int Pad = 46;
}  // namespace MixLevel

ProTrackerSample AtLevel(ProTrackerSample sample, int level) {
    sample.Volume = level;
    return sample;
}

TuneInstruments AddInstruments(ProTrackerModule& module) {
    TuneInstruments instruments;
    instruments.BassDrum = module.AddSample(AtLevel(SampleSynthesis::BassDrum(), MixLevel::Drums));
    instruments.Snare = module.AddSample(AtLevel(SampleSynthesis::Snare(), MixLevel::Drums));
    instruments.ClosedHiHat = module.AddSample(AtLevel(SampleSynthesis::ClosedHiHat(), MixLevel::Drums));
    instruments.OpenHiHat = module.AddSample(AtLevel(SampleSynthesis::OpenHiHat(), MixLevel::Drums));
    instruments.Bass = module.AddSample(AtLevel(SampleSynthesis::Bass(), MixLevel::Bass));
    instruments.Lead = module.AddSample(AtLevel(SampleSynthesis::Lead(), MixLevel::Lead));
    instruments.MajorPad = module.AddSample(AtLevel(SampleSynthesis::MajorChordPad(), MixLevel::Pad));
    instruments.MinorPad = module.AddSample(AtLevel(SampleSynthesis::MinorChordPad(), MixLevel::Pad));
    // Sample names double as the module's notes, as trackers have always used them.
    module.AddSample({"4ch module by MoRaK", {}, 0, 0, 0});
    return instruments;
}

void WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_music OUTDIR\n");
        return 2;
    }
    try {
        const std::filesystem::path outDir = argv[1];
        std::filesystem::create_directories(outDir);

        const ShowPlan plan = PlanShow();
        ProTrackerModule module;
        module.Title = "qorvex: zove at q9";
        const TuneInstruments instruments = AddInstruments(module);
        const TuneLayout layout = ComposeTune(plan, instruments, module);

        const std::vector<uint8_t> bytes = module.Serialise();
        WriteFile(outDir / "music.mod", bytes.data(), bytes.size());
        const std::string cues = WriteCueSheet(plan, layout);
        WriteFile(outDir / "music.cue", cues.data(), cues.size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_music: %s\n", error.what());
        return 1;
    }
    return 0;
}
