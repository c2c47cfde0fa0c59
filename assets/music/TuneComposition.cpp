/*
 * Turns the sections of a show plan into tracker patterns in two stages. A function for the
 * section's style first describes a bar as a BarPlan: harmony, beat, bass, pad, lead and melody,
 * with no notes in it yet. A BarWriter then turns that description into pattern cells, looking at
 * the plan of the bar before so that parts can be cut or held across the bar line. ComposeTune
 * drives both and adds speed, tempo, breaks and the final jump last, because writing a note
 * replaces its whole cell.
 */
#include "assets/music/TuneComposition.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using namespace ProTracker;

constexpr int DrumChannel = 0;
constexpr int BassChannel = 1;  // never carries an effect, so row-wide effects always find room
constexpr int LeadChannel = 2;
constexpr int PadChannel = 3;
constexpr int RowsPerBar = ShowTiming::RowsPerBar;

// Tracker notes: octave 1 starts at 0, octave 2 at 12, octave 3 at 24.
constexpr int Octave2 = 12;
constexpr int DrumNote = 24;  // C-3, the pitch the drums were made for

// Equality compares both root and mode; WritePad uses it to decide whether a pad may ring on from
// the bar before.
struct Chord {
    int Root;  // pitch class, C = 0
    bool Minor;
    bool operator==(const Chord&) const = default;
};

constexpr Chord Am{9, true};
constexpr Chord Dm{2, true};
constexpr Chord F{5, false};
constexpr Chord C{0, false};
constexpr Chord G{7, false};
constexpr Chord E{4, false};

using Progression = std::array<Chord, 4>;
// Progressions are indexed by bar modulo 4, in step with the four bars of a melody, so a different
// length would need both changed.
constexpr Progression Heroic{Am, F, C, G};
constexpr Progression Tension{Am, F, G, E};
constexpr Progression Lift{F, G, Am, Am};
constexpr Progression Gentle{F, C, Dm, Am};
constexpr Progression Approach{F, G, G, E};  // the build-up takes its last bars

enum class Drums { None, SoftHats, FourFloor, SnareRoll, Drive, DriveSyncopated, DriveOpen, HalfTime, CalmBeat };
enum class BassLine { None, Whole, Halves, Eighths, Octaves, Gallop, Walk };
enum class PadPart { None, Swell, Sustain, Stabs };
enum class LeadLine { None, Bell, Melody, SlowMelody, ChordArpeggio, ArpeggioRun, Riser };
// The value is the index into MelodyBars, so the order here must match the order of the melodies
// there.
enum class Melody { Hook, HookAnswer, Climb, Soar, Lull, LullAnswer };

// The defaults describe a silent bar, so a style function sets just the parts that sound and may
// return early.
struct BarPlan {
    Chord Harmony = Am;
    Drums Beat = Drums::None;
    BassLine Bass = BassLine::None;
    PadPart Pad = PadPart::None;
    LeadLine Lead = LeadLine::None;
    Melody Tune = Melody::Hook;
    // Picks the string within the melody and must be 0 to 3 for the melody leads; the riser uses
    // just whether it is odd or even.
    int MelodyBar = 0;
    bool Fill = false;  // snare run over the last beat
};

// Melodies: one string a bar over the progression they were written for, "note:rows" or
// "r:rows" for a rest; every bar adds up to 16 rows.
const std::array<std::array<const char*, 4>, 6> MelodyBars = {{
    {"E3:4 A2:2 C3:2 E3:4 D3:2 C3:2", "C3:6 A2:2 F2:4 A2:4", "G2:4 C3:2 E3:2 G3:4 E3:2 C3:2",
     "D3:6 B2:2 G2:4 B2:2 D3:2"},
    {"E3:4 A3:2 G3:2 E3:4 D3:2 C3:2", "A3:6 G3:2 F3:4 E3:2 F3:2", "E3:4 D3:2 C3:2 G3:6 E3:2", "D3:8 B2:4 D3:4"},
    {"A2:2 C3:2 E3:2 A3:6 G3:2 E3:2", "F3:6 E3:2 C3:4 A2:4", "B2:2 D3:2 G3:2 B3:6 A3:2 G3:2", "G#3:8 E3:4 B2:4"},
    {"A3:4 G3:2 F3:2 C3:4 F3:4", "G3:4 F3:2 D3:2 B2:4 D3:4", "E3:6 C3:2 A2:8", "r:4 E3:2 G3:2 A3:8"},
    {"A2:8 C3:8", "G2:8 E2:4 G2:4", "F2:8 A2:4 D3:4", "E3:12 r:4"},
    {"F3:6 E3:2 C3:8", "E3:6 D3:2 G2:8", "A2:4 D3:4 F3:8", "E3:8 C3:4 B2:4"},
}};

