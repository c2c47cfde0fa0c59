#pragma once
// Pictures of frames as PNG files: a frame as 24-bit RGB, each pixel the colour of its DAC entry
// (host/core/FrameColours.h), enlarged by whole blocks where wanted, and written with libpng.
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/FrameColours.h"
#include "machine/VgaCard.h"

// 24-bit RGB, row-major, top row first.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
};

RgbImage FrameToRgb(const DisplayFrame& frame);
RgbImage EnlargeByBlocks(const RgbImage& image, int blockWidth, int blockHeight);

// Writes an 8-bit RGB PNG, under a temporary name renamed when complete. Returns false and fills
// `error` ("cannot write PATH: reason") when the file cannot be written; nothing is left behind
// then, and a file of that name from before stays as it was.
bool WritePng(const RgbImage& image, const std::string& path, std::string* error);

// A displayed frame as the bytes of a 320 x 200 PNG, by the rule below. False, with libpng's
// reason, when it cannot be encoded.
bool EncodeFramePng(const DisplayFrame& frame, std::vector<uint8_t>& png, std::string& error);
// Writes `bytes` as the file `path`, whole or not at all (host/files/PartialFile.h). False, with
// "cannot write PATH: reason", when it cannot.
bool WriteFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// A displayed frame as a 320 x 200 PNG: its pixels as indices into a palette of its 256 DAC
// colours, which reads as the same RGB as FrameToRgb; a frame with a palette per row band (the
// DAC changed while it was scanned) as 24-bit RGB. False, with the reason, when it cannot be
// written.
bool WriteFramePng(const DisplayFrame& frame, const std::string& path, std::string& error);
