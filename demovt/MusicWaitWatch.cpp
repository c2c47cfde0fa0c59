#include "demovt/MusicWaitWatch.h"

#include "machine/Machine.h"

MusicWaitWatch::MusicWaitWatch(Machine& machine, ResidentPlayer& player) : machine_(machine), player_(player) {
    for (const CueEntry& entry : player.Cues().Entries()) named_.set(entry.byte);
    firstRepeatingPass_ = player.RestartPosition() == 0 ? 0 : 1;
    starts_ = player.Starts();
    for (std::bitset<256>& values : held_) values.set(0);  // as Install left them
    machine.WatchReads(LinearAddress(player.Segment(), PlayerBlock::StateBytes), PlayerBlock::StateByteCount,
                       [this](uint32_t linear, uint16_t value, int size) {
                           NoteRead(linear, uint8_t(value));
                           if (size == 2) NoteRead(linear + 1, uint8_t(value >> 8));
                       });
    player.SetTickWatch([this](const HeardTick& tick) { BeforeTick(tick); });
}

MusicWaitWatch::~MusicWaitWatch() {
    machine_.WatchReads(0, 0, {});
    player_.SetTickWatch({});
}

// A start clears the bytes and plays the module from its beginning: nothing seen before counts.
void MusicWaitWatch::FollowStarts() {
    if (player_.Starts() == starts_) return;
    starts_ = player_.Starts();
    unchanging_.reset();
    changedInPass_.reset();
    passLoopCount_ = -1;
    leftAt_.fill(0);
    stallSince_ = lastStalledRead_ = lastReadAt_ = readingSince_ = -1;
    for (std::bitset<256>& values : held_) values.reset().set(0);
    lastNewValue_ = machine_.Now();
    currentPass_ = -1;
    currentPassStart_ = quietPassStart_ = quietPassEnd_ = -1;
}

void MusicWaitWatch::Hold(int byte, uint8_t value, ClockTime at) {
    if (held_[size_t(byte)].test(value)) return;
    held_[size_t(byte)].set(value);
    lastNewValue_ = at;
}

void MusicWaitWatch::BeforeTick(const HeardTick& tick) {
    FollowStarts();
    const Memory& memory = machine_.memory();
    const uint16_t segment = player_.Segment();
    // A pass ends where the module goes on at its restart position; every pass from there on
    // plays the same rows, so a byte unchanged in one of them stays as it is.
    if (tick.loopCount != passLoopCount_) {
        if (passLoopCount_ >= firstRepeatingPass_) unchanging_ = named_ & ~changedInPass_;
        if (tick.loopCount >= firstRepeatingPass_) passLoopCount_ = tick.loopCount;
        changedInPass_.reset();
    }
    // The first pass may play orders the later ones leave out; from the second on they repeat.
    if (tick.loopCount != currentPass_) {
        if (currentPass_ >= 1 && lastNewValue_ < currentPassStart_) {
            quietPassStart_ = currentPassStart_;
            quietPassEnd_ = tick.heardAt;
        }
        currentPass_ = tick.loopCount;
        currentPassStart_ = tick.heardAt;
    }
    std::array<uint8_t, PlayerBlock::StateByteCount> now;
    for (int i = 0; i < PlayerBlock::StateByteCount; ++i) {
        now[size_t(i)] = memory.Read8(segment, uint16_t(PlayerBlock::StateBytes + i));
        // Written by the program since: what it does with the byte is not the music's to know.
        if (now[size_t(i)] != leftAt_[size_t(i)]) {
            changedInPass_.set(size_t(i));
            unchanging_.reset(size_t(i));
            Hold(i, now[size_t(i)], tick.heardAt);
        }
    }
    // What the tick's entries leave, as the player applies them after this.
    if (tick.tickInRow == 0) {
        for (const CueEntry& entry : player_.Cues().EntriesAt(tick.order, tick.row)) {
            const uint8_t before = now[entry.byte];
            now[entry.byte] = entry.AppliedTo(before);
            if (now[entry.byte] != before) {
                changedInPass_.set(entry.byte);
                Hold(entry.byte, now[entry.byte], tick.heardAt);
            }
        }
    }
    leftAt_ = now;
}

bool MusicWaitWatch::StateByteCanChange(int index) const {
    if (index < 0 || index >= PlayerBlock::StateByteCount || !player_.Playing()) return false;
    return named_.test(size_t(index)) && !unchanging_.test(size_t(index));
}

void MusicWaitWatch::NoteRead(uint32_t linear, uint8_t value) {
    const int byte = int(linear - LinearAddress(player_.Segment(), PlayerBlock::StateBytes));
    if (byte >= PlayerBlock::StateByteCount) return;  // the high byte of a word read at the last
    FollowStarts();
    const ClockTime now = machine_.Now();
    if (lastReadAt_ < 0 || now - lastReadAt_ > StallPause) readingSince_ = now;
    if (lastReadAt_ < 0 || now - lastReadAt_ > StallPause || lastRead_.byte != byte || lastRead_.value != value)
        lastRead_.since = now;
    lastRead_.byte = byte;
    lastRead_.value = value;
    lastReadAt_ = now;
    if (StateByteCanChange(byte)) {
        stallSince_ = -1;
        return;
    }
    if (stallSince_ < 0 || now - lastStalledRead_ > StallPause) stallSince_ = now;
    lastStalledRead_ = now;
    lastStalled_ = {byte, value, stallSince_};
}

std::optional<StalledWait> MusicWaitWatch::Stall(ClockTime now) const {
    if (stallSince_ < 0 || now - lastStalledRead_ > StallPause || now - stallSince_ < StallTime) return std::nullopt;
    return lastStalled_;
}

std::optional<StalledWait> MusicWaitWatch::Awaited(ClockTime now) const {
    if (lastReadAt_ < 0 || now - lastReadAt_ > StallPause) return std::nullopt;
    return lastRead_;
}

std::optional<EndlessWait> MusicWaitWatch::Endless(ClockTime now, ClockTime notBefore) const {
    if (!player_.Playing() || lastReadAt_ < 0 || now - lastReadAt_ > StallPause) return std::nullopt;
    if (quietPassStart_ < 0 || quietPassStart_ < readingSince_ || quietPassStart_ < notBefore) return std::nullopt;
    EndlessWait wait;
    wait.byte = lastRead_.byte;
    wait.value = lastRead_.value;
    wait.held = held_[size_t(lastRead_.byte)];
    wait.passStart = quietPassStart_;
    wait.passEnd = quietPassEnd_;
    return wait;
}
