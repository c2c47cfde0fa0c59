/*
 * Serves file reads straight from the host or from a kept copy, which can be read again at any
 * position already reached. Open hands out recorded openings in order while the names match;
 * KeepFile and KeepWhole store only while keep_ is set.
 */
#include "machine/ShowInputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

bool ShowInputs::File::Read(uint64_t at, uint8_t* into, size_t count, size_t& got, int& error) {
    // Without keeping, the host's own file position decides what is read and `at` is ignored; no
    // host gives 0 bytes and success.
    if (!keep_) {
        got = host_ ? std::fread(into, 1, count, host_) : 0;
        if (got < count && host_ && std::ferror(host_)) {
            error = errno;
            return false;
        }
        return true;
    }
    // The host is read only as far as the program has read.
    if (at + count > bytes_.size() && !ended_ && host_) {
        // With 100 bytes held, a read of 30 at 90 asks the host for 20; if it gives 5, 105 are
        // held and 15 are returned.
        const size_t wanted = size_t(at + count - bytes_.size());
        const size_t before = bytes_.size();
        bytes_.resize(before + wanted);
        const size_t read = std::fread(bytes_.data() + before, 1, wanted, host_);
        bytes_.resize(before + read);
        if (read < wanted) {
            ended_ = true;
            if (std::ferror(host_)) error_ = errno;
        }
    }
    const size_t there = at >= bytes_.size() ? 0 : std::min<size_t>(count, size_t(bytes_.size() - at));
    // A host error is reported only to a read that runs past the bytes got before it.
    if (there < count && error_ != 0) {
        error = error_;
        got = 0;
        return false;
    }
    std::memcpy(into, bytes_.data() + std::min<uint64_t>(at, bytes_.size()), there);
    got = there;
    return true;
}

void ShowInputs::File::CloseHost() {
    if (host_) std::fclose(host_);
    host_ = nullptr;
    ended_ = true;
}

std::shared_ptr<ShowInputs::Opening> ShowInputs::Open(const std::string& name) {
    if (next_ < openings_.size() && openings_[next_]->name == name) return openings_[next_++];
    // One mismatch moves next_ to the end of the list, so later opens miss too; SIZE_MAX, under
    // which openings are recorded, stays as it is.
    next_ = next_ == SIZE_MAX ? SIZE_MAX : openings_.size();  // off the record: the host answers
    auto opening = std::make_shared<Opening>();
    opening->name = name;
    if (keep_ && next_ == SIZE_MAX) openings_.push_back(opening);
    return opening;
}

std::shared_ptr<ShowInputs::File> ShowInputs::KeptFile(const std::string& path) const {
    auto it = files_.find(path);
    return it == files_.end() ? nullptr : it->second;
}

void ShowInputs::KeepFile(const std::string& path, std::shared_ptr<File> file) {
    if (keep_) files_[path] = std::move(file);
}

const ShowInputs::WholeFile* ShowInputs::Whole(const std::string& path) const {
    auto it = whole_.find(path);
    return it == whole_.end() ? nullptr : &it->second;
}

void ShowInputs::KeepWhole(const std::string& path, WholeFile file) {
    if (keep_) whole_[path] = std::move(file);
}
