/*
 * Collects the rates of benchmark runs and judges them against baselines and targets. ReportRuns
 * fills rates_ as results come in; Rates::save and Rates::load carry a set of rates through a text
 * file, so that printTable can set another build's beside its own. The case's name decides which
 * baseline and target apply and which table it lands in, so renaming a case can change how it is
 * judged. Rates::order keeps the cases in the order they were first seen, and every name in it
 * must also have an entry in bytesPerSecond.
 */
#include "report.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace bench {
namespace {

constexpr double kScanMegabytesPerSecond = 100;

// What a case is held to: a ratio to its baseline, or a rate in GB/s.
struct Target {
    // One of the two is above zero. A positive ratio makes meets and targetText use the ratio;
    // otherwise they use the rate.
    double ratio = 0;
    double gigabytesPerSecond = 0;
};

// Searching with rfind from position 0 can match only at the start, which makes it a prefix test.
// A case that matches no line, such as a run-heavy encode, has no target and is shown without a
// verdict.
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
    if (decode && endsWith("-dithered-photo")) return Target{0, 2.0};
    if (encode && endsWith("-dithered-photo")) return Target{0, 1.0};
    if (encode && endsWith("/d8-literal-heavy")) return Target{0.25, 0};
    if (encode && endsWith("/d8-photo-like")) return Target{0, 1.0};
    return std::nullopt;
}

// Run-heavy images are bounded by memset, everything else by memcpy.
std::string baselineFor(const std::string &name) {
    // Finds the depth as the first "/d" followed by a digit, passing over parts such as
    // "/dithered". In "decode/fltLoad-memory/d8-photo-like/rbs:64KiB" that is "/d8", and stoul
    // stops at the hyphen with 8.
    size_t image = name.find("/d");
    while (image != std::string::npos && !std::isdigit(static_cast<unsigned char>(name[image + 2])))
        image = name.find("/d", image + 1);
    if (image == std::string::npos) return {};
    const uint32_t depth = static_cast<uint32_t>(std::stoul(name.substr(image + 2)));
    const bool runs =
        name.find("run-heavy") != std::string::npos || name.find("text-page") != std::string::npos;
    // Only decoding takes memset; encoding a run-heavy image is still set against memcpy.
    const bool decode = name.rfind("decode/", 0) == 0;
    return baselineName(decode && runs ? "memset" : "memcpy", depth);
}

} // namespace

// targetText and printTable cut off the first nine characters, "baseline/", and targetText keeps
// the next six, so the prefix and the length of the operation's name must not change alone.
std::string baselineName(const char *operation, uint32_t depth) {
    return std::string("baseline/") + operation + "/d" + std::to_string(depth);
}

// 65536 gives "rbs:64KiB". Sizes should be whole KiB, since the division drops the rest, and
// readBufferSpread finds these cases by "/rbs:".
std::string readBufferCaseName(uint32_t size) {
    return "decode/fltLoad-memory/d8-photo-like/rbs:" + std::to_string(size / 1024) + "KiB";
}

// Writes a "#" line with the build, then a line per case: name, rate and, where codes were
// counted, seconds per code, separated by tabs. Rates keep six significant digits, so a loaded set
// may differ slightly from the measured one.
bool Rates::save(const std::string &path) const {
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    std::fprintf(file, "#%s\n", build.c_str());
    for (const std::string &name : order) {
        std::fprintf(file, "%s\t%.6g", name.c_str(), bytesPerSecond.at(name));
        const auto perCode = secondsPerCode.find(name);
        if (perCode != secondsPerCode.end()) std::fprintf(file, "\t%.6g", perCode->second);
        std::fprintf(file, "\n");
    }
    // Buffered output may fail only when it is flushed, so the result of closing counts too.
    return std::fclose(file) == 0;
}

// Adds to what the object already holds: a name seen again takes the new rate but keeps its place
// in the order. Lines without a tab are skipped, and true means only that the file could be
// opened.
bool Rates::load(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return false;
    char line[512];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (text.rfind('#', 0) == 0) {
            build = text.substr(1);
            continue;
        }
        const size_t tab = text.find('\t');
        if (tab == std::string::npos) continue;
        const std::string name = text.substr(0, tab);
        // Must come before the assignment below, which creates the entry and would make every name
        // look known.
        if (bytesPerSecond.count(name) == 0) order.push_back(name);
        char *rest = nullptr;
        bytesPerSecond[name] = std::strtod(text.c_str() + tab + 1, &rest);
        // strtod leaves rest at the first character it did not use; a tab there means that a third
        // column follows.
        if (rest != nullptr && *rest == '\t') secondsPerCode[name] = std::strtod(rest + 1, nullptr);
    }
    std::fclose(file);
    return true;
}

