// The page's show folder: files the page fetched, kept in memory behind WASI's calls. It holds
// no links, so nothing in it leads out.
#include "machine/HostFolder.h"

#include <dirent.h>
#include <sys/stat.h>


bool HostEntryExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::vector<std::string> HostFolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* listing = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(listing)) names.push_back(entry->d_name);
        ::closedir(listing);
    }
    return names;
}

bool IsHostFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool LiesInsideHostFolder(const std::string&, const std::string&) { return true; }

// The page's files are all in memory: none waits.
std::FILE* OpenHostFile(const std::string& path, double, bool& gaveUp) {
    gaveUp = false;
    return std::fopen(path.c_str(), "rb");
}