struct MelodyNote {
    int Row;
    int Note;  // -1 for a rest
    int Rows;
};

// Works on the layout of the octave: "G#3" gives 7 for G, 8 with the sharp, then (3 - 1) * 12 + 8
// = 32. An unknown letter or a one-character name throws.
int ParseNote(const std::string& text) {
    static const std::string Letters = "C D EF G A B";
    // The blanks stand where the black keys lie, so a letter's index is its distance from C in
    // semitones: E is 4, F is 5.
    const size_t letter = Letters.find(text.at(0));
    if (letter == std::string::npos || text.size() < 2) {
        throw std::runtime_error("bad note " + text);
    }
    int pitch = static_cast<int>(letter);
    size_t next = 1;
    if (text[next] == '#') {
        ++pitch;
        ++next;
    }
    const int octave = text.at(next) - '0';
    return (octave - 1) * 12 + pitch;
}

// Start rows come from adding up the lengths before them, so "E3:4 A2:2 C3:2" starts at rows 0, 4
// and 6.
std::vector<MelodyNote> ParseMelodyBar(const char* bar) {
    std::vector<MelodyNote> notes;
    std::istringstream tokens(bar);
    std::string token;
    int row = 0;
    while (tokens >> token) {
        const size_t colon = token.find(':');
        const std::string name = token.substr(0, colon);
        const int rows = std::stoi(token.substr(colon + 1));
        notes.push_back({row, name == "r" ? -1 : ParseNote(name), rows});
        row += rows;
    }
    // Caught here because a short or long bar would put the melody out of step with the drums and
    // chords, which are written on a fixed grid of 16 rows.
    if (row != RowsPerBar) {
        throw std::runtime_error(std::string("melody bar does not fill 16 rows: ") + bar);
    }
    return notes;
}

// The arpeggio (0xy) that spells the chord upwards from a chord tone, in the inversion that the
// tone starts; 0 for a note outside the chord.
int ArpeggioFor(int note, Chord chord) {
    // Example: C-3 (24) over Am (root 9) lies 15 semitones up, which is 3 after the modulo, the
    // minor third. The result is 0x49: 4 semitones up is E, 9 up is A.
    const int third = chord.Minor ? 3 : 4;
    // The second modulo keeps the interval in 0 to 11 when the note lies below the root, where %
    // alone gives a negative result.
    const int interval = ((note - chord.Root) % 12 + 12) % 12;
    if (interval == 0) {
        return third << 4 | 7;
    }
    if (interval == third) {
        return (7 - third) << 4 | (12 - third);
    }
    if (interval == 7) {
        return 5 << 4 | (third + 5);
    }
    return 0;
}

int PadNote(Chord chord) {
    return chord.Root >= 4 ? chord.Root : chord.Root + 12;  // roots between E-1 and D#2
}

// Writes one bar into the 16 rows that start at firstRow. It keeps references to the pattern and
// the instruments, so both must outlive it; ComposeTune makes a new one for each bar.
class BarWriter {
public:
    BarWriter(ProTrackerPattern& pattern, int firstRow, const TuneInstruments& instruments)
        : pattern_(pattern), firstRow_(firstRow), instruments_(instruments) {}

