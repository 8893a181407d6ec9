// Saves a small image through the installed filter, describes it and loads
// it back: exit status 0 when every pixel, the palette and the resolution
// came back.
#include <wpg_host.hpp>

#include <cstdio>
#include <exception>

int main(int argc, char **argv) {
    // Status 2 keeps a wrong call apart from a failed round trip, which gives 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer FILE.wpg\n");
        return 2;
    }
    try {
        const wpghost::Filter filter = wpghost::Filter::open();
        wpghost::Image image(5, 3, 4);
        image.palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        // The two resolutions differ so that swapping them on the way would show.
        image.xResolution = 150;
        image.yResolution = 75;
        // The remainder keeps each index within the four palette colours: the last pixel, 4 + 2,
        // gets 2. Each row starts one colour further on, so shifted or swapped rows would not
        // compare equal.
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x)
                image.setPixel(x, y, static_cast<unsigned>(x + y) % 4);
        filter.save(image, argv[1], 4);

        const wpghost::FileInfo info = filter.describe(argv[1]);
        const wpghost::Image back = filter.load(argv[1]);
        // The palettes are compared whole, so extra entries added on loading would count as a
        // difference too.
        const bool same = info.width == 5 && info.height == 3 && info.bitsPerPixel == 4 &&
                          back.pixels == image.pixels && back.palette == image.palette &&
                          back.xResolution == 150 && back.yResolution == 75;
        std::printf("%s: %d x %d, %d bpp, via %s: %s\n", argv[1], info.width, info.height,
                    info.bitsPerPixel, filter.path().c_str(),
                    same ? "round trip exact" : "DIFFERS");
        return same ? 0 : 1;
    } catch (const std::exception &error) {
        // A filter that cannot be opened and a failed save or load end here alike when they throw,
        // with status 1.
        std::fprintf(stderr, "consumer: %s\n", error.what());
        return 1;
    }
}
