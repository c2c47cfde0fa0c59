/*
 * Turns a finished show plan into the text of the cue sheet. Two passes read the same plan: the
 * first writes a commented timing table of the scenes, the second writes the entries a player acts
 * on. Cues hold rows counted from the start of the tune, so both passes go through the layout to
 * get an order and a row.
 */
#include "assets/music/CueSheet.h"

#include <cstdio>

namespace {

// snprintf stops at the buffer's end, so a result longer than 255 characters is cut there, its
// newline included.
std::string Format(const char* format, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

std::string Position(const TuneLayout& layout, int tuneRow) {
    const TuneLayout::OrderAndRow at = layout.Locate(tuneRow);
    return Format("%d %d", at.Order, at.Row);
}

}  // namespace

std::string WriteCueSheet(const ShowPlan& plan, const TuneLayout& layout) {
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
        // EndingCue is an index into plan.Cues; a negative value marks a scene that ends by its
        // own length and keeps the dash.
        if (scene.EndingCue >= 0) {
            const PlannedCue& cue = plan.Cues[scene.EndingCue];
            endedBy =
                Format("%s (%.3f s): %s %d %d", Position(layout, cue.Row).c_str(), cue.Row * ShowTiming::RowSeconds,
                       cue.Operation == CueOperation::Set ? "set" : "add", cue.Byte, cue.Value);
        }
        text +=
            Format("#   %-44s %6d %9.3f  %s\n", scene.Scene.c_str(), scene.Frames, scene.StartSeconds, endedBy.c_str());
    }
    text += Format("#   %-44s %6s %9.3f\n", "show ends", "", plan.ShowEndSeconds);
    text += "#\n";
    text += "# order row operation byte value\n";
    for (const PlannedCue& cue : plan.Cues) {
        text += Format("%-6s %s %3d %3d    # %s\n", Position(layout, cue.Row).c_str(),
                       cue.Operation == CueOperation::Set ? "set" : "add", cue.Byte, cue.Value, cue.Comment.c_str());
    }
    return text;
}
