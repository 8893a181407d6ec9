/*
 * Measures the memory of one load and one save in two ways. In this process, kernelPeaks runs both
 * against the fake kernel and reads its peak of live bytes. For the resident size, probe starts
 * the program again, and runMemoryProbe in that child prints two numbers, which probe reads back
 * through a pipe. checkMemoryFlat uses the first way alone and compares two heights;
 * printMemoryReport puts both ways in one table.
 */
#include "memory_report.hpp"

#include "cases.hpp"

#include "fake_kernel.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <tuple>
#include <unistd.h>

namespace bench {
namespace {

// Only the height differs between the two measurements, so memory that grows with the number of
// rows shows up as a difference between the peaks.
constexpr uint32_t kHeights[] = {kHeight, 2 * kHeight};
constexpr uint32_t kReadBuffer = 64 * 1024;

const ImageCase &largestCase() {
    return imageCases()[0]; // depth 8: the most row bytes, and noise: the longest file
}

// An empty problem means that both operations ran; otherwise the peaks say nothing about flatness.
struct KernelPeaks {
    size_t load = 0, save = 0;
    std::string problem;
};

// The fake kernel is one shared instance, so each operation gets its own reset, and its peak has
// to be read before the next one.
KernelPeaks kernelPeaks(uint32_t height) {
    fake::Kernel &kernel = fake::Kernel::instance();
    const Sample &s = sample(largestCase(), height);
    KernelPeaks peaks;
    kernel.reset();
    kernel.setJournaling(false);
    peaks.problem = loadFromMemory(s, kReadBuffer, Check::Count);
    peaks.load = kernel.peakLiveBytes();
    kernel.reset();
    kernel.setJournaling(false);
    // Skipped after a failed load, so that the first problem is the one reported.
    if (peaks.problem.empty()) peaks.problem = saveToMemory(s, Check::Count);
    peaks.save = kernel.peakLiveBytes();
    kernel.reset();
    return peaks;
}

// A high-water mark, in KiB on Linux: it never falls, so two readings differ only by what went
// beyond the earlier peak.
long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Both stay -1 when the child gave no result.
struct Resident {
    long before = -1, after = -1;
};

// Runs this program again as a probe, so that the measurement starts from a
// process that holds no images.
Resident probe(const std::string &operation, const std::string &path, uint32_t height) {
    // The program's own path: in the shell that popen starts, /proc/self is
    // the shell.
    char self[4096];
    // readlink writes no terminator, hence the byte held back for it.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    self[length] = '\0';
    const std::string command = std::string("'") + self + "' '--memory-probe=" + operation + ":" +
                                path + ":" + std::to_string(height) + "'";
    Resident resident;
    std::FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return resident;
    // A child that fails prints nothing to its standard output, so both numbers must arrive or
    // neither is kept.
    if (std::fscanf(pipe, "%ld %ld", &resident.before, &resident.after) != 2) resident = Resident{};
    pclose(pipe);
    return resident;
}

} // namespace

std::string checkMemoryFlat() {
    const KernelPeaks first = kernelPeaks(kHeights[0]);
    const KernelPeaks second = kernelPeaks(kHeights[1]);
    if (!first.problem.empty()) return first.problem;
    if (!second.problem.empty()) return second.problem;
    // Compared exactly, without tolerance: a single byte more at the doubled height is reported.
    if (first.load != second.load)
        return "a load holds " + std::to_string(first.load) + " then " +
               std::to_string(second.load) + " bytes";
    if (first.save != second.save)
        return "a save holds " + std::to_string(first.save) + " then " +
               std::to_string(second.save) + " bytes";
    return {};
}

void printMemoryReport() {
    std::printf("\nMemory of one load and one save of %s, %u pixels wide\n\n", largestCase().name,
                kWidth);
    std::printf("| operation | height | kernel blocks, peak bytes | process peak RSS before "
                "| after | growth |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (const uint32_t height : kHeights) {
        const KernelPeaks peaks = kernelPeaks(height);
        const Sample &s = sample(largestCase(), height);
        const std::string source =
            scratchDirectory() + "/memory-" + std::to_string(height) + ".wpg";
        const std::string target = scratchDirectory() + "/saved-" + std::to_string(height) + ".wpg";
        const std::string problem = writeFile(s, source);
        // Only the load needs the source file; when writing it fails, the save is still measured.
        const Resident load = problem.empty() ? probe("load", source, height) : Resident{};
        const Resident save = probe("save", target, height);
        std::remove(source.c_str());
        std::remove(target.c_str());
        for (const auto &[name, bytes, resident] :
             {std::tuple{"load", peaks.load, load}, std::tuple{"save", peaks.save, save}}) {
            std::printf("| %s | %u | %zu | %ld KiB | %ld KiB | %ld KiB |\n", name, height, bytes,
                        resident.before, resident.after, resident.after - resident.before);
        }
    }
}

int runMemoryProbe(const char *what) {
    const std::string text = what;
    // The path lies between the first and the last colon, so it may hold colons itself:
    // "load:/tmp/a:b:200" gives the path "/tmp/a:b" and the height 200.
    const size_t first = text.find(':'), last = text.rfind(':');
    if (first == std::string::npos || last == first) return 2;
    const std::string operation = text.substr(0, first);
    const std::string path = text.substr(first + 1, last - first - 1);
    const auto height = static_cast<uint32_t>(std::strtoul(text.c_str() + last + 1, nullptr, 10));

    const SharedFilter filter;
    if (!filter.loaded()) return 3;
    // Read once the filter is loaded, so that loading it does not count as growth.
    const long before = peakResidentKiB();
    std::string problem;
    if (operation == "load") {
        // Only the row count is looked at, so the probe needs no image.
        Sample shape;
        shape.image.width = kWidth;
        shape.image.height = height;
        shape.image.depth = 8;
        shape.image.rowBytes = kWidth;
        problem = loadFromFile(filter, shape, path, kReadBuffer, Check::Count);
    } else {
        problem = saveStreamed(filter, path, height);
    }
    // Exit codes: 1 for a failed operation, 2 for a malformed argument, 3 when the filter does not
    // load.
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    std::printf("%ld %ld\n", before, peakResidentKiB());
    return 0;
}

} // namespace bench
