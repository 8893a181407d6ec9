/*
 * Converts inputs one after another through the caller's convertOne and gathers the finished
 * files' bytes in memory, in input order. A failed input is reported and counted but does not end
 * the loop, so one run shows the errors of the whole list. Joining starts only with a count of
 * zero; the joined bytes go to a temporary path and are committed last.
 */
#include "commands/joined_output.hpp"

#include "output/atomic_output.hpp"
#include "output/temporary_files.hpp"
#include "wpg_join.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace wpgtool {

namespace {

// A registered temporary file beside `output`, removed when it goes.
class ScratchFile {
public:
    // The directory part of output is kept up to its last slash: out/both.wpg gives
    // out/.wpgtool-part-XXXXXX, while a bare both.wpg gives a name in the current directory.
    explicit ScratchFile(const std::string &output) {
        const size_t slash = output.find_last_of('/');
        path_ = (slash == std::string::npos ? std::string() : output.substr(0, slash + 1)) +
                ".wpgtool-part-XXXXXX";
        const int descriptor = createTemporaryFile(path_);
        if (descriptor < 0)
            throw std::runtime_error("cannot make a temporary file beside " + output + ": " +
                                     std::strerror(errno));
        ::close(descriptor);
    }
    ~ScratchFile() { removeTemporaryFile(path_); }
    // A copy would remove the same path a second time, or while the other object still uses it.
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

std::vector<uint8_t> bytesOf(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // A file that cannot be opened yields no bytes and sets the fail bit; without this test it
    // would pass as an empty picture.
    if (!in.eof() && in.fail()) throw std::runtime_error("cannot read back " + path);
    return bytes;
}

} // namespace

int convertIntoOne(const std::vector<std::string> &inputs, const std::string &output,
                   const char *doneVerb, const ConvertOne &convertOne,
                   const wpghost::Filter &filter, const ConversionOptions &options,
                   Console &console, const StandardInput &standardInput) {
    ConversionOptions each = options;
    each.force = true; // into its own scratch file
    each.rowProgress = false;
    std::vector<std::vector<uint8_t>> pictures;
    size_t failed = 0;
    for (const std::string &input : inputs) {
        try {
            standardInput.check(input);
            // Lives for one pass of the loop and goes on a throw too, so its bytes must be read
            // back before the try block ends.
            ScratchFile scratch(output);
            PlannedOutput planned;
            planned.input = input;
            planned.source = standardInput.pathOf(input);
            planned.output = scratch.path();
            std::string line = convertOne(filter, planned, each, console);
            // The result names the picture it became in the joined output.
            const size_t arrow = line.find(" -> " + scratch.path());
            // The 4 counts the characters of " -> ". The picture is not yet in the list, hence the
            // + 1: the second success reads "-> both.wpg (picture 2)".
            if (arrow != std::string::npos)
                line.replace(arrow, 4 + scratch.path().size(),
                             " -> " + output + " (picture " + std::to_string(pictures.size() + 1) +
                                 ")");
            pictures.push_back(bytesOf(scratch.path()));
            console.result(line);
        } catch (const std::exception &error) {
            ++failed;
            console.error(input + ": " + error.what());
        }
    }
    if (failed > 0) {
        console.error(output + ": not written, as " + std::to_string(failed) + " of " +
                      std::to_string(inputs.size()) + " inputs failed");
        return 1;
    }
    const std::vector<uint8_t> joined = wpghost::joinPictures(pictures);
    // Takes the caller's force, not the one set in each, which holds for scratch files alone.
    AtomicOutput out(output, options.force);
    std::FILE *file = std::fopen(out.temporaryPath().c_str(), "wb");
    if (file == nullptr) out.failWriting(std::strerror(errno));
    const bool written = std::fwrite(joined.data(), 1, joined.size(), file) == joined.size();
    // fclose may change errno, so the write's reason is saved first; 0 means that a failure comes
    // from the close.
    const int reason = written ? 0 : errno;
    if (std::fclose(file) != 0 || !written) {
        out.checkFileSizeLimit();
        out.failWriting(std::strerror(reason != 0 ? reason : errno));
    }
    out.commit();
    console.result(std::string(doneVerb) + " " + std::to_string(inputs.size()) + " files into " +
                   output + " (" + std::to_string(pictures.size()) + " pictures)");
    return 0;
}

} // namespace wpgtool
