// Makes the example WPG files of this folder, one of each depth, through the
// filter library:
//   wpg_make_examples DIR          writes them into DIR
//   wpg_make_examples --check DIR  exit status 1 unless DIR holds them as made now
// Build target update-examples rewrites the ones in the source tree.
#include "example_pictures.hpp"
#include "wpg_host.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using wpghost::Image;

// The picture drawn as an image of the host API, palette and resolution
// included.
Image draw(const examples::Picture &picture) {
    Image image(picture.width, picture.height, picture.bitsPerPixel);
    for (int32_t i = 0; i < picture.colourCount; ++i) {
        const examples::Rgb rgb = picture.colour(static_cast<unsigned>(i));
        image.palette.push_back({rgb[0], rgb[1], rgb[2]});
    }
    image.xResolution = image.yResolution = picture.resolution;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            image.setPixel(x, y, picture.pixel(x, y));
    return image;
}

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
        for (const examples::Picture &example : examples::kPictures) {
            const std::string made = directory + "/" + example.file;
            filter.save(draw(example), made, example.bitsPerPixel);
            if (!check) {
                std::printf("%s\n", made.c_str());
                continue;
            }
            if (contents(made) != contents(target + "/" + example.file)) {
                std::fprintf(stderr,
                             "%s/%s differs from what the filter makes now; rebuild it with "
                             "the target update-examples\n",
                             target.c_str(), example.file);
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
