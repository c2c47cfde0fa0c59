// demo: the program. Parses the options and runs the show with a front end: the window, or
// the headless runner with --headless.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/core/Options.h"
#include "host/headless/HeadlessRunner.h"
#include "host/window/Window.h"
#include "show/MainBlock.h"

namespace {

constexpr int InternalErrorExitCode = 70;  // EX_SOFTWARE of sysexits.h

// The pictures and the music sit in DEMO_DEFAULT_DATA_DIR beside the program (build/data).
std::string DefaultDataDir(const char* argv0) {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) program = std::filesystem::absolute(argv0, error);
    return (program.parent_path() / DEMO_DEFAULT_DATA_DIR).string();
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
    if (!CheckOptionsForMode(options, error)) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        return 2;
    }
    if (options.dataDir.empty()) options.dataDir = DefaultDataDir(argv[0]);
    std::error_code ignored, why;
    if (!std::filesystem::is_directory(options.dataDir, why)) {
        const bool exists = std::filesystem::exists(options.dataDir, ignored);
        // A name the system cannot look up at all (too long, a loop of links) says why; one too
        // long to read is cut, with its length.
        const bool missing = !why || why == std::errc::no_such_file_or_directory || why == std::errc::not_a_directory;
        const std::string& name = options.dataDir;
        const std::string shown = name.size() <= 200 ? name : name.substr(0, 64) + "... (" + std::to_string(name.size()) + " bytes)";
        std::fprintf(stderr, "demo: %s: %s (see --dir)\n", shown.c_str(),
                     exists ? "not a folder" : missing ? "no such folder" : why.message().c_str());
        return 2;
    }
    // A failure of the host itself (memory, a thread that cannot start) ends either front end
    // with one line, after the run's objects have gone: an output not finished is removed.
    try {
        if (options.headless) return RunHeadless(options, ShowProgram);
        return RunWindow(options, ShowProgram);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "demo: %s\n", failure.what());
        return InternalErrorExitCode;
    }
}
