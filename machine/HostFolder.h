#pragma once
// What DOS asks of the host's file system to find a name in the show's folder. Each platform
// has its own file: HostFolder.cpp on a host with std::filesystem, web/platform/ for the page,
// whose files live in memory. Paths are host paths; DOS's rules (drives, "..", case) stay in
// Dos.cpp.
#include <string>

// `folder`'s entry named `name` without regard to case, as a path in `found`: the exact
// spelling when there is one, else the first match in name order, so that the choice never
// depends on the order the host lists the folder in.
bool FindHostEntry(const std::string& folder, const std::string& name, std::string& found);

bool IsHostFolder(const std::string& path);

// Whether `path`, links followed, still lies inside `root`.
bool LiesInsideHostFolder(const std::string& root, const std::string& path);
