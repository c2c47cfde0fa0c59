// The show timeline. Every counted or marker-driven loop has one form: run the frame, step the
// counter, end on the counter or marker test, else end on a waiting key, else run the next
// frame. The tests come after the frame, so each such loop runs at least once. The fifteen
// enlarged frames of a pulse and the two greeting scrolls have no key test.
#include "show/Timeline.h"

#include "player/PlayerLink.h"
#include "runtime/Crt.h"
#include "show/Boxes.h"
#include "show/GlyphText.h"
#include "show/ShowData.h"
#include "vga/VgaGraphics.h"

namespace {

constexpr uint8_t BandColour = 9;
constexpr int16_t TitleX = 20;
constexpr int16_t TitleY = 170;
constexpr int16_t WaveBaseY = 100;
constexpr int16_t PulseGrowth = 30;
constexpr int PulseFrames = 15;
constexpr int PulseCount = 4;

// Two black bands: rows 1..height at the top (row 0 belongs to neither) and 200 - height..199,
// each a run of whole-row lines.
void DrawBands(int16_t height, uint16_t page) {
    HorizontalLines(1, height, 0, 320, BandColour, page);
    HorizontalLines(int16_t(200 - height), 199, 0, 320, BandColour, page);
}

void DrawOverlay(const FrameOverlay& overlay) {
    switch (overlay.kind) {
    case OverlayKind::None:
        break;
    case OverlayKind::Bands:
        DrawBands(overlay.bandHeight, WorkPage);
        break;
    case OverlayKind::Title:
        DrawGlyphText(TitleX, TitleY, overlay.colour, WorkPage, *overlay.text);
        break;
    case OverlayKind::Wave:
        DrawWaveText(WaveBaseY, overlay.scrollX, *overlay.text, WorkPage);
        break;
    }
}

void OpeningBands() {
    FrameOverlay bands{OverlayKind::Bands};
    int16_t bandHeight = 100;
    for (;;) {
        bands.bandHeight = bandHeight;
        ShowFrame(bands);
        bandHeight = int16_t(bandHeight - 1);
        if (bandHeight == 15) break;
        if (KeyWaiting()) break;
    }
    // From here on the backdrop carries the bands, one row less than the last animated frame.
    DrawBands(bandHeight, BackdropPage);
}

void BoxesAlone() {
    int16_t frame = 1;
    for (;;) {
        ShowFrame(FrameOverlay{});
        frame = int16_t(frame + 1);
        if (frame == 200) break;
        if (KeyWaiting()) break;
    }
}

void ResizeBoxes(int16_t change) {
    for (int i = 1; i <= BoxCount; ++i) Boxes[i].Width = int16_t(Boxes[i].Width + change);
    for (int i = 1; i <= BoxCount; ++i) Boxes[i].Height = int16_t(Boxes[i].Height + change);
}

void PulsingBoxes() {
    int16_t pulse = 0;
    for (;;) {
        ResizeBoxes(PulseGrowth);
        for (int frame = 1; frame <= PulseFrames; ++frame) ShowFrame(FrameOverlay{});
        ResizeBoxes(int16_t(-PulseGrowth));
        WritePlayerByte(1, 0);
        RunUntilMarker(1, 1);
        pulse = int16_t(pulse + 1);
        if (pulse == PulseCount) break;
        if (KeyWaiting()) break;
    }
}

// Each picture holds until state byte 1 has risen by at least 2 since just before its load.
// The comparison is on plain 16-bit values, so a byte at 254 or 255 holds until a key.
void Slideshow() {
    static const ShortString names[11] = {"001.bmp", "002.bmp", "003.bmp", "004.bmp",
                                          "005.bmp", "006.bmp", "007.bmp", "008.bmp",
                                          "009.bmp", "010.bmp", "011.bmp"};
    for (const ShortString& name : names) {
        int16_t savedMarker = ReadPlayerByte(1);
        ShowPicture(name);
        for (;;) {
            if (int16_t(ReadPlayerByte(1)) > savedMarker + 1) break;
            if (KeyWaiting()) break;
        }
    }
    ShowPicture("012.bmp");
    for (;;) {
        if (ReadPlayerByte(5) == 1) break;
        if (KeyWaiting()) break;
    }
}

// Backdrop and boxes go straight onto the screen while the DAC is all white, then come out of
// the white; frames run until state byte 5 is exactly one above what it was.
void BackToTheBoxes() {
    FadeToWhite();
    CopyPage(BackdropPage, ScreenPage);
    MoveAndDrawBoxes(ScreenPage);
    FadeToPalette(ShowPalette);
    int16_t savedMarker = ReadPlayerByte(5);
    for (;;) {
        ShowFrame(FrameOverlay{});
        if (int16_t(ReadPlayerByte(5)) == savedMarker + 1) break;
        if (KeyWaiting()) break;
    }
}

void GreetingWave(const ShortString& text) {
    const int16_t scrollSpan = int16_t(8 * text.length + 30);
    FrameOverlay wave{OverlayKind::Wave};
    wave.text = &text;
    int16_t scrollX = 320;
    do {
        wave.scrollX = scrollX;
        ShowFrame(wave);
        scrollX = int16_t(scrollX - 2);
    } while (scrollX >= -scrollSpan);
}

// The last picture comes out of white; it holds until state byte 9 rises above its value
// from before the fade.
void FinalPicture() {
    int16_t savedMarker = ReadPlayerByte(9);
    FadeToWhite();
    LoadPicture("011.bmp", WorkPage, PicturePalette);
    WaitRetrace();
    CopyPage(WorkPage, ScreenPage);
    FadeToPalette(PicturePalette);
    for (;;) {
        if (int16_t(ReadPlayerByte(9)) > savedMarker) break;
        if (KeyWaiting()) break;
    }
}

}  // namespace

