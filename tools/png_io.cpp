/*
 * Moves pictures between PNG files and memory through libpng. readPng checks the signature, lets
 * readRows decode into vectors it owns, then turns the rows into RGB, keeping palette indices
 * beside it; transparency is blended onto white on the way. writePng builds the palette and row
 * pointers first and hands them to writeRows. A libpng error jumps back into readRows or
 * writeRows, which frees libpng's structures and returns false, and only then do the outer
 * functions throw, with the text held in PngErrors.
 */
#include "png_io.hpp"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace wpgtool {

namespace {

// libpng reports errors by longjmp. The functions that call setjmp below keep
// only plain locals, so that no destructor is skipped; what they build lives
// in the caller's objects.
struct PngErrors {
    char message[256] = "";
};

// libpng requires that an error handler never return, so this one ends in the jump. The text is
// copied first, cut to 255 characters, because the pointer need not stay valid after the jump.
void recordError(png_structp png, png_const_charp message) {
    auto *errors = static_cast<PngErrors *>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", message);
    std::longjmp(png_jmpbuf(png), 1);
}

// Given to libpng in place of its default handler, which would print warnings to stderr.
void ignoreWarning(png_structp, png_const_charp) {}

// Drops the result of fclose, which is harmless after reading; writePng closes its file itself to
// see that result.
struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openFile(const std::string &path, const char *mode) {
    File file(std::fopen(path.c_str(), mode));
    if (!file) throw std::runtime_error(std::strerror(errno));
    return file;
}

// With value 0 and alpha 128 this gives (0 + 32385 + 127) / 255 = 127. Alpha 255 returns the value
// unchanged and alpha 0 gives 255, so the result always fits a byte.
uint8_t composite(uint8_t value, uint8_t alpha) {
    // Onto white: value * a + 255 * (1 - a), rounded.
    return static_cast<uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

// 2^28 pixels: a gigabyte of RGBA rows while reading.
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

// Points at objects owned by readPng, so they are destroyed normally after a jump. rowBytes is
// filled in by readRows, as it depends on the colour type.
struct ReadTarget {
    PngPicture *picture;
    std::vector<uint8_t> *rows; // the decoded rows, before reduction
    size_t rowBytes;
    std::vector<png_bytep> *rowPointers;
};

// Reads the header, sets the transforms and reads every row. Returns false
// with errors->message set when libpng fails.
bool readRows(std::FILE *file, ReadTarget *target, PngErrors *errors) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, errors, recordError, ignoreWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first and nonzero when recordError jumps here, so this branch cleans up
    // after every later libpng failure. Both pointers are set before setjmp and not changed until
    // the final destroy, so their values still hold after a jump.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    PngPicture &picture = *target->picture;
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    picture.width = static_cast<int32_t>(width);
    picture.height = static_cast<int32_t>(height);
    picture.sixteenBitReduced = bitDepth == 16;
    // Checked before the rows are allocated, since the header alone decides their size. png_error
    // does not return: it takes the same path as a damaged file.
    if (uint64_t{width} * height > kMaxPixels) png_error(png, "too many pixels for this tool");

    png_uint_32 xPerUnit = 0, yPerUnit = 0;
    int unit = 0;
    // Without a metre unit, pHYs gives only the shape of a pixel, so the picture keeps its default
    // resolution.
    if (png_get_pHYs(png, info, &xPerUnit, &yPerUnit, &unit) != 0 && unit == PNG_RESOLUTION_METER &&
        xPerUnit > 0 && yPerUnit > 0) {
        picture.xResolution = dotsPerInch(xPerUnit);
        picture.yResolution = dotsPerInch(yPerUnit);
    }

    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        // Indices, one byte each; the palette is read from the info.
        picture.indexed = true;
        // Spreads indices of 1, 2 or 4 bits to one byte each, which is why a row takes exactly
        // width bytes.
        png_set_packing(png);
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
        for (int i = 0; i < count; ++i) {
            // tRNS may list fewer entries than the palette, or be absent and leave alphaCount at
            // 0; the entries it does not reach are opaque.
            const uint8_t alpha = i < alphaCount ? alphas[i] : 255;
            if (alpha != 255) picture.alphaReduced = true;
            picture.palette.push_back({composite(entries[i].red, alpha),
                                       composite(entries[i].green, alpha),
                                       composite(entries[i].blue, alpha)});
        }
        target->rowBytes = width;
    } else {
        // Every other kind becomes 8-bit RGBA.
        png_set_expand(png);
        png_set_scale_16(png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        picture.alphaReduced =
            (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        // Adds an opaque alpha byte only where the pixels have none by now, so each pixel takes
        // four bytes whatever the source held, as rowBytes below and the loop in readPng assume.
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        target->rowBytes = size_t{width} * 4;
    }
    png_set_interlace_handling(png);
    // Puts the transforms requested above into effect, so they must all be set before it.
    png_read_update_info(png, info);

    target->rows->resize(target->rowBytes * height);
    target->rowPointers->resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        (*target->rowPointers)[y] = target->rows->data() + target->rowBytes * y;
    png_read_image(png, target->rowPointers->data());
    // Reads on to the end of the file's chunks, so a file cut off after its pixels is reported as
    // damaged too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct WriteSource {
    const wpghost::Image *image;
    std::vector<png_color> *palette;
    std::vector<png_bytep> *rowPointers;
};

bool writeRows(std::FILE *file, const WriteSource *source, PngErrors *errors) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, errors, recordError, ignoreWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    const wpghost::Image &image = *source->image;
    // Goes by the palette writePng built, not by image.palette, which may be empty for a one-bit
    // image that is still written as indexed.
    const bool indexed = !source->palette->empty();
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), image.bitsPerPixel,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed)
        png_set_PLTE(png, info, source->palette->data(), static_cast<int>(source->palette->size()));
    if (image.xResolution > 0 && image.yResolution > 0)
        png_set_pHYs(png, info, pixelsPerMetre(image.xResolution),
                     pixelsPerMetre(image.yResolution), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    png_write_image(png, source->rowPointers->data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

uint32_t pixelsPerMetre(uint32_t dotsPerInch) {
    // An inch is 0.0254 m, so the factor is 10000 / 254, and 127 is half the divisor. 96 dpi gives
    // 960127 / 254 = 3780, and dotsPerInch turns 3780 into 965120 / 10000 = 96. The 64-bit product
    // cannot overflow.
    return static_cast<uint32_t>((uint64_t{dotsPerInch} * 10000 + 127) / 254);
}

uint32_t dotsPerInch(uint32_t pixelsPerMetre) {
    const uint64_t dpi = (uint64_t{pixelsPerMetre} * 254 + 5000) / 10000;
    // Very coarse values would round to 0: 1 pixel per metre gives 5254 / 10000 = 0, raised here
    // to 1.
    return static_cast<uint32_t>(std::clamp<uint64_t>(dpi, 1, 65535));
}

PngPicture readPng(const std::string &path) {
    File file = openFile(path, "rb");
    png_byte signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0)
        throw std::runtime_error("not a PNG file");
    // libpng reads the signature again itself, as it is not told that those bytes were consumed.
    std::rewind(file.get());

    PngPicture picture;
    std::vector<uint8_t> rows;
    std::vector<png_bytep> rowPointers;
    ReadTarget target{&picture, &rows, 0, &rowPointers};
    PngErrors errors;
    if (!readRows(file.get(), &target, &errors))
        throw std::runtime_error(std::string("damaged PNG file: ") + errors.message);

    const size_t pixels = size_t(picture.width) * size_t(picture.height);
    picture.rgb.resize(pixels * 3);
    if (picture.indexed) {
        picture.indices = std::move(rows);
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t index = picture.indices[i];
            // The bit depth can allow more indices than the palette has entries, so each index is
            // checked before it is used.
            if (index >= picture.palette.size())
                throw std::runtime_error("damaged PNG file: a pixel has no palette entry");
            const wpghost::Color color = picture.palette[index];
            picture.rgb[3 * i] = color.red;
            picture.rgb[3 * i + 1] = color.green;
            picture.rgb[3 * i + 2] = color.blue;
        }
    } else {
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t alpha = rows[4 * i + 3];
            for (size_t c = 0; c < 3; ++c)
                picture.rgb[3 * i + c] = composite(rows[4 * i + c], alpha);
        }
    }
    return picture;
}

