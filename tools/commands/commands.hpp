// The commands of wpgtool. Each takes the words after its name and returns
// the exit status: 0 when every file succeeded, 1 when any failed; a
// UsageError (status 2) for a command line that does not parse.
#pragma once

#include "arguments.hpp"
#include "batch/output_plan.hpp"
#include "console.hpp"
#include "wpg_host.hpp"

#include <functional>
#include <string>
#include <vector>

namespace wpgtool {

int runInfo(const std::vector<std::string> &words);
int runDecode(const std::vector<std::string> &words);
int runEncode(const std::vector<std::string> &words);
int runExtract(const std::vector<std::string> &words);

// Shared by the commands: the filter library (--filter, or the installed
// one), and the options every command has.
wpghost::Filter openFilter(const Arguments &arguments);
inline const OptionDefinition kHelpOption{"help", 'h', false};
inline const OptionDefinition kFilterOption{"filter", 0, true};
inline const OptionDefinition kJobsOption{"jobs", 'j', true};
inline const OptionDefinition kQuietOption{"quiet", 'q', false};
inline const OptionDefinition kVerboseOption{"verbose", 'v', false};

// --max-pixels: the largest image a conversion takes, in pixels. By default
// more than the 65535 x 65535 a WPG file can hold, since rows are streamed
// and memory does not grow with the image.
constexpr uint64_t kDefaultMaxPixels = uint64_t{1} << 32;
// Refuses an image of width x height over the limit.
void checkPixelLimit(int64_t width, int64_t height, uint64_t maxPixels);
// ", N bytes" for a finished output that is a file (not a device or a
// stream), for -v; empty otherwise.
std::string sizeText(const std::string &path);

// For an input that is the other command's ("decode x.png"): what to use
// instead, as " (it is a PNG file: wpgtool encode ...)"; empty otherwise.
std::string otherCommandHint(const std::string &path, const char *command);

// "1 colour", "16 colours"; "1 bit per pixel", "8 bits per pixel".
std::string colourCount(size_t colours);
std::string bitsPerPixelText(int32_t bitsPerPixel);

// The progress bar goes to a terminal only: of the files, for more than one;
// of the rows, for a single conversion.
bool wantProgressBar(size_t files, bool quiet);
bool wantRowProgress(size_t files, bool quiet);

// The rows of a single conversion on the bar: `passes` readings of `rows`
// rows each. Redrawn when a thousandth more is done, not for every row.
class RowProgress {
public:
    RowProgress(Console &console, bool shown, int32_t rows, int passes);
    void rowDone();

private:
    Console &console_;
    bool shown_;
    size_t rows_, total_, done_ = 0, drawnAt_ = 0;
};

// "decoded 3 files, 1 failed"; "extracted 6 files from 4 inputs, 1 of them
// failed" when the files written are not one for each input that succeeded.
std::string exitSummary(const char *verb, size_t succeeded, size_t failed, size_t outputs);

// What decode and encode share: input files, -o or -d, -f, --jobs, --quiet,
// --filter and --help, then every file converted in a batch.
struct Conversion {
    const char *help;            // --help: the command's own text, up to its -o line
    const char *inputKind;       // "WPG", for "decode needs at least one WPG file"
    const char *command;         // "decode"
    const char *outputExtension; // ".png"
    const char *doneVerb;        // "decoded", for the summary line
    std::vector<OptionDefinition> extraOptions;
    // Called with the plan before the batch (decode and extract list each
    // input's pictures there and name their outputs); none leaves it as is.
    std::function<void(std::vector<PlannedOutput> &, const Arguments &)> refinePlan = {};
    // Several inputs with -o OUT go into one output (encode's pictures into
    // one WPG file); otherwise -o names the output of one input.
    bool joinsInputs = false;
};

// What every conversion of a run is told.
struct ConversionOptions {
    bool force = false;       // -f: replace existing outputs
    bool verbose = false;     // -v: say what each file became
    bool rowProgress = false; // a single conversion on a terminal: show its rows
    uint64_t maxPixels = 0;
    std::string format; // the output format's name in the table of formats
    // Threads one picture's output may be compressed on: --jobs N for a
    // single input (N files at a time share them otherwise), and without
    // --jobs every processor, up to a few.
    unsigned pictureThreads = 1;
};

// Converts one file; returns the line to print for it, throws on failure.
using ConvertOne = std::function<std::string(const wpghost::Filter &, const PlannedOutput &,
                                             const ConversionOptions &, Console &)>;
using ConfigureConversion = std::function<ConvertOne(const Arguments &)>;

// Parses the command line, then runs the conversion that `configure` makes
// from it over every input. Returns the exit status.
int runConversion(const std::vector<std::string> &words, const Conversion &conversion,
                  const ConfigureConversion &configure);

} // namespace wpgtool
