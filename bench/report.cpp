#include "report.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

namespace bench {
namespace {

constexpr double kScanMegabytesPerSecond = 100;

// What a case is held to: a ratio to its baseline, or a rate in GB/s.
struct Target {
    double ratio = 0;
    double gigabytesPerSecond = 0;
};

std::optional<Target> targetFor(const std::string &name) {
    const bool decode = name.rfind("decode/", 0) == 0 && name.find("/rbs:") == std::string::npos;
    const bool encode = name.rfind("encode/", 0) == 0;
    const auto endsWith = [&name](const std::string &tail) {
        return name.size() >= tail.size() &&
               name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (decode && endsWith("/d8-literal-heavy")) return Target{0.5, 0};
    if (decode && endsWith("/d8-run-heavy")) return Target{0.3, 0};
    if (decode && endsWith("/d8-photo-like")) return Target{0, 2.0};
    if (encode && endsWith("/d8-literal-heavy")) return Target{0.25, 0};
    if (encode && endsWith("/d8-photo-like")) return Target{0, 1.0};
    return std::nullopt;
}

// Run-heavy images are bounded by memset, everything else by memcpy.
std::string baselineFor(const std::string &name) {
    size_t image = name.find("/d");
    while (image != std::string::npos && !std::isdigit(static_cast<unsigned char>(name[image + 2])))
        image = name.find("/d", image + 1);
    if (image == std::string::npos) return {};
    const uint32_t depth = static_cast<uint32_t>(std::stoul(name.substr(image + 2)));
    const bool runs =
        name.find("run-heavy") != std::string::npos || name.find("text-page") != std::string::npos;
    const bool decode = name.rfind("decode/", 0) == 0;
    return baselineName(decode && runs ? "memset" : "memcpy", depth);
}

} // namespace

std::string baselineName(const char *operation, uint32_t depth) {
    return std::string("baseline/") + operation + "/d" + std::to_string(depth);
}

std::string readBufferCaseName(uint32_t size) {
    return "decode/fltLoad-memory/d8-photo-like/rbs:" + std::to_string(size / 1024) + "KiB";
}

void RatioReporter::ReportRuns(const std::vector<Run> &runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        // With repetitions, the median stands for the case.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
        const auto rate = run.counters.find("bytes_per_second");
        if (rate == run.counters.end()) continue;
        std::string name = run.benchmark_name();
        for (const std::string suffix : {"_median", "/real_time"})
            if (name.ends_with(suffix)) name.resize(name.size() - suffix.size());
        if (bytesPerSecond_.count(name) == 0) order_.push_back(name);
        if (median || medians_.count(name) == 0) bytesPerSecond_[name] = rate->second.value;
        if (median) medians_.insert(name);
    }
}

void RatioReporter::printTable() const {
    std::printf("\nRates are bytes of decoded rows per second (GB = 10^9 bytes); each case is\n"
                "set against the baseline of its depth measured in this run.\n\n");
    std::printf("| case | GB/s | baseline | baseline GB/s | ratio | target | met |\n");
    std::printf("|---|---:|---|---:|---:|---|---|\n");
    int met = 0, missed = 0;
    for (const std::string &name : order_) {
        if (name.rfind("baseline/", 0) == 0 || name.rfind("scan/", 0) == 0) continue;
        const double rate = bytesPerSecond_.at(name) / 1e9;
        const std::string baseline = baselineFor(name);
        const auto found = bytesPerSecond_.find(baseline);
        const double baseRate = found == bytesPerSecond_.end() ? 0 : found->second / 1e9;
        const double ratio = baseRate > 0 ? rate / baseRate : 0;
        std::string target = "", verdict = "";
        if (const auto t = targetFor(name)) {
            char text[48];
            const bool ok = t->ratio > 0 ? ratio >= t->ratio : rate >= t->gigabytesPerSecond;
            if (t->ratio > 0)
                std::snprintf(text, sizeof text, ">= %.2f x %s", t->ratio,
                              baseline.substr(9, 6).c_str());
            else
                std::snprintf(text, sizeof text, ">= %.1f GB/s", t->gigabytesPerSecond);
            target = text;
            verdict = ok ? "yes" : "**no**";
            ++(ok ? met : missed);
        }
        std::printf("| %s | %.2f | %s | %.2f | %.2f | %s | %s |\n", name.c_str(), rate,
                    baseline.substr(9).c_str(), baseRate, ratio, target.c_str(), verdict.c_str());
    }

    // The read buffer's size should hardly matter once it holds a few pages.
    double slowest = 0, fastest = 0;
    for (const std::string &name : order_) {
        if (name.find("/rbs:") == std::string::npos) continue;
        const double rate = bytesPerSecond_.at(name);
        slowest = slowest == 0 ? rate : std::min(slowest, rate);
        fastest = std::max(fastest, rate);
    }
    if (slowest > 0) {
        const double spread = fastest / slowest - 1;
        const bool ok = spread <= 0.10;
        std::printf("\nReadBufferSize 4 KiB .. 1 MiB: the fastest is %.1f %% above the slowest "
                    "(target <= 10 %%): %s\n",
                    spread * 100, ok ? "met" : "MISSED");
        ++(ok ? met : missed);
    }
    // The header scan is held to a rate of file bytes, whatever the records.
    bool scans = false;
    for (const std::string &name : order_) {
        if (name.rfind("scan/", 0) != 0) continue;
        if (!scans)
            std::printf("\n| scan case | MB/s of file | target | met |\n|---|---:|---|---|\n");
        scans = true;
        const double rate = bytesPerSecond_.at(name) / 1e6;
        const bool ok = rate >= kScanMegabytesPerSecond;
        std::printf("| %s | %.0f | >= %.0f MB/s | %s |\n", name.c_str(), rate,
                    kScanMegabytesPerSecond, ok ? "yes" : "**no**");
        ++(ok ? met : missed);
    }
    std::printf("\nTargets met: %d of %d\n", met, met + missed);
}

} // namespace bench
