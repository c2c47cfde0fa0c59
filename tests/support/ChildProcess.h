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
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

std::optional<std::string> FindProgram(const std::string& name);  // on PATH
std::string ReadFile(const std::filesystem::path& path);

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
    PseudoTerminal* terminal = nullptr;    // a session of its own with this controlling terminal
    std::filesystem::path directory;       // working directory (empty: the test's own)
    int keepFd = -1;                       // left open in the child
};

// A child process. Its process id is also its session and group id when it has a terminal.
struct Child {
    pid_t pid = -1;
    std::optional<int> status;  // the wait status, once it has ended

    static Child Start(const std::vector<std::string>& argv, const ChildSetup& setup);
    static Child Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                       const std::string& outputFile, int keepFd = -1);
    bool Running();
    std::optional<int> WaitFor(std::chrono::milliseconds limit);
    void Kill();
};

// Processes still alive (zombies included) in the session `session`: whatever a session leader
// left behind when it ended.
std::vector<pid_t> ProcessesInSession(pid_t session);

// The thread of process `pid` with this name (as pthread_setname_np gave it), 0 if none.
pid_t ThreadNamed(pid_t pid, const std::string& name);

// Names and sizes of the files under `folder`, to see that a run left nothing behind.
std::vector<std::pair<std::string, uintmax_t>> FolderListing(const std::filesystem::path& folder);
