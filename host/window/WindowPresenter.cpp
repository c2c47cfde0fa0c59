#include "host/window/WindowPresenter.h"

#include <algorithm>
#include <cstring>

#include "host/core/FrameColours.h"

// Last: Xlib's names (None, Status, ...) are macros.
#include <SDL_syswm.h>
#include <dlfcn.h>

WindowPresenter::~WindowPresenter() {
    if (intermediate_) SDL_DestroyTexture(intermediate_);
    if (source_) SDL_DestroyTexture(source_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

namespace {
// OpenGL on a CPU rasteriser (Mesa's llvmpipe, as on a virtual display) costs a whole core in
// threads that spin for every frame; SDL's own software renderer does the same work for a
// fraction of that.
bool IsSoftwareOpenGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string(info.name).rfind("opengl", 0) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int GlRenderer = 0x1F01;
    const unsigned char* name = getString ? getString(GlRenderer) : nullptr;
    if (!name) return false;
    const std::string text(reinterpret_cast<const char*>(name));
    return text.find("llvmpipe") != std::string::npos || text.find("softpipe") != std::string::npos ||
           text.find("Software Rasterizer") != std::string::npos;
}

// Whether OpenGL on this window's X server could run on a graphics card: only through DRI2, DRI3
// or NVIDIA's own GLX. Without them (a virtual display such as Xvfb, a remote server) OpenGL is a
// CPU rasteriser, and trying it costs a context, its threads and a second window for nothing.
// Other window systems are not asked: true.
bool XServerMayRenderDirectly(SDL_Window* window) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return true;
    // SDL has loaded Xlib already; its own copy is the one that knows this display.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return true;
    using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
    auto query = reinterpret_cast<QueryExtension>(dlsym(xlib, "XQueryExtension"));
    bool direct = !query;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0, event = 0, error = 0;
        if (!direct) direct = query(wm.info.x11.display, extension, &opcode, &event, &error) != 0;
    }
    dlclose(xlib);
    return direct;
}
}  // namespace

bool WindowPresenter::OpenWindow(int width, int height, bool fullscreen, std::string& error) {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("demo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window_) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 160, 120);
    return true;
}

bool WindowPresenter::Create(int width, int height, bool fullscreen, std::string& error) {
    // A renderer named by the user (SDL_RENDER_DRIVER) is kept whatever it costs.
    const bool userChoice = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (!OpenWindow(width, height, fullscreen, error)) return false;
    // Asked before any OpenGL touches the window, so that the window can stay as it is.
    if (!userChoice && !XServerMayRenderDirectly(window_)) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // else SDL puts it on OpenGL again
        if (SDL_GetWindowSurface(window_)) return true;
        error = SDL_GetError();
        return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1,
                                   SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_ && userChoice) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!userChoice && (!renderer_ || IsSoftwareOpenGl(renderer_))) {
        // A window that has carried an OpenGL context cannot take a software framebuffer, and
        // SDL would put that framebuffer on OpenGL again unless told not to.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (renderer_) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
            SDL_DestroyWindow(window_);
            window_ = nullptr;
            if (!OpenWindow(width, height, fullscreen, error)) return false;
        }
        if (!SDL_GetWindowSurface(window_)) {
            error = SDL_GetError();
            return false;
        }
        return true;
    }
    if (!renderer_) {
        error = SDL_GetError();
        return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    targetsSupported_ = info.flags & SDL_RENDERER_TARGETTEXTURE;
    vsync_ = info.flags & SDL_RENDERER_PRESENTVSYNC;
    if (info.max_texture_width > 0) maxTextureSize_ = std::min(info.max_texture_width, info.max_texture_height);
    source_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, SourceWidth, SourceHeight);
    if (!source_) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    return true;
}

int WindowPresenter::RefreshRate() const {
    SDL_DisplayMode mode{};
    if (window_ && SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
    return 60;
}

void WindowPresenter::ToggleFullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// A new output size means a new plan and, when the enlargement changes, a new intermediate
// texture. False when there is nothing to draw into.
bool WindowPresenter::UpdatePlan(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (width == outputWidth_ && height == outputHeight_ && plan_.picture.width > 0) return true;
    outputWidth_ = width;
    outputHeight_ = height;
    const ScalingPlan plan = PlanScaling(width, height, maxTextureSize_);
    const bool sameSize = plan.blockWidth == plan_.blockWidth && plan.blockHeight == plan_.blockHeight;
    plan_ = plan;
    if (!renderer_) {
        scaler_.Prepare(plan_);
        return true;
    }
    if (!sameSize && intermediate_) {
        SDL_DestroyTexture(intermediate_);
        intermediate_ = nullptr;
    }
    if (!plan_.exact && targetsSupported_ && !intermediate_) {
        intermediate_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          plan_.intermediateWidth(), plan_.intermediateHeight());
        if (intermediate_) SDL_SetTextureScaleMode(intermediate_, SDL_ScaleModeLinear);
    }
    return true;
}

