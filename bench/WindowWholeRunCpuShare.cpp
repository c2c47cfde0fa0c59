// The CPU a whole show costs in its window: the program runs from start to end on a virtual X
// display (Xvfb) with SDL's dummy audio driver, once, and reports its CPU time (all threads,
// user and system) as a share of its wall time. The goal is at most 3 % of one core.
// SDL_RENDER_DRIVER, when set, chooses the renderer (see docs/performance.md).
//
// Usage: bench/WindowWholeRunCpuShare [--benchmark_filter=...]; DEMO_WINDOW_BINARY names another
// build of the program to measure (the default is the demo beside this bench folder).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int keepFd = -1) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    for (const std::string& setting : environment) {
        const size_t equals = setting.find('=');
        if (equals == std::string::npos) ::unsetenv(setting.c_str());
        else ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    // The program's own output would only clutter the figures.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd) ::close(fd);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

std::string DemoBinary() {
    if (const char* chosen = std::getenv("DEMO_WINDOW_BINARY")) return chosen;
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "demo").string();
}

void WholeShowInTheWindow(benchmark::State& state) {
    int fds[2];
    if (::pipe(fds) != 0) return state.SkipWithError("no pipe");
    const pid_t server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                                "-nolisten", "tcp", "-noreset"},
                               {}, fds[1]);
    ::close(fds[1]);
    std::string display;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') display += c;
    ::close(fds[0]);
    if (display.empty()) {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
        return state.SkipWithError("Xvfb did not start (Debian: xvfb)");
    }
    const std::string binary = DemoBinary();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t demo = Spawn({binary, "--dir", DEMO_DATA_DIR, "--window", "960x720"},
                                 {"DISPLAY=:" + display, "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER",
                                  "WAYLAND_DISPLAY"});
        int status = 0;
        rusage usage{};
        ::wait4(demo, &status, 0, &usage);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double user = double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6;
        const double system = double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the show did not end with 0");
        state.SetIterationTime(wall);
        state.counters["wall_s"] = wall;
        state.counters["cpu_s"] = user + system;
        state.counters["cpu_share_percent"] = 100.0 * (user + system) / wall;
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
}
BENCHMARK(WholeShowInTheWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
