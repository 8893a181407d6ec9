// Makes the example WPG files of this folder, one of each depth, through the
// filter library:
//   wpg_make_examples DIR          writes them into DIR
//   wpg_make_examples --check DIR  exit status 1 unless DIR holds them as made now
// Build target update-examples rewrites the ones in the source tree.
#include "wpg_host.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using wpghost::Color;
using wpghost::Image;

// Black and white rings around the centre, at 1 bit per pixel.
Image rings() {
    Image image(64, 64, 1);
    image.palette = {{0, 0, 0}, {255, 255, 255}};
    image.xResolution = image.yResolution = 72;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const double radius = std::hypot(x - 31.5, y - 31.5);
            image.setPixel(x, y, static_cast<int>(radius / 4) % 2 == 0 ? 1 : 0);
        }
    return image;
}

// The sixteen colours of the classic PC palette as bars, with a black
// diagonal, at 4 bits per pixel.
Image colourBars() {
    Image image(96, 48, 4);
    image.palette = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                     {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                     {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                     {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    image.xResolution = image.yResolution = 96;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            image.setPixel(x, y, x / 2 == y ? 0 : static_cast<unsigned>(x / 6));
    return image;
}

// A smooth sweep through 256 colours, at 8 bits per pixel.
Image colourSweep() {
    Image image(128, 64, 8);
    for (int i = 0; i < 256; ++i) {
        const double angle = i * 2 * M_PI / 256;
        auto channel = [&](double phase) {
            return static_cast<uint8_t>(std::lround(127.5 + 127.5 * std::cos(angle + phase)));
        };
        image.palette.push_back({channel(0), channel(2 * M_PI / 3), channel(4 * M_PI / 3)});
    }
    image.xResolution = image.yResolution = 150;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            image.setPixel(x, y, static_cast<unsigned>((x / 4 + 2 * y) % 256));
    return image;
}

struct Example {
    const char *name;
    Image (*make)();
    int32_t bitsPerPixel;
};

const Example kExamples[] = {
    {"rings-1bpp.wpg", rings, 1},
    {"colour-bars-4bpp.wpg", colourBars, 4},
    {"colour-sweep-8bpp.wpg", colourSweep, 8},
};

std::vector<char> contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char **argv) {
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: wpg_make_examples [--check] DIR\n");
        return 2;
    }
    const std::string target = argv[argc - 1];
    try {
        const wpghost::Filter filter = wpghost::Filter::open();
        std::string directory = target;
        if (check) {
            char scratch[] = "/tmp/wpg-examples-XXXXXX";
            if (::mkdtemp(scratch) == nullptr) throw wpghost::Error("cannot make a scratch folder");
            directory = scratch;
        }
        int status = 0;
        for (const Example &example : kExamples) {
            const std::string made = directory + "/" + example.name;
            filter.save(example.make(), made, example.bitsPerPixel);
            if (!check) {
                std::printf("%s\n", made.c_str());
                continue;
            }
            if (contents(made) != contents(target + "/" + example.name)) {
                std::fprintf(stderr,
                             "%s/%s differs from what the filter makes now; rebuild it with "
                             "the target update-examples\n",
                             target.c_str(), example.name);
                status = 1;
            }
            ::unlink(made.c_str());
        }
        if (check) ::rmdir(directory.c_str());
        return status;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "wpg_make_examples: %s\n", error.what());
        return 1;
    }
}
