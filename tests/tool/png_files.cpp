/*
 * Makes PNG files with a chosen header, chunks and rows, and reads PNG files back so that tests
 * can compare them. The writers to disk all end in writePng, which takes its rows either from the
 * content or one at a time from a callback; writeRgbPng first packs its pixels into rows.
 * pngHeaderOnly goes another way and assembles its bytes by hand through chunk, because its image
 * data is deliberately incomplete. For reading, readPngFacts gives the header as stored, while
 * readPngPixels has libpng convert everything to RGB.
 */
#include "png_files.hpp"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace {

using RowFill = std::function<void(int y, std::vector<uint8_t> &row)>;

// The content's header and chunks, then its rows, or those that `fill`
// makes one at a time (not interlaced).
void writePng(const std::string &path, const PngContent &content, const RowFill *fill) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot create " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng failed writing " + path);
    png_init_io(png, file);
    if (fill != nullptr) png_set_compression_level(png, 1); // large and plain: quickly
    // The header has to be set first, as libpng judges the palette and the other chunks by its
    // colour type and depth. All of them must be set before png_write_info, which writes them out
    // ahead of the image data.
    png_set_IHDR(png, info, static_cast<png_uint_32>(content.width),
                 static_cast<png_uint_32>(content.height), content.bitDepth, content.colorType,
                 content.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const Rgb &entry : content.palette)
        palette.push_back({entry[0], entry[1], entry[2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // Must follow the palette: the alpha values belong to its first entries, one each, and entries
    // beyond the list stay opaque.
    if (!content.paletteAlpha.empty())
        png_set_tRNS(png, info, content.paletteAlpha.data(),
                     static_cast<int>(content.paletteAlpha.size()), nullptr);
    if (content.pixelsPerMetre)
        png_set_pHYs(png, info, *content.pixelsPerMetre, *content.pixelsPerMetre,
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    if (fill != nullptr) {
        // One buffer, sized by libpng from the header, serves every row. It is not cleared in
        // between, so a callback that sets only part of it would repeat the rest of the row
        // before.
        std::vector<uint8_t> row(png_get_rowbytes(png, info));
        for (int y = 0; y < content.height; ++y) {
            (*fill)(y, row);
            png_write_row(png, row.data());
        }
    } else {
        // For Adam7 libpng wants the whole image once per pass, seven times, and picks out each
        // pass's pixels itself. The rows are counted from the content, so their number must match
        // its height.
        const int passes = content.interlaced ? png_set_interlace_handling(png) : 1;
        for (int pass = 0; pass < passes; ++pass)
            for (const auto &row : content.rows)
                png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

} // namespace

void writePngFile(const std::string &path, const PngContent &content) {
    writePng(path, content, nullptr);
}

void writeGeneratedPng(const std::string &path, int width, int height, int colorType,
                       const RowFill &fill) {
    // The depth stays at 8 bits and interlacing off, as PngContent has them by default. The
    // callback is asked for each row once, which would not do for an interlaced image.
    PngContent content;
    content.width = width;
    content.height = height;
    content.colorType = colorType;
    writePng(path, content, &fill);
}

namespace {

// Appends one chunk: length, type, data, CRC. The length counts the data alone, while the CRC
// covers type and data, hence the position kept before the type goes in. IEND without data thus
// takes 12 bytes. The type must have at least four characters.
void chunk(std::vector<uint8_t> &bytes, const char *type, const std::vector<uint8_t> &data) {
    auto be32 = [&](uint32_t value) {
        // Highest byte first, as PNG stores its numbers: 0x01020304 goes out as 01, 02, 03, 04.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
    };
    be32(static_cast<uint32_t>(data.size()));
    const size_t typeAt = bytes.size();
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    be32(static_cast<uint32_t>(
        crc32(0, bytes.data() + typeAt, static_cast<uInt>(bytes.size() - typeAt))));
}

} // namespace

std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height, bool interlaced) {
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    for (const uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<uint8_t>(value >> shift));
    // With the two sizes this makes the 13 bytes of the header: 8 bits per channel, RGB, the
    // standard compression and filter methods, then 1 for Adam7 or 0.
    header.insert(header.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, uint8_t(interlaced ? 1 : 0)});
    chunk(bytes, "IHDR", header);
    // The chunk itself is well formed, with a correct CRC. Only the compressed stream inside stops
    // after three bytes, so the header can be read normally and claim any size.
    chunk(bytes, "IDAT", {0x78, 0x01, 0x00});
    chunk(bytes, "IEND", {});
    return bytes;
}

PngFacts readPngFacts(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot open " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng failed reading " + path);
    png_init_io(png, file);
    // Reads up to the image data and no further. No conversions are requested, so a palette image
    // of 4 bits is reported as exactly that.
    png_read_info(png, info);
    PngFacts facts;
    facts.width = static_cast<int>(png_get_image_width(png, info));
    facts.height = static_cast<int>(png_get_image_height(png, info));
    facts.colorType = png_get_color_type(png, info);
    facts.bitDepth = png_get_bit_depth(png, info);
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) != 0)
        facts.paletteSize = static_cast<size_t>(count);
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    // A resolution counts only if it is given per metre. With no such chunk, or one that states
    // just an aspect ratio, both fields stay empty.
    if (png_get_pHYs(png, info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
        facts.xPixelsPerMetre = x;
        facts.yPixelsPerMetre = y;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return facts;
}

std::vector<Rgb> readPngPixels(const std::string &path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        throw std::runtime_error("libpng cannot read " + path + ": " + image.message);
    // The format has to be chosen between the two libpng calls, since it sets the buffer size: a 3
    // x 2 image needs 18 bytes, three per pixel, and yields 6 entries.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0)
        throw std::runtime_error("libpng cannot read " + path + ": " + image.message);
    std::vector<Rgb> pixels(bytes.size() / 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    return pixels;
}

void writeRgbPng(const std::string &path, int width, int height, const std::vector<Rgb> &pixels,
                 std::optional<uint32_t> pixelsPerMetre) {
    PngContent content;
    content.width = width;
    content.height = height;
    content.colorType = PNG_COLOR_TYPE_RGB;
    content.pixelsPerMetre = pixelsPerMetre;
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < width; ++x) {
            // The pixels run row by row, so in an image 3 wide, x = 2 and y = 1 is entry 5. The
            // list must hold at least width x height of them.
            const Rgb &pixel = pixels[size_t(y) * size_t(width) + size_t(x)];
            row.insert(row.end(), pixel.begin(), pixel.end());
        }
        content.rows.push_back(std::move(row));
    }
    writePngFile(path, content);
}
