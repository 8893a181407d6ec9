// The built wpgtool as a running process, for the tests that need more than
// runTool: standard input from bytes, standard output into a pipe or a given
// descriptor, another user, another umask or $TMPDIR, and signals while it
// runs.
#pragma once

#include "tool_runner.hpp"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

struct ToolUser {
    uid_t uid;
    gid_t gid;
};

// nobody, when the tests run as root and may switch to it.
std::optional<ToolUser> unprivilegedUser();

struct ToolLaunch {
    ToolLaunch(std::vector<std::string> words, std::string directory)
        : arguments(std::move(words)), workingDirectory(std::move(directory)) {}

    std::vector<std::string> arguments;
    std::string workingDirectory;
    // Standard input: these bytes through a pipe, closed after them; or the
    // descriptor `inputDescriptor`; or the tests' own.
    std::optional<std::vector<uint8_t>> input;
    int inputDescriptor = -1;
    // Standard output: this descriptor; otherwise kept in ToolRun::out.
    int outputDescriptor = -1;
    // Standard descriptors (0, 1, 2) the tool starts with closed, as with
    // 2>&- in a shell; a closed standard error also leaves ToolRun::err
    // empty.
    std::vector<int> closedDescriptors;
    // Signals the tool starts with ignored, as nohup does for SIGHUP.
    std::vector<int> ignoredSignals;
    // Further environment variables, NAME=VALUE.
    std::vector<std::string> environment;
    // Another program in place of wpgtool, built from the same sources.
    std::optional<std::string> program;
    std::optional<std::string> temporaryDirectory; // $TMPDIR
    std::optional<mode_t> umask;
    std::optional<ToolUser> user;
};

class ToolProcess {
public:
    explicit ToolProcess(const ToolLaunch &launch);
    ~ToolProcess(); // kills the tool if it still runs
    ToolProcess(const ToolProcess &) = delete;
    ToolProcess &operator=(const ToolProcess &) = delete;

    pid_t pid() const { return pid_; }
    bool running() const; // not yet ended (a stopped tool is running)
    void signal(int number) const;
    // Waits for the end; status -1 when a signal ended it.
    ToolRun wait();

private:
    pid_t pid_ = -1;
    bool waited_ = false;
    mutable int endStatus_ = -1; // set when running() saw the end
    mutable bool ended_ = false;
    std::string outPath_, errPath_;
    std::thread feeder_;
};

inline ToolRun runToolWith(const ToolLaunch &launch) {
    ToolProcess process(launch);
    return process.wait();
}

// Whether `process` has a temporary file open in `directory`: one with a
// hidden name there, or one with no name at all made there (which
// /proc/PID/fd shows as "DIRECTORY/#INODE (deleted)").
bool writesTemporaryFileIn(const ToolProcess &process, const std::string &directory);

// Checks `condition` every millisecond until it holds or `process` has ended
// (the wait is bounded by the tool, never by a clock). Returns whether it held.
bool waitWhileRunning(const ToolProcess &process, const std::function<bool()> &condition);
