#pragma once
// What the session asks of a front end: to show frames, to hold the machine to its own clock, to
// take the sound. Every call comes on the machine's side, in the machine's order, and none needs
// another thread: a front end with one thread (a browser's) shows and plays from within them,
// and one with more (the window's) hands over to its other threads there.
#include <span>

#include "machine/Clock.h"
#include "machine/StereoFrame.h"
#include "machine/VgaCard.h"

class Machine;
class ResidentPlayer;

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Before the program starts: the machine the calls below are about, and its player (null
    // with --no-player). Keys go into machine.keyboard(), a stop through machine.RequestStop.
    virtual void Attach(Machine& machine, ResidentPlayer* player) = 0;
    // Every frame the display takes, in order (up to --max-frames).
    virtual void Present(const DisplayFrame& frame) = 0;
    // The machine has reached `now`: hold it until the front end's clock has too (headless:
    // return at once). Keys pressed meanwhile go in here.
    virtual void PaceTo(ClockTime now) = 0;
    // Whether it takes the sound at all: asked once, after Attach. A front end that does not is
    // handed none, and the player does not mix it (the ticks keep their lengths).
    virtual bool TakesSound() const = 0;
    // A tick's sound as the player renders it, the first sample heard at `heardAt` and each next
    // one a sample's length later: play, write or drop it (the samples are valid for the call).
    virtual void Sound(std::span<const StereoFrame> samples, ClockTime heardAt) = 0;
    // In place of PaceTo while the machine catches up to `start` (--start): it runs on as fast
    // as it can, so do not wait (a stop may still be asked for). Nothing before `start` is
    // presented or handed over (but the sound heard from `start` on that the player renders
    // ahead); the call that ends it is Present of the frame taken at `start`, and PaceTo follows.
    virtual void CatchingUp(ClockTime /*now*/, ClockTime /*start*/) {}
};
