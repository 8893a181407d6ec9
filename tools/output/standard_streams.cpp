/*
 * Fills closed standard descriptors with /dev/null and turns result lines meant for them into
 * reported failures. reserveStandardStreams records what was closed in an array without a lock, so
 * it must finish before other threads write results. writeResultLine checks that record, and the
 * first reason for a loss is kept under a mutex until resultsLost reads it.
 */
#include "output/standard_streams.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace wpgtool {

namespace {

bool closedAtStart[3] = {false, false, false};

std::mutex lostMutex;
std::string lostReason;

void remember(const std::string &reason) {
    std::lock_guard lock(lostMutex);
    if (lostReason.empty()) lostReason = reason;
}

const char *nameOf(int descriptor) {
    return descriptor == STDOUT_FILENO ? "standard output" : "standard error";
}

} // namespace

bool reserveStandardStreams() {
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        // F_GETFD changes nothing; EBADF is its answer for a number that is not open.
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        closedAtStart[descriptor] = true;
        const int null = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (null < 0) return false;
        // The lowest free number: this one, as the lower ones are open.
        if (null != descriptor) {
            ::close(null);
            return false;
        }
    }
    return true;
}

bool standardStreamWasClosed(int descriptor) {
    return descriptor >= 0 && descriptor < 3 && closedAtStart[descriptor];
}

bool writeResultLine(std::FILE *stream, const std::string &line) {
    const int descriptor = ::fileno(stream);
    if (standardStreamWasClosed(descriptor)) {
        remember(std::string("cannot write the results to ") + nameOf(descriptor) +
                 ": it was closed");
        return false;
    }
    std::clearerr(stream);
    // fprintf may only fill the buffer, so an error such as a full disk may first show in fflush.
    if (std::fprintf(stream, "%s\n", line.c_str()) < 0 || std::fflush(stream) != 0) {
        remember(std::string("cannot write the results to ") + nameOf(descriptor) + ": " +
                 std::strerror(errno));
        return false;
    }
    return true;
}

std::string resultsLost() {
    std::lock_guard lock(lostMutex);
    return lostReason;
}

} // namespace wpgtool
