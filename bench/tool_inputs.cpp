// Writes the WPG files the end-to-end benchmark of wpgtool converts: the
// benchmark's shapes (photo-like, dithered photograph, flat areas, noise) at
// depths 1, 4 and 8, and a folder of small files. The same arguments give
// the same bytes, so that every build converts the same files.
//   wpg_tool_inputs large DIR [WIDTH HEIGHT]   every shape and depth (4000 x 3000)
//   wpg_tool_inputs small DIR [COUNT]          COUNT dithered 640 x 480 files at depth 4
#include "images.hpp"
#include "reference_file.hpp"
#include "shaped_codes.hpp"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool writeFile(const std::string &path, const bench::Bytes &bytes) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

bench::Bytes dithered(uint32_t depth, uint32_t width, uint32_t height) {
    const bench::Shape shape = depth == 8   ? bench::Shape::DitheredPhoto8
                               : depth == 4 ? bench::Shape::DitheredPhoto4
                                            : bench::Shape::DitheredPhoto1;
    const bench::ShapedRows rows = bench::makeShapedRows(shape, width, height);
    return bench::fileWithCodes(rows.image, rows.codes).bytes;
}

// Entry k of the colormap takes entry 73k mod 256's colour (7k mod 16 at
// depth 4): the file's colormap record begins at offset 24, its entries at
// 32 (depth 8, long form) or 30.
void scrambleColormap(bench::Bytes &bytes, uint32_t depth) {
    const size_t at = depth == 8 ? 32 : 30;
    const size_t count = depth == 8 ? 256 : 16;
    const size_t step = depth == 8 ? 73 : 7;
    const bench::Bytes entries(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + 3 * count));
    for (size_t k = 0; k < count; ++k)
        for (size_t c = 0; c < 3; ++c)
            bytes[at + 3 * k + c] = entries[3 * (k * step % count) + c];
}

int writeLarge(const std::string &dir, uint32_t width, uint32_t height) {
    struct Kind {
        const char *name;
        bench::Content content;
    };
    const Kind kinds[] = {{"photo", bench::Content::Photo},
                          {"flat", bench::Content::Flat},
                          {"noise", bench::Content::Noise}};
    for (const uint32_t depth : {1u, 4u, 8u}) {
        const std::string suffix = "-d" + std::to_string(depth) + ".wpg";
        for (const Kind &kind : kinds) {
            const bench::Image image = bench::makeImage(kind.content, depth, width, height);
            if (!writeFile(dir + "/" + kind.name + suffix, bench::referenceFile(image).bytes))
                return 1;
        }
        if (!writeFile(dir + "/dithered" + suffix, dithered(depth, width, height))) return 1;
    }
    // The photo-like rows with their colormap's entries out of order, as a
    // palette made for a picture is: the indices are no longer levels.
    for (const uint32_t depth : {4u, 8u}) {
        const bench::Image image = bench::makeImage(bench::Content::Photo, depth, width, height);
        bench::Bytes bytes = bench::referenceFile(image).bytes;
        scrambleColormap(bytes, depth);
        if (!writeFile(dir + "/photo-unordered-d" + std::to_string(depth) + ".wpg", bytes))
            return 1;
    }
    // Depth 8 without a colormap: the greyscale PNG, whose rows libpng filters.
    const bench::Image grey = bench::makeImage(bench::Content::Photo, 8, width, height);
    bench::Bytes codes;
    for (uint32_t y = 0; y < grey.height; ++y)
        bench::codeRowPlainly(grey.row(y), grey.rowBytes, codes);
    const bench::Bytes greyFile = bench::fileWithCodes(grey, codes, bench::Colormap::None).bytes;
    return writeFile(dir + "/grey-photo-d8.wpg", greyFile) ? 0 : 1;
}

int writeSmall(const std::string &dir, unsigned count) {
    const bench::Bytes bytes = dithered(4, 640, 480);
    for (unsigned i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/%04u.wpg", i);
        if (!writeFile(dir + name, bytes)) return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::string what = argc > 2 ? argv[1] : "";
    if (what == "large" && (argc == 3 || argc == 5)) {
        const auto width = argc == 5 ? static_cast<uint32_t>(std::atoi(argv[3])) : 4000u;
        const auto height = argc == 5 ? static_cast<uint32_t>(std::atoi(argv[4])) : 3000u;
        if (width == 0 || height == 0 || width > 32767 || height > 32767) return 2;
        return writeLarge(argv[2], width, height);
    }
    if (what == "small" && (argc == 3 || argc == 4)) {
        const int count = argc == 4 ? std::atoi(argv[3]) : 1000;
        if (count <= 0) return 2;
        return writeSmall(argv[2], static_cast<unsigned>(count));
    }
    std::fputs("usage: wpg_tool_inputs large DIR [WIDTH HEIGHT] | small DIR [COUNT]\n", stderr);
    return 2;
}
