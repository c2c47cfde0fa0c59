#include "demovt/ModuleRenderer.h"

#include <xmp.h>

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <utility>
#include <cstring>

namespace {

xmp_context Context(void* context) { return static_cast<xmp_context>(context); }

std::string LoadErrorText(int code) {
    switch (-code) {
    case XMP_ERROR_FORMAT: return "not a module format that libxmp can play";
    case XMP_ERROR_LOAD: return "the module is damaged or incomplete";
    case XMP_ERROR_DEPACK: return "the packed module cannot be unpacked";
    case XMP_ERROR_SYSTEM: return std::string("system error: ") + std::strerror(xmp_syserrno());
    default: return "libxmp cannot load it (error " + std::to_string(-code) + ")";
    }
}

// libxmp's random waveforms draw from rand(); a fixed seed at every start makes them repeat.
constexpr unsigned RandomWaveformSeed = 0x5654;
// The length of a 125 BPM tick, for the silence that stands in when libxmp renders nothing.
constexpr int SilentTickFrames = ModuleRenderer::SampleRate / 50;

}  // namespace

std::unique_ptr<ModuleRenderer> ModuleRenderer::Load(std::span<const uint8_t> moduleBytes, std::string& error) {
    xmp_context context = xmp_create_context();
    if (context == nullptr) {
        error = "libxmp cannot create a player";
        return nullptr;
    }
    if (moduleBytes.empty()) {
        xmp_free_context(context);
        error = "the file is empty";
        return nullptr;
    }
    int loaded = xmp_load_module_from_memory(context, moduleBytes.data(), long(moduleBytes.size()));
    if (loaded != 0) {
        xmp_free_context(context);
        error = LoadErrorText(loaded);
        return nullptr;
    }
    return std::unique_ptr<ModuleRenderer>(new ModuleRenderer(context));
}

ModuleRenderer::ModuleRenderer(void* context) : context_(context) {}

ModuleRenderer::~ModuleRenderer() {
    xmp_context context = Context(context_);
    if (xmp_get_player(context, XMP_PLAYER_STATE) == XMP_STATE_PLAYING) xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
}

void ModuleRenderer::Start() {
    xmp_context context = Context(context_);
    if (xmp_get_player(context, XMP_PLAYER_STATE) == XMP_STATE_PLAYING) xmp_end_player(context);
    xmp_start_player(context, SampleRate, 0);
    if (defaultSeparation_ < 0) defaultSeparation_ = xmp_get_player(context, XMP_PLAYER_MIX);
    std::srand(RandomWaveformSeed);
    SetVolumePercent(volumePercent_);
    SetStereo(stereo_);
    SetInterpolation(interpolation_);
    SetMixing(mixing_);
}

RenderedTick ModuleRenderer::RenderTick() {
    xmp_context context = Context(context_);
    RenderedTick tick;
    xmp_frame_info info;
    size_t frames = 0;
    if (xmp_play_frame(context) == 0) {
        xmp_get_frame_info(context, &info);
        frames = size_t(info.buffer_size) / sizeof(StereoFrame);
    }
    if (frames == 0) {
        // Not started, or an order list that leads nowhere: a tick of silence keeps time going.
        silence_.assign(SilentTickFrames, StereoFrame{});
        tick.order = -1;
        tick.bpm = 125;
        tick.samples = silence_;
        return tick;
    }
    // libxmp mixes interleaved left, right in host order: the layout of StereoFrame. Its buffer
    // stays as it is until its next frame.
    static_assert(sizeof(StereoFrame) == 2 * sizeof(int16_t) && alignof(StereoFrame) == alignof(int16_t));
    tick.order = info.pos;
    tick.row = info.row;
    tick.tickInRow = info.frame;
    tick.speed = info.speed;
    tick.bpm = info.bpm;
    tick.loopCount = info.loop_count;
    tick.samples = {static_cast<const StereoFrame*>(info.buffer), frames};
    return tick;
}

void ModuleRenderer::SetVolumePercent(int percent) {
    volumePercent_ = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    xmp_set_player(Context(context_), XMP_PLAYER_VOLUME, volumePercent_);
}

void ModuleRenderer::SetStereo(bool stereo) {
    stereo_ = stereo;
    // Stereo keeps libxmp's own separation of the Amiga-panned channels; separation 0 is mono.
    if (defaultSeparation_ >= 0)
        xmp_set_player(Context(context_), XMP_PLAYER_MIX, stereo ? defaultSeparation_ : 0);
}

void ModuleRenderer::SetInterpolation(Interpolation interpolation) {
    interpolation_ = interpolation;
    int type = interpolation == Interpolation::Nearest ? XMP_INTERP_NEAREST
             : interpolation == Interpolation::Spline  ? XMP_INTERP_SPLINE
                                                       : XMP_INTERP_LINEAR;
    xmp_set_player(Context(context_), XMP_PLAYER_INTERP, type);
}

