#pragma once
// The show itself: sixteen scenes in a fixed order, each a loop of frames or a held picture,
// ended by a count of frames, a marker of the music (a state byte of the player) or a waiting
// key. The key is never read, so once one is waiting every later key test is true.
#include <cstdint>

#include "runtime/ShortString.h"

void RunTimeline();

// What a box frame draws over the boxes.
enum class OverlayKind { None, Bands, Title, Wave };
struct FrameOverlay {
    OverlayKind kind = OverlayKind::None;
    int16_t bandHeight = 0;              // Bands
    uint8_t colour = 0;                  // Title
    const ShortString* text = nullptr;   // Title, Wave
    int16_t scrollX = 0;                 // Wave
};

// The recurring patterns of the scenes.
void ShowFrame(const FrameOverlay& overlay);
void RunUntilMarker(uint8_t index, uint8_t value);
void TitleFade(const ShortString& text);
void ShowPicture(const ShortString& name);
