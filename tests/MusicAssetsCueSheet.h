#pragma once
// Reads music.cue for the music tests: "ORDER ROW OPERATION BYTE VALUE" a line, `#` comments,
// blank lines ignored. Parsing is strict: any other line is reported with its number, so a
// sheet that the player would misread fails here first.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef DEMO_DATA_DIR
#define DEMO_DATA_DIR "build/data"
#endif

struct MusicCue {
    int Order;
    int Row;
    bool Add;  // false: set
    int Byte;
    int Value;
};

struct ParsedCueSheet {
    std::vector<MusicCue> Cues;
    std::string Error;  // empty when every line parsed
};

inline ParsedCueSheet ParseMusicCueSheet(const std::string& text)
{
    ParsedCueSheet sheet;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string operation, orderText, rowText, byteText, valueText;
        std::string rest;
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        // Plain decimal digits only, as the player takes them: no sign, no base prefix.
        auto decimal = [](const std::string& digits, long maximum, long& result) {
            if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
            result = std::stol(digits);
            return result <= maximum;
        };
        long order = 0, row = 0, byte = 0, value = 0;
        if (!(fields >> orderText >> rowText >> operation >> byteText >> valueText) || (fields >> rest) ||
            (operation != "set" && operation != "add") || !decimal(orderText, 127, order) || !decimal(rowText, 63, row) ||
            !decimal(byteText, 255, byte) || !decimal(valueText, 255, value)) {
            sheet.Error = "line " + std::to_string(number) + ": " + line;
            return sheet;
        }
        sheet.Cues.push_back({static_cast<int>(order), static_cast<int>(row), operation == "add",
                              static_cast<int>(byte), static_cast<int>(value)});
    }
    return sheet;
}

inline std::vector<uint8_t> ReadMusicAsset(const std::string& name)
{
    std::ifstream in(std::string(DEMO_DATA_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