// May be called many times, so rates_ and medians_ build up across calls. Failed runs, aggregates
// other than the median and runs without a byte rate are printed by the base class but not
// recorded.
void RatioReporter::ReportRuns(const std::vector<Run> &runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        // With repetitions, the median stands for the case.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
        const auto rate = run.counters.find("bytes_per_second");
        if (rate == run.counters.end()) continue;
        std::string name = run.benchmark_name();
        // The order matters: "/real_time_median" loses "_median" first, and only then does the
        // name end in "/real_time". Stripped names let a case match its baseline, its target and
        // the other build's entry.
        for (const std::string suffix : {"_median", "/real_time"})
            if (name.ends_with(suffix)) name.resize(name.size() - suffix.size());
        if (rates_.bytesPerSecond.count(name) == 0) rates_.order.push_back(name);
        // A median replaces whatever was recorded, and a single iteration never replaces a median.
        // Without medians, the last iteration wins.
        if (median || medians_.count(name) == 0) {
            rates_.bytesPerSecond[name] = rate->second.value;
            const auto perCode = run.counters.find(kSecondsPerCode);
            if (perCode != run.counters.end()) rates_.secondsPerCode[name] = perCode->second.value;
        }
        if (median) medians_.insert(name);
    }
}

namespace {

// A case's rate, its baseline's, and their ratio, in one build's run.
struct Measured {
    bool present = false;
    double rate = 0; // GB/s
    double baseRate = 0;
    double ratio = 0;
    double nsPerCode = 0; // 0 where the case counts no codes
};

// A case at 2.5e9 bytes per second with a baseline of 1e10 gives 2.5, 10 and the ratio 0.25. If
// the baseline was not run, the ratio stays 0 and a ratio target counts as missed.
Measured measured(const Rates &rates, const std::string &name) {
    Measured m;
    const auto found = rates.bytesPerSecond.find(name);
    if (found == rates.bytesPerSecond.end()) return m;
    m.present = true;
    m.rate = found->second / 1e9;
    const auto base = rates.bytesPerSecond.find(baselineFor(name));
    m.baseRate = base == rates.bytesPerSecond.end() ? 0 : base->second / 1e9;
    m.ratio = m.baseRate > 0 ? m.rate / m.baseRate : 0;
    const auto perCode = rates.secondsPerCode.find(name);
    if (perCode != rates.secondsPerCode.end()) m.nsPerCode = perCode->second * 1e9;
    return m;
}

// A ratio of 0.5 with "baseline/memcpy/d8" reads ">= 0.50 x memcpy".
std::string targetText(const Target &t, const std::string &baseline) {
    char text[48];
    if (t.ratio > 0)
        std::snprintf(text, sizeof text, ">= %.2f x %s", t.ratio, baseline.substr(9, 6).c_str());
    else
        std::snprintf(text, sizeof text, ">= %.1f GB/s", t.gigabytesPerSecond);
    return text;
}

// Empty where no codes were counted, which leaves the table cell blank instead of showing a zero.
std::string perCodeText(const Measured &m) {
    if (m.nsPerCode <= 0) return "";
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", m.nsPerCode);
    return text;
}

// A case absent from a build fails its target, even though it was never measured there.
bool meets(const Target &t, const Measured &m) {
    return m.present && (t.ratio > 0 ? m.ratio >= t.ratio : m.rate >= t.gigabytesPerSecond);
}

// The read buffer's size should hardly matter once it holds a few pages:
// the fastest size's lead over the slowest, or -1 without those cases.
double readBufferSpread(const Rates &rates) {
    // Zero in slowest means that no case has been seen yet; taking the minimum from the start
    // would keep it at 0. Rates of 4.0 and 4.2 give a spread of 0.05.
    double slowest = 0, fastest = 0;
    for (const std::string &name : rates.order) {
        if (name.find("/rbs:") == std::string::npos) continue;
        const double rate = rates.bytesPerSecond.at(name);
        slowest = slowest == 0 ? rate : std::min(slowest, rate);
        fastest = std::max(fastest, rate);
    }
    return slowest > 0 ? fastest / slowest - 1 : -1;
}

} // namespace

