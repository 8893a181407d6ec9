/*
 * Turns rows of samples into a PNG on a stdio file without holding the whole image. Each row
 * passes through filterRowByChoice into the deflate stage, whose output returns through a
 * callback, gathers into IDAT chunks and goes to the chunk writer. PngWriter sits on top: it
 * derives the PNG format from a decoded image's header, opens the file and forwards rows. Calls
 * must run begin, one row for each line of the image, then finish, which checks the count and
 * reports write errors.
 */
#include "png/png_writer.hpp"

#include "png/png_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace wpgtool {

namespace {

// Compressed bytes gathered into IDAT chunks of this size (the last one
// shorter); their places depend only on the stream's bytes.
constexpr size_t kIdatBytes = size_t{256} << 10;

} // namespace

unsigned usefulThreads(uint64_t imageBytes, unsigned threads) {
    const uint64_t segments =
        (imageBytes + SegmentedDeflate::kSegmentBytes - 1) / SegmentedDeflate::kSegmentBytes;
    if (segments <= 1 || threads <= 1) return 1;
    return static_cast<unsigned>(std::min<uint64_t>(threads, segments));
}

// The order of members matters: deflate comes last because its initialiser reads compression and
// its callback reaches idat and chunks through `this`. That captured pointer also means a State
// must stay at one address.
struct PngStreamWriter::State {
    PngImageFormat format;
    PngCompression compression;
    PngChunkWriter chunks;
    size_t rowBytes;
    std::vector<uint8_t> previous, filtered, scratch, idat;
    bool havePrevious = false;
    uint32_t rowsWritten = 0;
    SegmentedDeflate deflate;

    State(std::FILE *file, const PngImageFormat &chosen, const PngWriteOptions &options)
        : format(chosen), compression(compressionFor(chosen, options.level)), chunks(file),
          rowBytes(chosen.rowBytes()),
          deflate(
              compression.deflate,
              usefulThreads(uint64_t{chosen.height} * (chosen.rowBytes() + 1), options.threads),
              [this](const uint8_t *bytes, size_t count) { gather(bytes, count); },
              uint64_t{chosen.height} * (chosen.rowBytes() + 1)) {
        // Left empty for FilterChoice::None, which does not look at the row above; row() takes the
        // empty buffer as the sign to skip the copy.
        if (compression.filter != FilterChoice::None) previous.resize(rowBytes);
        filtered.resize(rowBytes + 1);
        if (compression.filter == FilterChoice::Adaptive) scratch.resize(rowBytes + 1);
    }

    void gather(const uint8_t *bytes, size_t count) {
        while (count > 0) {
            // idat is below kIdatBytes here, so each pass takes at least one byte. With 200 KiB
            // held and 100 KiB arriving, 56 KiB complete a chunk and 44 KiB stay for the next.
            const size_t taken = std::min(count, kIdatBytes - idat.size());
            idat.insert(idat.end(), bytes, bytes + taken);
            bytes += taken;
            count -= taken;
            if (idat.size() == kIdatBytes) flushIdat();
        }
    }

    void flushIdat() {
        // Nothing is left when the stream ended exactly on a chunk boundary, and no empty IDAT is
        // written then.
        if (idat.empty()) return;
        chunks.chunk("IDAT", idat.data(), idat.size());
        idat.clear();
    }
};

PngStreamWriter::PngStreamWriter(std::FILE *file, const PngImageFormat &format,
                                 const PngWriteOptions &options) {
    checkFormat(format);
    if (options.level && (*options.level < 0 || *options.level > 9))
        throw std::invalid_argument("a PNG level is 0 to 9, not " + std::to_string(*options.level));
    state_ = std::make_unique<State>(file, format, options);
    state_->chunks.begin(format);
}

PngStreamWriter::~PngStreamWriter() = default;

void PngStreamWriter::row(const uint8_t *samples) {
    State &s = *state_;
    if (s.rowsWritten == s.format.height) throw std::logic_error("a PNG row past the last");
    filterRowByChoice(s.compression.filter, samples, s.havePrevious ? s.previous.data() : nullptr,
                      s.rowBytes, s.format.filterDistance(), s.filtered.data(), s.scratch.data());
    s.deflate.write(s.filtered.data(), s.filtered.size());
    // Copied only after filtering, which still needs the row above. The copy keeps raw samples
    // because PNG predicts from unfiltered bytes.
    if (!s.previous.empty()) {
        std::memcpy(s.previous.data(), samples, s.rowBytes);
        s.havePrevious = true;
    }
    ++s.rowsWritten;
}

