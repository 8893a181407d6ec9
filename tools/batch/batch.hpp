// Runs one task per input file, on several threads when asked, and reports
// each file's outcome in input order.
#pragma once

#include "console.hpp"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace wpgtool {

struct BatchOutcome {
    size_t succeeded = 0;
    size_t failed = 0;
};

// A failure that also has a result line, printed in its place among the
// others (info --json gives failed files an object too).
class FailureWithResult : public std::runtime_error {
public:
    FailureWithResult(const std::string &reason, std::string resultLine)
        : std::runtime_error(reason), result(std::move(resultLine)) {}
    std::string result;
};

// task(i) does the work for names[i] and returns its result line (empty for
// none); an exception is that file's failure, reported as "NAME: reason".
BatchOutcome runBatch(const std::vector<std::string> &names, unsigned jobs, Console &console,
                      const std::function<std::string(size_t)> &task);

} // namespace wpgtool
