// Turning a PNG's colours into an indexed image at a WPG depth, in two
// passes over its rows: the first surveys the colours and picks the depth
// and palette, the second maps each row as the filter asks for it. Neither
// holds the image.
#pragma once

#include "batch/memory_budget.hpp"
#include "png/png_io.hpp"
#include "png/quantize.hpp"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace wpgtool {

struct IndexingChoice {
    std::optional<int32_t> bitsPerPixel; // none: the smallest depth that is exact
    bool quantize = false;
    bool dither = false;
    bool reduceByDefault = false; // neither asked nor refused: a note says so
};

// "300 colours", "more than 256 colours": what a survey counted.
std::string colorCountText(size_t count);

// What the first pass learns: the distinct colours in order of first
// appearance (up to one more than any depth can index), the largest palette
// index a palette PNG uses, and for quantizing a histogram.
class ColourSurvey {
public:
    explicit ColourSurvey(bool withHistogram);
    void addRow(const uint8_t *rgb, const uint8_t *indices, int32_t width);

    const std::vector<wpghost::Color> &colors() const { return colors_; }
    bool tooManyToCount() const { return colors_.size() > 256; }
    int maxIndex() const { return maxIndex_; }
    const ColourHistogram *histogram() const { return histogram_.get(); }
    // Pixels of each luminance (0 to 255), when quantizing.
    const std::array<uint64_t, 256> &luminances() const { return luminances_; }

private:
    std::vector<wpghost::Color> colors_;
    std::unordered_map<uint32_t, size_t> seen_;
    int maxIndex_ = -1;
    std::unique_ptr<ColourHistogram> histogram_;
    std::array<uint64_t, 256> luminances_{};
};

// Reads every row of `png` into a survey, calling `rowRead` after each.
ColourSurvey surveyColours(PngReader &png, const IndexingChoice &choice,
                           const std::function<void()> &rowRead = {});

// How the rows become pixel values.
struct IndexingPlan {
    // Thresholded: black below `threshold`'s luminance, white from it on.
    enum class Mode { KeepIndices, ExactColours, Quantized, Thresholded };
    wpghost::ImageHeader header; // the depth, palette and resolution of the file
    Mode mode = Mode::ExactColours;
    bool dither = false;
    unsigned threshold = 0;
};

// The depth holds the colours exactly when there are no more than it can
// index; depth 1 holds black and white only, the two colours its files have.
// Without `quantize`, a picture that does not fit is refused with a message
// that says so. Quantized to depth 1 without dithering, a picture is split
// at its own median luminance: the nearer of black and white would turn
// every dark or saturated colour black (a red-to-blue gradient all of it).
IndexingPlan planIndexing(const PngHeader &png, const ColourSurvey &survey,
                          const IndexingChoice &choice);

// The rows of a second reading of the PNG, as packed values of the plan.
class IndexedRows : public wpghost::RowSource {
public:
    IndexedRows(PngReader &png, const IndexingPlan &plan);
    void row(int32_t index, uint8_t *pixels) override;

private:
    PngReader &png_;
    const IndexingPlan &plan_;
    MemoryDraw rowsDrawn_; // on the memory budget before the rows are made
    std::vector<uint8_t> rgb_, indices_;
    std::unordered_map<uint32_t, uint8_t> indexOf_; // exact colours
    std::optional<PaletteMapper> mapper_;           // quantized
};

} // namespace wpgtool
