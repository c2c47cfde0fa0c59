#include "host/files/WavWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "machine/Clock.h"
#include "machine/LittleEndian.h"

namespace {

constexpr int Channels = 2;
constexpr int BytesPerFrame = Channels * 2;
// A RIFF file counts its size in 32 bits: beyond this many frames the sizes stop at the limit.
constexpr uint64_t MaxDataBytes = 0xFFFFFFFFull - WavWriter::HeaderBytes;

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

WavWriter::~WavWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

bool WavWriter::Open(const std::string& path, std::string& error) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!output_.Create(path, error)) return false;
    const int fd = output_.Open();
    file_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int why = errno;
        if (fd >= 0) ::close(fd);
        error = "cannot write " + path + ": " + std::strerror(why);
        output_.Discard();
        return false;
    }
    framesWritten_ = 0;
    failedErrno_ = 0;
    // A FIFO or a terminal cannot take the sizes at the end: it gets the largest up front.
    seekable_ = ::lseek(::fileno(file_), 0, SEEK_CUR) >= 0;
    if (!WriteHeader()) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::fclose(file_);
        file_ = nullptr;
        output_.Discard();
        return false;
    }
    return true;
}

bool WavWriter::WriteHeader() {
    uint64_t dataBytes = seekable_ ? framesWritten_ * BytesPerFrame : MaxDataBytes;
    if (dataBytes > MaxDataBytes) dataBytes = MaxDataBytes;
    std::vector<uint8_t> header;
    header.reserve(HeaderBytes);
    PutTag(header, "RIFF");
    PutLittle32(header, uint32_t(HeaderBytes - 8 + dataBytes));
    PutTag(header, "WAVE");
    PutTag(header, "fmt ");
    PutLittle32(header, 16);  // size of the format chunk
    PutLittle16(header, 1);  // PCM
    PutLittle16(header, Channels);
    PutLittle32(header, AudioSampleRate);
    PutLittle32(header, AudioSampleRate * BytesPerFrame);  // bytes a second
    PutLittle16(header, BytesPerFrame);
    PutLittle16(header, 16);  // bits a sample
    PutTag(header, "data");
    PutLittle32(header, uint32_t(dataBytes));
    return (!seekable_ || std::fseek(file_, 0, SEEK_SET) == 0) &&
           std::fwrite(header.data(), 1, header.size(), file_) == header.size();
}

void WavWriter::Write(const StereoFrame* frames, size_t count) {
    if (file_ == nullptr || count == 0) return;
    // Little-endian on the disk, whatever the host's order.
    std::vector<uint8_t> bytes;
    bytes.reserve(count * BytesPerFrame);
    for (size_t i = 0; i < count; ++i) {
        PutLittle16(bytes, uint16_t(frames[i].left));
        PutLittle16(bytes, uint16_t(frames[i].right));
    }
    if (failedErrno_ == 0 && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failedErrno_ = errno;
    framesWritten_ += count;
}

bool WavWriter::Close(std::string& error) {
    if (file_ == nullptr) return true;
    return Finish(error) && Commit(error);
}

bool WavWriter::Commit(std::string& error) {
    if (output_.temporaryPath().empty()) return true;  // never opened, or failed and removed
    return output_.Commit(error);
}

bool WavWriter::Finish(std::string& error) {
    if (file_ == nullptr) return true;
    if (failedErrno_ == 0 && seekable_ && !WriteHeader()) failedErrno_ = errno;
    // A full disk may show only when the buffered rest is flushed.
    if (std::fclose(file_) != 0 && failedErrno_ == 0) failedErrno_ = errno;
    file_ = nullptr;
    if (failedErrno_ != 0) {
        error = "cannot write " + output_.path() + ": " + std::strerror(failedErrno_);
        output_.Discard();
        return false;
    }
    return true;
}
