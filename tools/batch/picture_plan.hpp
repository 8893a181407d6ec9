// The outputs of inputs that hold several pictures. A picture that gets an
// output of its own is named after the input's output with its number:
// NAME-1.png, NAME-2.png, ... for every picture, the first included, so
// that the names of one input's pictures can never be those of another
// input's (the number after the last '-' tells which picture of which
// NAME). A name that is still taken twice (an input of one picture named
// a-2.wpg beside a document a.wp, say) is refused for the later one, never
// written over.
#pragma once

#include "batch/output_plan.hpp"

#include <optional>
#include <string>
#include <vector>

namespace wpgtool {

struct PicturePlanOptions {
    bool every = false;        // --all, or extract: an output for each picture
    std::optional<int> chosen; // --picture N
    bool vectorsToo = false;   // extract: streams of vector records have outputs too
    bool oneOutput = false;    // -o: room for one output only
    bool canChoose = false;    // --picture exists, for the hint when -o has too little room
};

// NAME.png with the picture's number: NAME-2.png.
std::string numberedOutput(const std::string &output, int number);

// Lists each input's pictures (inputs whose output is already refused are
// left alone) and gives each picture its output where `options` ask for it,
// a document always; then refuses every output that another output or an
// input already names.
void planPictureOutputs(std::vector<PlannedOutput> &plan, const PicturePlanOptions &options);

} // namespace wpgtool
