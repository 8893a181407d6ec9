// The codec's speed against the machine's own limits: every case decodes or
// encodes a 4000 x 3000 image and is set against memcpy or memset of the same
// number of row bytes, measured in the same run. After the run a table gives
// each case's ratio to its baseline, then the memory that a load and a save
// hold at two heights.
//
//   wpg_bench [Google Benchmark flags]   time every case, print the tables
//   wpg_bench --verify-only              run every case once, untimed, and
//                                        fail unless each one round-trips
#include "cases.hpp"
#include "memory_report.hpp"
#include "report.hpp"
#include "scan_cases.hpp"

#include "codec/codec_path.hpp"
#include "fake_kernel.hpp"
#include "wpg_row_length.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace bench {
namespace {

constexpr uint32_t kDefaultReadBuffer = 64 * 1024;
constexpr uint32_t kReadBufferSizes[] = {4 * 1024, 16 * 1024, 64 * 1024, 256 * 1024, 1024 * 1024};

const SharedFilter &sharedFilter() {
    static const SharedFilter filter;
    return filter;
}

std::string fileFor(const Sample &sample) {
    return scratchDirectory() + "/" + sample.memoryName;
}

// A benchmark whose operation is checked once, with the check's result
// stopping the case before anything is timed when it fails.
std::set<std::string> &verifiedCases() {
    static std::set<std::string> names;
    return names;
}

// `codes` is the number of codes the operation decodes or writes, so that
// shapes with few and many bytes a code can be compared per code too.
template <typename Operation>
void runChecked(benchmark::State &state, const std::string &name, const Sample &sample,
                size_t codes, Operation operation) {
    std::set<std::string> &verified = verifiedCases();
    if (verified.count(name) == 0) {
        const std::string problem = operation(Check::Compare);
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
        verified.insert(name);
    }
    for (auto _ : state) {
        const std::string problem = operation(Check::Count);
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(sample.image.size()));
    state.counters[kSecondsPerCode] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(codes),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void add(const std::string &name, std::function<void(benchmark::State &)> body) {
    // Processor time (the kernel's share of file reads included) rather than
    // wall time, which other work on a shared machine disturbs more.
    benchmark::RegisterBenchmark(name.c_str(), std::move(body))->Unit(benchmark::kMillisecond);
}

// The limits: the same rows copied from an image-sized source into one row
// buffer, as a literal decoder or an encoder streams them, and stored into
// it from nothing, as a run decoder does.
void registerBaselines() {
    for (const uint32_t depth : {8u, 4u, 1u}) {
        const uint32_t rowBytes = wpgRowLength(kWidth, depth);
        const int64_t bytes = int64_t{rowBytes} * kHeight;
        add(baselineName("memcpy", depth), [rowBytes, bytes](benchmark::State &state) {
            std::vector<uint8_t> source(size_t(rowBytes) * kHeight, 0x5A), row(rowBytes);
            for (auto _ : state) {
                for (uint32_t y = 0; y < kHeight; ++y) {
                    std::memcpy(row.data(), source.data() + size_t{y} * rowBytes, rowBytes);
                    benchmark::ClobberMemory();
                }
            }
            state.SetBytesProcessed(state.iterations() * bytes);
        });
        add(baselineName("memset", depth), [rowBytes, bytes](benchmark::State &state) {
            std::vector<uint8_t> row(rowBytes);
            for (auto _ : state) {
                for (uint32_t y = 0; y < kHeight; ++y) {
                    std::memset(row.data(), static_cast<int>(y & 0xFF), rowBytes);
                    benchmark::ClobberMemory();
                }
            }
            state.SetBytesProcessed(state.iterations() * bytes);
        });
    }
}

void registerCases() {
    for (const ImageCase &kind : imageCases()) {
        const Sample *s = &sample(kind);
        const std::string image = kind.name;
        add("decode/fltLoad-memory/" + image, [s, image](benchmark::State &state) {
            fake::Kernel::instance().setJournaling(false);
            runChecked(state, "memory/" + image, *s, s->loadCodes,
                       [s](Check check) { return loadFromMemory(*s, kDefaultReadBuffer, check); });
        });
        // The same file loaded by name and through a view, side by side.
        using FileLoad = std::string (*)(const SharedFilter &, const Sample &, const std::string &,
                                         uint32_t, Check);
        const auto addFileLoad = [s, &image](const std::string &how, FileLoad load) {
            add("decode/fltLoad-" + how + "/" + image,
                [s, image, how, load](benchmark::State &state) {
                    if (!sharedFilter().loaded()) {
                        state.SkipWithError(sharedFilter().error().c_str());
                        return;
                    }
                    const std::string path = fileFor(*s);
                    const std::string problem = writeFile(*s, path);
                    if (!problem.empty()) {
                        state.SkipWithError(problem.c_str());
                        return;
                    }
                    runChecked(state, how + "/" + image, *s, s->loadCodes,
                               [s, path, load](Check check) {
                                   return load(sharedFilter(), *s, path, kDefaultReadBuffer, check);
                               });
                });
        };
        addFileLoad("file", loadFromFile);
        addFileLoad("view", loadFromView);
        if (rowDecoderAvailable()) {
            add("decode/rows/" + image, [s, image](benchmark::State &state) {
                runChecked(state, "rows/" + image, *s, s->loadCodes,
                           [s](Check check) { return decodeRowsOnly(*s, check); });
            });
        }
        add("encode/fltSave-memory/" + image, [s, image](benchmark::State &state) {
            fake::Kernel::instance().setJournaling(false);
            runChecked(state, "save/" + image, *s, s->saveCodes,
                       [s](Check check) { return saveToMemory(*s, check); });
        });
        {
            add("encode/rows/" + image, [s, image](benchmark::State &state) {
                runChecked(state, "encode-rows/" + image, *s, s->saveCodes,
                           [s](Check check) { return encodeRowsOnly(*s, check); });
            });
        }
    }
    const Sample *photo = &sample(imageCases()[2]);
    for (const uint32_t size : kReadBufferSizes) {
        add(readBufferCaseName(size), [photo, size](benchmark::State &state) {
            fake::Kernel::instance().setJournaling(false);
            runChecked(state, "read-buffer/" + std::to_string(size), *photo, photo->loadCodes,
                       [photo, size](Check check) { return loadFromMemory(*photo, size, check); });
        });
    }
}

// The header scan through record mixes: fltInfo passes over colormaps,
// fltLoad gathers them. Each file is written once and read from the page
// cache, so the rate is what the scan itself costs.
void registerScanCases() {
    using Scan = std::string (*)(const SharedFilter &, const std::string &);
    for (const ScanMix &mix : scanMixes()) {
        const std::string path = scratchDirectory() + "/scan-" + mix.name + ".wpg";
        for (const auto &[entry, scan] :
             {std::pair<const char *, Scan>{"fltInfo", describeFile},
              std::pair<const char *, Scan>{"fltLoad", loadSmallFile},
              std::pair<const char *, Scan>{"fltLoad-view", loadSmallFileThroughView}}) {
            const auto bytes = static_cast<int64_t>(mix.bytes.size());
            add(std::string("scan/") + entry + "/" + mix.name,
                [&mix, path, scan, bytes](benchmark::State &state) {
                    std::string problem = sharedFilter().loaded() ? writeBytes(mix.bytes, path)
                                                                  : sharedFilter().error();
                    if (problem.empty()) problem = scan(sharedFilter(), path);
                    if (!problem.empty()) {
                        state.SkipWithError(problem.c_str());
                        return;
                    }
                    for (auto _ : state)
                        benchmark::DoNotOptimize(scan(sharedFilter(), path));
                    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
                });
        }
    }
}

// What the images are like once coded: how much of each the codes take.
void printImages() {
    std::printf("| image | row bytes | rows | coded bytes | coded / rows | codes | row bytes a "
                "code | saved codes | saved bytes a code |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const ImageCase &kind : imageCases()) {
        const Sample &s = sample(kind);
        const auto size = static_cast<double>(s.image.size());
        std::printf("| %s | %u | %u | %zu | %.3f | %zu | %.1f | %zu | %.1f |\n", kind.name,
                    s.image.rowBytes, s.image.height, s.loadFile().codedSize,
                    static_cast<double>(s.loadFile().codedSize) / size, s.loadCodes,
                    size / static_cast<double>(s.loadCodes), s.saveCodes,
                    size / static_cast<double>(s.saveCodes));
    }
    std::printf("\n");
}

// Every case once, comparing what comes out with the source.
int verifyAll() {
    fake::Kernel::instance().reset();
    fake::Kernel::instance().setJournaling(false);
    printImages();
    int failures = 0;
    const auto report = [&failures](const std::string &what, const std::string &problem) {
        std::printf("%-44s %s\n", what.c_str(), problem.empty() ? "ok" : problem.c_str());
        if (!problem.empty()) ++failures;
    };
    for (const ImageCase &kind : imageCases()) {
        const Sample &s = sample(kind);
        const std::string image = kind.name;
        // Odd sizes as well, so that blocks end inside codes.
        for (const uint32_t size : {kDefaultReadBuffer, 4096u, 1000u, 7u})
            report("decode/fltLoad-memory/" + image + " rbs=" + std::to_string(size),
                   loadFromMemory(s, size, Check::Compare));
        if (sharedFilter().loaded()) {
            const std::string path = fileFor(s);
            std::string problem = writeFile(s, path);
            if (problem.empty())
                problem = loadFromFile(sharedFilter(), s, path, kDefaultReadBuffer, Check::Compare);
            if (problem.empty())
                problem = loadFromView(sharedFilter(), s, path, kDefaultReadBuffer, Check::Compare);
            std::remove(path.c_str());
            report("decode/fltLoad-file/" + image + ", and through a view", problem);
        } else {
            report("decode/fltLoad-file/" + image, sharedFilter().error());
        }
        if (rowDecoderAvailable())
            report("decode/rows/" + image, decodeRowsOnly(s, Check::Compare));
        report("encode/fltSave-memory/" + image, saveToMemory(s, Check::Compare));
        report("encode/rows/" + image, encodeRowsOnly(s, Check::Compare));
        fake::Kernel::instance().reset(); // drops this image's files
        fake::Kernel::instance().setJournaling(false);
    }
    if (sharedFilter().loaded()) {
        for (const ScanMix &mix : scanMixes()) {
            const std::string path = scratchDirectory() + "/scan.wpg";
            std::string problem = writeBytes(mix.bytes, path);
            if (problem.empty()) problem = describeFile(sharedFilter(), path);
            if (problem.empty()) problem = loadSmallFile(sharedFilter(), path);
            if (problem.empty()) problem = loadSmallFileThroughView(sharedFilter(), path);
            std::remove(path.c_str());
            report(std::string("scan/") + mix.name, problem);
        }
    }
    report("memory does not grow with the height", checkMemoryFlat());
    std::printf("%s\n", failures == 0 ? "every case round-trips" : "FAILED");
    return failures == 0 ? 0 : 1;
}

// Takes `--NAME=value` out of the arguments (Google Benchmark refuses what
// it does not know); empty when absent.
std::string takeOption(int &argc, char **argv, const std::string &name) {
    const std::string prefix = "--" + name + "=";
    std::string value;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) != 0) continue;
        value = argv[i] + prefix.size();
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        --i;
    }
    return value;
}

