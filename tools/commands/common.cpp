/*
 * Runs a conversion command from its words to its exit status and holds the helpers that commands
 * share for wording, limits and progress. A run parses the words, settles every option that can be
 * refused, then opens the filter and the standard input. From there it either joins all inputs
 * into one output or plans an output for each input and hands them to a batch. The options
 * gathered on the way are filled in once and then only read by the conversions. The remaining
 * functions turn counts, sizes and file heads into text, or count finished rows for the bar.
 */
#include "commands/commands.hpp"

#include "batch/batch.hpp"
#include "batch/memory_budget.hpp"
#include "commands/joined_output.hpp"
#include "output/output_formats.hpp"
#include "standard_input.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace wpgtool {

wpghost::Filter openFilter(const Arguments &arguments) {
    if (const auto path = arguments.value("filter")) return wpghost::Filter::open(*path);
    return wpghost::Filter::open();
}

// The test is on standard error, so redirecting standard output does not turn the bar off. A
// failing isatty returns 0 and counts as no terminal.
bool wantProgressBar(size_t files, bool quiet) {
    return !quiet && files > 1 && ::isatty(STDERR_FILENO) == 1;
}

bool wantRowProgress(size_t files, bool quiet) {
    return !quiet && files == 1 && ::isatty(STDERR_FILENO) == 1;
}

// A row count of zero or less switches the display off, which also keeps rowDone from dividing by
// rows_ when it is 0. total_ is computed from rows_, so rows_ has to stay declared before it in
// the class: members are initialised in the order of declaration.
RowProgress::RowProgress(Console &console, bool shown, int32_t rows, int passes)
    : console_(console), shown_(shown && rows > 0), rows_(static_cast<size_t>(std::max(rows, 0))),
      total_(rows_ * static_cast<size_t>(passes)) {}

void RowProgress::rowDone() {
    if (!shown_) return;
    // Complete, the bar is not drawn again around the file's result line.
    if (++done_ >= total_) return console_.progress(total_, total_);
    // Compares in whole numbers whether a thousandth of the total was added since the last
    // drawing. With 4000 rows in all, three new rows give 3000 and are skipped, while the fourth
    // gives 4000 and draws. With 1000 rows or fewer, every row draws.
    if ((done_ - drawnAt_) * 1000 < total_) return;
    drawnAt_ = done_;
    // done_ already counts the row just finished, hence the - 1. With 100 rows a pass, done_ 100
    // gives pass 0 and row 100, and done_ 101 gives pass 1 and row 1. The label adds 1 to the
    // pass.
    const size_t pass = (done_ - 1) / rows_, row = done_ - pass * rows_;
    std::string label = "row " + std::to_string(row) + " of " + std::to_string(rows_);
    if (total_ > rows_)
        label += ", pass " + std::to_string(pass + 1) + " of " + std::to_string(total_ / rows_);
    console_.progress(done_, total_, label);
}

// The short form is used when the number of files written equals the number of inputs that
// succeeded. With 2 succeeded, 1 failed and 3 outputs the counts differ, so the line reads "3
// files from 3 inputs, 1 of them failed".
std::string exitSummary(const char *verb, size_t succeeded, size_t failed, size_t outputs) {
    auto files = [](size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); };
    if (outputs == succeeded) {
        std::string line = std::string(verb) + " " + files(succeeded);
        if (failed > 0) line += ", " + std::to_string(failed) + " failed";
        return line;
    }
    // Inputs of several pictures, or that failed after some: the files
    // written, and the inputs they came from.
    const size_t inputs = succeeded + failed;
    std::string line = std::string(verb) + " " + files(outputs) + " from " +
                       std::to_string(inputs) + (inputs == 1 ? " input" : " inputs");
    if (failed > 0) line += ", " + std::to_string(failed) + " of them failed";
    return line;
}

// Looks at the file's first bytes, not its extension. A file that cannot be opened gives no hint,
// so the caller's own message stands alone.
std::string otherCommandHint(const std::string &path, const char *command) {
    static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static constexpr unsigned char kWordPerfect[4] = {0xFF, 'W', 'P', 'C'};
    unsigned char head[8] = {};
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "";
    // A file may be shorter than the buffer, so each test below also asks for enough bytes: all 8
    // for the PNG signature, 4 for the WordPerfect one.
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    const std::string_view wanted(command);
    if (wanted == "decode" && got == 8 && std::memcmp(head, kPng, 8) == 0)
        return " (it is a PNG file: wpgtool encode makes a WPG file of it)";
    if (wanted == "encode" && got >= 4 && std::memcmp(head, kWordPerfect, 4) == 0)
        return " (it is a WordPerfect file: wpgtool decode makes a PNG of its pictures)";
    return "";
}

