// Several inputs into one output: encode a.png b.png -o both.wpg. Each input
// is converted into a temporary file of its own beside the output, then the
// pictures are joined into the output, which appears only when every input
// converted (one that fails leaves no output, and the run exits 1).
#pragma once

#include "commands/commands.hpp"
#include "standard_input.hpp"

#include <string>
#include <vector>

namespace wpgtool {

int convertIntoOne(const std::vector<std::string> &inputs, const std::string &output,
                   const char *doneVerb, const ConvertOne &convertOne,
                   const wpghost::Filter &filter, const ConversionOptions &options,
                   Console &console, const StandardInput &standardInput);

} // namespace wpgtool
