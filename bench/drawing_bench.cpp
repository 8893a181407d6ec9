// Reading and rendering drawings: the samples' drawings and a generated one
// of 10,000 shapes, read from memory (the fake kernel), rendered at 150 and
// 600 dpi, and beside each render the PNG compression of the same image
// (libpng's defaults, RGB), which is the part a user waits for anyway.
//
//   wpg_drawing_bench [Google Benchmark flags]
#include "drawing_builder.hpp"
#include "drawing_reader.hpp"
#include "fake_kernel.hpp"
#include "layout.hpp"
#include "render.hpp"

#include <benchmark/benchmark.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using wpgtest::Bytes;

// A page of 8.5 x 11 inches with 10,000 shapes of every kind, in colour.
Bytes generated() {
    // Every argument below derives from the loop index or from the random stream. The seed is
    // fixed and the standard specifies the output of mt19937, so each run builds the same drawing
    // and timings stay comparable.
    wpgtest::DrawingBuilder builder(10200, 13200);
    std::mt19937 random(7);
    const auto coordinate = [&](uint16_t limit) { return static_cast<uint16_t>(random() % limit); };
    for (int i = 0; i < 10000; ++i) {
        builder.fill(static_cast<uint8_t>(i % 3 == 0 ? 0 : 1), static_cast<uint8_t>(i % 16));
        builder.line(1, static_cast<uint8_t>((i + 5) % 16), static_cast<uint16_t>(1 + i % 24));
        // The limits leave room for the largest offset added below, 400 across and 390 down: x is
        // at most 9799, so 10199 stays inside the width of 10200, and y reaches at most 13189 of
        // 13200. Raise an offset and the limit must drop with it.
        const uint16_t x = coordinate(9800), y = coordinate(12800);
        // 3, 5 and 16 share no factor, so any 240 shapes in a row pair each kind with each
        // combination of the two fill arguments.
        switch (i % 5) {
        case 0:
            // The sums are int after promotion; without the casts, the braces would refuse them as
            // narrowing.
            builder.polygon(
                {{x, y}, {uint16_t(x + 300), y}, {uint16_t(x + 150), uint16_t(y + 380)}});
            break;
        case 1:
            builder.ellipse({uint16_t(x + 200), uint16_t(y + 200)}, 180, 120);
            break;
        case 2:
            builder.polyline(
                {{x, y}, {uint16_t(x + 90), uint16_t(y + 300)}, {uint16_t(x + 380), y}});
            break;
        case 3:
            builder.curve({{x, y},
                           {uint16_t(x + 100), uint16_t(y + 390)},
                           {uint16_t(x + 300), y},
                           {uint16_t(x + 390), uint16_t(y + 390)}});
            break;
        default:
            builder.text({x, y}, {uint16_t(x + 400), uint16_t(y + 200)}, 160, "Label");
        }
    }
    return builder.end();
}

