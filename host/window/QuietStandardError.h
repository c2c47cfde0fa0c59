#pragma once
// Libraries the window opens write their own complaints on standard error while SDL tries
// them (ALSA's while it looks for a sound device, Wayland's "XDG_RUNTIME_DIR is invalid" while
// it looks for a display), lines before the one we say; SDL_GetError keeps the reason. Held
// only while the window's thread alone runs, so nothing else of ours is lost meanwhile.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class QuietStandardError {
public:
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

private:
    int saved_ = -1;
};
