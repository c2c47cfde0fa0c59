#pragma once
// F12: the frame on screen written as two PNG pictures, the display's own 320 x 200 pixels and
// a 1600 x 1200 one in which every pixel is a 5 x 6 block, which is exactly 4:3 with no blur.
#include <cstdint>
#include <string>
#include <vector>

#include "host/files/PngWriter.h"
#include "machine/VgaCard.h"

// Writes `<stem>-320x200.png` and `<stem>-1600x1200.png` into `folder`, with the first stem
// "screenshot-NNN" whose files do not exist yet. Returns the two paths (empty on failure).
std::vector<std::string> WriteScreenshots(const DisplayFrame& frame, const std::string& folder, std::string* error);
