/*
 * Asks the host about files and folders through std::filesystem's error-code forms, caching
 * nothing between calls.
 */
#include "machine/HostFolder.h"

#include <algorithm>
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
    // Links are resolved first, so a link is judged by its target.
    const fs::path canonicalRoot = fs::weakly_canonical(root, error);
    const fs::path canonicalEntry = fs::weakly_canonical(path, error);
    // Compares whole components: /show2 is not inside /show, but /show itself is.
    auto [rootEnd, entryIt] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), canonicalEntry.begin(), canonicalEntry.end());
    return rootEnd == canonicalRoot.end();
}