    // The previous plan must be that of the bar played just before, even when it lies in another
    // pattern or section, and null for the first bar of the tune.
    void Write(const BarPlan& bar, const BarPlan* previous) {
        // Looped instruments sound until told otherwise: a part that falls silent is cut.
        if (previous != nullptr && previous->Lead != LeadLine::None && bar.Lead == LeadLine::None) {
            // Volume 0 without a note silences the channel. The next strike names its sample,
            // which brings the sample's own volume back. This happens, for example, when a bar
            // with a melody is followed by the first bar of the calm section.
            Cell(0, LeadChannel) = {-1, 0, SetVolume, 0};
        }
        if (previous != nullptr && previous->Pad != PadPart::None && bar.Pad == PadPart::None) {
            Cell(0, PadChannel) = {-1, 0, SetVolume, 0};
        }
        WriteDrums(bar);
        WriteBass(bar);
        WritePad(bar, previous);
        WriteLead(bar);
    }

private:
    // Rows are relative to the bar; the checked access throws if a row or channel falls outside
    // the pattern.
    ProTrackerCell& Cell(int row, int channel) { return pattern_.Rows.at(firstRow_ + row).at(channel); }

    // Replaces the whole cell. Leaving out the effect therefore clears one already there, which is
    // why row-wide effects are put in after the notes.
    void Strike(int row, int channel, int note, int sample, int effect = 0, int parameter = 0) {
        Cell(row, channel) = {note, sample, effect, parameter};
    }

    // The grids hold one character a row. Capitals are accented hits, small letters soft ones, and
    // a dot leaves the cell alone. All drums share one channel, so a new hit cuts off the one
    // before.
    void WriteDrums(const BarPlan& bar) {
        const char* grid = nullptr;
        switch (bar.Beat) {
        case Drums::None:
            return;
        case Drums::SoftHats:
            grid = "..h...h...h...h.";
            break;
        case Drums::FourFloor:
            grid = "K.H.K.H.K.H.K.HH";
            break;
        case Drums::SnareRoll:
            grid = "K.s.K.s.SsSsSSSS";
            break;
        case Drums::Drive:
            grid = "K.H.S.H.K.KHS.H.";
            break;
        case Drums::DriveSyncopated:
            grid = "K.HKS.H.K.H.S.HK";
            break;
        case Drums::DriveOpen:
            grid = "K.O.S.H.K.O.S.HH";
            break;
        case Drums::HalfTime:
            grid = "K...h...S...h.h.";
            break;
        case Drums::CalmBeat:
            grid = "k...h...s...h...";
            break;
        }
        std::string hits(grid);
        // The fill replaces whatever the grid has on rows 12 to 15, kicks and hats included.
        if (bar.Fill) {
            hits.replace(12, 4, "SSSS");
        }
        for (int row = 0; row < RowsPerBar; ++row) {
            int sample = 0;
            int volume = 0;
            switch (hits[row]) {
            case 'K':
                sample = instruments_.BassDrum;
                volume = 64;
                break;
            case 'k':
                sample = instruments_.BassDrum;
                volume = 40;
                break;
            case 'S':
                sample = instruments_.Snare;
                volume = 60;
                break;
            case 's':
                sample = instruments_.Snare;
                volume = 34;
                break;
            case 'H':
                sample = instruments_.ClosedHiHat;
                volume = 40;
                break;
            case 'h':
                sample = instruments_.ClosedHiHat;
                volume = 28;
                break;
            case 'O':
                sample = instruments_.OpenHiHat;
                volume = 32;
                break;
            default:
                // Continues the row loop, not the switch, so no strike is written for a dot.
                continue;
            }
            const bool crescendo = bar.Beat == Drums::SnareRoll || (bar.Fill && row >= 12);
            // Just the snares swell; the kicks inside a roll keep their fixed volume.
            if (crescendo && sample == instruments_.Snare) {
                // The roll rises over the bar: its first snare, on row 2, gets 20 + 88 / 15 = 25
                // and row 15 gets 64, the loudest a tracker volume goes. A fill climbs in even
                // steps: 36, 45, 54, 63. Either ramp overrides the volume chosen by the letter.
                volume = bar.Beat == Drums::SnareRoll ? 20 + row * 44 / 15 : 36 + (row - 12) * 9;
            }
            Strike(row, DrumChannel, DrumNote, sample, SetVolume, volume);
        }
    }

