// The formats wpgtool writes, in one table: which command writes which, and
// the extension that names each. An output's extension picks its format;
// --format names one for an output whose name says otherwise. A new format
// is a row of the table and a writer in its command.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wpgtool {

struct OutputFormat {
    std::string_view name;      // as --format takes it: "png"
    std::string_view extension; // ".png"
    std::string_view command;   // the command that writes it: "decode"
};

inline constexpr OutputFormat kOutputFormats[] = {
    {"png", ".png", "decode"}, {"svg", ".svg", "decode"}, // drawings
    {"pdf", ".pdf", "decode"},                            // drawings
    {"wpg", ".wpg", "encode"}, {"wpg", ".wpg", "extract"},
};

// The format `command` writes to `output` (none: -d, whose names the tool
// makes): the one --format names, else the one of the output's extension,
// else, for a name without one or standard output, the command's first.
// Throws UsageError naming the formats the command writes for a --format or
// an extension it does not write, and which command writes that extension
// when another does.
const OutputFormat &chooseOutputFormat(std::string_view command,
                                       const std::optional<std::string> &output,
                                       const std::optional<std::string> &format);

// ".png" of "logo.PNG", "" of "logo" or "dir.d/logo": lower case.
std::string extensionOf(const std::string &name);

} // namespace wpgtool
