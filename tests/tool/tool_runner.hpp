// Runs the built wpgtool as a user would, and keeps what it printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ToolRun {
    int status = -1; // the exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
    long maxResidentKiB = 0; // the child's peak resident memory (runTool only)
    // The lines of standard error, for counting messages.
    std::vector<std::string> errorLines() const;
};

struct ToolLimits {
    uint64_t maxFileBytes = 0; // RLIMIT_FSIZE for the run; 0: none
};

// The whole of a file, as the tool's captured output is read.
std::string slurp(const std::string &path);

// Runs wpgtool with `arguments` in the directory `workingDirectory`.
ToolRun runTool(const std::vector<std::string> &arguments, const std::string &workingDirectory,
                const ToolLimits &limits = {});

struct TerminalSetup {
    unsigned short columns = 80;
    const char *term = "xterm"; // TERM for the run
};

// Runs wpgtool with a terminal as its standard output and error, as a person
// at a terminal would; `out` then holds all that the terminal showed.
ToolRun runToolOnTerminal(const std::vector<std::string> &arguments,
                          const std::string &workingDirectory, const TerminalSetup &setup = {});