    // No line here passes an effect to Strike, and PutRowEffect depends on that when it looks for
    // a free column.
    void WriteBass(const BarPlan& bar) {
        const int root = bar.Harmony.Root;
        const int bass = instruments_.Bass;
        auto at = [&](int row, int note) { Strike(row, BassChannel, note, bass); };
        switch (bar.Bass) {
        case BassLine::None:
            break;
        case BassLine::Whole:
            at(0, root);
            break;
        case BassLine::Halves:
            at(0, root);
            at(8, root);
            break;
        case BassLine::Eighths:
            for (int row = 0; row < RowsPerBar; row += 2) at(row, root);
            break;
        case BassLine::Octaves:
            // The root falls on the beats (rows 0, 4, 8, 12) and its octave halfway between them.
            // Over Am that alternates 9 and 21.
            for (int row = 0; row < RowsPerBar; row += 2) at(row, row % 4 == 0 ? root : root + 12);
            break;
        case BassLine::Gallop:
            at(0, root);
            at(3, root);
            at(4, root + 12);
            at(6, root);
            at(8, root);
            at(11, root);
            at(12, root + 12);
            // The fifth on row 14 breaks the root and octave pattern and leads into the next bar.
            at(14, root + 7);
            break;
        case BassLine::Walk:
            at(0, root);
            at(6, root + 7);
            at(8, root + 12);
            at(12, root + 7);
            break;
        }
    }

    // Major and minor chords are separate samples, so a single note sounds the whole chord and the
    // harmony's mode selects the sample.
    void WritePad(const BarPlan& bar, const BarPlan* previous) {
        const int note = PadNote(bar.Harmony);
        const int sample = bar.Harmony.Minor ? instruments_.MinorPad : instruments_.MajorPad;
        // Sample offsets, in 256-byte steps: 06 enters part-way up the swell, 0F at its top.
        switch (bar.Pad) {
        case PadPart::None:
            break;
        case PadPart::Swell:
            Strike(0, PadChannel, note, sample);
            break;
        case PadPart::Sustain: {
            // Striking the same chord again would restart a pad that is still sounding. In a
            // slideshow, bars 10, 11 and 12 are all Am with a sustained pad, so one strike carries
            // all three. Stabs don't count as held, since they end in silence.
            const bool held = previous != nullptr && previous->Harmony == bar.Harmony &&
                              (previous->Pad == PadPart::Sustain || previous->Pad == PadPart::Swell);
            if (!held) {
                Strike(0, PadChannel, note, sample, SampleOffset, 0x06);
            }
            break;
        }
        case PadPart::Stabs:
            // Stabs fall between the beats on rows 2, 6, 10 and 14, and the row after each one
            // cuts it. The last cut lands on row 15, still inside the bar.
            for (int row = 2; row < RowsPerBar; row += 4) {
                Strike(row, PadChannel, note, sample, SampleOffset, 0x0F);
                Cell(row + 1, PadChannel) = {-1, 0, SetVolume, 0};
            }
            break;
        }
    }

    // A held lead note: struck on its first row (with an optional volume), then `effect` on
    // every row it lasts, which is how a tracker keeps an arpeggio or vibrato going.
    void HeldLeadNote(int row, int rows, int note, int volume, int effect, int parameter, int effectFromRow = 0) {
        // A cell has a single effect column. With a volume given, the volume takes it on the first
        // row and the held effect can start one row later at the earliest.
        if (volume >= 0) {
            Strike(row, LeadChannel, note, instruments_.Lead, SetVolume, volume);
        } else if (effectFromRow == 0 && parameter != 0) {
            // Without a volume the effect can start on the struck row itself, unless the caller
            // asked for a delay through effectFromRow.
            Strike(row, LeadChannel, note, instruments_.Lead, effect, parameter);
        } else {
            Strike(row, LeadChannel, note, instruments_.Lead);
        }
        // A zero parameter would repeat the last vibrato or slide; only the arpeggio has none.
        if (parameter == 0) {
            return;
        }
        // Starts at row 1 at the earliest so the struck cell isn't overwritten, and stops at the
        // bar's end. An eight-row note with effectFromRow 2 carries the effect on its rows 2 to 7.
        for (int r = std::max(1, effectFromRow); r < rows && row + r < RowsPerBar; ++r) {
            Cell(row + r, LeadChannel) = {-1, 0, effect, parameter};
        }
    }

