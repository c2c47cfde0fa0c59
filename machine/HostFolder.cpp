#include "machine/HostFolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}
}  // namespace

bool FindHostEntry(const std::string& folder, const std::string& name, std::string& found) {
    std::error_code error;
    if (fs::exists(fs::path(folder) / name, error)) {
        found = (fs::path(folder) / name).string();
        return true;
    }
    std::vector<std::string> matches;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string entry = it->path().filename().string();
        if (SameNameIgnoringCase(entry, name)) matches.push_back(entry);
    }
    if (matches.empty()) return false;
    found = (fs::path(folder) / *std::min_element(matches.begin(), matches.end())).string();
    return true;
}

bool IsHostFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool LiesInsideHostFolder(const std::string& root, const std::string& path) {
    std::error_code error;
    const fs::path canonicalRoot = fs::weakly_canonical(root, error);
    const fs::path canonicalEntry = fs::weakly_canonical(path, error);
    auto [rootEnd, entryIt] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), canonicalEntry.begin(), canonicalEntry.end());
    return rootEnd == canonicalRoot.end();
}
