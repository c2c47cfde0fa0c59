#include "machine/Dos.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "machine/HostFolder.h"
#include "machine/Machine.h"
#include "machine/MachineCosts.h"

namespace {
constexpr uint16_t ErrorInvalidFunction = 1;
constexpr uint16_t ErrorFileNotFound = 2;
constexpr uint16_t ErrorPathNotFound = 3;
constexpr uint16_t ErrorTooManyOpenFiles = 4;
constexpr uint16_t ErrorAccessDenied = 5;
constexpr uint16_t ErrorInvalidHandle = 6;
constexpr uint16_t ErrorInsufficientMemory = 8;
constexpr uint16_t ErrorInvalidBlock = 9;

constexpr int FirstFileHandle = 5;  // 0 to 4 are the standard devices
constexpr int MaxOpenFiles = 16;
constexpr char CurrentDrive = 'C';
constexpr size_t MaxPathLength = 128;
const FarPointer DosEntry{0x0000, 0x0600};  // inside DOS's own memory

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// `folder`'s entry named `name` without regard to case: the exact spelling when there is one,
// else the first match in name order, so that the choice never depends on the order the host
// lists the folder in.
bool FindEntry(const std::string& folder, const std::string& name, std::string& found) {
    if (HostEntryExists(folder + "/" + name)) {
        found = folder + "/" + name;
        return true;
    }
    std::vector<std::string> matches;
    for (const std::string& entry : HostFolderEntries(folder))
        if (SameNameIgnoringCase(entry, name)) matches.push_back(entry);
    if (matches.empty()) return false;
    found = folder + "/" + *std::min_element(matches.begin(), matches.end());
    return true;
}

// Turns a DOS name into a file inside `root`, or a DOS error code. Names may carry the current
// drive and subfolders, but nothing that leaves the folder.
uint16_t ResolveName(const std::string& root, std::string name, std::string& result, std::string& why) {
    const std::string outside = "is outside the show's folder";
    if (name.size() >= 2 && name[1] == ':') {
        if (Lower(name[0]) != Lower(CurrentDrive)) return why = "names another drive", ErrorPathNotFound;
        name.erase(0, 2);
    }
    if (name.empty()) return why = "is an empty name", ErrorFileNotFound;
    if (name[0] == '\\' || name[0] == '/') return why = outside, ErrorPathNotFound;  // absolute
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = name.find_first_of("\\/", start);
        parts.push_back(name.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string folder = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part.empty() || part.find_first_not_of('.') == std::string::npos) {
            if (part == "." && !last) continue;
            // "..", an empty part, or a name of dots
            return why = part == ".." ? outside : "is not a valid name", ErrorPathNotFound;
        }
        if (part.find_first_of("*?:") != std::string::npos)
            return why = "is not a valid name", last ? ErrorFileNotFound : ErrorPathNotFound;
        std::string entry;
        if (!FindEntry(folder, part, entry))
            return why = last ? "no such file" : "no such folder", last ? ErrorFileNotFound : ErrorPathNotFound;
        if (!last) {
            // A linked folder that leads out is no folder here: what lies beyond it, or does
            // not, must not show in the answer.
            if (!IsHostFolder(entry) || !LiesInsideHostFolder(root, entry)) return why = "no such folder", ErrorPathNotFound;
            folder = entry;
            continue;
        }
        // DOS refuses to open a directory as a file. Anything else the host opens as a file is
        // taken as one: a pipe then waits for its writer, as a slow device would.
        if (IsHostFolder(entry)) return why = "is a folder", ErrorAccessDenied;
        // A link that leads out of the folder is refused like any other way out.
        if (!LiesInsideHostFolder(root, entry)) return why = outside, ErrorAccessDenied;
        result = entry;
        return 0;
    }
    return why = "no such file", ErrorFileNotFound;
}
// What DOS would answer when the host refuses to open a file it has found: no permission is
// access denied, as for a read-only or locked file on DOS.
uint16_t OpenErrorCode(int hostError) {
    switch (hostError) {
    case ENOENT: return ErrorFileNotFound;  // gone since it was found
    case ENOTDIR: return ErrorPathNotFound;
    case EMFILE:
    case ENFILE: return ErrorTooManyOpenFiles;
    default: return ErrorAccessDenied;
    }
}
}  // namespace

struct Dos::State {
    std::vector<std::FILE*> files = std::vector<std::FILE*>(MaxOpenFiles, nullptr);
    std::vector<std::string> names = std::vector<std::string>(MaxOpenFiles);  // as the program named them
    FileFailure lastFailure;
    std::string console;
    bool carriageReturnHeld = false;  // a CR at the end of the last write, waiting for its LF
    std::map<uint16_t, uint16_t> blocks;  // resident arena: segment -> paragraphs
};

Dos::Dos(Machine& machine) : machine_(machine), state_(new State) {
    machine.PlaceInterruptRoutine(DosEntry, [this](Registers& regs) { Service(regs); });
    machine.SetVector(0x21, DosEntry);
}

