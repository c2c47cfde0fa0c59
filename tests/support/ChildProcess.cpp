/*
 * Starts programs with fork and exec, and gathers what they leave behind: a wait status, text in
 * files or on a pseudo-terminal, entries under /proc. Child::Start prepares its strings and
 * pointer arrays before the fork, then learns over a close-on-exec pipe whether the exec worked.
 * Running, WaitFor, Wait and Kill share the `status` field, because a process can be reaped only
 * once and whichever call reaps it must store the result for the others. RunProgram puts these
 * together for one run from start to end and reads the captured files after the child has been
 * reaped.
 */
#include "tests/support/ChildProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<std::string> FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // `<=` lets an empty last entry be tried too: with "a:" the second pass has start 2 and an
    // empty folder, so the bare name is looked up in the current directory.
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos) end = paths.size();
        fs::path candidate = fs::path(paths.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return std::nullopt;
}

PseudoTerminal::PseudoTerminal() {
    // A failure at any step leaves slave_ at -1, which IsOpen reports; the destructor closes
    // whatever was opened. O_NOCTTY keeps the test itself from taking this as its controlling
    // terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) return;
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (!name) return;
    slaveName_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

void PseudoTerminal::Type(char key) {
    if (::write(master_, &key, 1) != 1) std::perror("typing at the pseudo-terminal");
}

// Relies on the master being non-blocking: read then fails instead of waiting once nothing is
// pending. Text read earlier stays in output_, so repeated calls return the whole history.
std::string PseudoTerminal::Output() {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(master_, buffer, sizeof buffer)) > 0) output_.append(buffer, size_t(got));
    return output_;
}

termios PseudoTerminal::Settings() const {
    termios settings{};
    ::tcgetattr(slave_, &settings);
    return settings;
}

// Compared field by field, since padding bytes inside termios could differ between equal settings.
bool SameTerminalSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && ::cfgetispeed(&a) == ::cfgetispeed(&b) &&
           ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