std::string colourCount(size_t colours) {
    return std::to_string(colours) + (colours == 1 ? " colour" : " colours");
}

std::string bitsPerPixelText(int32_t bitsPerPixel) {
    return std::to_string(bitsPerPixel) + (bitsPerPixel == 1 ? " bit" : " bits") + " per pixel";
}

void checkPixelLimit(int64_t width, int64_t height, uint64_t maxPixels) {
    // Multiplying as unsigned 64-bit numbers keeps the product exact for sides that fit 32 bits.
    // An image exactly at the limit passes: 65535 x 65535 is 4294836225, below the default of
    // 4294967296.
    if (width < 0 || height < 0 || uint64_t(width) * uint64_t(height) <= maxPixels) return;
    throw std::runtime_error("an image of " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels is more than --max-pixels allows (" +
                             std::to_string(maxPixels) + ")");
}

std::string sizeText(const std::string &path) {
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file gives the size of the file it leads
    // to.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return "";
    return ", " + std::to_string(status.st_size) + " bytes";
}

namespace {

// The options every conversion has, after the command's own.
constexpr const char *kSharedHelp =
    R"(  -d, --directory DIR
                write the outputs into DIR (made if missing), named after
                the inputs; without -o and -d each output is written beside
                its input
  -f, --force   replace existing outputs; with -o -, write to a terminal
  -j, --jobs N  convert N files at a time (default 1; 0: one per processor);
                decode compresses a single input's PNG on N threads instead
                (without -j: one per processor, at most 8)
  --max-pixels N
                refuse images of more than N pixels (default 4294967296, more
                than any WPG file holds; rows are streamed, so a large image
                costs time, not memory)
  --max-memory SIZE
                the memory that the conversions of a run may take together
                for what grows with the image (default 512M; K, M and G are
                binary units); jobs wait for room, and an image that alone
                needs more is refused
  -q, --quiet   print nothing but errors (no results, notes or progress)
  -v, --verbose also say what each file became
                (short options combine: -fq is -f -q)
  --format NAME write NAME (png for decode, wpg for encode and extract)
                whatever the output's name; without it an output named
                with another extension than the command writes is refused
  --filter LIB  use the filter library LIB instead of the installed one
  -h, --help    this text

An input - is standard input (with -o), and -o - is standard output.
An output appears only once it is complete; a failed conversion leaves no
file behind and an existing output untouched. A symbolic link is followed
(the file it leads to is replaced, keeping its permissions); a device, FIFO
or socket is written into, never replaced; another user's link in a shared
sticky folder is not followed. Ended by a signal (SIGHUP, SIGINT, SIGQUIT,
SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU), wpgtool
removes its temporary files and exits with 128 + the signal's number.
)";

// N files at a time share --jobs N's threads; a run without --jobs, one
// file at a time, gives each picture the machine's processors, as many as
// pay (more than 8 threads gained nothing on the measured pictures).
unsigned pictureThreads(bool jobsGiven, unsigned jobs, size_t files) {
    constexpr unsigned kMostByDefault = 8;
    // hardware_concurrency may return 0 when the number is not known; the clamp makes that 1.
    if (!jobsGiven) return std::clamp(std::thread::hardware_concurrency(), 1u, kMostByDefault);
    // No more files run together than there are files, so spare jobs go to the pictures: 8 jobs
    // give a single file 8 threads, and 3 files 8 / 3 = 2 each. jobs must be at least 1 here, or
    // the division below would be by zero.
    const auto together = static_cast<unsigned>(std::min<size_t>(jobs, std::max<size_t>(files, 1)));
    return std::max(1u, jobs / together);
}

} // namespace

