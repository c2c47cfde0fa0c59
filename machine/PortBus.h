#pragma once
// The 16-bit I/O port space. Devices claim ports with handlers; reading a port nobody claims
// gives FFh (the open bus), writing one does nothing.
//
// A PC's devices answer at a handful of ports (the VGA card at four), so the bus keeps a short
// list of the claimed ones and looks a port up along it: a few compares for the ports a program
// polls, and a bus of a few hundred bytes rather than one entry for each of the 65,536 ports.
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
    // A port claimed again gets the new handler.
    void Claim(uint16_t port, PortHandler handler);
    uint8_t Read(uint16_t port);
    void Write(uint16_t port, uint8_t value);
    bool IsPollable(uint16_t port) const;
    // For tests and tools that follow the program's port I/O: called for every read (with the
    // value read) and write, after it has taken effect.
    using Observer = std::function<void(uint16_t port, bool write, uint8_t value)>;
    void SetObserver(Observer observer) { observer_ = std::move(observer); }

private:
    const PortHandler* Find(uint16_t port) const;

    std::vector<uint16_t> ports_;         // claimed, in the order claimed
    std::vector<PortHandler> handlers_;   // handlers_[i] answers at ports_[i]
    Observer observer_;
};