// Forces the codec path `name`, when given; false when the name is unknown
// or the processor cannot run it.
bool forcePath(const std::string &name) {
    if (name.empty()) return true;
    wpg::CodecPath path;
    if (wpg::codecPathNamed(name.c_str(), path) && wpg::forceCodecPath(path)) return true;
    std::fprintf(stderr, "wpg_bench: no codec path %s on this processor\n", name.c_str());
    return false;
}

std::string buildName() {
    return std::to_string(8 * sizeof(void *)) + "-bit, " +
           wpg::codecPathName(wpg::activeCodecPath()) + " path";
}

} // namespace
} // namespace bench

int main(int argc, char **argv) {
    // --codec-path=NAME    run that dispatch path instead of the fastest
    // --rates-out=FILE     also write every case's rate there
    // --side-by-side=FILE  print the table beside the rates another build wrote
    const std::string pathName = bench::takeOption(argc, argv, "codec-path");
    const std::string ratesOut = bench::takeOption(argc, argv, "rates-out");
    const std::string sideBySide = bench::takeOption(argc, argv, "side-by-side");
    if (!bench::forcePath(pathName)) return 2;
    if (argc >= 2 && std::strncmp(argv[1], "--memory-probe=", 15) == 0)
        return bench::runMemoryProbe(argv[1] + 15);
    if (argc >= 2 && std::strcmp(argv[1], "--verify-only") == 0) return bench::verifyAll();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("Build: %s\n\n", bench::buildName().c_str());
    bench::printImages();
    bench::registerBaselines();
    bench::registerCases();
    bench::registerScanCases();
    bench::RatioReporter reporter(bench::buildName());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!ratesOut.empty() && !reporter.rates().save(ratesOut)) {
        std::fprintf(stderr, "wpg_bench: cannot write %s\n", ratesOut.c_str());
        return 1;
    }
    bench::Rates other;
    if (!sideBySide.empty() && !other.load(sideBySide)) {
        std::fprintf(stderr, "wpg_bench: cannot read %s\n", sideBySide.c_str());
        return 1;
    }
    reporter.printTable(sideBySide.empty() ? nullptr : &other);
    bench::printMemoryReport();
    benchmark::Shutdown();
    return 0;
}
