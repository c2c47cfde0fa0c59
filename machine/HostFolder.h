#pragma once
// What DOS asks of the host's file system to find a name in the show's folder. Each platform
// has its own file: HostFolder.cpp on a host with std::filesystem, web/platform/ for the page,
// whose files live in memory. Paths are host paths; DOS's rules (drives, "..", case) stay in
// Dos.cpp.
#include <cstdio>
#include <string>
#include <vector>

// Whether anything (a file, a folder, a device) has this exact path.
bool HostEntryExists(const std::string& path);
// The names in `folder`, in the order the host lists them; none when it cannot be read.
std::vector<std::string> HostFolderEntries(const std::string& folder);

bool IsHostFolder(const std::string& path);

// Whether `path`, links followed, still lies inside `root`.
bool LiesInsideHostFolder(const std::string& root, const std::string& path);

// Opens `path` for reading (null and errno when the host refuses). With `waitSeconds` above 0
// a FIFO that no program opens for writing within that time is given up on: null, `gaveUp`
// set. Without, the open waits as long as it takes, as a slow device would be waited for.
std::FILE* OpenHostFile(const std::string& path, double waitSeconds, bool& gaveUp);