Dos::~Dos() {
    for (std::FILE* file : state_->files) {
        if (file) std::fclose(file);
    }
    delete state_;
}

int Dos::OpenFiles() const {
    return int(std::count_if(state_->files.begin(), state_->files.end(), [](std::FILE* f) { return f != nullptr; }));
}

const std::string& Dos::ConsoleText() const { return state_->console; }

const Dos::FileFailure& Dos::LastFileFailure() const { return state_->lastFailure; }

void Dos::FileFailed(const std::string& name, std::string why) { state_->lastFailure = {name, std::move(why)}; }

namespace {
constexpr uint16_t ErrorWriteFault = 29;

// What DOS answers for a write the host's standard output refused.
int ConsoleWriteError(int hostError) {
    switch (hostError) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return 0;  // a full disk: no byte taken, no error
    case EBADF: return -int(ErrorInvalidHandle);
    default: return -int(ErrorWriteFault);
    }
}
}  // namespace

int Dos::WriteConsole(const std::string& text) {
    if (text.empty()) return 0;
    state_->console += text;
    if (machine_.config().consoleOutput) {
        machine_.config().consoleOutput(text);
        return int(text.size());
    }
    // CR LF becomes LF; a CR alone stays, and one at the end waits for the next write.
    std::string host;
    host.reserve(text.size() + 1);
    if (state_->carriageReturnHeld && text[0] != '\n') host += '\r';
    state_->carriageReturnHeld = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            host += text[i];
        } else if (i + 1 == text.size()) {
            state_->carriageReturnHeld = true;
        } else if (text[i + 1] != '\n') {
            host += '\r';
        }
    }
    errno = 0;
    const bool written = std::fwrite(host.data(), 1, host.size(), stdout) == host.size() && std::fflush(stdout) == 0;
    if (written) return int(text.size());
    const int error = errno;
    std::clearerr(stdout);
    return ConsoleWriteError(error);
}

namespace {
void Fail(Registers& regs, uint16_t error) {
    regs.ax = error;
    regs.setCarry(true);
}
void Succeed(Registers& regs) { regs.setCarry(false); }
}  // namespace

void Dos::Service(Registers& regs) {
    Memory& memory = machine_.memory();
    switch (regs.ah()) {
    case 0x02:  // write the character in DL
        WriteConsole(std::string(1, char(regs.dx & 0xFF)));
        break;
    case 0x09: {  // write the string at DS:DX up to "$"
        std::string text;
        for (uint16_t i = 0; i < 0xFFFF; ++i) {
            const char c = char(memory.Read8(regs.ds, uint16_t(regs.dx + i)));
            if (c == '$') break;
            text += c;
        }
        WriteConsole(text);
        break;
    }
    case 0x19:
        regs.setAl(uint8_t(CurrentDrive - 'A'));
        break;
    case 0x25:
        machine_.SetVector(regs.al(), FarPointer{regs.dx, regs.ds});
        break;
    case 0x30:
        regs.ax = 0x0005;  // DOS 5.0
        regs.bx = 0;
        break;
    case 0x35: {
        const FarPointer vector = machine_.GetVector(regs.al());
        regs.es = vector.segment;
        regs.bx = vector.offset;
        break;
    }
    case 0x3D: Open(regs); break;
    case 0x3E: Close(regs); break;
    case 0x3F: Read(regs); break;
    case 0x40: Write(regs); break;
    case 0x48: Allocate(regs); break;
    case 0x49: Free(regs); break;
    case 0x4A: Resize(regs); break;
    case 0x4C:
        throw ProgramExit{regs.al()};
    default:
        Fail(regs, ErrorInvalidFunction);
        break;
    }
}

void Dos::Open(Registers& regs) {
    std::string name;
    bool ended = false;
    for (uint16_t i = 0; i < MaxPathLength; ++i) {
        const char c = char(machine_.memory().Read8(regs.ds, uint16_t(regs.dx + i)));
        if (c == 0) {
            ended = true;
            break;
        }
        name += c;
    }
    if (!ended) {
        FileFailed(name + "...", "is longer than " + std::to_string(MaxPathLength - 1) + " characters");
        return Fail(regs, ErrorPathNotFound);
    }
    // The current directory is the show's folder, which the program may only read.
    if ((regs.al() & 0x07) != 0) return FileFailed(name, "cannot be opened for writing"), Fail(regs, ErrorAccessDenied);
    std::string path;
    std::string why;
    if (uint16_t error = ResolveName(machine_.config().currentDirectory, name, path, why))
        return FileFailed(name, why), Fail(regs, error);
    auto slot = std::find(state_->files.begin(), state_->files.end(), nullptr);
    if (slot == state_->files.end()) return FileFailed(name, "is one file too many open"), Fail(regs, ErrorTooManyOpenFiles);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        const int hostError = errno;
        FileFailed(name, std::string("cannot be opened: ") + std::strerror(hostError));
        return Fail(regs, OpenErrorCode(hostError));
    }
    state_->lastFailure = {};
    state_->names[size_t(slot - state_->files.begin())] = name;
    *slot = file;
    regs.ax = uint16_t(FirstFileHandle + (slot - state_->files.begin()));
    Succeed(regs);
}

