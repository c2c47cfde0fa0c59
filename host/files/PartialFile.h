#pragma once
// An output file that is either whole or absent under the name asked for: it is written under a
// temporary name in the same folder (".NAME.partial-PID", keeping NAME's extension so that
// programs which pick a format by the extension pick the same one) and renamed to NAME only when
// it is complete. Every failure removes the temporary file: an error, the object going away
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
    // one line, when it cannot be created or NAME is a folder.
    bool Create(const std::string& path, std::string& error);
    // Renames the file to its name. False, with one line, and the file removed, when it cannot.
    bool Commit(std::string& error);
    // Removes the temporary file (nothing when there is none).
    void Discard();

    const std::string& path() const { return path_; }
    const std::string& temporaryPath() const { return temporary_; }

    // The temporary name for `path` (exposed for tests).
    static std::string TemporaryNameFor(const std::string& path);

private:
    std::string path_, temporary_;
    int slot_ = -1;  // in the table the signal handler clears
};

// A child process that writes a partial file: SIGINT and SIGTERM end it before its file is
// removed, so it cannot go on writing. Register it for as long as it runs.
void RegisterPartialFileWriter(pid_t pid);
void UnregisterPartialFileWriter(pid_t pid);
