/*
 * Finds the first number free for both sizes, converts the frame to RGB once and writes it plain
 * and enlarged, leaving either both files or an empty result.
 */
#include "host/window/Screenshot.h"

#include <cstdio>
#include <filesystem>

std::vector<std::string> WriteScreenshots(const DisplayFrame& frame, const std::string& folder, std::string* error) {
    namespace fs = std::filesystem;
    std::string stem;
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "screenshot-%03d", n);
        std::error_code ignored;
        // Either file alone makes the number taken. A failed lookup counts as free, leaving
        // WritePng to report a bad folder.
        if (!fs::exists(fs::path(folder) / (std::string(name) + "-320x200.png"), ignored) &&
            !fs::exists(fs::path(folder) / (std::string(name) + "-1600x1200.png"), ignored)) {
            stem = (fs::path(folder) / name).string();
            break;
        }
    }
    if (stem.empty()) {
        if (error) *error = folder + ": no free screenshot name";
        return {};
    }
    RgbImage small = FrameToRgb(frame);
    std::vector<std::string> paths{stem + "-320x200.png", stem + "-1600x1200.png"};
    if (!WritePng(small, paths[0], error)) return {};
    if (!WritePng(EnlargeByBlocks(small, 5, 6), paths[1], error)) {
        // The small picture is already written, so it is removed to leave no half pair.
        std::remove(paths[0].c_str());
        return {};
    }
    return paths;
}
