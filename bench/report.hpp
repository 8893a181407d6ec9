// The table printed after a run: every case's rate of decoded row bytes, its
// ratio to the baseline that bounds it, and the targets the codec is held to.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bench {

std::string baselineName(const char *operation, uint32_t depth); // "baseline/memcpy/d8"

// The counter of a case's seconds per code decoded or written.
inline constexpr const char *kSecondsPerCode = "s_per_code";
std::string readBufferCaseName(uint32_t size);

// Every case's rate in bytes per second, in the order the cases ran, with
// the build they ran in ("64-bit, avx2").
struct Rates {
    std::string build;
    std::vector<std::string> order;
    std::map<std::string, double> bytesPerSecond;
    std::map<std::string, double> secondsPerCode; // the cases that count codes

    // One "name<TAB>rate[<TAB>seconds a code]" line per case after a
    // "#build" line; false when the file cannot be written or read.
    bool save(const std::string &path) const;
    bool load(const std::string &path);
};

// Prints what the console reporter prints, and keeps every run's rate.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::string build) { rates_.build = std::move(build); }
    void ReportRuns(const std::vector<Run> &runs) override;
    const Rates &rates() const { return rates_; }
    // Markdown, so that the table can go into a document as it stands; with
    // `other`, the rates of another build's run (the 32-bit one) side by side.
    void printTable(const Rates *other = nullptr) const;

private:
    Rates rates_;
    std::set<std::string> medians_;
};

} // namespace bench
