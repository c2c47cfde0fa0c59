#pragma once
// The window and what it shows: the display's frame turned into colours, enlarged sharply to
// 4:3 (see Scaling.h) and letterboxed, presented at the screen's refresh with vsync where the
// renderer offers it. Main thread only, as SDL wants its windows.
//
// Two ways to draw. With a graphics card, SDL's renderer does both scaling steps on it (a render
// target for the whole-number enlargement, then the linear step). Without one (OpenGL on a CPU
// rasteriser, as on a virtual display, or no renderer at all) the picture is scaled once on the
// CPU straight into the window's own framebuffer, and only its rectangle is sent to the display.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/SharpScaler.h"
#include "machine/VgaCard.h"

class WindowPresenter {
public:
    WindowPresenter() = default;
    ~WindowPresenter();
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    // Opens the window (resizable; full screen on the desktop's mode when asked). False, with
    // SDL's reason, when there is no display or no renderer.
    bool Create(int width, int height, bool fullscreen, std::string& error);

    // Draws `frame` (nullptr, or a text-mode frame: black) and presents it. `changed` says the
    // frame's pixels are new; false re-presents the last upload (the window was resized or
    // uncovered).
    void Present(const DisplayFrame* frame, bool changed);
    void ToggleFullscreen();

    bool VsyncOn() const { return vsync_; }
    int RefreshRate() const;  // of the window's display; 60 when it does not say

private:
    bool OpenWindow(int width, int height, bool fullscreen, std::string& error);
    bool UpdatePlan(int outputWidth, int outputHeight);
    void Upload(const DisplayFrame& frame, const SDL_PixelFormat* format);
    void PresentWithRenderer(bool changed, const DisplayFrame* frame);
    void PresentOnFramebuffer(bool changed, const DisplayFrame* frame);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;  // 320 x 200, nearest
    SDL_Texture* intermediate_ = nullptr;  // the whole-number enlargement, linear
    bool targetsSupported_ = false;
    bool vsync_ = false;
    int maxTextureSize_ = 4096;
    int outputWidth_ = 0, outputHeight_ = 0;
    ScalingPlan plan_;
    bool hasPicture_ = false;  // pixels_ hold a mode 13h frame
    std::vector<uint32_t> pixels_ = std::vector<uint32_t>(320 * 200);  // in the output's format
    // What pixels_ were made from, so that an upload converts only the rows that changed.
    bool uploaded_ = false;
    uint32_t uploadedFormat_ = 0;
    std::array<uint8_t, 768> uploadedDac_{};
    std::vector<uint8_t> uploadedPixels_ = std::vector<uint8_t>(320 * 200);
    std::array<uint32_t, 256> colours_{};
    std::vector<std::array<uint32_t, 256>> laterColours_;  // the frame's palettes after line 0
    bool uploadedOnePalette_ = true;
    std::array<ChangedSpan, SourceHeight> changedRows_{};  // by the last upload, against the one before

    // Drawing on the CPU.
    SharpScaler scaler_;
    std::vector<uint32_t> scaled_;  // for framebuffers that are not 32-bit
    std::vector<RowBand> bands_;  // rows the last scale wrote
    const SDL_Surface* framebuffer_ = nullptr;
    int framebufferWidth_ = 0, framebufferHeight_ = 0;
};
