#pragma once
// An output file that is either whole or absent under the name asked for: it is written under a
// temporary name in the same folder (".NAME.partial-PID", keeping NAME's extension so that
// programs which pick a format by the extension pick the same one; NAME cut short where the whole
// would pass the 255 bytes a name may have) and renamed to NAME only when it is complete.
//
// Never replaced: a NAME that is a device, a FIFO, a pipe, a socket or a terminal is written
// straight (no temporary, no rename, nothing removed), also when NAME only leads there through
// links such as /dev/stdout or /proc/self/fd/1 whose text is "pipe:[N]"; what such a reader has
// taken before a failure stays taken. A symbolic link to a file (or to no file yet) is followed
// and its target written by the temporary-and-rename rule; a folder is refused.
//
// Every failure removes the temporary file: an error, the object going away uncommitted, and every
// signal that ends the program by default (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1,
// SIGALRM, ...: the handler removes the files, ends the child processes that write such files,
// then lets the signal end the program as it would have). Only SIGKILL (and a power cut) can leave
// one: each is locked by its run while it lives, and the first file a later run creates in a
// folder removes the temporary files there whose run has gone.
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
    // A descriptor to write with, truncated: the temporary file, or the node written straight (a
    // socket, which cannot be opened by name, through the program's own descriptor of it). -1,
    // errno set, when it cannot be opened.
    int Open() const;

    // The temporary name for `path` (exposed for tests).
    static std::string TemporaryNameFor(const std::string& path);
    // Removes the temporary files in `folder` of runs that are no longer alive: names of the
    // form above whose process is gone and whose lock nobody holds. Done once a folder by Create.
    static void RemoveLeftovers(const std::string& folder);

private:
    std::string path_, temporary_;
    std::string target_;  // path_ with its links followed
    bool direct_ = false;  // a device, FIFO, pipe, socket or terminal
    int lock_ = -1;  // the temporary file, locked while this run may still write it
    int socket_ = -1;  // NAME leads to a socket this program holds: a copy of its descriptor
    int slot_ = -1;  // in the table the signal handler clears
};

// The part of a file's name from its last dot: ".mp4" for "show.mp4" and for ".mp4" too.
std::string FileExtension(const std::string& path);

// Where `path` leads: its symbolic links followed, to a name that may not exist yet (a link whose
// text names no file, such as "pipe:[N]", ends the chain at the link itself).
std::string FollowLinks(const std::string& path);

// A child process that writes a partial file: every signal that ends the program ends it before
// its file is removed, so it cannot go on writing. Register it for as long as it runs.
void RegisterPartialFileWriter(pid_t pid);
void UnregisterPartialFileWriter(pid_t pid);
