#include "host/files/PartialFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

namespace {

// What the signal handler may touch: fixed slots, each filled before it is marked in use.
constexpr int Slots = 16;
struct FileSlot {
    volatile sig_atomic_t used = 0;
    char path[PATH_MAX] = {};
};
FileSlot fileSlots[Slots];
volatile pid_t writerSlots[Slots] = {};
bool handlersInstalled = false;

// The longest name a folder entry may have on the file systems in use (ext4, xfs, btrfs, tmpfs).
constexpr size_t NameMax = 255;

void RemovePartialFilesAndEnd(int signal) {
    for (volatile pid_t& pid : writerSlots)
        if (pid > 0) ::kill(pid, SIGKILL);
    for (FileSlot& slot : fileSlots)
        if (slot.used) ::unlink(slot.path);
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered as the handler returns, by the default action
}

// Every signal whose default action ends the program (with or without a core): after any of
// them no temporary file may stay. SIGKILL cannot be caught; the next run clears after it.
std::vector<int> EndingSignals() {
    std::vector<int> signals = {SIGHUP, SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
                                SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU, SIGXFSZ,
                                SIGVTALRM, SIGPROF, SIGIO, SIGSYS};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
    return signals;
}

// Only where the signal would have ended the program: a handler set by a front end (or by a
// sanitizer), or a signal ignored by whoever started us, stays as it is.
void InstallHandlers() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    for (int signal : EndingSignals()) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = RemovePartialFilesAndEnd;
        sigfillset(&action.sa_mask);  // a second signal waits until the files are gone
        ::sigaction(signal, &action, nullptr);
    }
}

// Files may be created on several threads; the handler reads the slots without the lock.
std::mutex slotsMutex;

int TakeSlot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    const std::lock_guard<std::mutex> lock(slotsMutex);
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
    const std::lock_guard<std::mutex> lock(slotsMutex);
    if (slot >= 0) fileSlots[slot].used = 0;
    slot = -1;
}

void CloseLock(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

constexpr const char* PartialMark = ".partial-";

// The process id in a temporary name ".NAME.partial-PID" or ".NAME.partial-PID.EXT"; 0 when the
// name is not one.
pid_t PartialOwner(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') return 0;
    const size_t mark = name.rfind(PartialMark);
    if (mark == std::string::npos || mark == 0) return 0;
    size_t at = mark + std::strlen(PartialMark);
    long long pid = 0;
    const size_t digits = at;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < INT_MAX) pid = pid * 10 + (name[at++] - '0');
    if (at == digits || pid <= 0 || pid > INT_MAX) return 0;
    if (at < name.size() && (name[at] != '.' || name.find('.', at + 1) != std::string::npos)) return 0;
    return pid_t(pid);
}

// Cut to at most `bytes`, never inside a UTF-8 sequence.
std::string CutTo(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes);
}

}  // namespace

std::string FileExtension(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot + 1 == name.size() ? "" : name.substr(dot);
}

std::string PartialFile::TemporaryNameFor(const std::string& path) {
    const std::filesystem::path name(path);
    std::string extension = FileExtension(path);
    const std::string file = name.filename().string();
    std::string stem = file.substr(0, file.size() - extension.size());
    const std::string mark = PartialMark + std::to_string(::getpid());
    // A name that fits only just keeps its extension and as much of the rest as there is room for.
    const size_t room = NameMax - 1 - mark.size();
    extension = CutTo(extension, room);
    stem = CutTo(stem, room - extension.size());
    return (name.parent_path() / ("." + stem + mark + extension)).string();
}

void PartialFile::RemoveLeftovers(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t owner = PartialOwner(name);
        if (owner == 0 || owner == ::getpid()) continue;
        // Alive (or another user's, which we may not signal): its file stays.
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        // The run that made it holds a lock on it while it lives, seen also across process
        // namespaces where its id means nothing here.
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlinkat(dirFd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

namespace {
// Once a folder in each run: the frames folder takes thousands of files.
void RemoveLeftoversOnce(const std::string& target) {
    static std::mutex mutex;
    static std::set<std::string> done;
    std::string folder = std::filesystem::path(target).parent_path().string();
    if (folder.empty()) folder = ".";
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!done.insert(folder).second) return;
    }
    PartialFile::RemoveLeftovers(folder);
}

// A link's text that names no file: an open pipe, socket or other kernel object as /proc shows it.
bool NamesNoFile(const std::string& text) {
    return text.rfind("pipe:[", 0) == 0 || text.rfind("socket:[", 0) == 0 || text.rfind("anon_inode:", 0) == 0;
}
}  // namespace

std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        std::error_code error;
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error || NamesNoFile(target.string())) return current;
        current =
            target.is_absolute() ? target.string() : (std::filesystem::path(current).parent_path() / target).string();
    }
    return current;
}

PartialFile::~PartialFile() { Discard(); }

bool PartialFile::Create(const std::string& path, std::string& error) {
    Discard();
    path_ = path;
    direct_ = false;
    struct stat info {};
    // Where the name leads, as opening it would go: /dev/stdout and /proc/self/fd/N reach a pipe
    // or socket whose link text is no file name.
    const bool exists = ::stat(path.c_str(), &info) == 0;
    const int statError = exists ? 0 : errno;
    target_ = FollowLinks(path);
    if (!exists && statError == ELOOP) {
        error = "cannot write " + path + ": " + std::strerror(ELOOP);
        return false;
    }
    if (exists && S_ISDIR(info.st_mode)) {
        error = "cannot write " + path + ": " + std::strerror(EISDIR);
        return false;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        // A device, a FIFO, a pipe, a socket or a terminal: written as it is, never replaced,
        // through the followed name when it reaches the same node (so that another process can
        // open it too), else through the name given.
        struct stat followed {};
        const bool same = ::stat(target_.c_str(), &followed) == 0 && followed.st_dev == info.st_dev &&
                          followed.st_ino == info.st_ino && target_.find("/proc/") != 0;
        direct_ = true;
        temporary_ = same ? target_ : path;
        if (S_ISSOCK(info.st_mode)) {
            // /dev/stdout or /proc/self/fd/N of a socket: the kernel opens no socket by name, so
            // it is written through the descriptor the name stands for.
            for (int fd = 0; fd < 1024 && socket_ < 0; ++fd) {
                struct stat held {};
                if (::fstat(fd, &held) == 0 && held.st_dev == info.st_dev && held.st_ino == info.st_ino)
                    socket_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            }
        }
        return true;
    }
    RemoveLeftoversOnce(target_);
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
    ::flock(fd, LOCK_EX | LOCK_NB);  // a file system without locks still takes the file
    lock_ = fd;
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
        CloseLock(socket_);
        return true;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        Discard();
        return false;
    }
    FreeSlot(slot_);
    CloseLock(lock_);
    temporary_.clear();
    return true;
}

int PartialFile::Open() const {
    if (socket_ >= 0) return ::fcntl(socket_, F_DUPFD_CLOEXEC, 0);
    // The temporary file as created (empty): the descriptor that holds its lock, copied.
    if (lock_ >= 0) return ::fcntl(lock_, F_DUPFD_CLOEXEC, 0);
    return ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

void PartialFile::Discard() {
    if (!temporary_.empty() && !direct_) ::unlink(temporary_.c_str());
    FreeSlot(slot_);
    CloseLock(lock_);
    CloseLock(socket_);
    temporary_.clear();
}

void RegisterPartialFileWriter(pid_t pid) {
    const std::lock_guard<std::mutex> lock(slotsMutex);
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