// Without other, prints one build's table; with it, a row compares both builds. The rows come from
// rates_ alone, so a case found only in other does not appear in the main table.
void RatioReporter::printTable(const Rates *other) const {
    std::printf("\nRates are bytes of decoded rows per second (GB = 10^9 bytes); each case is\n"
                "set against the baseline of its depth measured in the same build's run.\n\n");
    int met = 0, missed = 0;
    const auto count = [&met, &missed](bool ok) { ++(ok ? met : missed); };
    if (other == nullptr) {
        std::printf("Build: %s\n\n", rates_.build.c_str());
        std::printf(
            "| case | GB/s | ns/code | baseline | baseline GB/s | ratio | target | met |\n");
        std::printf("|---|---:|---:|---|---:|---:|---|---|\n");
    } else {
        std::printf("Builds: %s, and %s\n\n", rates_.build.c_str(), other->build.c_str());
        std::printf("| case | baseline | GB/s | ns/code | ratio | 32-bit GB/s | 32-bit ns/code | "
                    "32-bit ratio | 32-bit / native | target | met (native, 32-bit) |\n");
        std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---|---|\n");
    }
    for (const std::string &name : rates_.order) {
        // Baselines appear only as the yardstick of other rows, and the scan cases get their own
        // table further down.
        if (name.rfind("baseline/", 0) == 0 || name.rfind("scan/", 0) == 0) continue;
        const std::string baseline = baselineFor(name);
        const Measured native = measured(rates_, name);
        const std::optional<Target> target = targetFor(name);
        const std::string text = target ? targetText(*target, baseline) : "";
        if (other == nullptr) {
            std::string verdict;
            if (target) {
                verdict = meets(*target, native) ? "yes" : "**no**";
                count(meets(*target, native));
            }
            std::printf("| %s | %.2f | %s | %s | %.2f | %.2f | %s | %s |\n", name.c_str(),
                        native.rate, perCodeText(native).c_str(), baseline.substr(9).c_str(),
                        native.baseRate, native.ratio, text.c_str(), verdict.c_str());
            continue;
        }
        const Measured narrow = measured(*other, name);
        std::string verdict;
        if (target) {
            const bool a = meets(*target, native), b = meets(*target, narrow);
            verdict = std::string(a ? "yes" : "**no**") + ", " + (b ? "yes" : "**no**");
            // Each build is counted separately, so one target adds two to the total here.
            count(a);
            count(b);
        }
        // The dashes remain when the other build lacks the case; the share also needs a native
        // rate to divide by.
        char narrowRate[16] = "-", narrowRatio[16] = "-", share[16] = "-";
        if (narrow.present) {
            std::snprintf(narrowRate, sizeof narrowRate, "%.2f", narrow.rate);
            std::snprintf(narrowRatio, sizeof narrowRatio, "%.2f", narrow.ratio);
            if (native.rate > 0)
                std::snprintf(share, sizeof share, "%.2f", narrow.rate / native.rate);
        }
        std::printf("| %s | %s | %.2f | %s | %.2f | %s | %s | %s | %s | %s | %s |\n", name.c_str(),
                    baseline.substr(9).c_str(), native.rate, perCodeText(native).c_str(),
                    native.ratio, narrowRate, narrow.present ? perCodeText(narrow).c_str() : "-",
                    narrowRatio, share, text.c_str(), verdict.c_str());
    }

    // From here on each build is judged by itself, against fixed limits and not against the other
    // build.
    std::vector<const Rates *> builds{&rates_};
    if (other != nullptr) builds.push_back(other);
    for (const Rates *rates : builds) {
        const double spread = readBufferSpread(*rates);
        // A run without the read buffer cases prints no line and counts neither as met nor as
        // missed.
        if (spread < 0) continue;
        const bool ok = spread <= 0.10;
        std::printf("\nReadBufferSize 4 KiB .. 1 MiB (%s): the fastest is %.1f %% above the "
                    "slowest (target <= 10 %%): %s\n",
                    rates->build.c_str(), spread * 100, ok ? "met" : "MISSED");
        count(ok);
    }
    // The header scan is held to a rate of file bytes, whatever the records.
    for (const Rates *rates : builds) {
        bool scans = false;
        for (const std::string &name : rates->order) {
            if (name.rfind("scan/", 0) != 0) continue;
            // The heading waits for the first scan case, so a build without any prints no empty
            // table.
            if (!scans)
                std::printf("\n| scan case (%s) | MB/s of file | target | met |\n"
                            "|---|---:|---|---|\n",
                            rates->build.c_str());
            scans = true;
            const double rate = rates->bytesPerSecond.at(name) / 1e6;
            const bool ok = rate >= kScanMegabytesPerSecond;
            std::printf("| %s | %.0f | >= %.0f MB/s | %s |\n", name.c_str(), rate,
                        kScanMegabytesPerSecond, ok ? "yes" : "**no**");
            count(ok);
        }
    }
    // The total covers only what was judged above, so a run of fewer cases has a smaller total,
    // not more misses.
    std::printf("\nTargets met: %d of %d\n", met, met + missed);
}

} // namespace bench
