#include "console.hpp"
#include "output/shown_text.hpp"

#include "output/standard_streams.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace wpgtool {

namespace {

// Columns of the terminal on standard error; 80 when it does not say.
size_t terminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

} // namespace

Console::Console(bool quiet, bool progressBar) : quiet_(quiet), progressBar_(progressBar) {
    const char *term = std::getenv("TERM");
    plainTerminal_ = term != nullptr && std::strcmp(term, "dumb") == 0;
}

void Console::clearBar() {
    if (!barShown_) return;
    if (plainTerminal_)
        std::fprintf(stderr, "\r%s\r", std::string(barLength_, ' ').c_str());
    else
        std::fputs("\r\033[K", stderr);
    barShown_ = false;
}

void Console::drawBar() {
    if (!progressBar_ || total_ == 0 || done_ >= total_) return;
    // Built by appending: g++ 12 at -O3 warns wrongly (-Wrestrict) on a
    // one-character literal added to a string.
    std::string count(1, ' ');
    if (!label_.empty())
        count.append(label_);
    else
        count.append(std::to_string(done_)).append(1, '/').append(std::to_string(total_));
    // One column is kept free: a line that fills the last column wraps on
    // some terminals, and the carriage return would then miss its start.
    const size_t columns = terminalColumns();
    const size_t width = columns > count.size() + 3 ? columns - count.size() - 3 : 0;
    std::string line;
    if (width >= 5) {
        const size_t filled = done_ * width / total_;
        line.append(1, '[').append(filled, '#').append(width - filled, '.').append(1, ']');
    }
    line += count;
    if (line.size() >= columns) line = count.substr(1, columns > 1 ? columns - 1 : 0);
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    barLength_ = line.size();
    barShown_ = true;
}

void Console::result(const std::string &line) {
    if (quiet_) return;
    std::lock_guard lock(mutex_);
    clearBar();
    writeResultLine(results_, shownLines(line)); // a lost line fails the run at its end
    drawBar();
}

void Console::resultsToStandardError() {
    std::lock_guard lock(mutex_);
    results_ = stderr;
}

void Console::error(const std::string &line) {
    std::lock_guard lock(mutex_);
    clearBar();
    std::fprintf(stderr, "%s\n", shownLines(line).c_str());
    drawBar();
}

void Console::noteOnce(const std::string &key, const std::string &line) {
    if (quiet_) return;
    std::lock_guard lock(mutex_);
    if (!notesGiven_.insert(key).second) return;
    clearBar();
    std::fprintf(stderr, "note: %s\n", shownLines(line).c_str());
    drawBar();
}

void Console::progress(size_t done, size_t total, const std::string &label) {
    std::lock_guard lock(mutex_);
    done_ = done;
    total_ = total;
    label_ = label;
    clearBar();
    drawBar();
}

void Console::endProgress() {
    std::lock_guard lock(mutex_);
    clearBar();
    progressBar_ = false;
}

void Console::countOutput() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++outputs_;
}

size_t Console::outputs() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return outputs_;
}

} // namespace wpgtool
