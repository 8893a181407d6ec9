#include "png/png_io.hpp"

#include "batch/memory_budget.hpp"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace wpgtool {

namespace {

// libpng reports errors by longjmp. guarded() is the one function that
// calls setjmp: it keeps no locals, and what it runs is a lambda of plain
// libpng calls on objects that outlive it, so no destructor is ever skipped;
// the jump lands in guarded(), which returns false, and its caller throws.
struct PngErrors {
    char message[256] = "";
    bool truncated = false; // the file ended before the PNG did
};

void recordError(png_structp png, png_const_charp message) {
    auto *errors = static_cast<PngErrors *>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", message);
    std::longjmp(png_jmpbuf(png), 1);
}

template <typename Calls>
bool guarded(png_structp png, const Calls &calls) {
    if (setjmp(png_jmpbuf(png))) return false;
    calls();
    return true;
}

// The file under libpng, read through a callback of our own so that a
// failing system call's reason reaches the message instead of libpng's
// "Read Error".
std::string errnoReason(const char *fallback) {
    const int error = errno;
    std::string reason = error != 0 ? std::strerror(error) : fallback;
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(reason[0]));
    return reason;
}

// Keeps the words in a plain array: png_error jumps away, past any
// destructor.
void failWithErrno(png_structp png, const char *fallback) {
    char reason[128];
    std::snprintf(reason, sizeof reason, "%s", errnoReason(fallback).c_str());
    png_error(png, reason);
}

void ignoreWarning(png_structp, png_const_charp) {}

// libpng's own reader says "Read Error" for a file that ends early as for
// one the system cannot read: the end of the file is told apart here.
void readBytes(png_structp png, png_bytep bytes, size_t count) {
    auto *file = static_cast<std::FILE *>(png_get_io_ptr(png));
    errno = 0;
    if (std::fread(bytes, 1, count, file) == count) return;
    auto *errors = static_cast<PngErrors *>(png_get_error_ptr(png));
    errors->truncated = std::feof(file) != 0;
    if (errors->truncated) png_error(png, "truncated");
    failWithErrno(png, "read error");
}

std::FILE *openFile(const std::string &path, const char *mode) {
    std::FILE *file = std::fopen(path.c_str(), mode);
    if (file == nullptr) throw std::runtime_error(std::strerror(errno));
    return file;
}

uint8_t composite(uint8_t value, uint8_t alpha) {
    // Onto white: value * a + 255 * (1 - a), rounded.
    return static_cast<uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

} // namespace

uint32_t pixelsPerMetre(uint32_t dotsPerInch) {
    return static_cast<uint32_t>((uint64_t{dotsPerInch} * 10000 + 127) / 254);
}

uint32_t dotsPerInch(uint32_t pixelsPerMetre) {
    const uint64_t dpi = (uint64_t{pixelsPerMetre} * 254 + 5000) / 10000;
    return static_cast<uint32_t>(std::clamp<uint64_t>(dpi, 1, 65535));
}

// ---- reading ----

struct PngReader::State {
    std::FILE *file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngErrors errors;
    size_t rowBytes = 0; // of one row as libpng gives it
    // That row, or an interlaced image whole (read at the first row): made
    // at the first row, on the job's memory share.
    MemoryDraw bufferDraw;
    std::unique_ptr<uint8_t[]> buffer;
    size_t nextRow = 0;
    bool endRead = false;

    ~State() {
        png_destroy_read_struct(&png, &info, nullptr);
        if (file != nullptr) std::fclose(file);
    }

    [[noreturn]] void fail() const {
        if (errors.truncated) throw std::runtime_error("truncated PNG file");
        throw std::runtime_error(std::string("damaged PNG file: ") + errors.message);
    }
};