    // Root, third, fifth and octave: Am from base 12 gives 21, 24, 28 and 33.
    std::array<int, 4> ChordTones(Chord chord, int base) const {
        const int root = base + chord.Root;
        return {root, root + (chord.Minor ? 3 : 4), root + 7, root + 12};
    }

    void WriteLead(const BarPlan& bar) {
        const Chord chord = bar.Harmony;
        switch (bar.Lead) {
        case LeadLine::None:
            break;
        case LeadLine::Bell: {
            // Two soft chord tones high up, the arpeggio entering a row after each strike.
            const int fifth = Octave2 + 12 + (chord.Root + 7) % 12;
            const int third = Octave2 + 12 + (chord.Root + (chord.Minor ? 3 : 4)) % 12;
            HeldLeadNote(0, 8, fifth, 22, Arpeggio, ArpeggioFor(fifth, chord));
            HeldLeadNote(8, 8, third, 18, Arpeggio, ArpeggioFor(third, chord));
            break;
        }
        case LeadLine::Melody:
        case LeadLine::SlowMelody:
            // The melody and bar are looked up with checked access, and the string is parsed
            // afresh for each bar that uses it.
            for (const MelodyNote& note : ParseMelodyBar(MelodyBars.at(static_cast<int>(bar.Tune)).at(bar.MelodyBar))) {
                if (note.Note < 0) {
                    // A rest must cut the note before it, because a looped lead would otherwise
                    // sound through it.
                    Cell(note.Row, LeadChannel) = {-1, 0, SetVolume, 0};
                } else if (bar.Lead == LeadLine::SlowMelody) {
                    // Vibrato (sine, the default waveform) sets in once a long note has settled.
                    HeldLeadNote(note.Row, note.Rows, note.Note, -1, Vibrato, note.Rows >= 6 ? 0x24 : 0, 2);
                } else {
                    // Short notes stay plain, as do long ones outside the chord, for which
                    // ArpeggioFor returns 0.
                    const int arpeggio = note.Rows >= 4 ? ArpeggioFor(note.Note, chord) : 0;
                    HeldLeadNote(note.Row, note.Rows, note.Note, -1, Arpeggio, arpeggio);
                }
            }
            break;
        case LeadLine::ChordArpeggio: {
            // The whole chord as one chiptune voice, struck in a 3-3-2 rhythm.
            const int root = Octave2 + chord.Root;
            const int parameter = ArpeggioFor(root, chord);
            HeldLeadNote(0, 6, root, -1, Arpeggio, parameter);
            HeldLeadNote(6, 6, root, -1, Arpeggio, parameter);
            // The last strike jumps up an octave if the module's note range allows it. The same
            // parameter fits both, as the inversion depends on the note's place in the chord, not
            // on its octave.
            HeldLeadNote(12, 4, root + 12 <= HighestNote ? root + 12 : root, -1, Arpeggio, parameter);
            break;
        }
        case LeadLine::ArpeggioRun: {
            // Up and down the chord a row at a step: a six-step figure against the 16-row bar.
            static constexpr int Steps[] = {0, 1, 2, 3, 2, 1};
            const auto tones = ChordTones(chord, Octave2);
            for (int row = 0; row < RowsPerBar; ++row) {
                // Every row needs its own volume, since naming the sample on each strike resets
                // the volume to the sample's default. The figure starts afresh in each bar: row 15
                // plays step 3, the octave, and the next bar begins at the root.
                Strike(row, LeadChannel, tones[Steps[row % 6]], instruments_.Lead, SetVolume, 26);
            }
            break;
        }
        case LeadLine::Riser: {
            // One chord tone a beat, climbing, each held with the arpeggio of its inversion.
            const auto tones = ChordTones(chord, Octave2 + 12 * (bar.MelodyBar % 2));
            for (int beat = 0; beat < 4; ++beat) {
                // The arpeggio is worked out after the limit is applied, so it fits the note
                // actually played; a limited note that falls outside the chord is held plain.
                const int note = std::min(tones[beat], HighestNote);
                HeldLeadNote(beat * 4, 4, note, -1, Arpeggio, ArpeggioFor(note, chord));
            }
            break;
        }
        }
    }

