#pragma once
// Machine time. One integer clock drives every device, so that a headless run is exact.
//
// The unit is chosen so that both the VGA dot clock (25.175 MHz) and the audio sample clock
// (48 kHz) are whole numbers of units: 1 s = 1,208,400,000 units, a dot = 48 units, a sample =
// 25,175 units. int64 keeps that for about 240 years of machine time.
#include <cstdint>

using ClockTime = int64_t;

constexpr ClockTime ClockUnitsPerSecond = 1'208'400'000;
constexpr ClockTime ClockUnitsPerDot = 48;          // 25.175 MHz
constexpr ClockTime ClockUnitsPerSample = 25'175;   // 48 kHz
constexpr int AudioSampleRate = 48'000;

constexpr ClockTime Microseconds(int64_t us) { return us * ClockUnitsPerSecond / 1'000'000; }
constexpr ClockTime Nanoseconds(int64_t ns) { return ns * ClockUnitsPerSecond / 1'000'000'000; }
constexpr double ToSeconds(ClockTime t) { return double(t) / double(ClockUnitsPerSecond); }
constexpr ClockTime FromSeconds(double s) { return ClockTime(s * double(ClockUnitsPerSecond) + 0.5); }
