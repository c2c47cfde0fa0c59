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

std::string PartialFile::TemporaryNameFor(const std::string& path) {
    const std::filesystem::path name(path);
    const std::string stem = name.stem().string(), extension = name.extension().string();
    const std::string temporary = "." + stem + ".partial-" + std::to_string(::getpid()) + extension;
    return (name.parent_path() / temporary).string();
}

PartialFile::~PartialFile() { Discard(); }

bool PartialFile::Create(const std::string& path, std::string& error) {
    Discard();
    path_ = path;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = "cannot write " + path + ": " + std::strerror(EISDIR);
        return false;
    }
    const std::string temporary = TemporaryNameFor(path);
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
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        Discard();
        return false;
    }
    FreeSlot(slot_);
    temporary_.clear();
    return true;
}

void PartialFile::Discard() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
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
