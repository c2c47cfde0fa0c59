// What the machine model costs the host: one memory read and write (into the screen too), one
// port access and one 64000-byte block move through the machine (into the screen too), each
// against a plain memcpy of 64000 bytes in the same run.
// Prints the ratios after Google Benchmark's own table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "machine/Machine.h"
#include "machine/RealMode.h"

namespace {

constexpr size_t PageBytes = 64000;

void PlainMemcpyOfAPage(benchmark::State& state) {
    std::vector<uint8_t> source(PageBytes, 0x5A), destination(PageBytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), PageBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

// A machine that the program's operations act on, with no front end attached.
struct QuietMachine {
    QuietMachine() : machine(Config()) {}
    static MachineConfig Config() {
        MachineConfig config;
        config.consoleOutput = [](const std::string&) {};
        return config;
    }
    Machine machine;
};

void MachineMemoryRead(benchmark::State& state) {
    QuietMachine pc;
    uint16_t offset = 0;
    for (auto _ : state) {
        // Consecutive addresses: a read that repeats none of the last few is no poll.
        benchmark::DoNotOptimize(PeekByte(0x3000, offset++));
    }
}

void MachineMemoryWrite(benchmark::State& state) {
    QuietMachine pc;
    uint16_t offset = 0;
    for (auto _ : state) PokeByte(0x3000, offset++, 1);
}

// Into the screen: the display scans the rows whose lines have begun before each store.
void MachineFrameBufferWrite(benchmark::State& state) {
    QuietMachine pc;
    uint16_t offset = 0;
    for (auto _ : state) {
        PokeByte(0xA000, offset, 1);
        offset = offset == 63999 ? 0 : uint16_t(offset + 1);
    }
}

void MachinePortWrite(benchmark::State& state) {
    QuietMachine pc;
    uint8_t value = 0;
    for (auto _ : state) OutPort(0x3C8, value++);
}

void MachinePageMove(benchmark::State& state) {
    QuietMachine pc;
    for (auto _ : state) {
        MoveDoubleWords(0x2000, 0, 0x3000, 0, uint16_t(PageBytes / 4));
        benchmark::ClobberMemory();
    }
}

BENCHMARK(PlainMemcpyOfAPage);
BENCHMARK(MachineMemoryRead);
BENCHMARK(MachineMemoryWrite);
BENCHMARK(MachineFrameBufferWrite);
BENCHMARK(MachinePortWrite);
BENCHMARK(MachinePageMove);

void MachineScreenPageMove(benchmark::State& state) {
    QuietMachine pc;
    for (auto _ : state) {
        MoveDoubleWords(0x2000, 0, 0xA000, 0, uint16_t(PageBytes / 4));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MachineScreenPageMove);


}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double memcpyTime = reporter.nanoseconds["PlainMemcpyOfAPage"];
    if (memcpyTime <= 0) return 0;
    std::printf("\nAs a fraction of one plain memcpy of 64000 bytes (same run):\n");
    for (const char* name : {"MachineMemoryRead", "MachineMemoryWrite", "MachineFrameBufferWrite", "MachinePortWrite",
                             "MachinePageMove", "MachineScreenPageMove"}) {
        auto it = reporter.nanoseconds.find(name);
        if (it != reporter.nanoseconds.end()) std::printf("  %-24s %10.5f\n", name, it->second / memcpyTime);
    }
    benchmark::Shutdown();
    return 0;
}
