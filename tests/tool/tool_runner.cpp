/*
 * Runs the tool to its end in one call, either with its two output streams captured in temporary
 * files or on a pseudo-terminal. Both ways build the argument vector before forking and turn a
 * normal exit into ToolRun::status. runTool also records peak memory and can limit the size of
 * written files. runToolOnTerminal gathers both streams in ToolRun::out, since a terminal does not
 * keep them apart.
 */
#include "tool_runner.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // An empty file or one that cannot be opened gives an empty string.
    text << in.rdbuf();
    return text.str();
}

namespace {

std::vector<std::string> commandLine(const std::vector<std::string> &arguments) {
    std::vector<std::string> words{WPGTOOL_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// execv's view of `words`, which must outlive it.
std::vector<char *> argumentVector(std::vector<std::string> &words) {
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace

std::vector<std::string> ToolRun::errorLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    // A final newline adds no empty line: "a\nb\n" gives two lines, and empty text gives none.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

ToolRun runTool(const std::vector<std::string> &arguments, const std::string &workingDirectory,
                const ToolLimits &limits) {
    // The output goes to files outside the working directory, so that tests
    // that list the directory see only what the tool wrote.
    char outPath[] = "/tmp/wpgtool-out-XXXXXX";
    char errPath[] = "/tmp/wpgtool-err-XXXXXX";
    const int outFile = ::mkstemp(outPath);
    const int errFile = ::mkstemp(errPath);
    std::vector<std::string> words = commandLine(arguments);
    const std::vector<char *> argv = argumentVector(words);

    ToolRun run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(outFile, STDOUT_FILENO);
        ::dup2(errFile, STDERR_FILENO);
        if (::chdir(workingDirectory.c_str()) != 0) ::_exit(125);
        if (limits.maxFileBytes != 0) {
            // SIGXFSZ keeps its default action: the tool itself must turn a
            // write past the limit into a failed write.
            ::signal(SIGXFSZ, SIG_DFL);
            // The hard limit equals the soft one, and it covers the capture files too, as the tool
            // writes those itself.
            const rlimit limit{limits.maxFileBytes, limits.maxFileBytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this child alone; RUSAGE_CHILDREN would give the largest of all
    // children so far and spoil comparisons between runs.
    if (child > 0 && ::wait4(child, &status, 0, &usage) == child) {
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
        run.maxResidentKiB = usage.ru_maxrss;
    }
    ::close(outFile);
    ::close(errFile);
    // Opened anew by path, because the descriptors above share their offset with the child and
    // stand at the end of what it wrote.
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    ::unlink(outPath);
    ::unlink(errPath);
    return run;
}

ToolRun runToolOnTerminal(const std::vector<std::string> &arguments,
                          const std::string &workingDirectory, const TerminalSetup &setup) {
    std::vector<std::string> words = commandLine(arguments);
    const std::vector<char *> argv = argumentVector(words);

    ToolRun run;
    int terminal = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = setup.columns;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (child == 0) {
        if (::chdir(workingDirectory.c_str()) != 0) ::_exit(125);
        ::setenv("TERM", setup.term, 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (child < 0) return run;
    char buffer[4096];
    // Read before waitpid, since a tool that fills the terminal's buffer blocks until someone
    // reads. Once the child's side is closed, Linux fails the read with EIO instead of returning
    // 0; either ends the loop.
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
        run.out.append(buffer, static_cast<size_t>(got));
    int status = 0;
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    ::close(terminal);
    return run;
}
