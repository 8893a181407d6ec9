#include "images.hpp"

#include "random.hpp"
#include "wpg_row_length.h"

#include <algorithm>
#include <cmath>

namespace bench {
namespace {

uint32_t rowBytesFor(uint32_t width, uint32_t depth) {
    return wpgRowLength(width, depth);
}

// Sets pixel x of a packed row to `value` (0..2^depth - 1), the leftmost pixel
// in the high bits of its byte, as the host bitmap packs them.
void putPixel(uint8_t *row, uint32_t depth, uint32_t x, uint32_t value) {
    if (depth == 8) {
        row[x] = static_cast<uint8_t>(value);
    } else if (depth == 4) {
        const unsigned shift = (x % 2 == 0) ? 4 : 0;
        row[x / 2] = static_cast<uint8_t>((row[x / 2] & ~(0xF << shift)) | (value << shift));
    } else {
        const unsigned shift = 7 - x % 8;
        row[x / 8] = static_cast<uint8_t>((row[x / 8] & ~(1u << shift)) | (value << shift));
    }
}

// A smooth brightness field, 0..255, as the sum of three separable waves.
class SmoothField {
public:
    SmoothField(uint32_t width, uint32_t height)
        : across_(width), down_(height), diagonal_(width + height) {
        for (uint32_t x = 0; x < width; ++x)
            across_[x] = 50.0f * std::sin(static_cast<float>(x) * 0.0041f);
        for (uint32_t y = 0; y < height; ++y)
            down_[y] = 40.0f * std::cos(static_cast<float>(y) * 0.0029f);
        for (uint32_t d = 0; d < width + height; ++d)
            diagonal_[d] = 25.0f * std::sin(static_cast<float>(d) * 0.0093f);
    }
    float at(uint32_t x, uint32_t y) const {
        return 128.0f + across_[x] + down_[y] + diagonal_[x + y];
    }

private:
    std::vector<float> across_, down_, diagonal_;
};

void fillNoise(Image &image, Random &random) {
    // Bytes rather than pixels: every byte differs from the one before it.
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t *row = image.bytes.data() + size_t{y} * image.rowBytes;
        for (uint32_t i = 0; i < image.rowBytes; ++i) {
            auto value = static_cast<uint8_t>(random.next());
            if (i > 0 && value == row[i - 1]) value = static_cast<uint8_t>(value + 1);
            row[i] = value;
        }
    }
}

// Rectangles of one value each, from a grid of uneven columns and bands, the
// way a chart or a drawing fills its areas.
void fillFlat(Image &image, Random &random) {
    const uint32_t levels = 1u << image.depth;
    std::vector<uint32_t> columnEnds;
    for (uint32_t x = 0; x < image.width;) {
        x = std::min(image.width, x + 200 + random.below(600));
        columnEnds.push_back(x);
    }
    std::vector<uint32_t> values(columnEnds.size());
    for (uint32_t y = 0; y < image.height;) {
        const uint32_t bandEnd = std::min(image.height, y + 100 + random.below(300));
        for (size_t c = 0; c < values.size(); ++c) {
            uint32_t value = random.below(levels);
            if (c > 0 && value == values[c - 1]) value = (value + 1) % levels;
            values[c] = value;
        }
        for (; y < bandEnd; ++y) {
            uint8_t *row = image.bytes.data() + size_t{y} * image.rowBytes;
            uint32_t x = 0;
            for (size_t c = 0; c < columnEnds.size(); ++c)
                for (; x < columnEnds[c]; ++x)
                    putPixel(row, image.depth, x, values[c]);
        }
    }
}

// Smooth gradients with sensor noise: at depth 8 the noise breaks the
// gradients' plateaus into short runs between literals; at depths 4 and 1 it
// dithers the levels.
void fillPhoto(Image &image, Random &random) {
    const SmoothField field(image.width, image.height);
    const uint32_t levels = 1u << image.depth;
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t *row = image.bytes.data() + size_t{y} * image.rowBytes;
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint64_t r = random.next();
            float value = field.at(x, y);
            if (image.depth == 8) {
                // Mostly exact, now and then one level off.
                const int noise = (r & 7) == 0 ? 1 : (r & 7) == 1 ? -1 : 0;
                value = value / 2.0f + static_cast<float>(noise);
                putPixel(row, 8, x, static_cast<uint32_t>(std::clamp(value, 0.0f, 255.0f)));
            } else {
                const float step = 256.0f / static_cast<float>(levels);
                const float dither = (static_cast<float>(r & 0xFF) / 256.0f - 0.5f) * step;
                const float level = (value + dither) / step;
                putPixel(
                    row, image.depth, x,
                    static_cast<uint32_t>(std::clamp(level, 0.0f, static_cast<float>(levels - 1))));
            }
        }
    }
}

// A page of text at depth 1: white (1 bits, as the palette has black first)
// with margins, lines of glyphs made of stems and bars, and gaps between words.
void fillText(Image &image, Random &random) {
    std::fill(image.bytes.begin(), image.bytes.end(), uint8_t{0xFF});
    const uint32_t margin = image.width / 10, lineHeight = 50, glyphHeight = 32, glyphWidth = 24;
    for (uint32_t top = margin; top + lineHeight < image.height - margin; top += lineHeight) {
        for (uint32_t left = margin; left + glyphWidth < image.width - margin; left += glyphWidth) {
            if (random.below(6) == 0) continue; // a space between words
            const uint32_t strokes = 2 + random.below(3);
            for (uint32_t s = 0; s < strokes; ++s) {
                const bool stem = random.below(2) == 0;
                const uint32_t x0 = left + 2 + random.below(stem ? 16 : 6);
                const uint32_t y0 = top + random.below(stem ? 8 : 28);
                const uint32_t w = stem ? 3 : 10 + random.below(8);
                const uint32_t h = stem ? 20 + random.below(12) : 3;
                for (uint32_t y = y0; y < std::min(y0 + h, top + glyphHeight); ++y) {
                    uint8_t *row = image.bytes.data() + size_t{y} * image.rowBytes;
                    for (uint32_t x = x0; x < std::min(x0 + w, left + glyphWidth); ++x)
                        putPixel(row, 1, x, 0);
                }
            }
        }
    }
}

} // namespace

Image makeImage(Content content, uint32_t depth, uint32_t width, uint32_t height) {
    Image image;
    image.width = width;
    image.height = height;
    image.depth = depth;
    image.rowBytes = rowBytesFor(width, depth);
    image.bytes.assign(size_t{image.rowBytes} * height, 0);
    Random random(0x5EED0000u + static_cast<uint64_t>(content) * 16 + depth);
    switch (content) {
    case Content::Noise:
        fillNoise(image, random);
        break;
    case Content::Flat:
        fillFlat(image, random);
        break;
    case Content::Photo:
        fillPhoto(image, random);
        break;
    case Content::Text:
        fillText(image, random);
        break;
    }
    return image;
}

const char *contentName(Content content) {
    switch (content) {
    case Content::Noise:
        return "literal-heavy";
    case Content::Flat:
        return "run-heavy";
    case Content::Photo:
        return "photo-like";
    case Content::Text:
        return "text-page";
    }
    return "?";
}

} // namespace bench
