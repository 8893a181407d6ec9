// Everything wpgtool prints: result lines on standard output, errors and
// notes on standard error, and a progress bar there when it is a terminal.
// The bar takes the terminal's width, and on a terminal without cursor
// control (TERM=dumb) is redrawn with a carriage return and spaces alone, no
// escape codes. Safe to call from the threads of a batch.
#pragma once

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace wpgtool {

class Console {
public:
    Console(bool quiet, bool progressBar);

    void result(const std::string &line); // dropped when quiet
    // For a run whose output is standard output.
    void resultsToStandardError();
    void error(const std::string &line);
    // A note printed the first time its key comes up, and never again;
    // dropped when quiet.
    void noteOnce(const std::string &key, const std::string &line);
    // `label` is the count beside the bar; "done/total" without one.
    void progress(size_t done, size_t total, const std::string &label = {});
    void endProgress();
    // An output file written whole; outputs() is how many, for the summary.
    void countOutput();
    size_t outputs();

private:
    void clearBar();
    void drawBar();

    std::mutex mutex_;
    bool plainTerminal_ = false; // TERM=dumb: no escape codes
    size_t barLength_ = 0;       // characters the bar took, to blank them
    bool quiet_;
    bool progressBar_;
    bool barShown_ = false;
    std::FILE *results_ = stdout;
    size_t done_ = 0, total_ = 0;
    std::string label_;
    std::set<std::string> notesGiven_;
    size_t outputs_ = 0;
};

} // namespace wpgtool
