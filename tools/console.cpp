#include "console.hpp"

#include <cstdio>

namespace wpgtool {

Console::Console(bool quiet, bool progressBar) : quiet_(quiet), progressBar_(progressBar) {}

void Console::clearBar() {
    if (!barShown_) return;
    std::fputs("\r\033[K", stderr);
    barShown_ = false;
}

void Console::drawBar() {
    if (!progressBar_ || total_ == 0 || done_ >= total_) return;
    constexpr size_t kWidth = 30;
    const size_t filled = done_ * kWidth / total_;
    std::string bar(filled, '#');
    bar.append(kWidth - filled, '.');
    std::fprintf(stderr, "\r[%s] %zu/%zu", bar.c_str(), done_, total_);
    std::fflush(stderr);
    barShown_ = true;
}

void Console::result(const std::string &line) {
    if (quiet_) return;
    std::lock_guard lock(mutex_);
    clearBar();
    std::fprintf(results_, "%s\n", line.c_str());
    std::fflush(results_);
    drawBar();
}

void Console::resultsToStandardError() {
    std::lock_guard lock(mutex_);
    results_ = stderr;
}

void Console::error(const std::string &line) {
    std::lock_guard lock(mutex_);
    clearBar();
    std::fprintf(stderr, "%s\n", line.c_str());
    drawBar();
}

void Console::noteOnce(const std::string &key, const std::string &line) {
    std::lock_guard lock(mutex_);
    if (!notesGiven_.insert(key).second) return;
    clearBar();
    std::fprintf(stderr, "note: %s\n", line.c_str());
    drawBar();
}

void Console::progress(size_t done, size_t total) {
    std::lock_guard lock(mutex_);
    done_ = done;
    total_ = total;
    clearBar();
    drawBar();
}

void Console::endProgress() {
    std::lock_guard lock(mutex_);
    clearBar();
    progressBar_ = false;
}

} // namespace wpgtool