    ProTrackerPattern& pattern_;
    int firstRow_;
    const TuneInstruments& instruments_;
};

// Beats strong enough to lead into a snare fill. SlideshowBar asks this so that the half-time and
// soft-hat phrases pass without one.
bool Driving(Drums beat) {
    return beat == Drums::Drive || beat == Drums::DriveSyncopated || beat == Drums::DriveOpen ||
           beat == Drums::FourFloor;
}

// Parts enter one by one: the pad alone, then hats and bass in bar 1, then the bell from bar 2. An
// intro of two bars has no bell.
BarPlan IntroBar(int bar) {
    BarPlan plan;
    plan.Harmony = Heroic[bar % 4];
    plan.Pad = bar == 0 ? PadPart::Swell : PadPart::Sustain;
    plan.Beat = bar == 0 ? Drums::None : Drums::SoftHats;
    plan.Bass = bar == 0 ? BassLine::None : BassLine::Whole;
    plan.Lead = bar >= 2 ? LeadLine::Bell : LeadLine::None;
    return plan;
}

BarPlan BuildUpBar(int bar, int bars) {
    BarPlan plan;
    // Counts back from the section's end so that its last bar gets E, the dominant of A minor. Two
    // bars play G E, three play G G E, and five play E F G G E.
    plan.Harmony = Approach[(4 - bars % 4 + bar) % 4];
    plan.Beat = bar == bars - 1 ? Drums::SnareRoll : Drums::FourFloor;
    plan.Bass = BassLine::Eighths;
    plan.Pad = PadPart::Sustain;
    plan.Lead = LeadLine::Riser;
    // Not reduced modulo 4, which is fine because the riser just takes its parity.
    plan.MelodyBar = bar;
    return plan;
}

BarPlan DriveBar(int bar, int bars) {
    BarPlan plan;
    plan.Harmony = Heroic[bar % 4];
    plan.Beat = Drums::Drive;
    plan.Bass = BassLine::Octaves;
    plan.Pad = PadPart::Stabs;
    plan.Lead = LeadLine::Melody;
    // Four bars of the hook, then four of its answer, over the same chords.
    plan.Tune = (bar / 4) % 2 == 0 ? Melody::Hook : Melody::HookAnswer;
    plan.MelodyBar = bar % 4;
    // A fill closes each eight bars, and the section's last bar too, wherever that falls.
    plan.Fill = bar % 8 == 7 || bar == bars - 1;
    return plan;
}

// The slideshow's variations, one a phrase of four bars (two phrases hold three pictures).
struct Variation {
    const Progression* Chords;
    Drums Beat;
    BassLine Bass;
    PadPart Pad;
    LeadLine Lead;
    Melody Tune;
};

// Each melody fits one progression, so when the lead is a melody, change Chords and Tune together:
// Climb belongs to Tension and Soar to Lift. The other leads build their notes from the chord and
// ignore Tune.
const Variation SlideshowVariations[] = {
    {&Heroic, Drums::DriveSyncopated, BassLine::Eighths, PadPart::Sustain, LeadLine::ChordArpeggio, Melody::Hook},
    {&Tension, Drums::DriveSyncopated, BassLine::Octaves, PadPart::Stabs, LeadLine::Melody, Melody::Climb},
    {&Lift, Drums::Drive, BassLine::Gallop, PadPart::Sustain, LeadLine::Melody, Melody::Soar},
    {&Heroic, Drums::HalfTime, BassLine::Whole, PadPart::Sustain, LeadLine::ArpeggioRun, Melody::Hook},
    {&Tension, Drums::SoftHats, BassLine::Halves, PadPart::Sustain, LeadLine::Melody, Melody::Climb},
    {&Lift, Drums::FourFloor, BassLine::Eighths, PadPart::Sustain, LeadLine::Riser, Melody::Soar},
    {&Heroic, Drums::Drive, BassLine::Octaves, PadPart::Stabs, LeadLine::Melody, Melody::Hook},
    {&Tension, Drums::DriveSyncopated, BassLine::Gallop, PadPart::Stabs, LeadLine::Melody, Melody::Climb},
    {&Lift, Drums::DriveOpen, BassLine::Octaves, PadPart::Sustain, LeadLine::Melody, Melody::Soar},
};

