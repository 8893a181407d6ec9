/*
 * Starts the tool in a child process with the streams, environment, user, umask and signal
 * settings a test asks for, then collects its output and exit status. The constructor prepares
 * everything before fork, so the child only applies settings and calls execve, while a thread in
 * the parent may feed standard input. wait() reaps the child, joins that thread, then reads and
 * removes the capture files. running() may reap the child earlier; it then records this in ended_
 * and endStatus_, which the other methods check before they use the pid.
 */
#include "tool_process.hpp"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string captureFile(const char *kind, int &descriptor) {
    // mkstemp fills in the X's within this string, so the string returned is the real path.
    std::string pattern = std::string("/tmp/wpgtool-") + kind + "-XXXXXX";
    descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) throw std::runtime_error("mkstemp failed");
    return pattern;
}

void writeAll(int descriptor, const std::vector<uint8_t> &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A pipe may take fewer bytes than offered, so each round resumes at `done`.
        const ssize_t put = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (put <= 0) return; // the tool stopped reading
        done += static_cast<size_t>(put);
    }
}

} // namespace

std::optional<ToolUser> unprivilegedUser() {
    if (::geteuid() != 0) return std::nullopt;
    const passwd *nobody = ::getpwnam("nobody");
    // An account with uid 0 would still be root, so it does not count.
    if (nobody == nullptr || nobody->pw_uid == 0) return std::nullopt;
    return ToolUser{nobody->pw_uid, nobody->pw_gid};
}

ToolProcess::ToolProcess(const ToolLaunch &launch) {
    // The feeder writes to a pipe the tool may close early.
    ::signal(SIGPIPE, SIG_IGN);
    int outFile = -1, errFile = -1;
    // With a descriptor given, outPath_ stays empty, which tells wait() that there is no output to
    // read.
    if (launch.outputDescriptor < 0) outPath_ = captureFile("out", outFile);
    errPath_ = captureFile("err", errFile);
    int inputPipe[2] = {-1, -1};
    // Close-on-exec keeps the writing end out of the tool, which would otherwise hold its own
    // input open and never see its end.
    if (launch.input && ::pipe2(inputPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

    std::vector<std::string> words{launch.program.value_or(WPGTOOL_PATH)};
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // Made before fork: the child of a threaded process may not allocate.
    std::vector<std::string> environment;
    // An inherited TMPDIR is dropped when the launch sets one, as two entries would leave it
    // unclear which counts.
    for (char **variable = environ; *variable != nullptr; ++variable)
        if (!launch.temporaryDirectory || std::string(*variable).rfind("TMPDIR=", 0) != 0)
            environment.emplace_back(*variable);
    if (launch.temporaryDirectory) environment.push_back("TMPDIR=" + *launch.temporaryDirectory);
    environment.insert(environment.end(), launch.environment.begin(), launch.environment.end());
    std::vector<char *> envp;
    for (std::string &variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0) {
        // Bytes take precedence over a descriptor; with neither this is -1 and the child keeps the
        // tests' standard input.
        const int input = launch.input ? inputPipe[0] : launch.inputDescriptor;
        if (input >= 0) ::dup2(input, STDIN_FILENO);
        ::dup2(launch.outputDescriptor >= 0 ? launch.outputDescriptor : outFile, STDOUT_FILENO);
        ::dup2(errFile, STDERR_FILENO);
        // Closed only after the dup2 calls, which would otherwise open these descriptors again.
        for (const int closed : launch.closedDescriptors)
            ::close(closed);
        if (::chdir(launch.workingDirectory.c_str()) != 0) ::_exit(125);
        if (launch.umask) ::umask(*launch.umask);
        // Groups change before the uid, because giving up root also gives up the right to change
        // them.
        if (launch.user && (::setgroups(0, nullptr) != 0 || ::setgid(launch.user->gid) != 0 ||
                            ::setuid(launch.user->uid) != 0))
            ::_exit(126);
        ::signal(SIGPIPE, SIG_DFL);
        // Ignored signals stay ignored across execve. SIGPIPE is reset first, so a launch that
        // lists it still gets it ignored.
        for (const int ignored : launch.ignoredSignals)
            ::signal(ignored, SIG_IGN);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (outFile >= 0) ::close(outFile);
    ::close(errFile);
    if (launch.input) {
        ::close(inputPipe[0]);
        // A thread, because input larger than the pipe's buffer would block the constructor. It
        // owns copies of the bytes and the descriptor, and closing the latter is the tool's end of
        // input.
        feeder_ = std::thread([descriptor = inputPipe[1], bytes = *launch.input] {
            writeAll(descriptor, bytes);
            ::close(descriptor);
        });
    }
}

ToolProcess::~ToolProcess() {
    if (!waited_) {
        // Killed first, since wait() would otherwise block until the tool ended by itself.
        if (pid_ > 0 && !ended_) ::kill(pid_, SIGKILL);
        wait();
    }
    if (feeder_.joinable()) feeder_.join();
}

void ToolProcess::signal(int number) const {
    if (!ended_) ::kill(pid_, number);
}

bool waitWhileRunning(const ToolProcess &process, const std::function<bool()> &condition) {
    while (!condition()) {
        // Asked once more, as the condition may have come true between the check above and the
        // tool's end.
        if (!process.running()) return condition();
        ::usleep(1000);
    }
    return true;
}

bool writesTemporaryFileIn(const ToolProcess &process, const std::string &directory) {
    std::error_code error;
    // The links in /proc hold resolved paths, and the slash keeps /tmp/a from matching /tmp/ab.
    const std::string folder = std::filesystem::canonical(directory, error).string() + "/";
    const std::string descriptors = "/proc/" + std::to_string(process.pid()) + "/fd";
    for (const auto &entry : std::filesystem::directory_iterator(descriptors, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (error || target.rfind(folder, 0) != 0) continue;
        const std::string name = target.substr(folder.size());
        const std::string deleted = " (deleted)";
        if (name.front() == '.' ||
            (name.size() > deleted.size() &&
             name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0))
            return true;
    }
    return false;
}

bool ToolProcess::running() const {
    if (ended_ || pid_ <= 0) return false;
    int status = 0;
    // With WNOHANG the result is 0 while the tool runs. The pid comes back only once, so the
    // status must be kept for wait().
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    ended_ = true;
    endStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

ToolRun ToolProcess::wait() {
    ToolRun run;
    int status = 0;
    if (ended_)
        run.status = endStatus_;
    else if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    waited_ = true;
    if (feeder_.joinable()) feeder_.join();
    if (!outPath_.empty()) {
        run.out = slurp(outPath_);
        ::unlink(outPath_.c_str());
    }
    run.err = slurp(errPath_);
    ::unlink(errPath_.c_str());
    return run;
}
