#pragma once
// What a read without side effects looked at, as the machine's poll record keeps it (Machine.h,
// "Polling"): the kind of read and the place, so that two reads compare equal exactly when they
// read the same thing the same way. A byte read and a word read at one address are two keys, and
// so are a port and the memory at its number.
#include <cstdint>

class PollKey {
public:
    static constexpr PollKey Byte(uint32_t linear) { return PollKey(ByteRead, linear); }
    static constexpr PollKey Word(uint32_t linear) { return PollKey(WordRead, linear); }
    static constexpr PollKey FarPointer(uint32_t linear) { return PollKey(FarPointerRead, linear); }
    static constexpr PollKey Port(uint16_t port) { return PollKey(PortRead, port); }
    // A service of a software interrupt whose answer has no side effects (INT 16h AH=01h).
    static constexpr PollKey Service(uint8_t vector) { return PollKey(ServiceRead, vector); }

    // A byte or word read of memory: how many bytes it read (0 for every other kind) and where.
    constexpr int MemoryBytes() const { return kind_ == ByteRead ? 1 : kind_ == WordRead ? 2 : 0; }
    constexpr uint32_t Linear() const { return place_; }

    constexpr bool operator==(const PollKey&) const = default;

private:
    enum Kind : uint8_t { ByteRead, WordRead, FarPointerRead, PortRead, ServiceRead };
    constexpr PollKey(Kind kind, uint32_t place) : kind_(kind), place_(place) {}
    Kind kind_;
    uint32_t place_;  // a linear address, a port or a vector
};
