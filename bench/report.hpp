// The table printed after a run: every case's rate of decoded row bytes, its
// ratio to the baseline that bounds it, and the targets the codec is held to.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace bench {

std::string baselineName(const char *operation, uint32_t depth); // "baseline/memcpy/d8"
std::string readBufferCaseName(uint32_t size);

// Prints what the console reporter prints, and keeps every run's rate.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override;
    // Markdown, so that the table can go into a document as it stands.
    void printTable() const;

private:
    std::vector<std::string> order_;
    std::map<std::string, double> bytesPerSecond_;
    std::set<std::string> medians_;
};

} // namespace bench
