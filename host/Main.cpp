// demo: the program. Parses the options and runs the show with a front end: the window, or
// the headless runner with --headless.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "demovt/ResidentPlayer.h"
#include "host/HeadlessRunner.h"
#include "host/Options.h"
#include "host/Session.h"
#include "host/Window.h"
#include "show/MainBlock.h"

namespace {

// The pictures and the music sit in DEMO_DEFAULT_DATA_DIR beside the program (build/data).
std::string DefaultDataDir(const char* argv0) {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) program = std::filesystem::absolute(argv0, error);
    return (program.parent_path() / DEMO_DEFAULT_DATA_DIR).string();
}

// The window's run: a session whose player plays into the window's audio ring.
int RunInWindow(const Options& options) {
    return RunWindow(options, [&options](AudioRing& windowRing, const WindowAttach& attach) {
        Session session(options);
        std::string error;
        if (!session.Boot(error)) {
            std::fprintf(stderr, "demo: %s\n", error.c_str());
            return 1;
        }
        ResidentPlayer* player = session.player()->player();
        if (player) {
            // The player renders into its own ring; the window's device reads the window's.
            player->SetAudioSink([&windowRing](AudioRing& rendered) {
                StereoFrame frames[1024];
                while (size_t count = rendered.Read(frames, 1024)) windowRing.Write(frames, count);
            });
        }
        attach(WindowedMachine{session.machine(), player});
        const int exitCode = session.Run(ShowProgram);
        ReportFileFailure(session.machine(), exitCode);
        if (!session.Finish(error)) std::fprintf(stderr, "demo: %s\n", error.c_str());
        return exitCode;
    });
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(OptionsHelp().c_str(), stdout);
        return 0;
    }
    if (options.dataDir.empty()) options.dataDir = DefaultDataDir(argv[0]);
    if (!std::filesystem::is_directory(options.dataDir)) {
        std::fprintf(stderr, "demo: %s: no such folder (see --dir)\n", options.dataDir.c_str());
        return 2;
    }
    if (!options.recordFile.empty() && !options.headless) {
        std::fprintf(stderr, "demo: --record works headless only (add --headless)\n");
        return 2;
    }
    if (options.headless) return RunHeadless(options, ShowProgram);
    return RunInWindow(options);
}
