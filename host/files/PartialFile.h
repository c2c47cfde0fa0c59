#pragma once
// An output file that is either whole or absent under the name asked for: it is written under a
// temporary name in the same folder (".NAME.partial-PID", keeping NAME's extension so that
// programs which pick a format by the extension pick the same one) and renamed to NAME only when
// it is complete. Never replaced: a NAME that is a device, a FIFO or a terminal is written
// straight (no temporary, no rename, nothing removed); a symbolic link is followed and its
// target written by the same rules; a folder is refused. Every failure removes the temporary file: an error, the object going away
// uncommitted, and SIGINT or SIGTERM (the handler removes it, ends the child processes that
// write such files, then lets the signal end the program as it would have).
//
// Usage:
//     PartialFile out;
//     if (!out.Create("show.mp4", error)) ...;   // "cannot write show.mp4: Permission denied"
//     ... write out.temporaryPath() ...
//     if (!out.Commit(error)) ...;               // renamed, or removed with the reason
#include <sys/types.h>

#include <string>

class PartialFile {
public:
    PartialFile() = default;
    ~PartialFile();  // uncommitted: removed
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // Creates the empty temporary file, which shows that the folder takes the file. False, with
    // one line, when it cannot be created, NAME is a folder or its links go round in a loop.
    bool Create(const std::string& path, std::string& error);
    // Renames the file to its name. False, with one line, and the file removed, when it cannot.
    bool Commit(std::string& error);
    // Removes the temporary file (nothing when there is none).
    void Discard();

    const std::string& path() const { return path_; }
    // Where to write: the temporary file, or the node itself when written straight.
    const std::string& temporaryPath() const { return temporary_; }

    // The temporary name for `path` (exposed for tests).
    static std::string TemporaryNameFor(const std::string& path);

private:
    std::string path_, temporary_;
    std::string target_;  // path_ with its links followed
    bool direct_ = false;  // a device, FIFO or terminal
    int slot_ = -1;  // in the table the signal handler clears
};

// The part of a file's name from its last dot: ".mp4" for "show.mp4" and for ".mp4" too.
std::string FileExtension(const std::string& path);

// A child process that writes a partial file: SIGINT and SIGTERM end it before its file is
// removed, so it cannot go on writing. Register it for as long as it runs.
void RegisterPartialFileWriter(pid_t pid);
void UnregisterPartialFileWriter(pid_t pid);