std::FILE** Dos::FileSlot(uint16_t handle) {
    if (handle < FirstFileHandle || handle >= FirstFileHandle + MaxOpenFiles) return nullptr;
    std::FILE** slot = &state_->files[handle - FirstFileHandle];
    return *slot ? slot : nullptr;
}

void Dos::Close(Registers& regs) {
    if (regs.bx < FirstFileHandle) return Succeed(regs);  // the standard devices stay open
    std::FILE** slot = FileSlot(regs.bx);
    if (!slot) return Fail(regs, ErrorInvalidHandle);
    std::fclose(*slot);
    *slot = nullptr;
    state_->lastFailure = {};
    Succeed(regs);
}

void Dos::Read(Registers& regs) {
    if (regs.bx < FirstFileHandle) {  // no input: the console is not read
        regs.ax = 0;
        return Succeed(regs);
    }
    std::FILE** slot = FileSlot(regs.bx);
    if (!slot) return Fail(regs, ErrorInvalidHandle);
    std::vector<uint8_t> data(regs.cx);
    const size_t got = std::fread(data.data(), 1, data.size(), *slot);
    const std::string& name = state_->names[size_t(slot - state_->files.data())];
    if (got < data.size() && std::ferror(*slot)) {
        FileFailed(name, std::string("cannot be read: ") + std::strerror(errno));
        return Fail(regs, ErrorAccessDenied);
    }
    if (got < data.size()) {
        FileFailed(name, "is too short: it ends after " + std::to_string(std::ftell(*slot)) + " bytes");
    } else {
        state_->lastFailure = {};
    }
    machine_.memory().WriteBytes(regs.ds, regs.dx, data.data(), got);
    machine_.Spend(ClockTime(got) * MachineCosts::DiskTransferPerByte);
    regs.ax = uint16_t(got);
    Succeed(regs);
}

void Dos::Write(Registers& regs) {
    if (regs.bx == 1 || regs.bx == 2) {
        std::string text(regs.cx, '\0');
        for (uint16_t i = 0; i < regs.cx; ++i) text[i] = char(machine_.memory().Read8(regs.ds, uint16_t(regs.dx + i)));
        const int taken = WriteConsole(text);
        if (taken < 0) return Fail(regs, uint16_t(-taken));
        regs.ax = uint16_t(taken);
        return Succeed(regs);
    }
    if (regs.bx < FirstFileHandle) return Fail(regs, ErrorAccessDenied);
    if (!FileSlot(regs.bx)) return Fail(regs, ErrorInvalidHandle);
    Fail(regs, ErrorAccessDenied);  // files are opened for reading only
}

// The resident arena: first fit, in paragraphs.
uint16_t Dos::LargestFreeParagraphs() const {
    uint32_t largest = 0;
    uint32_t cursor = ResidentArenaSegment;
    for (const auto& [segment, paragraphs] : state_->blocks) {
        largest = std::max(largest, uint32_t(segment) - cursor);
        cursor = uint32_t(segment) + paragraphs;
    }
    largest = std::max(largest, uint32_t(ResidentArenaEndSegment) - cursor);
    return uint16_t(largest);
}

void Dos::Allocate(Registers& regs) {
    const uint16_t wanted = regs.bx;
    uint32_t cursor = ResidentArenaSegment;
    for (const auto& [segment, paragraphs] : state_->blocks) {
        if (uint32_t(segment) - cursor >= wanted && wanted > 0) break;
        cursor = uint32_t(segment) + paragraphs;
    }
    if (wanted == 0 || cursor + wanted > ResidentArenaEndSegment) {
        regs.bx = LargestFreeParagraphs();
        return Fail(regs, ErrorInsufficientMemory);
    }
    state_->blocks[uint16_t(cursor)] = wanted;
    regs.ax = uint16_t(cursor);
    Succeed(regs);
}

void Dos::Free(Registers& regs) {
    if (state_->blocks.erase(regs.es) == 0) return Fail(regs, ErrorInvalidBlock);
    Succeed(regs);
}

void Dos::Resize(Registers& regs) {
    auto it = state_->blocks.find(regs.es);
    if (it == state_->blocks.end()) return Fail(regs, ErrorInvalidBlock);
    auto next = std::next(it);
    const uint32_t limit = next == state_->blocks.end() ? ResidentArenaEndSegment : next->first;
    if (uint32_t(regs.es) + regs.bx > limit) {
        regs.bx = uint16_t(limit - regs.es);
        return Fail(regs, ErrorInsufficientMemory);
    }
    it->second = regs.bx;
    Succeed(regs);
}