// Only rows whose colour indices changed are converted again, unless the colours themselves did
// (a fade changes every pixel; a held picture with a moving part changes a few rows). A frame
// whose DAC changed while it was scanned has a palette per band of rows: all of it is converted.
void WindowPresenter::Upload(const DisplayFrame& frame, const SDL_PixelFormat* format) {
    const uint32_t formatCode = format ? format->format : 0;
    const auto mapped = [format](const DacColours& dac) {
        std::array<uint32_t, 256> colours;
        for (int i = 0; i < 256; ++i) {
            const uint8_t red = DacComponentTo8Bits(dac[i * 3]);
            const uint8_t green = DacComponentTo8Bits(dac[i * 3 + 1]);
            const uint8_t blue = DacComponentTo8Bits(dac[i * 3 + 2]);
            colours[i] = format ? SDL_MapRGB(format, red, green, blue)
                                : 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
        }
        return colours;
    };
    const bool sameColours = uploaded_ && uploadedOnePalette_ && frame.OnePalette() &&
                             uploadedFormat_ == formatCode && frame.dac == uploadedDac_;
    if (!sameColours) {
        colours_ = mapped(frame.dac);
        uploadedDac_ = frame.dac;
        uploadedFormat_ = formatCode;
    }
    uploadedOnePalette_ = frame.OnePalette();
    laterColours_.clear();
    for (const DacColours& later : frame.laterDacs) laterColours_.push_back(mapped(later));
    for (size_t row = 0; row < size_t(SourceHeight); ++row) {
        const uint8_t* indices = frame.pixels.data() + row * SourceWidth;
        uint8_t* before = uploadedPixels_.data() + row * SourceWidth;
        changedRows_[row] = {};
        if (sameColours && std::memcmp(indices, before, SourceWidth) == 0) continue;
        std::memcpy(before, indices, SourceWidth);
        const std::array<uint32_t, 256>& colours = frame.rowDac[row] == 0 ? colours_ : laterColours_[frame.rowDac[row] - 1u];
        // Converted aside first, so that the columns whose colours changed are known: the CPU
        // scaler redoes only those.
        uint32_t fresh[SourceWidth];
        for (int x = 0; x < SourceWidth; ++x) fresh[x] = colours[indices[x]];
        uint32_t* out = pixels_.data() + row * SourceWidth;
        int first = 0, last = SourceWidth - 1;
        while (first < SourceWidth && fresh[first] == out[first]) ++first;
        if (first == SourceWidth) continue;
        while (fresh[last] == out[last]) --last;
        std::memcpy(out + first, fresh + first, size_t(last - first + 1) * sizeof(uint32_t));
        changedRows_[row] = {int16_t(first), int16_t(last)};
    }
    uploaded_ = true;
}

void WindowPresenter::Present(const DisplayFrame* frame, bool changed) {
    if (changed) hasPicture_ = frame && frame->mode == VideoMode::Graphics13h;
    if (renderer_)
        PresentWithRenderer(changed, frame);
    else if (window_)
        PresentOnFramebuffer(changed, frame);
}

void WindowPresenter::PresentWithRenderer(bool changed, const DisplayFrame* frame) {
    if (changed && hasPicture_) {
        Upload(*frame, nullptr);
        SDL_UpdateTexture(source_, nullptr, pixels_.data(), SourceWidth * 4);
    }
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    if (hasPicture_ && UpdatePlan(width, height)) {
        const SDL_Rect picture{plan_.picture.x, plan_.picture.y, plan_.picture.width, plan_.picture.height};
        if (intermediate_ && !plan_.exact) {
            SDL_SetRenderTarget(renderer_, intermediate_);
            SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderCopy(renderer_, intermediate_, nullptr, &picture);
        } else {
            // Exact multiples need no filter; without render targets, plain nearest is the
            // sharpest there is.
            SDL_RenderCopy(renderer_, source_, nullptr, &picture);
        }
    }
    SDL_RenderPresent(renderer_);
}

void WindowPresenter::PresentOnFramebuffer(bool changed, const DisplayFrame* frame) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after every resize
    if (!surface) return;
    const bool newSurface =
        surface != framebuffer_ || surface->w != framebufferWidth_ || surface->h != framebufferHeight_;
    framebuffer_ = surface;
    framebufferWidth_ = surface->w;
    framebufferHeight_ = surface->h;
    if (!UpdatePlan(surface->w, surface->h)) return;
    const SDL_Rect picture{plan_.picture.x, plan_.picture.y, plan_.picture.width, plan_.picture.height};
    if (newSurface || !hasPicture_) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        scaler_.Invalidate();
    }
    bands_.clear();
    if (hasPicture_ && (changed || newSurface)) {
        if (changed) Upload(*frame, surface->format->BytesPerPixel == 4 ? surface->format : nullptr);
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        uint8_t* topLeft = static_cast<uint8_t*>(surface->pixels) + size_t(picture.y) * surface->pitch +
                           size_t(picture.x) * surface->format->BytesPerPixel;
        if (surface->format->BytesPerPixel == 4) {
            scaler_.Scale(pixels_.data(), changedRows_.data(), reinterpret_cast<uint32_t*>(topLeft),
                          size_t(surface->pitch) / 4, &bands_);
        } else {
            scaled_.resize(size_t(picture.w) * picture.h);
            scaler_.Scale(pixels_.data(), changedRows_.data(), scaled_.data(), size_t(picture.w), &bands_);
            SDL_ConvertPixels(picture.w, picture.h, SDL_PIXELFORMAT_ARGB8888, scaled_.data(), picture.w * 4,
                              surface->format->format, topLeft, surface->pitch);
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    }
    if (newSurface || !hasPicture_ || !changed) {
        SDL_UpdateWindowSurface(window_);
        return;
    }
    // The bars stay black and unchanged rows stay as they are: only the rows written go out.
    if (bands_.empty()) return;
    std::vector<SDL_Rect> rects;
    rects.reserve(bands_.size());
    for (const RowBand& band : bands_)
        rects.push_back({picture.x + band.x, picture.y + band.first, band.width, band.count});
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), int(rects.size()));
}