void ShowFrame(const FrameOverlay& overlay) {
    CopyPage(BackdropPage, WorkPage);
    MoveAndDrawBoxes(WorkPage);
    DrawOverlay(overlay);
    WaitRetrace();
    CopyPage(WorkPage, ScreenPage);
}

void RunUntilMarker(uint8_t index, uint8_t value) {
    for (;;) {
        ShowFrame(FrameOverlay{});
        if (ReadPlayerByte(index) == value) break;
        if (KeyWaiting()) break;
    }
}

// The text rises out of the backdrop (colour 49 is the backdrop's) to the deepest blue of the
// ramp (colour 10) in 79 frames and sinks back in another 79.
void TitleFade(const ShortString& text) {
    FrameOverlay title{OverlayKind::Title};
    title.text = &text;
    int16_t fadeStep = 99;
    for (;;) {
        title.colour = uint8_t(fadeStep / 2);
        ShowFrame(title);
        fadeStep = int16_t(fadeStep - 1);
        if (fadeStep == 20) break;
        if (KeyWaiting()) break;
    }
    fadeStep = 20;
    for (;;) {
        title.colour = uint8_t(fadeStep / 2);
        ShowFrame(title);
        fadeStep = int16_t(fadeStep + 1);
        if (fadeStep == 99) break;
        if (KeyWaiting()) break;
    }
}

// The DAC takes the new palette before the retrace wait, so for that short wait the old screen
// shows in the new picture's colours.
void ShowPicture(const ShortString& name) {
    LoadPicture(name, WorkPage, PicturePalette);
    SetDacPalette(PicturePalette);
    WaitRetrace();
    CopyPage(WorkPage, ScreenPage);
}

void RunTimeline() {
    OpeningBands();
    RunUntilMarker(2, 2);
    TitleFade("Qorvex presents");
    BoxesAlone();
    TitleFade("zove at quelmarta 9");
    RunUntilMarker(1, 1);
    PulsingBoxes();
    RunUntilMarker(1, 1);
    Slideshow();
    BackToTheBoxes();
    TitleFade("100% DOS code by zem");
    TitleFade("4ch module by MoRaK");
    TitleFade("dezign... do you see dezign here?");
    RunUntilMarker(6, 1);
    GreetingWave("greetings are for all spanish scene");
    GreetingWave("and specially for the party orgos");
    RunUntilMarker(9, 1);
    FinalPicture();
}
