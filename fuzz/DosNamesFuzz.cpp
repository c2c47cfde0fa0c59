// DOS's open (INT 21h function 3Dh) on any name: it never crashes, fails only with the codes of
// a name that is missing, leads nowhere or may not be opened, and no file it opens lies outside
// the show's folder. The folder holds files, a subfolder and links that lead out of it and back
// into it; beside it lie a secret file and a sibling folder whose name starts like the folder's.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "machine/Dos.h"
#include "machine/Machine.h"
#include "machine/RealMode.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t NameSegment = 0x3000;
constexpr uint16_t NameOffset = 0xFFA0;  // long names wrap round the end of the segment

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "DosNamesFuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

std::set<int> OpenDescriptors() {
    std::set<int> fds;
    if (DIR* dir = opendir("/proc/self/fd")) {
        const int own = dirfd(dir);
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            const int fd = std::atoi(entry->d_name);
            if (fd != own) fds.insert(fd);
        }
        closedir(dir);
    }
    return fds;
}

std::string LinkTarget(int fd) {
    char target[4096];
    const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return length < 0 ? std::string() : std::string(target, size_t(length));
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct World {
    fs::path base, show;
    std::string showPrefix;  // the canonical show folder and a slash
    std::unique_ptr<Machine> machine;

    World() {
        std::string pattern = (fs::temp_directory_path() / "dos-names-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) Fail("mkdtemp", pattern);
        base = pattern;
        show = base / "show";
        fs::create_directories(show / "Pics");
        fs::create_directories(show / "folder");
        fs::create_directories(base / "show2");
        Write(show / "001.bmp", "inside");
        Write(show / "MUSIC.MOD", "inside");
        Write(show / "Pics" / "Inner.txt", "inside");
        Write(base / "secret.txt", "outside");
        Write(base / "show2" / "001.bmp", "outside");
        fs::create_symlink(base / "secret.txt", show / "escape.bmp");
        fs::create_symlink("../secret.txt", show / "relative.bmp");
        fs::create_directory_symlink(base, show / "up");
        fs::create_directory_symlink("../show2", show / "sibling");
        fs::create_directory_symlink(".", show / "self");
        fs::create_symlink("loop", show / "loop");
        showPrefix = fs::canonical(show).string() + "/";

        MachineConfig config;
        config.currentDirectory = show.string();
        config.consoleOutput = [](const std::string&) {};
        machine = std::make_unique<Machine>(config);
    }
    ~World() {
        machine.reset();
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
};

World& TheWorld() {
    static World world;
    return world;
}

std::string Printable(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += (c >= 0x20 && c < 0x7F) ? std::string(1, char(c)) : std::string(hex);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = TheWorld();
    const std::string name(reinterpret_cast<const char*>(data), size);
    // Taken afresh for every name: the fuzzer's own symbolizer opens pipes between two runs.
    const std::set<int> before = OpenDescriptors();
    world.machine->RunProgram([&] {
        for (size_t i = 0; i <= size && i < 256; ++i) PokeByte(NameSegment, uint16_t(NameOffset + i), i < size ? data[i] : 0);
        Registers regs;
        regs.ax = 0x3D00;
        regs.ds = NameSegment;
        regs.dx = NameOffset;
        CallInterrupt(0x21, regs);
        if (regs.carry()) {
            if (regs.ax != 2 && regs.ax != 3 && regs.ax != 5) Fail("unexpected error code", std::to_string(regs.ax) + " for " + Printable(name));
            if (OpenDescriptors() != before) Fail("a failed open left a file open", Printable(name));
            return;
        }
        const uint16_t handle = regs.ax;
        for (int fd : OpenDescriptors()) {
            if (before.count(fd)) continue;
            const std::string target = LinkTarget(fd);
            if (target.compare(0, world.showPrefix.size(), world.showPrefix) != 0)
                Fail("opened a file outside the folder", Printable(name) + " -> " + target);
        }
        Registers close;
        close.ax = 0x3E00;
        close.bx = handle;
        CallInterrupt(0x21, close);
        if (close.carry()) Fail("the handle open gave does not close", Printable(name));
    });
    if (world.machine->dos().OpenFiles() != 0) Fail("files left open", Printable(name));
    return 0;
}