void writePng(const wpghost::Image &image, const std::string &path) {
    if (image.width <= 0 || image.height <= 0)
        throw std::runtime_error("a PNG cannot hold an image of " + std::to_string(image.width) +
                                 " x " + std::to_string(image.height) + " pixels");
    std::vector<png_color> palette;
    if (!image.palette.empty() || image.bitsPerPixel == 1) {
        palette.resize(size_t{1} << image.bitsPerPixel); // padded with black
        for (size_t i = 0; i < palette.size(); ++i) {
            const wpghost::Color color = image.colorOf(static_cast<unsigned>(i));
            palette[i] = {color.red, color.green, color.blue};
        }
    }
    std::vector<png_bytep> rowPointers(static_cast<size_t>(image.height));
    // libpng's row pointers are not const, hence the cast. The rows go out as they are, so
    // image.row must give them packed the way PNG packs this depth.
    for (int32_t y = 0; y < image.height; ++y)
        rowPointers[static_cast<size_t>(y)] = const_cast<png_bytep>(image.row(y));

    // Opening truncates the file, so it comes after the size check: a refused image leaves an
    // existing file untouched.
    File file = openFile(path, "wb");
    const WriteSource source{&image, &palette, &rowPointers};
    PngErrors errors;
    if (!writeRows(file.get(), &source, &errors))
        throw std::runtime_error(std::string("cannot write the PNG file: ") + errors.message);
    // stdio buffers its output, so a full disk may show only at this flush or at the close below.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get()) != 0)
        throw std::runtime_error(std::string("cannot write the PNG file: ") + std::strerror(errno));
    // release gives up ownership first, so that FileCloser does not close the file a second time.
    if (std::fclose(file.release()) != 0)
        throw std::runtime_error(std::string("cannot write the PNG file: ") + std::strerror(errno));
}

} // namespace wpgtool
