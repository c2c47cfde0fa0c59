#pragma once
// Reading back what a program wrote, and the folders a test writes in.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/files/PngWriter.h"  // RgbImage

std::string ReadFile(const std::filesystem::path& path);  // "" when it cannot be read
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// A PNG's size and pixels as 8-bit RGB, row by row from the top; all empty (0 x 0, no pixels)
// when it is not a whole PNG.
RgbImage ReadPng(const std::filesystem::path& path);
inline std::vector<uint8_t> ReadPngRgb(const std::filesystem::path& path) { return ReadPng(path).rgb; }

// A folder of the test's own under the system's temporary folder, PREFIX-XXXXXX, removed with all
// it holds at the end. Open to every user, so that a program run as an unprivileged one can work
// in it. Throws std::runtime_error when no folder can be made.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};
