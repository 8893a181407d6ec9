// Where each input's output goes, and the outputs that must not be written:
// one over an input, or two inputs that would give the same output.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wpgtool {

struct SourcePictures;

// One picture of an input that has an output of its own.
struct PictureOutput {
    int number = 0;      // the picture's number in its file
    std::string output;  // NAME-N.png
    std::string problem; // why this output is refused; empty when it is fine
};

struct PlannedOutput {
    std::string input;      // as the command line names it; "-" for standard input
    std::string source;     // the file to read: the input, or standard input's copy
    std::string output;     // "-" for standard output
    std::string problem;    // why this output is refused; empty when it is fine
    bool collision = false; // the problem is that of the output's name
    // Filled when the input's pictures were listed before the batch: the
    // listing, or why there is none, and an output for each picture when
    // each gets its own (empty: the one output above).
    std::shared_ptr<const SourcePictures> pictures;
    std::string listingProblem;
    std::vector<PictureOutput> pictureOutputs;
};

// What an output or input is, for telling whether two names are one file:
// an existing file by its device and inode, any other path resolved.
std::string fileIdentity(const std::string &path);

// With `output` (one input only) the output is that file; with `directory`
// it is the input's name there with `extension`; otherwise it is beside the
// input with `extension` in place of its own. `source` is the input itself.
std::vector<PlannedOutput> planOutputs(const std::vector<std::string> &inputs,
                                       const std::optional<std::string> &output,
                                       const std::optional<std::string> &directory,
                                       const std::string &extension);

} // namespace wpgtool