BarPlan SlideshowBar(int bar, int bars) {
    // The phrases repeat after 9 * 4 = 36 bars; adding a row to the table lengthens the cycle with
    // no change here.
    const Variation& variation = SlideshowVariations[(bar / 4) % std::size(SlideshowVariations)];
    BarPlan plan;
    plan.Harmony = (*variation.Chords)[bar % 4];
    plan.Beat = variation.Beat;
    plan.Bass = variation.Bass;
    plan.Pad = variation.Pad;
    plan.Lead = variation.Lead;
    plan.Tune = variation.Tune;
    plan.MelodyBar = bar % 4;
    // The last bar gets a fill even when the section ends in the middle of a phrase.
    plan.Fill = Driving(plan.Beat) && (bar % 4 == 3 || bar == bars - 1);
    return plan;
}

BarPlan CalmBar(int bar) {
    BarPlan plan;
    plan.Harmony = Gentle[bar % 4];
    plan.Pad = bar == 0 ? PadPart::Swell : PadPart::Sustain;
    if (bar < 2) {
        plan.Bass = BassLine::Whole;  // the boxes come back out of white: pad and bass only
        return plan;
    }
    plan.Beat = Drums::CalmBeat;
    plan.Bass = BassLine::Walk;
    plan.Lead = LeadLine::SlowMelody;
    plan.Tune = (bar / 4) % 2 == 0 ? Melody::Lull : Melody::LullAnswer;
    // The melody enters in bar 2 with its own third bar, not its first, which keeps it over the
    // chord it was written for.
    plan.MelodyBar = bar % 4;
    return plan;
}

// Alternates two textures every four bars: melody over octaves and stabs, then the chord arpeggio
// over a galloping bass and a held pad. Tune has no effect in the second, and the one fill is kept
// for the section's last bar.
BarPlan FinaleBar(int bar, int bars) {
    BarPlan plan;
    plan.Harmony = Heroic[bar % 4];
    const bool first = (bar / 4) % 2 == 0;
    plan.Beat = first ? Drums::DriveOpen : Drums::Drive;
    plan.Bass = first ? BassLine::Octaves : BassLine::Gallop;
    plan.Pad = first ? PadPart::Stabs : PadPart::Sustain;
    plan.Lead = first ? LeadLine::Melody : LeadLine::ChordArpeggio;
    plan.Tune = Melody::HookAnswer;
    plan.MelodyBar = bar % 4;
    plan.Fill = bar == bars - 1;
    return plan;
}

// The bar is counted from the section's start, not the pattern's, so phrases and fills run on
// across pattern boundaries.
BarPlan PlanBar(SectionStyle style, int bar, int bars) {
    switch (style) {
    case SectionStyle::Intro:
        return IntroBar(bar);
    case SectionStyle::BuildUp:
        return BuildUpBar(bar, bars);
    case SectionStyle::Drive:
        return DriveBar(bar, bars);
    case SectionStyle::Slideshow:
        return SlideshowBar(bar, bars);
    case SectionStyle::Calm:
        return CalmBar(bar);
    case SectionStyle::Finale:
        return FinaleBar(bar, bars);
    }
    // Reached when a style has no case above, so a new SectionStyle fails here until it is given
    // one.
    throw std::runtime_error("unknown section style");
}

// Speed, tempo, breaks and the final jump apply to the whole row: they go in the first channel
// of the row that has no effect of its own.
void PutRowEffect(ProTrackerPattern& pattern, int row, int effect, int parameter) {
    // Bass comes first because its column is free of note effects. The others serve when one row
    // needs several row-wide effects, as the tune's first row does.
    for (int channel : {BassChannel, PadChannel, DrumChannel, LeadChannel}) {
        ProTrackerCell& cell = pattern.Rows.at(row).at(channel);
        if (!cell.HasEffect()) {
            cell.effect = effect;
            cell.parameter = parameter;
            return;
        }
    }
    throw std::runtime_error("no free effect column for a row-wide effect in row " + std::to_string(row));
}

}  // namespace

