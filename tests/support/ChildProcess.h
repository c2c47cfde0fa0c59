#pragma once
// Real processes for tests that run the program (or Xvfb) from outside: started with an
// environment of their own, their output in a file or on a pseudo-terminal, waited for with a
// limit and killed when a test gives up on them.
//
//     Child demo = Child::Start({DEMO_BINARY, "--window", "800x500"}, {"DISPLAY=:5", "WAYLAND_DISPLAY"}, "demo.log");
//     std::optional<int> status = demo.WaitFor(3s);  // the wait status, or nothing while it runs
//
//     PseudoTerminal terminal;                       // the child in a session of its own on it
//     Child demo = Child::Start(argv, {.environment = ..., .terminal = &terminal});
//     terminal.Type('\x03');                         // Ctrl+C, as a person at the terminal
//     terminal.Output();                             // what the terminal shows
//
//     ProgramRun run = RunProgram({"ffprobe", "-v", "error", file}, folder);   // to its end
//     run.exitCode, run.out, run.err                  // 128 + the signal when one ended it
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Files.h"

std::optional<std::string> FindProgram(const std::string& name);  // on PATH

// A pseudo-terminal whose other side a child takes as its controlling terminal and its
// standard input and output.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool IsOpen() const { return master_ >= 0 && slave_ >= 0; }
    const std::string& SlaveName() const { return slaveName_; }
    // Keys typed at the terminal: the line discipline turns Ctrl+C into SIGINT for the
    // foreground process group, and echoes it.
    void Type(char key);
    // Everything the terminal has shown so far.
    std::string Output();
    // The terminal's settings as they stand.
    termios Settings() const;

private:
    int master_ = -1;
    int slave_ = -1;  // kept open so that the output stays readable after the child has gone
    std::string slaveName_;
    std::string output_;
};

bool SameTerminalSettings(const termios& a, const termios& b);

struct ChildSetup {
    std::vector<std::string> environment;  // "NAME=value" sets, "NAME" alone removes
    std::string outputFile;                // standard output and error (unless on a terminal)
    std::string errorsFile;                // standard error alone, when given
    int outputFd = -1;                     // standard output to this descriptor (a pipe's write end)
    PseudoTerminal* terminal = nullptr;    // a session of its own with this controlling terminal
    std::filesystem::path directory;       // working directory (empty: the test's own)
    int keepFd = -1;                       // left open in the child
    // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored: writes past it fail with EFBIG, as a full
    // disk would look to the program (and to any program it starts, which inherits both).
    long long fileSizeLimit = -1;
};

// A child process. Its process id is also its session and group id when it has a terminal.
// A program name without a slash is looked for on PATH, as a shell would.
struct Child {
    pid_t pid = -1;
    std::optional<int> status;  // the wait status, once it has ended
    int startError = 0;         // errno when the program could not be started (it then exits 127)

    static Child Start(const std::vector<std::string>& argv, const ChildSetup& setup);
    static Child Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                       const std::string& outputFile, int keepFd = -1);
    bool Running();
    std::optional<int> WaitFor(std::chrono::milliseconds limit);
    int Wait();  // the wait status, however long it takes
    void Kill();
};

// A wait status as a shell gives it: the exit code, or 128 + the signal that ended it.
int ExitCode(int status);

struct RunOptions {
    std::vector<std::string> environment;  // as for ChildSetup
    std::filesystem::path outputFile;      // standard output kept here (default: a file of its own)
    std::filesystem::path errorsFile;      // standard error kept here (default: a file of its own)
    int outputFd = -1;                     // or standard output to this descriptor, not read back
    long long fileSizeLimit = -1;          // as for ChildSetup
    // Killed when it has not ended by then (zero: waited for however long it takes).
    std::chrono::milliseconds timeLimit{0};
    // When the tests run as root (as CI does), run as the unprivileged user 65534 so that file
    // permissions hold for the program; it runs from a copy in a temporary folder, since that
    // user may not reach the build folder.
    bool unprivileged = false;
};

struct ProgramRun {
    bool started = false;
    std::string startError;  // why it could not be started
    bool timedOut = false;   // it was killed at the time limit
    int exitCode = -1;       // 128 + the signal when one ended it
    std::string out, err;    // what it wrote on standard output and error
};

// Runs `args` (no shell) in `folder` to its end, standard input from /dev/null.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::filesystem::path& folder,
                      const RunOptions& options = {});

// Processes still alive (zombies included) in the session `session`: whatever a session leader
// left behind when it ended.
std::vector<pid_t> ProcessesInSession(pid_t session);

// The thread of process `pid` with this name (as pthread_setname_np gave it), 0 if none.
pid_t ThreadNamed(pid_t pid, const std::string& name);

// Names and sizes of the files under `folder`, to see that a run left nothing behind.
std::vector<std::pair<std::string, uintmax_t>> FolderListing(const std::filesystem::path& folder);