Bytes readFile(const std::filesystem::path &path) {
    // A file that cannot be opened gives no bytes rather than an error, as the iterator then
    // equals the end at once.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stream of a document as a WPG file: the header the views put first.
Bytes streamFile(const Bytes &document, size_t from, size_t to) {
    // The range is half open, and this test also keeps the subtraction below from wrapping around.
    // An empty document therefore gives an empty result, without a header.
    if (to > document.size() || from > to) return {};
    // Sized first and filled in place: an insert after the header trips a
    // false -Warray-bounds of g++ 12 at -O3.
    Bytes file(wpg::kFileHeaderSize + (to - from));
    std::copy(wpg::kFileHeaderAsWritten.begin(), wpg::kFileHeaderAsWritten.end(), file.begin());
    std::copy(document.begin() + static_cast<std::ptrdiff_t>(from),
              document.begin() + static_cast<std::ptrdiff_t>(to),
              file.begin() + wpg::kFileHeaderSize);
    return file;
}

std::map<std::string, Bytes> &drawings() {
    // Built once, on the first call; later calls return the same map, so references to its entries
    // stay good for the run.
    static std::map<std::string, Bytes> files = [] {
        std::map<std::string, Bytes> all;
        const std::filesystem::path samples = WPG_SAMPLES_DIR;
        if (std::filesystem::exists(samples / "exiftool/WPG.wpg")) {
            all["ship"] = readFile(samples / "exiftool/WPG.wpg");
            const Bytes document = readFile(samples / "wp2latex-deb/images5.wp");
            // The two ranges adjoin: 6834 bytes here, and 9193 for the next, which starts where
            // this one ends.
            all["technical"] = streamFile(document, 10999, 17833);
            all["fruit"] = streamFile(document, 17833, 27026);
        }
        // Needs no sample file, so there is something to time even without the samples directory.
        all["generated"] = generated();
        return all;
    }();
    return files;
}

wpg::drawing::Drawing read(const Bytes &bytes) {
    fake::Kernel &kernel = fake::Kernel::instance();
    kernel.setJournaling(false);
    kernel.putFile("drawing.wpg", bytes);
    const int32_t handle = kernel.openForHost("drawing.wpg");
    wpg::drawing::Drawing drawing;
    const wpg::drawing::ReadResult result = wpg::drawing::readDrawing(handle, drawing);
    // Closed before the result is looked at, so that a refused drawing does not leave the handle
    // open.
    kernel.closeForHost(handle);
    if (!result.ok) throw std::runtime_error(result.reason);
    return drawing;
}

void readDrawing(benchmark::State &state, const std::string &name) {
    const Bytes &bytes = drawings().at(name);
    // Each iteration covers putting the file into the kernel, opening, parsing and closing it, and
    // freeing the drawing.
    for (auto _ : state)
        benchmark::DoNotOptimize(read(bytes).shapes.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void renderDrawing(benchmark::State &state, const std::string &name, double dpi) {
    // Reading stays outside the loop, so only the rendering is timed, with the allocation and
    // release of its pixel buffer.
    const wpg::drawing::Drawing drawing = read(drawings().at(name));
    const wpgrender::RasterSize size = wpgrender::rasterSize(drawing, dpi);
    for (auto _ : state)
        benchmark::DoNotOptimize(wpgrender::renderRgba(drawing, size, {}).data());
    // Converting the width first makes the product a double, which cannot wrap as a 32-bit one
    // could.
    state.counters["pixels"] = double(size.width) * size.height;
}

// libpng calls this for each piece of output, not once a row, so it must append; the pointer is
// the one handed to png_set_write_fn.
void writeRow(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The same image as an RGB PNG through libpng at its default settings.
void compressPng(benchmark::State &state, const std::string &name, double dpi) {
    const wpg::drawing::Drawing drawing = read(drawings().at(name));
    const wpgrender::RasterSize size = wpgrender::rasterSize(drawing, dpi);
    const std::vector<uint8_t> rgba = wpgrender::renderRgba(drawing, size, {});
    std::vector<uint8_t> rgb(size_t{3} * size.width * size.height);
    // Drops the fourth byte of each pixel: pixel 2 moves from bytes 8 to 10 down to bytes 6 to 8.
    for (size_t i = 0, j = 0; i < rgba.size(); i += 4, j += 3)
        std::copy(rgba.begin() + i, rgba.begin() + i + 3, rgb.begin() + j);
    for (auto _ : state) {
        // Starts empty in each iteration, so growing the output is part of the time.
        std::vector<uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &out, writeRow, nullptr);
        png_set_IHDR(png, info, size.width, size.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t y = 0; y < size.height; ++y)
            png_write_row(png, rgb.data() + size_t{3} * size.width * y);
        png_write_end(png, info);
        // Frees both structures; a write structure serves one image, so each iteration makes its
        // own.
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["pixels"] = double(size.width) * size.height;
}

void registerAll() {
    // This first call to drawings() builds them all, before any timing starts.
    for (const auto &[name, bytes] : drawings()) {
        benchmark::RegisterBenchmark(("read/" + name).c_str(), readDrawing, name)
            ->Unit(benchmark::kMicrosecond);
        for (const double dpi : {150.0, 600.0}) {
            const std::string at = name + "/" + std::to_string(int(dpi)) + "dpi";
            benchmark::RegisterBenchmark(("render/" + at).c_str(), renderDrawing, name, dpi)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("png/" + at).c_str(), compressPng, name, dpi)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    // Must come before the run, which only sees the benchmarks registered by then.
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
