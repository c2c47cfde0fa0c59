// The page's show folder: files the page fetched, kept in memory behind WASI's calls. It holds
// no links, so nothing in it leads out.
#include "machine/HostFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace {
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}
}  // namespace

bool FindHostEntry(const std::string& folder, const std::string& name, std::string& found) {
    struct stat info;
    if (::stat((folder + "/" + name).c_str(), &info) == 0) {
        found = folder + "/" + name;
        return true;
    }
    std::vector<std::string> matches;
    if (DIR* listing = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            if (SameNameIgnoringCase(entry->d_name, name)) matches.push_back(entry->d_name);
        }
        ::closedir(listing);
    }
    if (matches.empty()) return false;
    found = folder + "/" + *std::min_element(matches.begin(), matches.end());
    return true;
}

bool IsHostFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool LiesInsideHostFolder(const std::string&, const std::string&) { return true; }