// Throws UsageError for options that do not go together, before the filter is opened or an output
// planned. The conversion itself comes from `configure`; this function decides which inputs it is
// called for and with what options.
int runConversion(const std::vector<std::string> &words, const Conversion &conversion,
                  const ConfigureConversion &configure) {
    std::vector<OptionDefinition> options = {kHelpOption,
                                             kFilterOption,
                                             kJobsOption,
                                             kQuietOption,
                                             kVerboseOption,
                                             {"output", 'o', true},
                                             {"directory", 'd', true},
                                             {"force", 'f', false},
                                             {"max-pixels", 0, true},
                                             {"max-memory", 0, true},
                                             {"format", 0, true}};
    options.insert(options.end(), conversion.extraOptions.begin(), conversion.extraOptions.end());
    const Arguments arguments(words, options);
    // Help is answered before the checks below, so it works without an input file.
    if (arguments.has("help")) {
        std::fputs(conversion.help, stdout);
        std::fputs(kSharedHelp, stdout);
        return 0;
    }
    const auto &files = arguments.files();
    if (files.empty()) {
        throw UsageError(std::string(conversion.command) + " needs at least one " +
                         conversion.inputKind + " file");
    }
    if (arguments.has("output") && arguments.has("directory"))
        throw UsageError("-o and -d cannot be used together");
    const auto output = arguments.value("output");
    // An absent -o compares unequal to "-", so this and the later tests against "-" need no
    // separate check that a value was given.
    if (output == "-" && files.size() > 1)
        throw UsageError("-o - writes one file to standard output; use -d DIR for several files");
    // The output's name says what it is: a name the command does not write is
    // refused rather than given other bytes than it says.
    const OutputFormat &format =
        chooseOutputFormat(conversion.command, output, arguments.value("format"));
    // Several inputs get past this only for a command that joins them into a named output, which
    // the branch with convertIntoOne then handles.
    if (output && files.size() > 1 && !(conversion.joinsInputs && *output != "-"))
        throw UsageError("-o names one output; use -d DIR for several files");
    // This holds with -d too, since outputs in a directory are also named after their inputs.
    if (!output && std::find(files.begin(), files.end(), "-") != files.end())
        throw UsageError("standard input (-) has no name to name an output after: use -o");
    // As compressors do: binary on a terminal is of no use and may upset it.
    if (output == "-" && !arguments.has("force") && ::isatty(STDOUT_FILENO) == 1) {
        // Skips the extension's dot: ".png" becomes "PNG" in the message.
        std::string kind = conversion.outputExtension + 1;
        std::transform(kind.begin(), kind.end(), kind.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        throw std::runtime_error("standard output is a terminal: a " + kind +
                                 " file is not written to it (redirect it, or use -f)");
    }
    // Made once and used for every input, so whatever it captures is shared by conversions that
    // run at the same time under --jobs.
    const ConvertOne convertOne = configure(arguments);
    const unsigned jobs = jobsOption(arguments);
    const bool quiet = arguments.has("quiet");
    if (quiet && arguments.has("verbose")) throw UsageError("-q and -v cannot be used together");
    ConversionOptions conversionOptions;
    conversionOptions.format = std::string(format.name);
    conversionOptions.force = arguments.has("force");
    conversionOptions.verbose = arguments.has("verbose");
    conversionOptions.maxPixels = maxPixelsOption(arguments, kDefaultMaxPixels);
    conversionOptions.pictureThreads = pictureThreads(arguments.has("jobs"), jobs, files.size());
    if (const auto text = arguments.value("max-memory")) {
        const auto bytes = parseMemorySize(*text);
        if (!bytes)
            throw UsageError("--max-memory takes a size of at least 4M, what every conversion "
                             "needs (as 512M or 2G), not '" +
                             *text + "'");
        // Set before any conversion starts; without --max-memory the budget is left as it stands.
        setMemoryBudget(*bytes);
    }

    const wpghost::Filter filter = openFilter(arguments);
    // Has to outlive the batch: the plan takes its source paths from it, and each conversion calls
    // check on it.
    const StandardInput standardInput(files);
    // Joining returns from here, so it bypasses the output plan, refinePlan, the progress bar and
    // the summary line below.
    if (conversion.joinsInputs && output && files.size() > 1) {
        Console console(quiet, false);
        return convertIntoOne(files, *output, conversion.doneVerb, convertOne, filter,
                              conversionOptions, console, standardInput);
    }
    auto plan =
        planOutputs(files, output, arguments.value("directory"), conversion.outputExtension);
    // Filled in before refinePlan, so that a command listing an input's pictures there finds the
    // path to read, for standard input as well.
    for (PlannedOutput &planned : plan)
        planned.source = standardInput.pathOf(planned.input);
    if (conversion.refinePlan) conversion.refinePlan(plan, arguments);
    conversionOptions.rowProgress = wantRowProgress(files.size(), quiet);
    Console console(quiet, wantProgressBar(files.size(), quiet) || conversionOptions.rowProgress);
    // The output is the stream itself: its lines go with the notes.
    if (output == "-") console.resultsToStandardError();
    // The index runs over `files` but also picks from `plan`, so refinePlan must keep one entry
    // for each input, in the same order. The lambda borrows the locals by reference, and they live
    // until runBatch has returned its outcome.
    const BatchOutcome outcome = runBatch(files, jobs, console, [&](size_t i) {
        standardInput.check(plan[i].input);
        return convertOne(filter, plan[i], conversionOptions, console);
    });
    // A single input gets no summary, since its own result line says it all.
    if (files.size() > 1) {
        console.result(
            exitSummary(conversion.doneVerb, outcome.succeeded, outcome.failed, console.outputs()));
    }
    return outcome.failed == 0 ? 0 : 1;
}

} // namespace wpgtool
