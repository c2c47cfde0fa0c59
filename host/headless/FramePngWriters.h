#pragma once
// The frames of --frames written as PNG files off the machine's thread: each displayed frame is
// handed over as it comes and the machine runs on while workers compress and write it
// (compression is nearly all of a frame file's cost; the show itself takes a few percent). A
// frame the same as the one before it (most of a show that waits on its music: 5,236 of the
// 8,545) is not compressed again: its file gets the same bytes. A few frames a worker may wait,
// so the memory stays small and a run whose frame failed stops soon after. With no workers (a
// machine of one core) each frame is written at once.
//
//     FramePngWriters writers(FramePngWriters::DefaultWorkers());
//     writers.Write(frame, "frames/00042.png");   // as the frames come; Failed() once one failed
//     std::string error = writers.Finish();      // all written, or the first failure's line
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/VgaCard.h"

class FramePngWriters {
public:
    explicit FramePngWriters(unsigned workers);
    ~FramePngWriters();  // waits for what was handed over
    FramePngWriters(const FramePngWriters&) = delete;
    FramePngWriters& operator=(const FramePngWriters&) = delete;

    // One worker a core but the machine's own, at most four: beyond that the disk, not
    // compression, sets the pace.
    static unsigned DefaultWorkers();

    void Write(const DisplayFrame& frame, std::string path);
    bool Failed() const { return failed_.load(); }
    // Waits for every frame handed over. The line of the earliest frame that failed, or "".
    std::string Finish();

private:
    // A frame's PNG, made once by the worker that takes its first file and waited for by the
    // workers of the same frame's later files.
    struct Encoding {
        std::unique_ptr<DisplayFrame> frame;
        std::mutex mutex;
        std::condition_variable done;
        bool ready = false;
        bool encoded = false;
        std::vector<uint8_t> png;
        std::string error;
    };
    struct Job {
        uint64_t number;
        std::string path;
        std::shared_ptr<Encoding> encoding;
        bool encodes;  // the first file of its frame
    };
    void Work();
    void Run(Job& job);
    void Done(const Job& job, const std::string& error);

    std::mutex mutex_;
    std::condition_variable ready_, room_, idle_;
    std::deque<Job> jobs_;
    size_t busy_ = 0;  // jobs taken by a worker and not yet done
    size_t capacity_;
    bool closing_ = false;
    std::shared_ptr<Encoding> last_;  // the frame handed over last
    std::atomic<bool> failed_{false};
    uint64_t firstFailed_ = UINT64_MAX;  // the number of the earliest frame that failed
    std::string error_;
    std::vector<std::thread> threads_;
};
