/*
 * Failed checks and leaks both print one line to stderr and abort, while the byte comparison only
 * returns a verdict for its caller to check.
 */
#include "fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

void fail(const char *condition, const char *file, int line, long long value) {
    std::fprintf(stderr, "%s:%d: check failed: %s (found %lld)\n", file, line, condition, value);
    std::abort();
}

// Ranges may overlap or come in any order; with none, all bytes must match. A range {4, 2} lets
// bytes 4 and 5 differ, but not 6.
bool sameOutside(const void *a, const void *b, size_t size, const ByteRange *allowed,
                 size_t allowedCount) {
    const auto *x = static_cast<const uint8_t *>(a);
    const auto *y = static_cast<const uint8_t *>(b);
    for (size_t i = 0; i < size; ++i) {
        bool inside = false;
        for (size_t k = 0; k < allowedCount; ++k) {
            if (i >= allowed[k].offset && i < allowed[k].offset + allowed[k].size) inside = true;
        }
        if (!inside && x[i] != y[i]) return false;
    }
    return true;
}

void checkReleasedAndReset() {
    fake::Kernel &kernel = fake::Kernel::instance();
    const std::string report = kernel.leakReport();
    if (!report.empty()) {
        std::fprintf(stderr, "the filter left resources behind: %s\n", report.c_str());
        std::abort();
    }
    // Comes after the report, which needs the state this forgets.
    kernel.reset();
}

} // namespace fuzz
