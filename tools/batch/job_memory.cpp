#include "batch/job_memory.hpp"

#include "png/png_writer.hpp"

namespace wpgtool {

namespace {

// The filter's buffers are a few rows and a fixed read or write buffer; zlib
// deflating at the default level takes about 256 KiB more (reading a PNG).
constexpr uint64_t kFixed = uint64_t{2} << 20;

uint64_t filterRows(int64_t width) {
    return 4 * static_cast<uint64_t>(width);
}

} // namespace

uint64_t encodingMemory(const PngReader &png) {
    const auto width = static_cast<uint64_t>(png.header().width);
    // Two sets of RGB and index rows (the survey's, the indexed rows'),
    // and Floyd-Steinberg's two rows of errors, three ints a pixel.
    const uint64_t rows = 2 * 4 * width + 2 * 3 * sizeof(int) * (width + 2);
    return png.workingMemory() + rows + filterRows(png.header().width) + kFixed;
}

uint64_t decodingMemory(const wpghost::FileInfo &info, unsigned threads) {
    PngImageFormat format;
    format.width = static_cast<uint32_t>(info.width > 0 ? info.width : 0);
    format.height = static_cast<uint32_t>(info.height > 0 ? info.height : 0);
    format.bitDepth = static_cast<unsigned>(info.bitsPerPixel);
    if (info.bitsPerPixel == 24) {
        format.bitDepth = 8;
        format.colorType = PngColorType::Rgb;
    }
    // The rows being filtered and the segments being compressed, on every
    // thread the picture's output is compressed on.
    return PngStreamWriter::workingMemory(format, threads) + filterRows(info.width) + kFixed;
}

std::string encodingWhat(const PngHeader &png) {
    const std::string size = std::to_string(png.width) + " x " + std::to_string(png.height);
    if (png.interlaced) return "an interlaced PNG of " + size + " pixels (held whole to be read)";
    return "a PNG of " + size + " pixels";
}

std::string decodingWhat(const wpghost::FileInfo &info) {
    return "an image of " + std::to_string(info.width) + " x " + std::to_string(info.height) +
           " pixels";
}

} // namespace wpgtool
