#include "host/headless/FramePngWriters.h"

#include <algorithm>
#include <cstring>

#include "host/files/PngWriter.h"

namespace {
bool SamePicture(const DisplayFrame& a, const DisplayFrame& b) {
    return a.mode == b.mode && a.pixels == b.pixels && a.dac == b.dac && a.laterDacs == b.laterDacs &&
           a.rowDac == b.rowDac;
}
}  // namespace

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
    Job job{frame.number, std::move(path), nullptr, false};
    // The frames are never changed once handed over: the last one is read here while a worker
    // may be encoding it.
    if (last_ && SamePicture(*last_->frame, frame)) job.encoding = last_;
    if (!job.encoding) {
        job.encoding = std::make_shared<Encoding>();
        job.encoding->frame = std::make_unique<DisplayFrame>(frame);
        job.encodes = true;
        last_ = job.encoding;
    }
    if (threads_.empty()) {
        Run(job);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return jobs_.size() < capacity_; });
    jobs_.push_back(std::move(job));
    lock.unlock();
    ready_.notify_one();
}

// Encodes the frame (its first file) or waits for its encoding (a later one), then writes.
void FramePngWriters::Run(Job& job) {
    Encoding& encoding = *job.encoding;
    if (job.encodes) {
        std::vector<uint8_t> png;
        std::string why;
        const bool encoded = EncodeFramePng(*encoding.frame, png, why);
        const std::lock_guard<std::mutex> lock(encoding.mutex);
        encoding.png = std::move(png);
        encoding.error = why;
        encoding.encoded = encoded;
        encoding.ready = true;
        encoding.done.notify_all();
    }
    std::unique_lock<std::mutex> lock(encoding.mutex);
    encoding.done.wait(lock, [&] { return encoding.ready; });
    lock.unlock();
    std::string error;
    if (!encoding.encoded) error = "cannot write " + job.path + ": " + encoding.error;
    else WriteFileWhole(job.path, encoding.png, &error);
    Done(job, error);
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
        // After a failure the run stops: what is still waiting is not written, but a frame's
        // encoding is still made, as a worker may already wait on it for a later file.
        if (!Failed() || job.encodes) Run(job);
        lock.lock();
        --busy_;
        if (jobs_.empty() && busy_ == 0) idle_.notify_all();
    }
}

void FramePngWriters::Done(const Job& job, const std::string& error) {
    if (error.empty()) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (job.number < firstFailed_) {
        firstFailed_ = job.number;
        error_ = error;
    }
    failed_ = true;
}

std::string FramePngWriters::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && busy_ == 0; });
    return error_;
}
