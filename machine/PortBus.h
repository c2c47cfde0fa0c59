#pragma once
// The 16-bit I/O port space. Devices claim ports with handlers; reading a port nobody claims
// gives FFh (the open bus), writing one does nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "machine/Clock.h"

struct PortHandler {
    std::function<uint8_t()> read;          // may be empty: reads give FFh
    std::function<void(uint8_t)> write;     // may be empty: writes are dropped
    // A read without side effects whose value changes only at a scheduled device event (like the
    // input status register): repeated reads of it count as polling (see Machine).
    bool readIsPollable = false;
};

class PortBus {
public:
    void Claim(uint16_t port, PortHandler handler);
    uint8_t Read(uint16_t port);
    void Write(uint16_t port, uint8_t value);
    bool IsPollable(uint16_t port) const;
    // For tests and tools that follow the program's port I/O: called for every read (with the
    // value read) and write, after it has taken effect.
    using Observer = std::function<void(uint16_t port, bool write, uint8_t value)>;
    void SetObserver(Observer observer) { observer_ = std::move(observer); }
    // Every claimed port unclaimed again, as on a bus with no device (the machine's reset).
    void ReleaseAll();

private:
    std::array<PortHandler, 0x10000> handlers_{};
    std::vector<uint16_t> claimed_;
    Observer observer_;
};
