// The fixture of the end-to-end tests: a scratch directory to run wpgtool
// in, and small helpers to put files there and look at what came out.
#pragma once

#include "scratch_directory.hpp"
#include "png_files.hpp"
#include "tool_runner.hpp"
#include "wpg_builder.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <random>

class ToolTest : public ::testing::Test {
protected:
    ToolRun run(const std::vector<std::string> &arguments, const ToolLimits &limits = {}) const {
        return runTool(arguments, scratch.path().string(), limits);
    }
    std::string path(const std::string &name) const { return scratch.file(name); }
    void put(const std::string &name, const std::vector<uint8_t> &bytes) const {
        scratch.write(name, bytes);
    }
    std::vector<uint8_t> bytes(const std::string &name) const { return scratch.read(name); }
    bool exists(const std::string &name) const { return std::filesystem::exists(path(name)); }
    // Every name in the directory (hidden temporary files included), sorted.
    std::vector<std::string> listing(const std::string &directory = ".") const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(path(directory)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    ScratchDirectory scratch;
};

// A WPG file with one bitmap whose rows are coded as plain literals.
inline std::vector<uint8_t> wpgFile(uint16_t width, uint16_t height, uint16_t depth,
                                    const std::vector<std::vector<uint8_t>> &rows,
                                    const std::vector<Rgb> &colormap = {},
                                    uint16_t resolution = 96) {
    wpgtest::WpgBuilder builder;
    builder.header().start(width, height);
    if (!colormap.empty()) builder.colormap(0, colormap);
    builder.bitmap(width, height, depth, wpgtest::literalRows(rows), resolution, resolution).end();
    return builder.bytes();
}

// A WPG file of noise, whose rows do not compress: width x height bytes.
inline std::vector<uint8_t> noiseWpg(uint16_t width, uint16_t height, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(width));
    for (auto &row : rows)
        for (uint8_t &byte : row)
            byte = static_cast<uint8_t>(random());
    std::vector<Rgb> colormap(256);
    for (size_t i = 0; i < colormap.size(); ++i)
        colormap[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
    return wpgFile(width, height, 8, rows, colormap);
}
