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

bool ReadHostFile(const fs::path& path, const char* what, std::string& contents, std::string& error) {
    std::error_code ignored;
    if (fs::is_directory(path, ignored)) {
        error = path.string() + ": cannot read the " + what + ": it is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path.string() + ": cannot read the " + what + ": " + std::strerror(errno);
        return false;
    }
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
    if (!ReadHostFile(modulePath, "module", moduleBytes, error)) return nullptr;
    std::string why;
    auto music = ModuleRenderer::Load(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(moduleBytes.data()), moduleBytes.size()), why);
    if (!music) {
        error = modulePath.string() + ": " + why;
        return nullptr;
    }
    if (!ReadHostFile(cuePath, "cue sheet", cueText, error)) return nullptr;
    std::vector<CueOrder> orders;
    for (const ModuleRenderer::OrderPosition& position : music->OrderList()) orders.push_back({position.pattern, position.rows});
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
