// wpgtool info: what the information query says about each file.
#include "../batch.hpp"
#include "../failure_reason.hpp"
#include "commands.hpp"

#include <cstdio>
#include <stdexcept>

namespace wpgtool {

namespace {

constexpr const char *kHelp = R"(usage: wpgtool info [--json] [--jobs N] [--filter LIB] FILE...

Describes WPG files: one line per file with its name, width x height, bits
per pixel, resolution, compression and uncompressed size (rows rounded up to
4 bytes). A file whose bitmap has a depth other than 1, 4 or 8 is still
described, though it cannot be decoded.

  --json        one JSON object per line, with the same fields
  -j, --jobs N  describe N files at a time (0: one per processor)
  --filter LIB  use the filter library LIB instead of the installed one
  -h, --help    this text
)";

std::string jsonString(const std::string &text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string describeLine(const std::string &name, const wpghost::FileInfo &info) {
    return name + ": " + std::to_string(info.width) + " x " + std::to_string(info.height) + ", " +
           std::to_string(info.bitsPerPixel) + " bpp, " + std::to_string(info.xResolution) + " x " +
           std::to_string(info.yResolution) + " dpi, " + info.compression + ", " +
           std::to_string(info.imageBytes) + " bytes uncompressed";
}

std::string describeJson(const std::string &name, const wpghost::FileInfo &info) {
    return "{\"file\": " + jsonString(name) + ", \"width\": " + std::to_string(info.width) +
           ", \"height\": " + std::to_string(info.height) +
           ", \"bitsPerPixel\": " + std::to_string(info.bitsPerPixel) +
           ", \"xResolution\": " + std::to_string(info.xResolution) +
           ", \"yResolution\": " + std::to_string(info.yResolution) +
           ", \"compression\": " + jsonString(info.compression) +
           ", \"imageBytes\": " + std::to_string(info.imageBytes) + "}";
}

// The information query, with the reason for a file it refuses.
wpghost::FileInfo describe(const wpghost::Filter &filter, const std::string &file) {
    try {
        return filter.describe(file);
    } catch (const wpghost::StatusError &error) {
        if (error.status() == STATUS_OPEN_FAILED) throw;
        throw std::runtime_error(wpgFailureReason(file, nullptr));
    }
}

} // namespace

int runInfo(const std::vector<std::string> &words) {
    const Arguments arguments(words, {kHelpOption, kFilterOption, kJobsOption, {"json", 0, false}});
    if (arguments.has("help")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    const auto &files = arguments.files();
    if (files.empty()) throw UsageError("info needs at least one file");
    const unsigned jobs = jobsOption(arguments);
    const bool json = arguments.has("json");

    const wpghost::Filter filter = openFilter(arguments);
    Console console(false, wantProgressBar(files.size(), false));
    const BatchOutcome outcome = runBatch(files, jobs, console, [&](size_t i) {
        const wpghost::FileInfo info = describe(filter, files[i]);
        return json ? describeJson(files[i], info) : describeLine(files[i], info);
    });
    return outcome.failed == 0 ? 0 : 1;
}

} // namespace wpgtool
