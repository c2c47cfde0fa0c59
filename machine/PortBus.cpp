/*
 * Routes port reads and writes to the handlers claimed for them, found by a linear search of two
 * parallel vectors. The observer is told last, of unclaimed ports too, with FFh for a read.
 */
#include "machine/PortBus.h"

#include <algorithm>
#include <utility>

const PortHandler* PortBus::Find(uint16_t port) const {
    const auto at = std::find(ports_.begin(), ports_.end(), port);
    return at == ports_.end() ? nullptr : &handlers_[size_t(at - ports_.begin())];
}

void PortBus::Claim(uint16_t port, PortHandler handler) {
    if (const PortHandler* claimed = Find(port)) {
        // Replaced at its old index, so ports_ and handlers_ stay in step and no port is listed
        // twice.
        handlers_[size_t(claimed - handlers_.data())] = std::move(handler);
        return;
    }
    ports_.push_back(port);
    handlers_.push_back(std::move(handler));
}

uint8_t PortBus::Read(uint16_t port) {
    const PortHandler* handler = Find(port);
    const uint8_t value = handler && handler->read ? handler->read() : 0xFF;
    if (observer_) observer_(port, false, value);
    return value;
}

void PortBus::Write(uint16_t port, uint8_t value) {
    const PortHandler* handler = Find(port);
    if (handler && handler->write) handler->write(value);
    if (observer_) observer_(port, true, value);
}

bool PortBus::IsPollable(uint16_t port) const {
    const PortHandler* handler = Find(port);
    return handler && handler->readIsPollable;
}
