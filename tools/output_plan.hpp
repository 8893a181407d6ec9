// Where each input's output goes, and the outputs that must not be written:
// one over an input, or two inputs that would give the same output.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wpgtool {

struct PlannedOutput {
    std::string input;   // as the command line names it; "-" for standard input
    std::string source;  // the file to read: the input, or standard input's copy
    std::string output;  // "-" for standard output
    std::string problem; // why this output is refused; empty when it is fine
};

// With `output` (one input only) the output is that file; with `directory`
// it is the input's name there with `extension`; otherwise it is beside the
// input with `extension` in place of its own. `source` is the input itself.
std::vector<PlannedOutput> planOutputs(const std::vector<std::string> &inputs,
                                       const std::optional<std::string> &output,
                                       const std::optional<std::string> &directory,
                                       const std::string &extension);

} // namespace wpgtool