void ModuleRenderer::SetMixing(bool mixing) {
    mixing_ = mixing;
    // A muted channel goes on playing its notes and effects, unmixed.
    for (int channel = 0; channel < Channels(); ++channel) xmp_channel_mute(Context(context_), channel, mixing ? 0 : 1);
}

std::string ModuleRenderer::Title() const {
    xmp_module_info info;
    xmp_get_module_info(Context(context_), &info);
    return info.mod != nullptr ? std::string(info.mod->name) : std::string();
}

int ModuleRenderer::Channels() const {
    xmp_module_info info;
    xmp_get_module_info(Context(context_), &info);
    return info.mod != nullptr ? info.mod->chn : 0;
}

namespace {

// The effects that change where playback goes on (numbered as in ProTracker, as libxmp keeps
// them): position jump Bxx and pattern break Dxx.
constexpr uint8_t PositionJump = 0x0B, PatternBreak = 0x0D;

// Which rows playback reaches: a walk over (order, row) from order 0 and from the restart
// position. A row with a jump or a break goes on where they lead (a break's row read both as
// ProTracker's decimal digits and as a plain number, so that no played row is missed); any
// other row goes on at the next. Pattern loops only go back to rows already reached.
void MarkPlayedRows(const xmp_module& mod, std::vector<CueOrder>& positions) {
    const int length = int(positions.size());
    if (length == 0) return;
    const int restart = mod.rst >= 0 && mod.rst < length ? mod.rst : 0;
    std::vector<std::pair<int, int>> pending = {{0, 0}, {restart, 0}};
    // libxmp's patterns have at most 256 rows.
    std::vector<std::bitset<256>> seen(static_cast<size_t>(length));
    std::vector<int> jumps, breaks;
    while (!pending.empty()) {
        auto [order, row] = pending.back();
        pending.pop_back();
        if (order >= length) {  // past the end: on at the restart position (or the start)
            if (restart != 0) pending.push_back({0, row});
            order = restart;
        }
        CueOrder& at = positions[size_t(order)];
        if (at.rows <= 0) {  // a position that plays nothing is passed over
            if (!seen[size_t(order)][0]) seen[size_t(order)][0] = true, pending.push_back({order + 1, 0});
            continue;
        }
        const int rows = std::min(at.rows, 256);
        if (row >= rows) row = 0;
        if (seen[size_t(order)][size_t(row)]) continue;
        seen[size_t(order)][size_t(row)] = true;
        if (row < 64) at.playedRows |= uint64_t(1) << row;

        jumps.clear();
        breaks.clear();
        const xmp_pattern& pattern = *mod.xxp[at.pattern];
        for (int channel = 0; channel < mod.chn; ++channel) {
            const int track = pattern.index[channel];
            if (track < 0 || track >= mod.trk || mod.xxt[track] == nullptr || row >= mod.xxt[track]->rows) continue;
            const xmp_event& event = mod.xxt[track]->event[row];
            for (auto [type, parameter] : {std::pair{event.fxt, event.fxp}, std::pair{event.f2t, event.f2p}}) {
                if (type == PositionJump) jumps.push_back(parameter);
                if (type == PatternBreak) {
                    breaks.push_back((parameter >> 4) * 10 + (parameter & 0x0F));
                    breaks.push_back(parameter);
                }
            }
        }
        if (jumps.empty() && breaks.empty()) {
            pending.push_back(row + 1 < rows ? std::pair{order, row + 1} : std::pair{order + 1, 0});
            continue;
        }
        if (breaks.empty()) breaks.push_back(0);
        if (jumps.empty()) jumps.push_back(order + 1);
        for (int target : jumps)
            for (int targetRow : breaks) pending.push_back({target, targetRow});
    }
}

}  // namespace

std::vector<CueOrder> ModuleRenderer::OrderList() const {
    xmp_module_info info;
    xmp_get_module_info(Context(context_), &info);
    std::vector<CueOrder> positions;
    if (info.mod == nullptr) return positions;
    const xmp_module& mod = *info.mod;
    for (int i = 0; i < mod.len && i < XMP_MAX_MOD_LENGTH; ++i) {
        CueOrder position{-1, 0, 0};  // plays no pattern
        const int pattern = mod.xxo[i];
        if (pattern < mod.pat && mod.xxp[pattern] != nullptr) position = {pattern, mod.xxp[pattern]->rows, 0};
        positions.push_back(position);
    }
    MarkPlayedRows(mod, positions);
    return positions;
}

int ModuleRenderer::RestartPosition() const {
    xmp_module_info info;
    xmp_get_module_info(Context(context_), &info);
    if (info.mod == nullptr) return 0;
    return info.mod->rst >= 0 && info.mod->rst < info.mod->len ? info.mod->rst : 0;
}
