#include "host/core/ResidentPlayerLoader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "demovt/CueSheet.h"
#include "demovt/ModuleRenderer.h"
#include "demovt/ResidentPlayer.h"
#include "machine/Dos.h"
#include "machine/HostFolder.h"
#include "machine/Machine.h"
#include "machine/ShowInputs.h"

namespace {

constexpr const char* DefaultModuleName = "music.mod";

// Far above any real file: a ProTracker module holds at most about 4 MiB of samples and the
// largest formats libxmp plays stay well under 64 MiB; a cue sheet of an entry for every row of
// 128 orders is under 200 KiB. Past them the file is not what it claims to be (a device such as
// /dev/zero, a sparse file), and reading on would only exhaust memory.
constexpr uintmax_t MaxModuleBytes = uintmax_t(64) << 20;
constexpr uintmax_t MaxCueSheetBytes = uintmax_t(1) << 20;

std::string SizeText(uintmax_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Paths as strings, with POSIX calls: the page's build has no std::filesystem.
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// `path` with its file name's extension replaced by `extension`, or given it: the extension
// starts at the name's last dot, unless that is its first character (or the name is "..").
std::string WithExtension(const std::string& path, const std::string& extension) {
    const size_t nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    const size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > nameStart && path.compare(nameStart, std::string::npos, "..") != 0;
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

bool ReadFromHost(const std::string& path, const char* what, uintmax_t limit, double waitSeconds, std::string& contents,
                  std::string& error) {
    struct stat info;
    const bool known = ::stat(path.c_str(), &info) == 0;
    if (known && S_ISDIR(info.st_mode)) {
        error = path + ": cannot read the " + what + ": it is a directory";
        return false;
    }
    const std::string tooLarge = path + ": cannot read the " + what + ": it is larger than " + SizeText(limit) +
                                 ", more than any " + what + " holds";
    // A regular file says its size at once; a device or a pipe is read up to one byte past.
    if (known && S_ISREG(info.st_mode) && uintmax_t(info.st_size) > limit) {
        error = tooLarge;
        return false;
    }
    bool gaveUp = false;
    std::FILE* in = OpenHostFile(path, waitSeconds, gaveUp);
    if (!in) {
        char waited[32];
        std::snprintf(waited, sizeof waited, "%g", waitSeconds);
        error = path + ": cannot read the " + what + ": " +
                (gaveUp ? std::string("no program writes into it: gave up after waiting ") + waited + " s" : std::strerror(errno));
        return false;
    }
    contents.clear();
    char buffer[65536];
    while (size_t count = std::fread(buffer, 1, sizeof buffer, in)) {
        contents.append(buffer, count);
        if (contents.size() > limit) {
            std::fclose(in);
            contents.clear();
            error = tooLarge;
            return false;
        }
    }
    const bool failed = std::ferror(in) != 0;
    const int why = errno;
    std::fclose(in);
    if (failed) {
        error = path + ": cannot read the " + what + ": " + std::strerror(why);
        return false;
    }
    return true;
}

// Read once a run: a second run on the same inputs gets what the first one read.
bool ReadHostFile(ShowInputs& inputs, const std::string& path, const char* what, uintmax_t limit, std::string& contents,
                  std::string& error) {
    if (const ShowInputs::WholeFile* kept = inputs.Whole(path)) {
        contents = kept->contents;
        error = kept->error;
        return kept->read;
    }
    ShowInputs::WholeFile file;
    file.read = ReadFromHost(path, what, limit, inputs.WaitSeconds(), file.contents, file.error);
    contents = file.contents;
    error = file.error;
    const bool read = file.read;
    inputs.KeepWhole(path, std::move(file));
    return read;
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

    const std::string showFolder = options.dataDir.empty() ? machine.config().currentDirectory : options.dataDir;
    const std::string modulePath = options.musicFile.empty() ? JoinPath(showFolder, DefaultModuleName) : options.musicFile;
    const std::string cuePath = options.cueFile.empty() ? WithExtension(modulePath, ".cue") : options.cueFile;

    std::string moduleBytes, cueText;
    if (!ReadHostFile(machine.dos().Inputs(), modulePath, "module", MaxModuleBytes, moduleBytes, error)) return nullptr;
    std::string why;
    auto music = ModuleRenderer::Load(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(moduleBytes.data()), moduleBytes.size()), why);
    if (!music) {
        error = modulePath + ": " + why;
        return nullptr;
    }
    if (!ReadHostFile(machine.dos().Inputs(), cuePath, "cue sheet", MaxCueSheetBytes, cueText, error)) return nullptr;
    CueSheetParse cues = ParseCueSheet(cueText, cuePath, music->OrderList());
    if (!cues.error.empty()) {
        error = cues.error;
        return nullptr;
    }
    loaded->player_ = std::make_unique<ResidentPlayer>(machine, std::move(music), std::move(cues.sheet));
    if (!loaded->player_->Install(why)) {
        error = "the resident player: " + why;
        return nullptr;
    }
    return loaded;
}
