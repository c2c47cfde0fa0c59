// make_music OUTDIR: composes the show's tune and writes OUTDIR/music.mod, a 4-channel ProTracker
// module, and OUTDIR/music.cue, the markers the show waits for. Nothing is read: the samples are
// synthesised, the notes composed and the markers placed from the show's timing, the same bytes
// on every run.
#include "assets/music/ProTrackerModule.h"
#include "assets/music/SampleSynthesis.h"
#include "assets/music/ShowSchedule.h"
#include "assets/music/TuneComposition.h"
#include "demovt/CueSheet.h"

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

std::string Format(const char* format, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

CueEntry Entry(const PlannedCue& cue, const TuneLayout& layout) {
    const TuneLayout::OrderAndRow at = layout.Locate(cue.Row);
    return {uint8_t(at.Order), uint8_t(at.Row), cue.Operation, uint8_t(cue.Byte), uint8_t(cue.Value)};
}

// The whole cue sheet: a header with the show's timing table, then the entries in playing order,
// each with a comment naming the scene it ends and the one it starts.
std::string MusicCueSheet(const ShowPlan& plan, const TuneLayout& layout) {
    std::string text;
    text += "# Markers of music.mod for the show. Each entry: ORDER ROW OPERATION BYTE VALUE.\n";
    text += "# An entry takes effect when its row's first tick is heard (again after a loop).\n";
    text += "#\n";
    text += "# Show timing in a run without a key, seconds from the module's first row\n";
    text += Format("# (%.3f frames a second, %d ticks a row at %d BPM):\n", ShowTiming::FramesPerSecond,
                   ShowTiming::TicksPerRow, ShowTiming::BeatsPerMinute);
    text += Format("#   %-44s %6s %9s  %s\n", "scene", "frames", "starts", "ended by");
    for (const SceneTiming& scene : plan.Scenes) {
        std::string endedBy = "-";
        if (scene.EndingCue >= 0) {
            const PlannedCue& cue = plan.Cues[scene.EndingCue];
            const CueEntry entry = Entry(cue, layout);
            endedBy = Format("%d %d (%.3f s): %s %d %d", entry.order, entry.row, cue.Row * ShowTiming::RowSeconds,
                             CueOperationName(entry.operation), entry.byte, entry.value);
        }
        text +=
            Format("#   %-44s %6d %9.3f  %s\n", scene.Scene.c_str(), scene.Frames, scene.StartSeconds, endedBy.c_str());
    }
    text += Format("#   %-44s %6s %9.3f\n", "show ends", "", plan.ShowEndSeconds);
    text += "#\n";
    text += "# order row operation byte value\n";
    for (const PlannedCue& cue : plan.Cues) text += CueSheetLine(Entry(cue, layout), cue.Comment);
    return text;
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
        const std::string cues = MusicCueSheet(plan, layout);
        WriteFile(outDir / "music.cue", cues.data(), cues.size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_music: %s\n", error.what());
        return 1;
    }
    return 0;
}