// Relies on positions that follow one another without gaps from row 0. With patterns of 32 and
// then 64 rows, tune row 50 is order 1, row 18. A negative row throws as well.
TuneLayout::OrderAndRow TuneLayout::Locate(int tuneRow) const {
    for (size_t order = 0; order < Positions.size(); ++order) {
        const Position& position = Positions[order];
        if (tuneRow >= position.FirstRow && tuneRow < position.FirstRow + position.Rows) {
            return {static_cast<int>(order), tuneRow - position.FirstRow};
        }
    }
    throw std::runtime_error("row " + std::to_string(tuneRow) + " lies beyond the tune");
}

// The plan must hold at least one bar, and the module's order list should come in empty, since the
// returned positions and the final jump both count orders from 0.
TuneLayout ComposeTune(const ShowPlan& plan, const TuneInstruments& instruments, ProTrackerModule& module) {
    TuneLayout layout;
    std::vector<ProTrackerPattern> patterns;
    int tuneRow = 0;
    BarPlan previous;
    bool first = true;
    for (size_t section = 0; section < plan.Sections.size(); ++section) {
        const TuneSection& tuneSection = plan.Sections[section];
        if (static_cast<int>(section) == plan.RestartSection) {
            // The number of patterns finished so far is the order index of the next one, which is
            // the first pattern of this section.
            layout.RestartOrder = static_cast<int>(patterns.size());
        }
        for (int firstBar = 0; firstBar < tuneSection.Bars; firstBar += ShowTiming::BarsPerPattern) {
            // A section of 10 bars becomes patterns of 4, 4 and 2 bars, that is 64, 64 and 32
            // rows.
            const int bars = std::min(ShowTiming::BarsPerPattern, tuneSection.Bars - firstBar);
            ProTrackerPattern pattern;
            for (int bar = 0; bar < bars; ++bar) {
                const BarPlan barPlan = PlanBar(tuneSection.Style, firstBar + bar, tuneSection.Bars);
                // The previous plan is carried over pattern and section borders, so cuts and held
                // pads work there too.
                BarWriter(pattern, bar * RowsPerBar, instruments).Write(barPlan, first ? nullptr : &previous);
                previous = barPlan;
                first = false;
            }
            patterns.push_back(pattern);
            layout.Positions.push_back({tuneRow, bars * RowsPerBar});
            tuneRow += bars * RowsPerBar;
        }
    }

    // One effect serves for both settings: ProTracker reads a value below 32 as ticks a row and a
    // larger one as the tempo, so 6 and 125 don't clash. They take two different columns of row 0.
    PutRowEffect(patterns.front(), 0, SetSpeed, ShowTiming::TicksPerRow);
    PutRowEffect(patterns.front(), 0, SetSpeed, ShowTiming::BeatsPerMinute);
    for (size_t order = 0; order < patterns.size(); ++order) {
        // The last row that is played, which in a short pattern isn't the last row it has.
        const int lastRow = layout.Positions[order].Rows - 1;
        if (order + 1 == patterns.size()) {
            // The tune loops by jumping back; the header's restart byte stays at ProTracker's 127.
            PutRowEffect(patterns[order], lastRow, PositionJump, layout.RestartOrder);
        } else if (lastRow != RowsPerPattern - 1) {
            // Goes to row 0 of the next order and skips the empty rows after a short section end.
            // A full pattern runs on by itself.
            PutRowEffect(patterns[order], lastRow, PatternBreak, 0);
        }
    }
    // Patterns are handed over once their row-wide effects are in. The order list takes the number
    // AddPattern returns, while the layout refers to places in the order list and not to pattern
    // numbers.
    for (const ProTrackerPattern& pattern : patterns) {
        module.Orders.push_back(module.AddPattern(pattern));
    }
    return layout;
}
