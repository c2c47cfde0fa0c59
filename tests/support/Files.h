#pragma once
// Reading back what a program wrote.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

std::string ReadFile(const std::filesystem::path& path);  // "" when it cannot be read
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// A PNG's pixels as 8-bit RGB, row by row from the top; empty when it is not a whole PNG.
std::vector<uint8_t> ReadPngRgb(const std::filesystem::path& path);
