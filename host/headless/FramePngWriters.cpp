#include "host/headless/FramePngWriters.h"

#include <algorithm>

#include "host/files/PngWriter.h"

FramePngWriters::FramePngWriters(unsigned workers) : capacity_(std::max(1u, workers) * 4) {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

FramePngWriters::~FramePngWriters() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

unsigned FramePngWriters::DefaultWorkers() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : std::min(cores - 1, 4u);
}

void FramePngWriters::Write(const DisplayFrame& frame, std::string path) {
    if (Failed()) return;
    Job job{std::make_unique<DisplayFrame>(frame), std::move(path)};
    if (threads_.empty()) {
        std::string error;
        const bool written = WriteFramePng(*job.frame, job.path, error);
        Done(job, written, std::move(error));
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return jobs_.size() < capacity_; });
    jobs_.push_back(std::move(job));
    lock.unlock();
    ready_.notify_one();
}

void FramePngWriters::Work() {
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // closing, and nothing left
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++busy_;
        lock.unlock();
        room_.notify_one();
        std::string error;
        // After a failure the run stops: what is still waiting is not written.
        const bool written = Failed() || WriteFramePng(*job.frame, job.path, error);
        Done(job, written, std::move(error));
        lock.lock();
        --busy_;
        if (jobs_.empty() && busy_ == 0) idle_.notify_all();
    }
}

void FramePngWriters::Done(const Job& job, bool written, std::string error) {
    if (written) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (job.frame->number < firstFailed_) {
        firstFailed_ = job.frame->number;
        error_ = std::move(error);
    }
    failed_ = true;
}

std::string FramePngWriters::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && busy_ == 0; });
    return error_;
}