namespace {

// The header, and the transforms that turn every kind of PNG into one byte
// per index (palette) or 8-bit RGBA (the rest).
void readHeader(png_structp png, png_infop info, PngHeader *header, size_t *rowBytes) {
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    header->width = static_cast<int32_t>(width);
    header->height = static_cast<int32_t>(height);
    header->sixteenBitReduced = png_get_bit_depth(png, info) == 16;
    header->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;

    png_uint_32 xPerUnit = 0, yPerUnit = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xPerUnit, &yPerUnit, &unit) != 0 && unit == PNG_RESOLUTION_METER &&
        xPerUnit > 0 && yPerUnit > 0) {
        header->xResolution = dotsPerInch(xPerUnit);
        header->yResolution = dotsPerInch(yPerUnit);
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        header->indexed = true;
        png_set_packing(png);
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
        header->palette.resize(static_cast<size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            const uint8_t alpha = i < alphaCount ? alphas[i] : 255;
            if (alpha != 255) header->alphaReduced = true;
            header->palette[static_cast<size_t>(i)] = {composite(entries[i].red, alpha),
                                                       composite(entries[i].green, alpha),
                                                       composite(entries[i].blue, alpha)};
        }
        *rowBytes = width;
    } else {
        png_set_expand(png);
        png_set_scale_16(png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        header->alphaReduced =
            (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        *rowBytes = size_t{width} * 4;
    }
    if (header->interlaced) png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

} // namespace

PngReader::PngReader(const std::string &path) : path_(path) {
    open();
}

void PngReader::open() {
    state_ = std::make_unique<State>();
    State &s = *state_;
    s.file = openFile(path_, "rb");
    struct stat status {};
    if (::fstat(::fileno(s.file), &status) == 0 && S_ISDIR(status.st_mode))
        throw std::runtime_error("is a directory");
    png_byte signature[8] = {};
    const size_t got = std::fread(signature, 1, sizeof signature, s.file);
    if (got == 0 && std::ferror(s.file)) throw std::runtime_error(std::strerror(errno));
    if (got == 0) throw std::runtime_error("empty file");
    if (got == 0 || png_sig_cmp(signature, 0, got) != 0) throw std::runtime_error("not a PNG file");
    if (got < sizeof signature) throw std::runtime_error("truncated PNG file");
    std::rewind(s.file);
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.errors, recordError, ignoreWarning);
    if (s.png != nullptr) s.info = png_create_info_struct(s.png);
    if (s.info == nullptr) throw std::runtime_error("out of memory");
    png_set_read_fn(s.png, s.file, readBytes);
    header_ = PngHeader{};
    if (!guarded(s.png, [&] { readHeader(s.png, s.info, &header_, &s.rowBytes); })) s.fail();
}

PngReader::~PngReader() = default;

uint64_t PngReader::bufferBytes() const {
    const uint64_t rowBytes = state_->rowBytes;
    if (!header_.interlaced) return rowBytes;
    return rowBytes * static_cast<uint64_t>(header_.height) +
           sizeof(png_bytep) * static_cast<uint64_t>(header_.height);
}

uint64_t PngReader::workingMemory() const {
    // libpng keeps the row being decoded and the one before it, raw (at
    // most 8 bytes a pixel), and zlib its window and state.
    constexpr uint64_t kZlib = uint64_t{64} << 10;
    return bufferBytes() + 2 * (8 * static_cast<uint64_t>(header_.width) + 1) + kZlib;
}

void PngReader::restart() {
    // An interlaced image is held whole: read it again from memory.
    if (header_.interlaced && state_->buffer) {
        state_->nextRow = 0;
        return;
    }
    open();
}

void PngReader::readRow(uint8_t *rgb, uint8_t *indices) {
    State &s = *state_;
    const auto width = static_cast<size_t>(header_.width);
    const auto height = static_cast<size_t>(header_.height);
    if (s.nextRow >= height) throw std::logic_error("read past the last row of a PNG");
    if (!s.buffer) {
        // Not zeroed: a PNG whose data ends early touches only what it fills.
        s.bufferDraw = MemoryDraw(bufferBytes());
        s.buffer.reset(new uint8_t[header_.interlaced ? s.rowBytes * height : s.rowBytes]);
        if (header_.interlaced) {
            std::vector<png_bytep> pointers(height);
            for (size_t y = 0; y < height; ++y)
                pointers[y] = s.buffer.get() + s.rowBytes * y;
            if (!guarded(s.png, [&] { png_read_image(s.png, pointers.data()); })) s.fail();
        }
    }
    const uint8_t *row = s.buffer.get();
    if (header_.interlaced)
        row += s.rowBytes * s.nextRow;
    else if (!guarded(s.png, [&] { png_read_row(s.png, s.buffer.get(), nullptr); }))
        s.fail();
    ++s.nextRow;
    // After the last row, the rest of the file: a damaged end is found too.
    if (s.nextRow == height && !s.endRead) {
        if (!guarded(s.png, [&] { png_read_end(s.png, nullptr); })) s.fail();
        s.endRead = true;
    }

    if (header_.indexed) {
        for (size_t x = 0; x < width; ++x) {
            const uint8_t index = row[x];
            if (index >= header_.palette.size())
                throw std::runtime_error("damaged PNG file: a pixel has no palette entry");
            const wpghost::Color color = header_.palette[index];
            rgb[3 * x] = color.red;
            rgb[3 * x + 1] = color.green;
            rgb[3 * x + 2] = color.blue;
            if (indices != nullptr) indices[x] = index;
        }
        return;
    }
    for (size_t x = 0; x < width; ++x) {
        const uint8_t alpha = row[4 * x + 3];
        for (size_t c = 0; c < 3; ++c)
            rgb[3 * x + c] = composite(row[4 * x + c], alpha);
    }
}

} // namespace wpgtool