void PngStreamWriter::finish() {
    State &s = *state_;
    if (s.rowsWritten != s.format.height)
        throw std::logic_error("a PNG finished after " + std::to_string(s.rowsWritten) + " of " +
                               std::to_string(s.format.height) + " rows");
    // Finishing deflate pushes its remaining bytes through gather(), so the last IDAT can be
    // flushed only afterwards, and the end of the PNG follows it.
    s.deflate.finish();
    s.flushIdat();
    s.chunks.end();
}

// For a small image the IDAT term follows the image: 800 filtered bytes count as 800 + 100 + 64 =
// 964, not 256 KiB.
uint64_t PngStreamWriter::workingMemory(const PngImageFormat &format, unsigned threads) {
    const uint64_t rowBytes = format.rowBytes();
    const uint64_t filtered = uint64_t{format.height} * (rowBytes + 1);
    const unsigned used = usefulThreads(filtered, threads);
    // The previous row, the filtered row and the adaptive choice's trial,
    // the IDAT being gathered (at most the compressed image), and the
    // segments.
    const uint64_t idat = std::min<uint64_t>(kIdatBytes, filtered + filtered / 8 + 64);
    return 3 * (rowBytes + 1) + idat + SegmentedDeflate::workingMemory(used, filtered);
}

PngImageFormat PngWriter::formatFor(const wpghost::ImageHeader &header) {
    PngImageFormat format;
    format.width = static_cast<uint32_t>(header.width);
    format.height = static_cast<uint32_t>(header.height);
    format.bitDepth = static_cast<unsigned>(header.bitsPerPixel);
    if (header.bitsPerPixel == 24) {
        // Red, green and blue bytes: an RGB PNG of 8 bits a channel.
        format.bitDepth = 8;
        format.colorType = PngColorType::Rgb;
    } else if (!header.palette.empty() || header.bitsPerPixel == 1) {
        format.colorType = PngColorType::Palette;
        format.palette.resize(size_t{1} << header.bitsPerPixel); // padded with black
        for (size_t i = 0; i < format.palette.size(); ++i) {
            const wpghost::Color color = header.colorOf(static_cast<unsigned>(i));
            format.palette[i] = {color.red, color.green, color.blue};
        }
    }
    if (header.xResolution > 0 && header.yResolution > 0) {
        format.xPixelsPerMetre = pixelsPerMetre(header.xResolution);
        format.yPixelsPerMetre = pixelsPerMetre(header.yResolution);
    }
    return format;
}

PngWriter::PngWriter(std::string path, PngWriteOptions options)
    : path_(std::move(path)), options_(options) {}

PngWriter::~PngWriter() {
    stream_.reset(); // its threads stop before the file closes
    if (file_ != nullptr) std::fclose(file_);
}

void PngWriter::begin(const wpghost::ImageHeader &header) {
    header_ = header;
    // Sizes are checked before formatFor() casts them to unsigned, and before fopen, which would
    // empty an existing file.
    if (header.width <= 0 || header.height <= 0)
        throw std::runtime_error("a PNG cannot hold an image of " + std::to_string(header.width) +
                                 " x " + std::to_string(header.height) + " pixels");
    const PngImageFormat format = formatFor(header);
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ == nullptr) throw std::runtime_error(std::strerror(errno));
    stream_ = std::make_unique<PngStreamWriter>(file_, format, options_);
}

// The index is ignored, so rows must arrive in order from the top.
void PngWriter::row(int32_t, const uint8_t *pixels) {
    stream_->row(pixels);
}

void PngWriter::finish() {
    stream_->finish();
    stream_.reset();
    const auto failed = [] { throw PngWriteError(errno != 0 ? errno : EIO); };
    // Cleared so that a value left by an earlier call is not reported; EIO stands in when the
    // library sets none.
    errno = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) failed();
    std::FILE *file = file_;
    // Cleared before fclose, which ends the FILE even when it fails, so the destructor cannot
    // close it again.
    file_ = nullptr;
    if (std::fclose(file) != 0) failed();
}

} // namespace wpgtool