Child Child::Start(const std::vector<std::string>& argv, const ChildSetup& setup) {
    // Everything is made ready before the fork: the child of a threaded test only makes calls.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
    for (const std::string& setting : setup.environment) {
        const std::string name = setting.substr(0, setting.find('='));
        // Comparing up to and including '=' keeps longer names apart: "DISPLAY=:5" drops
        // "DISPLAY=:0" but not "DISPLAYS=2". A setting without '=' is only dropped, and of two
        // settings for one name the later wins.
        environment.erase(std::remove_if(environment.begin(), environment.end(),
                                         [&](const std::string& v) { return v.compare(0, name.size() + 1, name + "=") == 0; }),
                          environment.end());
        if (setting.find('=') != std::string::npos) environment.push_back(setting);
    }
    // A bare name is looked for on the test's own PATH, whatever PATH the child is given.
    std::string program = argv.empty() ? std::string() : argv[0];
    if (!program.empty() && program.find('/') == std::string::npos) program = FindProgram(program).value_or(program);
    // These arrays borrow the strings' own storage, so `argv` and `environment` must not change
    // from here to the exec. execve needs the null pointer at the end of each.
    std::vector<char*> args, variables;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& v : environment) variables.push_back(const_cast<char*>(v.c_str()));
    variables.push_back(nullptr);
    const std::string terminalName = setup.terminal ? setup.terminal->SlaveName() : "";
    // The child writes errno here when exec fails; a successful exec closes it unwritten.
    int startPipe[2] = {-1, -1};
    // Without the pipe the start still goes ahead, but a failure then shows only as exit code 126
    // or 127 and startError stays 0.
    if (::pipe2(startPipe, O_CLOEXEC) != 0) startPipe[0] = startPipe[1] = -1;

    Child child;
    child.pid = ::fork();
    if (child.pid < 0) {
        child.startError = errno;
        for (int fd : startPipe)
            if (fd >= 0) ::close(fd);
        return child;
    }
    if (child.pid != 0) {
        // The parent's copy of the write end must go first, or the read below would never see end
        // of file. That read blocks until the exec closes the child's copy (0 bytes, success) or
        // the child sends its errno.
        if (startPipe[1] >= 0) ::close(startPipe[1]);
        if (startPipe[0] >= 0) {
            int error = 0;
            ssize_t got;
            while ((got = ::read(startPipe[0], &error, sizeof error)) < 0 && errno == EINTR) {}
            if (got == ssize_t(sizeof error)) child.startError = error;
            ::close(startPipe[0]);
        }
        return child;
    }
    // errno is saved before write can change it. _exit skips exit handlers and stdio buffers
    // inherited from the test, which would otherwise be run or flushed twice.
    const auto fail = [&](int code) {
        const int error = errno;
        if (startPipe[1] >= 0 && ::write(startPipe[1], &error, sizeof error) < 0) {}
        ::_exit(code);
    };
    // Signal dispositions and masks are inherited: give the program the ones a shell would.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    // Done before the files below are opened, so relative output paths are resolved inside this
    // directory. Code 126 marks a failed preparation, 127 a failed exec.
    if (!setup.directory.empty() && ::chdir(setup.directory.c_str()) != 0) fail(126);
    if (setup.terminal) {
        ::setsid();
        const int tty = ::open(terminalName.c_str(), O_RDWR);
        // Only a session leader can take a controlling terminal, hence setsid before this.
        if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) fail(126);
        for (int fd : {0, 1, 2}) ::dup2(tty, fd);
        // If the test had a standard descriptor closed, tty may itself be 0, 1 or 2 and has to
        // stay open.
        if (tty > 2) ::close(tty);
    } else {
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) ::dup2(devNull, 0);
        // Later steps override earlier ones: outputFile takes both streams through one shared file
        // offset, then outputFd replaces standard output and errorsFile replaces standard error.
        if (!setup.outputFile.empty()) {
            const int out = ::open(setup.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
        }
        if (setup.outputFd >= 0) ::dup2(setup.outputFd, 1);
        if (!setup.errorsFile.empty()) {
            const int err = ::open(setup.errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) ::dup2(err, 2);
        }
    }
    if (setup.fileSizeLimit >= 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits are equal so that an unprivileged program cannot raise its own.
        // Zero counts as a limit; only a negative value means none.
        const rlimit limit{rlim_t(setup.fileSizeLimit), rlim_t(setup.fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Keeps the test's other descriptors, such as a pipe's write end, from being held open by the
    // program. The start pipe is spared so that a failed exec can still be reported; keepFd must
    // not be close-on-exec, or the exec closes it anyway.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != setup.keepFd && fd != startPipe[1]) ::close(fd);
    ::execve(program.c_str(), args.data(), variables.data());
    // Reached only when execve has failed, as it does not return on success.
    fail(127);
    return child;
}

Child Child::Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::string& outputFile, int keepFd) {
    ChildSetup setup;
    setup.environment = environment;
    setup.outputFile = outputFile;
    setup.keepFd = keepFd;
    return Start(argv, setup);
}

bool Child::Running() {
    if (status) return false;
    int s = 0;
    // Reaps the child if it has ended. The pid check matters because waitpid(-1) would collect any
    // child of the test.
    if (pid > 0 && ::waitpid(pid, &s, WNOHANG) == pid) status = s;
    return !status;
}

// Polls every 5 ms and leaves a child that outlasts the limit running. Even a zero limit checks
// once.
std::optional<int> Child::WaitFor(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    return status;
}

// Returns at once if the status is already known, retries when a signal interrupts the wait, and
// gives -1 when there is no process to wait for.
int Child::Wait() {
    while (!status && pid > 0) {
        int s = 0;
        const pid_t got = ::waitpid(pid, &s, 0);
        if (got == pid) status = s;
        else if (got < 0 && errno != EINTR) break;
    }
    return status.value_or(-1);
}

int ExitCode(int status) {
    if (status < 0) return -1;
    // An exit with code 1 gives 1; an end by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

ProgramRun RunProgram(const std::vector<std::string>& args, const fs::path& folder, const RunOptions& options) {
    ProgramRun run;
    if (args.empty()) {
        run.startError = "nothing to run";
        return run;
    }
    // What the run captures, in a folder that an unprivileged program can reach its copy in.
    std::optional<ScratchFolder> capture;
    try {
        capture.emplace("demo-run");
    } catch (const std::runtime_error& error) {
        run.startError = error.what();
        return run;
    }
    std::vector<std::string> command = args;
    // Only root can switch users. {"prog", "-v"} becomes setpriv with its three options, then the
    // copy's path, then "-v". startError then concerns setpriv, while a program it cannot run
    // shows in the exit code.
    if (options.unprivileged && ::geteuid() == 0) {
        const std::optional<std::string> program = command[0].find('/') == std::string::npos ? FindProgram(command[0]) : command[0];
        const fs::path copy = capture->path() / fs::path(program.value_or(command[0])).filename();
        std::error_code error;
        fs::copy_file(program.value_or(command[0]), copy, error);
        fs::permissions(copy, fs::perms(0755), error);
        command[0] = copy.string();
        command.insert(command.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    ChildSetup setup;
    setup.environment = options.environment;
    setup.directory = folder;
    // Files rather than pipes, so the program cannot block on a full pipe while nobody reads.
    const fs::path outputFile = options.outputFile.empty() ? capture->path() / "stdout" : options.outputFile;
    const fs::path errorsFile = options.errorsFile.empty() ? capture->path() / "stderr" : options.errorsFile;
    if (options.outputFd >= 0) setup.outputFd = options.outputFd;
    else setup.outputFile = outputFile.string();  // stderr too, until errorsFile takes it
    setup.errorsFile = errorsFile.string();
    setup.fileSizeLimit = options.fileSizeLimit;

    Child child = Child::Start(command, setup);
    if (child.startError != 0) {
        run.startError = "cannot start " + command[0] + ": " + std::strerror(child.startError);
        // A failed exec still leaves a process to reap; a failed fork does not.
        if (child.pid > 0) child.Wait();
        return run;
    }
    run.started = true;
    // The child is not reaped until Wait below, so its pid cannot have been reused when the signal
    // is sent. A run killed here ends with exit code 137.
    if (options.timeLimit.count() > 0 && !child.WaitFor(options.timeLimit)) {
        run.timedOut = true;
        ::kill(child.pid, SIGKILL);
    }
    run.exitCode = ExitCode(child.Wait());
    if (options.outputFd < 0) run.out = ReadFile(outputFile);
    run.err = ReadFile(errorsFile);
    return run;
}

void Child::Kill() {
    // Running comes first so that an already reaped pid, perhaps reused by now, is not signalled.
    // The wait afterwards reaps the child, but gives up after five seconds.
    if (pid > 0 && Running()) {
        ::kill(pid, SIGKILL);
        WaitFor(5s);
    }
}

std::vector<pid_t> ProcessesInSession(pid_t session) {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = ::readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        // Entries that are not processes, such as "self", convert to 0.
        if (pid <= 0) continue;
        const std::string stat = ReadFile(fs::path("/proc") / entry->d_name / "stat");
        // pid (name) state ppid pgrp session ...; the name may hold spaces and parentheses.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0, group = 0, sessionId = 0;
        // From "42 (a (b) c) S 1 42 40" the scan starts after the last parenthesis and reads state
        // S, parent 1, group 42, session 40.
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d %d", &state, &parent, &group, &sessionId) == 4 &&
            sessionId == session)
            found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

pid_t ThreadNamed(pid_t pid, const std::string& name) {
    std::error_code error;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
        std::string comm = ReadFile(task.path() / "comm");
        // The kernel ends comm with a newline, which would spoil the comparison. It keeps at most
        // 15 characters, so a longer name finds nothing.
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if (comm == name) return pid_t(std::atoi(task.path().filename().c_str()));
    }
    return 0;
}

std::vector<std::pair<std::string, uintmax_t>> FolderListing(const fs::path& folder) {
    std::vector<std::pair<std::string, uintmax_t>> listing;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        // Folders are listed too, with size 0.
        const uintmax_t size = entry.is_regular_file(error) ? entry.file_size(error) : 0;
        listing.emplace_back(fs::relative(entry.path(), folder, error).string(), size);
    }
    // Directory order is unspecified; sorting lets two listings be compared directly.
    std::sort(listing.begin(), listing.end());
    return listing;
}
