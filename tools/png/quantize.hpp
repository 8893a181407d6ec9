// Colour reduction for images with more colours than a depth can index: a
// palette by median cut over a histogram of fixed size, and the mapping of
// every pixel to it, plain or with Floyd-Steinberg error diffusion. Both
// work on rows as they are read, with memory and time linear in the pixels
// whatever the number of colours.
#pragma once

#include "wpg_host.hpp"

#include <cstdint>
#include <vector>

namespace wpgtool {

// Pixels counted in cells of 5 bits per channel (32768 cells), each with the
// sums of its pixels' colours, so that a cell stands for their mean colour.
class ColourHistogram {
public:
    ColourHistogram();
    void add(const uint8_t *rgb, size_t pixels); // 3 bytes a pixel

    struct Cell {
        uint64_t count = 0;
        uint64_t sum[3] = {0, 0, 0};
    };
    const std::vector<Cell> &cells() const { return cells_; }

private:
    std::vector<Cell> cells_;
};

// At most `colors` entries that represent the histogram's colours: the colour
// space is cut at the median of the longest side of the fullest box until
// there are enough boxes; each entry is the mean colour of a box's pixels.
std::vector<wpghost::Color> medianCutPalette(const ColourHistogram &histogram, size_t colors);

// The index of the nearest palette entry for every pixel of each row, given
// in order. With `dither`, each pixel's error is spread to the pixels right
// of and below it (7/16, 3/16, 5/16, 1/16).
class PaletteMapper {
public:
    PaletteMapper(std::vector<wpghost::Color> palette, int32_t width, bool dither);
    void mapRow(const uint8_t *rgb, uint8_t *indices);

private:
    uint8_t nearest(const int *rgb);
    const std::vector<uint8_t> &candidates(size_t cell);

    std::vector<wpghost::Color> palette_;
    size_t width_;
    bool dither_;
    // Errors in sixteenths for this row and the next, a pixel of room each side.
    std::vector<int> current_, next_;
    // For each histogram cell, made when a pixel first falls in it, the
    // entries that can be nearest to some colour of the cell: the search for
    // a pixel looks at those alone, and finds the same entry as a search of
    // the whole palette. Bounded by the cells, however many colours the
    // image has.
    std::vector<std::vector<uint8_t>> candidates_;
    std::vector<bool> cellReady_;
};

} // namespace wpgtool
