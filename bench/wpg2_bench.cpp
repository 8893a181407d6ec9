// The WPG2 reader's decode of a generated 4000 x 3000 picture, uncompressed
// and run-length, beside memcpy of the same bytes into a block of the same
// size, in the same run. Each case's decode is checked against the rows the
// file was made from before anything is timed.
//
//   wpg2_bench [Google Benchmark flags]
#include "decode.hpp"
#include "wpg2_builder.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using wpgtest::Bytes;

constexpr uint16_t kWidth = 4000;
constexpr uint16_t kHeight = 3000;

// Rows of a scanned page: stretches of varied bytes, stretches of zero
// (paper), and every fourth row the same as the one before.
Bytes pictureRows(size_t rowBytes) {
    Bytes rows(rowBytes * kHeight);
    uint32_t state = 2027;
    for (size_t y = 0; y < kHeight; ++y) {
        uint8_t *row = rows.data() + y * rowBytes;
        if (y % 4 == 3) {
            std::memcpy(row, row - rowBytes, rowBytes);
            continue;
        }
        for (size_t x = 0; x < rowBytes; ++x) {
            state = state * 1103515245u + 12345u;
            row[x] = (x / 150) % 3 == 2 ? 0 : static_cast<uint8_t>(state >> 16 | 1);
        }
    }
    return rows;
}

struct Case {
    std::string name;
    Bytes file;
    Bytes rows; // what the decode must give
    wpg::wpg2::Picture picture;
    wpg::wpg2::PixelLayout layout;
};

Case makeCase(const std::string &name, int bits, uint8_t depthCode, bool runLength) {
    Case c;
    c.name = name;
    const size_t rowBytes = (size_t(kWidth) * size_t(bits) + 7) / 8;
    c.rows = pictureRows(rowBytes);
    const Bytes stored =
        runLength ? wpgtest::runLengthRows(wpgtest::splitRows(c.rows, rowBytes)) : c.rows;
    wpgtest::Wpg2Builder builder;
    builder.header().start().bitmapObject(bits == 24 ? 1 : 2);
    if (bits != 24) builder.palette(0, std::vector<wpgtest::Rgb>(256, {1, 2, 3}));
    c.file =
        builder.bitmapData(kWidth, kHeight, depthCode, runLength ? 1 : 0, stored).end().bytes();
    const wpg::wpg2::Listing listing = wpg::wpg2::listPictures(c.file);
    if (listing.pictures.size() != 1) return c;
    c.picture = listing.pictures[0];
    wpg::wpg2::layoutOf(c.picture, SIZE_MAX, c.layout);
    return c;
}

std::string check(const Case &c) {
    Bytes out(c.layout.totalBytes);
    const std::string refusal = wpg::wpg2::decodePixels(c.file, c.picture, c.layout, out);
    if (!refusal.empty()) return refusal;
    return out == c.rows ? std::string() : "the decode differs from the rows";
}

void registerCase(const Case &c) {
    const Case *kept = new Case(c); // lives for the run
    benchmark::RegisterBenchmark(("wpg2/" + c.name).c_str(), [kept](benchmark::State &state) {
        Bytes out(kept->layout.totalBytes);
        for (auto _ : state) {
            const std::string refusal =
                wpg::wpg2::decodePixels(kept->file, kept->picture, kept->layout, out);
            if (!refusal.empty()) state.SkipWithError(refusal.c_str());
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(state.iterations() * int64_t(kept->layout.totalBytes));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("memcpy/" + c.name).c_str(), [kept](benchmark::State &state) {
        Bytes out(kept->rows.size());
        for (auto _ : state) {
            std::memcpy(out.data(), kept->rows.data(), out.size());
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(state.iterations() * int64_t(out.size()));
    })->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char **argv) {
    const Case cases[] = {
        makeCase("uncompressed-8bit", 8, 4, false), makeCase("uncompressed-24bit", 24, 8, false),
        makeCase("run-length-8bit", 8, 4, true), makeCase("run-length-1bit", 1, 1, true)};
    for (const Case &c : cases) {
        const std::string problem = check(c);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", c.name.c_str(), problem.c_str());
            return 1;
        }
        registerCase(c);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
