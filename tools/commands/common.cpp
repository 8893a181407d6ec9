#include "commands.hpp"

#include <unistd.h>

namespace wpgtool {

wpghost::Filter openFilter(const Arguments &arguments) {
    if (const auto path = arguments.value("filter")) return wpghost::Filter::open(*path);
    return wpghost::Filter::open();
}

bool wantProgressBar(size_t files, bool quiet) {
    return !quiet && files > 1 && ::isatty(STDERR_FILENO) == 1;
}

std::string exitSummary(const char *verb, size_t succeeded, size_t failed) {
    auto files = [](size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); };
    std::string line = std::string(verb) + " " + files(succeeded);
    if (failed > 0) line += ", " + std::to_string(failed) + " failed";
    return line;
}

} // namespace wpgtool
