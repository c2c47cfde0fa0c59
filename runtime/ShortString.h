#pragma once
// The language's strings: a length byte and up to 255 characters, no terminator.
#include <cstdint>
#include <cstring>

struct ShortString {
    uint8_t length = 0;
    char chars[255] = {};

    constexpr ShortString() = default;
    // From a literal; longer texts are cut at 255 characters, as an assignment would.
    ShortString(const char* text) {  // NOLINT: implicit, like the language's string literals
        size_t n = std::strlen(text);
        length = uint8_t(n > 255 ? 255 : n);
        std::memcpy(chars, text, length);
    }
    // Character i counted from 1, as the language does.
    char operator[](int i) const { return chars[i - 1]; }
};
