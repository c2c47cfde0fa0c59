#include "machine/HostFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

bool HostEntryExists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

std::vector<std::string> HostFolderEntries(const std::string& folder) {
    std::error_code error;
    std::vector<std::string> names;
    // A folder that cannot be opened gives no names; an error midway keeps those already gathered.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

bool IsHostFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool LiesInsideHostFolder(const std::string& root, const std::string& path) {
    std::error_code error;
    const fs::path canonicalRoot = fs::weakly_canonical(root, error);
    const fs::path canonicalEntry = fs::weakly_canonical(path, error);
    // Links in a loop lead nowhere, neither in nor out: the open that follows says so.
    if (error == std::errc::too_many_symbolic_link_levels) return true;
    auto [rootEnd, entryIt] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), canonicalEntry.begin(), canonicalEntry.end());
    return rootEnd == canonicalRoot.end();
}

std::FILE* OpenHostFile(const std::string& path, double waitSeconds, bool& gaveUp) {
    gaveUp = false;
    if (waitSeconds <= 0) return std::fopen(path.c_str(), "rb");
    // Opened without waiting, so that a FIFO with no writer can be waited on with a limit; the
    // descriptor waits as usual once it is handed on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
        // Until a writer comes a FIFO shows nothing; then data, or its end when it goes.
        pollfd wait{fd, POLLIN, 0};
        int ready;
        do ready = ::poll(&wait, 1, int(waitSeconds * 1000)); while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            ::close(fd);
            gaveUp = true;
            return nullptr;
        }
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}
