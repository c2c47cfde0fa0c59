/*
 * Passes each port access to the handler that claimed the port, then shows the observer the value
 * that was read or written.
 */
#include "machine/PortBus.h"

#include <utility>

void PortBus::Claim(uint16_t port, PortHandler handler) {
    handlers_[port] = std::move(handler);
    // A port claimed twice is listed twice, which does no harm: ReleaseAll just empties its
    // handler again.
    claimed_.push_back(port);
}

void PortBus::ReleaseAll() {
    for (uint16_t port : claimed_) handlers_[port] = PortHandler{};
    claimed_.clear();
    observer_ = {};
}

uint8_t PortBus::Read(uint16_t port) {
    const PortHandler& handler = handlers_[port];
    const uint8_t value = handler.read ? handler.read() : 0xFF;
    if (observer_) observer_(port, false, value);
    return value;
}

void PortBus::Write(uint16_t port, uint8_t value) {
    const PortHandler& handler = handlers_[port];
    if (handler.write) handler.write(value);
    if (observer_) observer_(port, true, value);
}

bool PortBus::IsPollable(uint16_t port) const { return handlers_[port].readIsPollable; }
