#include "host/core/ResidentPlayerLoader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "demovt/CueSheet.h"
#include "demovt/ModuleRenderer.h"
#include "demovt/ResidentPlayer.h"
#include "machine/Machine.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* DefaultModuleName = "music.mod";

// Far above any real file: a ProTracker module holds at most about 4 MiB of samples and the
// largest formats libxmp plays stay well under 64 MiB; a cue sheet of an entry for every row of
// 128 orders is under 200 KiB. Past them the file is not what it claims to be (a device such as
// /dev/zero, a sparse file), and reading on would only exhaust memory.
constexpr uintmax_t MaxModuleBytes = uintmax_t(64) << 20;
constexpr uintmax_t MaxCueSheetBytes = uintmax_t(1) << 20;

std::string SizeText(uintmax_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

bool ReadHostFile(const fs::path& path, const char* what, uintmax_t limit, std::string& contents, std::string& error) {
    std::error_code ignored;
    if (fs::is_directory(path, ignored)) {
        error = path.string() + ": cannot read the " + what + ": it is a directory";
        return false;
    }
    const std::string tooLarge = path.string() + ": cannot read the " + what + ": it is larger than " + SizeText(limit) +
                                 ", more than any " + what + " holds";
    // A regular file says its size at once; a device or a pipe is read up to one byte past.
    if (fs::is_regular_file(path, ignored) && fs::file_size(path, ignored) > limit) {
        error = tooLarge;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path.string() + ": cannot read the " + what + ": " + std::strerror(errno);
        return false;
    }
    contents.clear();
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        contents.append(buffer, size_t(in.gcount()));
        if (contents.size() > limit) {
            contents.clear();
            error = tooLarge;
            return false;
        }
    }
    if (in.bad()) {
        error = path.string() + ": cannot read the " + what + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

LoadedPlayer::LoadedPlayer() = default;

LoadedPlayer::~LoadedPlayer() = default;

void LoadedPlayer::Finish() {
    if (player_ && player_->UnloadRequested()) player_->Unload();
}

std::unique_ptr<LoadedPlayer> LoadResidentPlayer(Machine& machine, const Options& options, std::string& error) {
    auto loaded = std::make_unique<LoadedPlayer>();
    if (options.noPlayer) return loaded;

    const fs::path showFolder = options.dataDir.empty() ? fs::path(machine.config().currentDirectory)
                                                        : fs::path(options.dataDir);
    const fs::path modulePath = options.musicFile.empty() ? showFolder / DefaultModuleName : fs::path(options.musicFile);
    const fs::path cuePath = options.cueFile.empty() ? fs::path(modulePath).replace_extension(".cue")
                                                     : fs::path(options.cueFile);

    std::string moduleBytes, cueText;
    if (!ReadHostFile(modulePath, "module", MaxModuleBytes, moduleBytes, error)) return nullptr;
    std::string why;
    auto music = ModuleRenderer::Load(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(moduleBytes.data()), moduleBytes.size()), why);
    if (!music) {
        error = modulePath.string() + ": " + why;
        return nullptr;
    }
    if (!ReadHostFile(cuePath, "cue sheet", MaxCueSheetBytes, cueText, error)) return nullptr;
    std::vector<CueOrder> orders;
    for (const ModuleRenderer::OrderPosition& position : music->OrderList()) orders.push_back({position.pattern, position.rows, position.playedRows});
    CueSheetParse cues = ParseCueSheet(cueText, cuePath.string(), orders);
    if (!cues.error.empty()) {
        error = cues.error;
        return nullptr;
    }
    loaded->player_ = std::make_unique<ResidentPlayer>(machine, loaded->ring_, std::move(music), std::move(cues.sheet));
    if (!loaded->player_->Install(why)) {
        error = "the resident player: " + why;
        return nullptr;
    }
    return loaded;
}
