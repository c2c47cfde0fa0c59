#include "host/files/PartialFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>

namespace {

// What the signal handler may touch: fixed slots, each filled before it is marked in use.
constexpr int Slots = 8;
struct FileSlot {
    volatile sig_atomic_t used = 0;
    char path[PATH_MAX] = {};
};
FileSlot fileSlots[Slots];
volatile pid_t writerSlots[Slots] = {};
bool handlersInstalled = false;

void RemovePartialFilesAndEnd(int signal) {
    for (volatile pid_t& pid : writerSlots)
        if (pid > 0) ::kill(pid, SIGKILL);
    for (FileSlot& slot : fileSlots)
        if (slot.used) ::unlink(slot.path);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Only where the signal would have ended the program: a handler set by a front end, or a signal
// ignored by whoever started us, stays as it is.
void InstallHandlers() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = RemovePartialFilesAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

int TakeSlot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    InstallHandlers();
    for (int i = 0; i < Slots; ++i) {
        if (fileSlots[i].used) continue;
        std::memcpy(fileSlots[i].path, path.c_str(), path.size() + 1);
        fileSlots[i].used = 1;
        return i;
    }
    return -1;  // more partial files at once than slots: they are still removed on every other path
}

void FreeSlot(int& slot) {
    if (slot >= 0) fileSlots[slot].used = 0;
    slot = -1;
}

}  // namespace

std::string FileExtension(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot + 1 == name.size() ? "" : name.substr(dot);
}

std::string PartialFile::TemporaryNameFor(const std::string& path) {
    const std::filesystem::path name(path);
    const std::string extension = FileExtension(path);
    const std::string file = name.filename().string();
    const std::string stem = file.substr(0, file.size() - extension.size());
    const std::string temporary = "." + stem + ".partial-" + std::to_string(::getpid()) + extension;
    return (name.parent_path() / temporary).string();
}

namespace {
// Where `path` leads: its symbolic links followed, to a name that may not exist yet. Still a
// link after this many: a loop, which the caller refuses.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        std::error_code error;
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error) return current;
        current =
            target.is_absolute() ? target.string() : (std::filesystem::path(current).parent_path() / target).string();
    }
    return current;
}
}  // namespace

PartialFile::~PartialFile() { Discard(); }

bool PartialFile::Create(const std::string& path, std::string& error) {
    Discard();
    path_ = path;
    target_ = FollowLinks(path);
    direct_ = false;
    struct stat info {};
    if (::lstat(target_.c_str(), &info) == 0) {
        const int refusal = S_ISDIR(info.st_mode) ? EISDIR : S_ISLNK(info.st_mode) ? ELOOP : 0;
        if (refusal != 0) {
            error = "cannot write " + path + ": " + std::strerror(refusal);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            // A device, a FIFO or a terminal: written as it is, never replaced.
            direct_ = true;
            temporary_ = target_;
            return true;
        }
    }
    const std::string temporary = TemporaryNameFor(target_);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {  // left by an earlier run of the same process id
        ::unlink(temporary.c_str());
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    temporary_ = temporary;
    slot_ = TakeSlot(temporary_);
    return true;
}

bool PartialFile::Commit(std::string& error) {
    if (temporary_.empty()) {
        error = "cannot write " + path_ + ": not created";
        return false;
    }
    if (direct_) {
        temporary_.clear();
        return true;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        Discard();
        return false;
    }
    FreeSlot(slot_);
    temporary_.clear();
    return true;
}

void PartialFile::Discard() {
    if (!temporary_.empty() && !direct_) ::unlink(temporary_.c_str());
    FreeSlot(slot_);
    temporary_.clear();
}

void RegisterPartialFileWriter(pid_t pid) {
    InstallHandlers();
    for (volatile pid_t& slot : writerSlots) {
        if (slot == 0) {
            slot = pid;
            return;
        }
    }
}

void UnregisterPartialFileWriter(pid_t pid) {
    for (volatile pid_t& slot : writerSlots)
        if (slot == pid) slot = 0;
}
