#pragma once
// A stand-in for the resident module player, for tests only: it plays no music, but shows the
// program everything the show can see of a player.
//
//     Machine machine(config);
//     TestPlayer player(machine);                 // hooks INT 2Fh, starts its timer
//     player.AtSongTick(40, 2, 2);                // "at tick 40 set byte 2 to 2"
//     int exitCode = machine.RunProgram(ShowProgram);
//     player.CommandCodes();                      // e.g. {0, 3, 2, 2, ..., 1}
//
// What it does:
// - Installation check: INT 2Fh with AX=5654h BX=5472h CX=6163h answers AX=0 BX=3F17h CX=1343h
//   (or what Options::answer says, to play a wrong player) and ES:DI = the answer address; the
//   far pointer to the state block lies in the four bytes below it. Every other INT 2Fh call goes
//   on to the vector that was there before.
// - State block: in machine memory at Options::stateBlock (a low segment of DOS's resident
//   arena), zero when installed, with the far address of the command entry at 121h.
// - Command entry: a far routine taking one word (it drops it, RET 2). Every command is recorded
//   with the machine time, the video mode and PlayerTicks at that moment. Command 0 starts the
//   song and command 1 stops it; 2 and 3 are only recorded.
// - Ticks: a timer interrupt every Options::tickPeriod from installation on. While the song
//   plays (from command 0 to command 1), each one is a song tick: it adds 1 to PlayerTicks (the
//   32-bit counter at 125h) and then applies what the script says for that song tick (song tick
//   1 is the first timer tick after command 0).
// - Watchdog: a program still running Options::watchdog of machine time after installation is
//   ended with exit code WatchdogExitCode (also with interrupts disabled), so that a wait that
//   never ends fails its test instead of hanging it. Headless, a minute of machine time spinning
//   on the tick wait takes several seconds: keep it short where a test needs little.
//
// Declare the player after the machine, so that it goes first; it unhooks itself on the way and
// leaves behind routines that no longer reach it.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "machine/Clock.h"
#include "machine/FarPointer.h"
#include "machine/Machine.h"
#include "machine/Scheduler.h"
#include "machine/VgaCard.h"

struct PlayerAnswer {
    uint16_t ax = 0x0000;
    uint16_t bx = 0x3F17;
    uint16_t cx = 0x1343;
};

struct PlayerCommand {
    uint16_t code = 0;
    ClockTime time = 0;
    VideoMode mode = VideoMode::Text;
    int32_t ticks = 0;       // PlayerTicks when the command arrived
    int64_t songTick = 0;    // song ticks counted so far
};

class TestPlayer {
public:
    static constexpr int WatchdogExitCode = 250;

    struct Options {
        FarPointer stateBlock{0x0010, 0x0900};   // a non-zero offset, to catch a link that ignores it
        FarPointer answerAddress{0x0404, 0x0900};
        PlayerAnswer answer;
        ClockTime tickPeriod = FromSeconds(0.02);  // 50 Hz: a module at 125 BPM
        ClockTime watchdog = FromSeconds(600);     // 0: none
    };

    explicit TestPlayer(Machine& machine);
    TestPlayer(Machine& machine, Options options);
    ~TestPlayer();
    TestPlayer(const TestPlayer&) = delete;
    TestPlayer& operator=(const TestPlayer&) = delete;

    // The script: state byte `offset` (from the start of the block) := value.
    void AtSongTick(int64_t songTick, uint16_t offset, uint8_t value);
    void AtTime(ClockTime when, uint16_t offset, uint8_t value);
    // PlayerTicks := value at a song tick, after that tick's own increment.
    void SetTicksAtSongTick(int64_t songTick, int32_t value);
    // Called for every command, right after it has been recorded.
    void OnCommand(std::function<void(const PlayerCommand&)> observer);

    const std::vector<PlayerCommand>& Commands() const { return commands_; }
    std::vector<uint16_t> CommandCodes() const;
    int InstallationChecks() const { return installationChecks_; }
    bool Playing() const { return playing_; }
    int64_t SongTicks() const { return songTicks_; }
    // Machine time of each song tick: SongTickTimes()[n - 1] is song tick n.
    const std::vector<ClockTime>& SongTickTimes() const { return songTickTimes_; }

    // Direct views of the state block, as the player sees it.
    FarPointer StateBlock() const { return options_.stateBlock; }
    FarPointer Entry() const { return entry_; }
    uint8_t StateByte(uint16_t offset) const;
    void SetStateByte(uint16_t offset, uint8_t value);
    int32_t Ticks() const;
    void SetTicks(int32_t value);

private:
    void Install();
    void AnswerMultiplex(Registers& regs);
    void TakeCommand(Registers& regs);
    void ScheduleTimer(ClockTime when);
    void Tick();

    Machine& machine_;
    Options options_;
    FarPointer multiplexHandler_;
    FarPointer previousMultiplex_;
    FarPointer entry_;
    Scheduler::EventId timerEvent_ = 0;
    Scheduler::EventId watchdogEvent_ = 0;
    std::vector<Scheduler::EventId> scriptEvents_;
    std::multimap<int64_t, std::pair<uint16_t, uint8_t>> byteScript_;
    std::multimap<int64_t, int32_t> ticksScript_;
    std::vector<std::function<void(const PlayerCommand&)>> observers_;
    std::vector<PlayerCommand> commands_;
    std::vector<ClockTime> songTickTimes_;
    int installationChecks_ = 0;
    bool playing_ = false;
    int64_t songTicks_ = 0;
    ClockTime installedAt_ = 0;
};
