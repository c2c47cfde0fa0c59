#pragma once
// What a run reads from the host, kept as it was read, so that each input is read once: a
// picture the show opens again, and a second run of the same show (the headless progress
// line's count), read it from here and never from the host again. A module given as a pipe, a
// FIFO written once, a file changed meanwhile all give what the first read got, with the same
// errors at the same moments.
//
// The first run records: each DOS open finds its name in the folder as it always has, and a
// host file is opened the first time one of them leads to it; its bytes are kept as the
// program reads them, and every later open of that file reads the same bytes (and on from the
// host, past what was read). What each open found is kept in the order it came. After
// Replay(), the next run's opens take those answers in the same order (an open the first run
// did not make, or of another name, is looked up as in the first run). Files read whole before
// the run (the module, the cue sheet) are kept by their path.
//
// Without keeping (the window), nothing is held: each open reads the host's file afresh.
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ShowInputs {
public:
    // `waitSeconds` above 0: how long an open waits for a FIFO's writer before it gives up.
    explicit ShowInputs(bool keep, double waitSeconds = 0) : keep_(keep), waitSeconds_(waitSeconds) {}
    ShowInputs(const ShowInputs&) = delete;
    ShowInputs& operator=(const ShowInputs&) = delete;

    double WaitSeconds() const { return waitSeconds_; }

    // A file as a DOS handle reads it: from the start, as far as the program reads.
    class File {
    public:
        File(std::FILE* host, bool keep) : host_(host), keep_(keep) {}
        ~File() { CloseHost(); }
        File(const File&) = delete;
        File& operator=(const File&) = delete;
        // Up to `count` bytes from `at` (the handle's position) into `into`: how many there
        // were. False, with the host's errno, when a read of the host failed before `count`.
        bool Read(uint64_t at, uint8_t* into, size_t count, size_t& got, int& error);
        // The host file goes; what was read stays.
        void CloseHost();

    private:
        std::FILE* host_;
        bool keep_;
        std::string bytes_;  // what was read, when kept
        bool ended_ = false;
        int error_ = 0;  // the host's errno at the end, when a read failed there
    };

    // One DOS open: what the name came to in the folder, then what the host said.
    struct Opening {
        std::string name;          // as the program gave it
        bool resolved = false;     // the name has been looked up in the folder
        uint16_t resolveError = 0;  // a DOS error code (0: found, at `path`)
        std::string why;           // the reason, for an error
        std::string path;
        bool opened = false;       // the host has been asked to open `path`
        int hostError = 0;         // errno of a refused open
        bool gaveUp = false;       // a FIFO no program wrote into within WaitSeconds()
        std::shared_ptr<File> file;
    };
    // The next open of the run, of `name`: recorded, to be filled by the caller, or the one the
    // recorded run made (already filled).
    std::shared_ptr<Opening> Open(const std::string& name);
    bool Keeps() const { return keep_; }

    // A file read whole before the run, by its host path: null when not read yet.
    struct WholeFile {
        bool read = false;
        std::string contents;
        std::string error;
    };
    // The file a host path was opened as before, when kept (null: not opened yet, or not kept).
    std::shared_ptr<File> KeptFile(const std::string& path) const;
    void KeepFile(const std::string& path, std::shared_ptr<File> file);

    const WholeFile* Whole(const std::string& path) const;
    void KeepWhole(const std::string& path, WholeFile file);

    // From here on, opens are answered as the recorded run's were, in its order.
    void Replay() { next_ = 0; }

private:
    bool keep_;
    double waitSeconds_;
    std::vector<std::shared_ptr<Opening>> openings_;
    size_t next_ = SIZE_MAX;  // SIZE_MAX: recording
    std::map<std::string, std::shared_ptr<File>> files_;
    std::map<std::string, WholeFile> whole_;
};
